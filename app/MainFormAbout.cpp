/*
 * Opens the about box modally, centred over the main window's frame.
 */
#include "app/MainForm.h"

#include "dialogs/About.h"
#include "dialogs/Anchors.h"

void TMain::AboutMenuItemClick()
{
    TAboutBox box;
    box.move(CentredOver(box.size(), frameGeometry()));
    box.exec();
}
