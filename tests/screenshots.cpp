// Takes the screenshots of packaging/screenshots/ (scripts/take-screenshots
// runs it once per palette and scale): the window on the simulated device
// after a Get and three changed values (marked against the unit), with a
// setting's tooltip shown.
//
//   rure4-screenshots <output.png> light|dark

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

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    PrepareWindowTestApplication();
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: rure4-screenshots <output.png> light|dark\n");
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
