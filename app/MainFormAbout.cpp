#include "app/MainForm.h"

#include "dialogs/About.h"

void TMain::AboutMenuItemClick()
{
    TAboutBox box;
    const QRect main = frameGeometry();
    box.move(main.left() + (main.width() - box.width()) / 2,
             main.top() + (main.height() - box.height()) / 2);
    box.exec();
}
