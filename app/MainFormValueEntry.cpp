#include "app/MainForm.h"

#include "model/MemoryControls.h"
#include "model/ValueEntry.h"
#include "widgets/EditGuard.h"

#include <QLineEdit>

void TMain::MemEditKeyPress(QLineEdit *sender, QChar &key)
{
    memEditGuard->FilterKey(sender, key);
}

void TMain::MemEditEnter(QLineEdit *sender)
{
    memEditGuard->Enter(sender);
}

void TMain::MemEditKeyUpDown(QLineEdit *sender)
{
    memEditGuard->RememberCaret(sender);
}

void TMain::MemEditMouseUpDown(QLineEdit *sender)
{
    memEditGuard->RememberCaret(sender);
}

void TMain::MemEditMouseMove(QLineEdit *sender)
{
    memEditGuard->RememberCaret(sender);
}

void TMain::MemEditChange(QLineEdit *sender)
{
    memEditGuard->CheckChange(sender);
}

void TMain::MemEditExit(QLineEdit *sender)
{
    SetChangeHandler(sender, &TMain::IgnoreChange);
    const QString shown = StoreEditText(sender->objectName(), sender->text(), settingsImage);
    if (sender->text() != shown)
        sender->setText(shown);
    SetChangeHandler(sender, &TMain::MemEditChange);
    ShowValueState();
    // Loading a file, saving and printing run this on the edit in use, which
    // keeps the focus; what the user types next is checked against the text
    // it shows now, not the old one.
    if (memEditGuard->InUse() == sender)
        MemEditEnter(sender);
}
