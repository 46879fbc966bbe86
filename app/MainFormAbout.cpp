#include "app/MainForm.h"

void TMain::AboutMenuItemClick() {}
