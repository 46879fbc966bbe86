// The yardstick for bench_startup: a bare Qt program that shows the main
// window's form as designed, and nothing else.

#include "ui_MainForm.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QMainWindow window;
    Ui::TMain form;
    form.setupUi(&window);
    window.show();
    return QApplication::exec();
}
