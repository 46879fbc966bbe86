// Takes the screenshots of packaging/screenshots/ (scripts/take-screenshots
// runs it once per palette and scale): the window on the simulated device
// after a Get and three changed values (marked against the unit), with a
// setting's tooltip shown; or with the help window that F1 opens beside it.
//
//   rure4-screenshots <output.png> light|dark
//   rure4-screenshots - light|dark help

#include "app/HelpWindow.h"
#include "app/MainForm.h"
#include "dialogs/MessageWindow.h"
#include "support/SimulatedDevice.h"
#include "support/TestApplication.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QStyleFactory>
#include <QTest>
#include <QToolTip>

#include <cstdio>

namespace
{

QPalette DarkPalette()
{
    QPalette palette;
    const QColor window(45, 45, 48), base(30, 30, 32), text(230, 230, 230);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, QColor(60, 60, 64));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, QColor(42, 130, 218));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(120, 120, 120));
    return palette;
}

QWidget *ToolTipWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible())
            return widget;
    }
    return nullptr;
}

// The help window beside the main window, opened by F1 on a setting, for
// a picture of the whole screen: says "ready" on standard output once both
// are drawn and stays until standard input closes.
int ShowHelpForScreen(TMain &window, QWidget *setting)
{
    window.move(0, 0);
    window.activateWindow();
    setting->setFocus();
    // F1's handler, as the key would call it: at the setting with the focus.
    window.ShowHelp(window.HelpTopic());
    auto *help = window.findChild<QWidget *>(QStringLiteral("HelpWindow"));
    if (!help)
        return 1;
    help->move(window.frameGeometry().right() + 12, 0);
    if (!QTest::qWaitForWindowExposed(help))
        return 1;
    QTest::qWait(500);
    std::printf("ready\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    PrepareWindowTestApplication();
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3 && !(arguments.size() == 4 && arguments.at(3) == "help")) {
        std::fprintf(stderr, "usage: rure4-screenshots <output.png> light|dark\n"
                             "       rure4-screenshots - light|dark help\n");
        return 2;
    }
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(arguments.at(2) == QLatin1String("dark")
                                 ? DarkPalette()
                                 : QApplication::style()->standardPalette());
    SetMessageWindowHook([](const MessageWindowCall &, bool *) { return 1; });

    SimulatedDevice::Settings settings;
    settings.revision = 'f';
    SimulatedDevice device(settings);
    if (!device.Started()) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(device.StartError()));
        return 1;
    }
    TMain window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    auto *get = window.findChild<QPushButton *>(QStringLiteral("GetButton"));
    if (!QTest::qWaitFor([get] { return get->isEnabled(); }))
        return 1;
    window.GetButtonClick();
    for (const auto &[name, text] : {std::pair{"MemEdit004", "36"}, {"MemEdit006", "44"}}) {
        auto *edit = window.findChild<QLineEdit *>(QString::fromLatin1(name));
        window.SetEditText(edit, QString::fromLatin1(text));
        window.MemEditExit(edit);
    }
    auto *parity = window.findChild<QComboBox *>(QStringLiteral("MemList001"));
    parity->setCurrentIndex(1);
    window.RunExitHandler(parity);

    auto *separator = window.findChild<QLineEdit *>(QStringLiteral("MemEdit006"));
    if (arguments.size() == 4)
        return ShowHelpForScreen(window, separator);
    const QPoint at = separator->mapToGlobal(QPoint(separator->width() / 2, separator->height()));
    QToolTip::showText(at, separator->toolTip(), separator);
    QTest::qWait(300);

    QImage shot = window.grab().toImage();
    if (QWidget *tip = ToolTipWindow()) {
        const QImage tipImage = tip->grab().toImage();
        QPainter painter(&shot);
        painter.drawImage(tip->geometry().topLeft() - window.geometry().topLeft(), tipImage);
    }
    if (!shot.save(arguments.at(1))) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(arguments.at(1)));
        return 1;
    }
    std::printf("%s: %dx%d\n", qPrintable(arguments.at(1)), shot.width(), shot.height());
    return 0;
}
