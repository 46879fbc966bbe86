#include "app/MainForm.h"

void TMain::LoadSettingsClick() {}
void TMain::SaveSettingsClick() {}
void TMain::LoadSettingsFromFile(const QString &) {}
