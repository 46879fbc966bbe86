#include "app/Application.h"
#include "app/MainForm.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    InitializeApplication();
    TMain window(QApplication::arguments().mid(1));
    window.show();
    QApplication::exec();
    return 0;
}
