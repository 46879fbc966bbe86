// Takes the screenshots of packaging/screenshots/ (scripts/take-screenshots
// runs it once per palette and scale): the window on the simulated device
// after a Get and three changed values (marked against the unit), with a
// setting's tooltip shown. The scenes beyond the main window are taken of
// the whole screen with ImageMagick's import, under xvfb-run: "changes"
// (Edit > Changes beside the window, one more change on the USB page), "find"
// (Edit > Find Setting with a text typed) and "tabs" (the pages' tabs, each
// marked, and a marked tab's tooltip); "help" shows the help window that F1
// opens beside the window, for import to take; "history" (File > Unit
// History beside the window, after the Get); "compare" (Edit > Compare with
// the unit). Each stands where the program places it.
//
//   rure4-screenshots <output.png> light|dark [main|changes|find|compare|tabs|history|unknown]
//   rure4-screenshots - light|dark help

#include "app/ChangesForm.h"
#include "app/CompareForm.h"
#include "app/FindSettingForm.h"
#include "app/HelpWindow.h"
#include "app/MainForm.h"
#include "app/UnitHistoryForm.h"
#include "dialogs/MessageWindow.h"
#include "support/Palettes.h"
#include "support/SimulatedDevice.h"
#include "support/TestApplication.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QProcess>
#include <QPushButton>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

#include <cstdio>

namespace
{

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
    if (arguments.size() != 3 && arguments.size() != 4) {
        std::fprintf(stderr, "usage: rure4-screenshots <output.png> light|dark "
                             "[main|changes|find|compare|tabs|history|unknown]\n"
                             "       rure4-screenshots - light|dark help\n");
        return 2;
    }
    const QString scene = arguments.value(3, QStringLiteral("main"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(arguments.at(2) == QLatin1String("dark") ? DarkPalette()
                                                                      : LightPalette());
    SetMessageWindowHook([](const MessageWindowCall &, bool *) { return 1; });

    SimulatedDevice::Settings settings;
    settings.revision = 'f';
    SimulatedDevice device(settings);
    if (!device.Started()) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(device.StartError()));
        return 1;
    }
    TMain window;
    window.FinishStartUp();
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

    if (scene == QLatin1String("unknown")) {
        // A Send cut off at memory 7: what it wrote is known, the rest not.
        const QString wrong =
            device.ApplyOptions({QStringLiteral("--silent-at"), QStringLiteral("7")});
        if (!wrong.isEmpty()) {
            std::fprintf(stderr, "simulator: %s\n", qPrintable(wrong));
            return 1;
        }
        window.SendButtonClick();
    }
    if (scene == QLatin1String("help"))
        return ShowHelpForScreen(window,
                                 window.findChild<QLineEdit *>(QStringLiteral("MemEdit006")));
    if (scene != QLatin1String("main")) {
        auto *usb = window.findChild<QLineEdit *>(QStringLiteral("MemEdit014"));
        window.SetEditText(usb, QStringLiteral("7"));
        window.MemEditExit(usb);
        window.move(0, 0);
    }
    QString shotOf;
    if (scene == QLatin1String("changes")) {
        window.ChangesClick();
        auto *form = window.findChild<TChangesForm *>(QStringLiteral("ChangesForm"));
        form->UnitList()->setCurrentItem(form->UnitList()->topLevelItem(1));
        if (!QTest::qWaitForWindowExposed(form))
            return 1;
        shotOf = QStringLiteral("root");
    } else if (scene == QLatin1String("history")) {
        window.UnitHistoryMenuItemClick();
        auto *form = window.findChild<TUnitHistoryForm *>(QStringLiteral("UnitHistoryForm"));
        if (!form || !QTest::qWaitFor([form] { return !form->ShownSerial().isEmpty(); }))
            return 1;
        if (!QTest::qWaitForWindowExposed(form))
            return 1;
        shotOf = QStringLiteral("root");
    } else if (scene == QLatin1String("compare")) {
        window.CompareClick();
        auto *form = window.findChild<TCompareForm *>(QStringLiteral("CompareForm"));
        if (!form || !form->CompareWithUnit() || !QTest::qWaitForWindowExposed(form))
            return 1;
        shotOf = QStringLiteral("root");
    } else if (scene == QLatin1String("find")) {
        window.FindSettingClick();
        auto *form = window.findChild<TFindSettingForm *>(QStringLiteral("FindSettingForm"));
        QTest::keyClicks(form->Text(), QStringLiteral("start data"));
        if (!QTest::qWaitForWindowExposed(form))
            return 1;
        shotOf = QStringLiteral("root");
    }
    if (!shotOf.isEmpty()) {
        QTest::qWait(300);
        const int status = QProcess::execute(QStringLiteral("import"),
                                             {QStringLiteral("-window"), shotOf, arguments.at(1)});
        std::printf("%s: import %d\n", qPrintable(arguments.at(1)), status);
        return status == 0 ? 0 : 1;
    }
    if (scene == QLatin1String("tabs")) {
        // A change on every page: every tab carries its mark.
        for (const char *name :
             {"MemEdit042_043", "MemEdit063", "MemEdit080", "MemEdit100", "MemEdit120"}) {
            auto *edit = window.findChild<QLineEdit *>(QString::fromLatin1(name));
            window.SetEditText(edit, QStringLiteral("6"));
            window.MemEditExit(edit);
        }
        auto *filter = window.findChild<QComboBox *>(QStringLiteral("MemList020"));
        filter->setCurrentIndex(0);
        window.RunExitHandler(filter);
        auto *pages = window.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
        QTabBar *bar = pages->tabBar();
        const QRect tab = bar->tabRect(1);
        QToolTip::showText(bar->mapToGlobal(tab.bottomLeft() + QPoint(4, 4)), pages->tabToolTip(1),
                           bar);
        QTest::qWait(300);
        QImage shot = window.grab().toImage();
        if (QWidget *tip = ToolTipWindow()) {
            QPainter painter(&shot);
            painter.drawImage(tip->geometry().topLeft() - window.geometry().topLeft(),
                              tip->grab().toImage());
        }
        const QPoint barAt = bar->mapTo(&window, QPoint(0, 0));
        shot = shot.copy(QRect(0, 0, window.width(), barAt.y() + bar->height() + 40));
        if (!shot.save(arguments.at(1)))
            return 1;
        std::printf("%s: %dx%d\n", qPrintable(arguments.at(1)), shot.width(), shot.height());
        return 0;
    }

    // The unknown marks' scene shows the legend, which a tooltip would hide.
    if (scene != QLatin1String("unknown")) {
        auto *separator = window.findChild<QLineEdit *>(QStringLiteral("MemEdit006"));
        const QPoint at =
            separator->mapToGlobal(QPoint(separator->width() / 2, separator->height()));
        QToolTip::showText(at, separator->toolTip(), separator);
    }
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
