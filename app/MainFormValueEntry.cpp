#include "app/MainForm.h"

#include <QLineEdit>

void TMain::MemEditKeyPress(QLineEdit *, QChar &) {}
void TMain::MemEditEnter(QLineEdit *) {}
void TMain::MemEditKeyUpDown(QLineEdit *) {}
void TMain::MemEditMouseUpDown(QLineEdit *) {}
void TMain::MemEditMouseMove(QLineEdit *) {}
void TMain::MemEditChange(QLineEdit *) {}
void TMain::MemEditExit(QLineEdit *) {}
