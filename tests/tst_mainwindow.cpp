/*
 * Checks the main window through Qt Test: how it is built, laid out, filled from a memory image,
 * and how it reacts to keys, focus, menus and the wheel. The tests reach controls by object name
 * and compare what they show with expected texts, or compare bytes of settingsImage with what
 * leaving a control should have stored. The fixture makes a new window before every test; tests
 * about the deferred parts replace it with one that has not been drawn yet. Tests that depend on
 * focus first call ShowWindow and bring the control's page to the front. Functions ending in _data
 * supply the rows for the test of the same name.
 */
#include "app/HelpWindow.h"
#include "app/MainForm.h"
#include "link/ComPort.h"
#include "model/ControlNames.h"
#include "support/TestApplication.h"
#include "support/UrlRecorder.h"
#include "support/WindowFixture.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

namespace
{

// The memory controls by rising address. Tests compare the complete list, so adding, renaming or
// reordering a control means changing it here, and its row in startsWithTheFactoryDefaults_data as
// well. A name with two numbers covers a range: MemEdit125_128 stands for the four bytes 125 to
// 128.
const QStringList memoryControlOrder = {
    "MemList000",     "MemList001", "MemList002", "MemList003", "MemEdit004", "MemEdit005",
    "MemEdit006",     "MemList007", "MemList013", "MemEdit014", "MemEdit015", "MemEdit016",
    "MemList017",     "MemList020", "MemList021", "MemList022", "MemList040", "MemEdit041",
    "MemEdit042_043", "MemList044", "MemEdit060", "MemList061", "MemList062", "MemEdit063",
    "MemEdit080",     "MemList081", "MemEdit100", "MemEdit101", "MemEdit102", "MemEdit103",
    "MemList104",     "MemList105", "MemEdit110", "MemList111", "MemEdit112", "MemEdit113",
    "MemEdit120",     "MemEdit121", "MemEdit122", "MemEdit123", "MemList124", "MemEdit125_128",
    "MemList130",     "MemEdit131", "MemEdit132", "MemList133", "MemEdit134", "MemEdit135",
    "MemEdit140_155h"};

// Reads a control as the user does, as text, so one table of expected strings serves both kinds.
// The control must be a line edit or a combo box: whatever is not an edit is taken for a combo box
// without a further check.
QString Shown(QWidget *control)
{
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        return edit->text();
    return qobject_cast<QComboBox *>(control)->currentText();
}

} // namespace

// Qt Test runs the private slots as tests, with init and cleanup around every function and around
// every row of a data-driven one, so no row sees the window another row has changed. QObject has
// to stay the first base, because moc requires it; the fixture's members, such as window, are
// reached through the second.
class MainWindowTest : public QObject, protected WindowFixture
{
    Q_OBJECT

    template <class T> T *Control(const QString &name)
    {
        // The search goes through the whole widget tree, so a control on a page or in a panel is
        // found by its name alone. A control of another type than T is not found either.
        T *control = window->findChild<T *>(name);
        // Ends the whole run with the name in the message, so callers can use the result without
        // testing it for null.
        if (!control)
            qFatal("no control %s", qPrintable(name));
        return control;
    }

    // NotYetBuilt collects its names in this same order and the lists are compared element by
    // element, so a new deferred part needs its entry at the same position in both.
    const QStringList everythingDeferred = {"window icon",         "tooltips",      "recent files",
                                            "Edit's commands",     "context menus", "legend",
                                            "screen reader names", "file dialogs",  "font dialog",
                                            "fitted texts"};

    // The parts of the window that are built after its first frame and are
    // not there yet.
    QStringList NotYetBuilt() const
    {
        // One sample stands for each part: the tooltip of MemEdit004 for all tooltips, the
        // accessible name of MemList001 for all screen reader names. These two controls are used
        // without a null check, so they have to exist as soon as the window is constructed.
        QStringList missing;
        auto *edit = window->findChild<QLineEdit *>("MemEdit004");
        auto *list = window->findChild<QComboBox *>("MemList001");
        if (window->windowIcon().isNull())
            missing << "window icon";
        if (edit->toolTip().isEmpty())
            missing << "tooltips";
        if (!window->findChild<QMenu *>("RecentFilesMenu"))
            missing << "recent files";
        if (!window->findChild<QAction *>("UndoMenuItem"))
            missing << "Edit's commands";
        if (edit->contextMenuPolicy() != Qt::CustomContextMenu)
            missing << "context menus";
        if (!window->findChild<QWidget *>("MarksLegend"))
            missing << "legend";
        if (list->accessibleName().isEmpty())
            missing << "screen reader names";
        // The two are SettingsOpenDialog and SettingsSaveDialog. The count must match exactly, so
        // a third file dialog under the window would also be reported here.
        if (window->findChildren<QFileDialog *>().size() != 2)
            missing << "file dialogs";
        if (window->findChildren<QFontDialog *>().size() != 1)
            missing << "font dialog";
        // The pattern's 32 digits need a smaller font than the form's.
        if (!window->findChild<QLineEdit *>("MemEdit140_155h")->testAttribute(Qt::WA_SetFont))
            missing << "fitted texts";
        return missing;
    }

private slots:
    void init()
    {
        // The fixture is set up before the window is made, since constructorState expects a new
        // window to find settingsImage equal to defaultImage.
        InitWindowFixture();
        NewWindow();
    }
    void cleanup() { CleanupWindowFixture(); }

    void componentsMeetMemoryControlsInMemoryOrder()
    {
        // Components() also returns widgets that hold no memory, labels for instance, so the names
        // are filtered before the order is compared.
        QStringList names;
        for (QWidget *widget : window->Components())
            if (ParseMemoryControlName(widget->objectName()).isMemoryControl)
                names << widget->objectName();
        QCOMPARE(names, memoryControlOrder);
    }

    void mainIsSetToTheWindow() { QCOMPARE(Main, window.get()); }

    void startsWithTheFactoryDefaults_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("shown");
        // These are the texts the window derives from the default image, not the stored bytes.
        // Other tests build on them: MemList000 shows 9600 for the stored byte 3, and the focus
        // tests expect that 3 to stay until the list is left.
        const QList<QPair<QString, QString>> defaults = {
            {"MemList000", "9600"},
            {"MemList001", "None"},
            {"MemList002", "None"},
            {"MemList003", "Code Only"},
            {"MemEdit004", "2"},
            {"MemEdit005", "3"},
            {"MemEdit006", "23"},
            {"MemList007", "Decimal"},
            {"MemList013", "Code Only"},
            {"MemEdit014", "2"},
            {"MemEdit015", "3"},
            {"MemEdit016", "23"},
            {"MemList017", "Decimal"},
            {"MemList020", "Filter & Send Good"},
            {"MemList021", "1 Beep"},
            {"MemList022", "Blarp"},
            {"MemList040", "Factory ID"},
            {"MemEdit041", "32"},
            {"MemEdit042_043", "0"},
            {"MemList044", "Base 12"},
            {"MemEdit060", "8"},
            {"MemList061", "Track 2/3"},
            {"MemList062", "End"},
            {"MemEdit063", "0"},
            {"MemEdit080", "8"},
            {"MemList081", "Track 2/3"},
            {"MemEdit100", "8"},
            {"MemEdit101", "16"},
            {"MemEdit102", "255"},
            {"MemEdit103", "255"},
            {"MemList104", "Start Even & End Odd"},
            {"MemList105", "Yes"},
            {"MemEdit110", "255"},
            {"MemList111", "MSB First (LSB Last)"},
            {"MemEdit112", "255"},
            {"MemEdit113", "255"},
            {"MemEdit120", "8"},
            {"MemEdit121", "16"},
            {"MemEdit122", "255"},
            {"MemEdit123", "255"},
            {"MemList124", "Start Even & End Odd"},
            {"MemEdit125_128", "1"},
            {"MemList130", "Standard"},
            {"MemEdit131", "2"},
            {"MemEdit132", "255"},
            {"MemList133", "MSB First (LSB Last)"},
            {"MemEdit134", "255"},
            {"MemEdit135", "255"},
            {"MemEdit140_155h", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
        };
        // The control's name doubles as the row's name, so a failure tells which control showed
        // the wrong text.
        for (const auto &[control, shown] : defaults)
            QTest::newRow(qPrintable(control)) << control << shown;
    }
    void startsWithTheFactoryDefaults()
    {
        QFETCH(QString, control);
        QFETCH(QString, shown);
        QCOMPARE(Shown(Control<QWidget>(control)), shown);
    }

    void constructorState()
    {
        // Building the window and filling its controls must not write to the stored settings.
        QCOMPARE(settingsImage, defaultImage);
        auto *pages = Control<QTabWidget>("PageControl1");
        QCOMPARE(pages->currentWidget()->objectName(), QString("RS232Page"));
        QStringList captions;
        for (int i = 0; i < pages->count(); ++i) {
            // All eight pages start visible; pageKeysPassOverHiddenPages hides one itself.
            QVERIFY(pages->isTabVisible(i));
            captions << pages->tabText(i);
        }
        QCOMPARE(captions,
                 QStringList({"RS232", "USB", "Tavrin", "iButton", "Clock/Data Receive",
                              "Clock/Data Transmit", "Wiegand Receive", "Wiegand Transmit"}));
        for (QWidget *widget : window->Components()) {
            const QString name = widget->objectName();
            if (ParseMemoryControlName(name).isMemoryControl || ParseMemoryLabelName(name).isLabel)
                QVERIFY2(widget->isEnabled(), qPrintable(name));
        }
        // isHidden asks about the panel's own state. isVisible would also be false while a page or
        // window around the panel is not shown, and so would prove nothing here.
        QVERIFY(Control<QWidget>("AdvancedWiegandReceivePanel")->isHidden());
        QVERIFY(Control<QWidget>("AdvancedWiegandTransmitPanel")->isHidden());
        // At the start no port is in use: the port list and Port() are empty and these four
        // buttons are disabled, while CheckPortTimer is already running.
        for (const char *button : {"GetSeriesButton", "GetButton", "SendButton", "ResetButton"})
            QVERIFY(!Control<QPushButton>(button)->isEnabled());
        QCOMPARE(Control<QComboBox>("ComPortComboBox")->count(), 0);
        QCOMPARE(Control<QLineEdit>("SeriesEdit")->text(), QString());
        QVERIFY(Control<QLineEdit>("SeriesEdit")->isReadOnly());
        // Not greyed: its text keeps the contrast of the palette's text.
        QVERIFY(Control<QLineEdit>("SeriesEdit")->isEnabled());
        QCOMPARE(Control<QLineEdit>("SeriesEdit")->focusPolicy(), Qt::NoFocus);
        QCOMPARE(window->ComPort->Port(), QString());
        QVERIFY(window->CheckPortTimer->isActive());
    }

    void windowFrame()
    {
        // The settings file in use follows the caption, with Qt's mark for unsaved changes.
        QCOMPARE(window->windowTitle(), QString("KOV Series 4 - untitled[*]"));
        QCOMPARE(window->width(), 618);
        // The height is 492 pixels plus whatever the menu bar asks for, so a larger menu font
        // makes the window taller and does not take room from the controls.
        QCOMPARE(window->height(), window->menuBar()->sizeHint().height() + 492);
        // Equal minimum and maximum sizes fix the window's size, which is why it offers no
        // maximize button while minimizing stays possible.
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    }

    // What the first frame does not show waits until it has been drawn; the
    // menu bar is whole from the start.
    void theRestIsBuiltRightAfterTheFirstFrame()
    {
        // The new window is constructed before the assignment destroys the fixture's one, so for a
        // moment both exist. Nothing may process events between here and the comparison, or the
        // deferred parts could already be under way.
        window = std::make_unique<TMain>();
        QCOMPARE(NotYetBuilt(), everythingDeferred);
        // The Edit menu itself is there with its title from the start; its commands, sampled by
        // UndoMenuItem, come later.
        auto *editMenu = window->findChild<QMenu *>("EditMenu");
        QVERIFY(editMenu);
        QVERIFY(window->menuBar()->actions().contains(editMenu->menuAction()));
        QCOMPARE(editMenu->title(), QString("E&dit"));

        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // An exposed window does not mean that the deferred work has run. QTRY_COMPARE keeps
        // processing events and asking again until the list is empty or its time is up.
        QTRY_COMPARE(NotYetBuilt(), QStringList());
        QCOMPARE(window->SettingsOpenDialog->objectName(), QString("SettingsOpenDialog"));
        QCOMPARE(window->SettingsSaveDialog->objectName(), QString("SettingsSaveDialog"));
        QCOMPARE(window->FontDialog->objectName(), QString("FontDialog"));
        QCOMPARE(window->findChildren<QFileDialog *>().size(), 2);
        QVERIFY(window->findChild<QWidget *>("MarksLegend")->isVisible());
    }

    // Another page shown before the window is drawn shows its texts fitted.
    void showingAnotherPageFirstBuildsTheRest()
    {
        window = std::make_unique<TMain>();
        // No events are processed between the page change and the comparison, so the remaining
        // parts have to be built inside setCurrentIndex itself. Index 7 is the last page, Wiegand
        // Transmit.
        Control<QTabWidget>("PageControl1")->setCurrentIndex(7);
        QCOMPARE(NotYetBuilt(), QStringList());
    }

    // A menu opened before the window is drawn (a script that is quicker than
    // the first frame) holds its commands.
    void openingAMenuFirstBuildsTheRest_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("item");
        // The item in each row is one of the deferred parts, so a menu that opened before the
        // build would lack it.
        QTest::newRow("File") << "MainMenu"
                              << "RecentFilesMenu";
        QTest::newRow("Edit") << "EditMenu"
                              << "UndoMenuItem";
    }
    void openingAMenuFirstBuildsTheRest()
    {
        QFETCH(QString, menu);
        QFETCH(QString, item);
        window = std::make_unique<TMain>();
        auto *opened = window->findChild<QMenu *>(menu);
        // popup returns at once, where exec would block the test until the menu is closed. The
        // main window is not shown, so the first frame cannot have caused the build.
        opened->popup(QPoint(0, 0));
        QVERIFY(QTest::qWaitForWindowExposed(opened));
        QCOMPARE(NotYetBuilt(), QStringList());
        QStringList names;
        // An entry that opens a submenu is listed under the submenu's object name, as
        // RecentFilesMenu is, and a plain command under that of its action, as UndoMenuItem is.
        for (QAction *action : opened->actions())
            names << (action->menu() ? action->menu()->objectName() : action->objectName());
        QVERIFY2(names.contains(item), qPrintable(names.join(", ")));
        opened->close();
    }

    void controlsOutsideThePages_data()
    {
        // Positions are relative to the control's parent widget, so a control inside a panel or on
        // a page has small coordinates. The caption is compared for push buttons only and left
        // empty in the other rows, even for the label. In a caption a single ampersand marks the
        // access key and a double one shows as one ampersand.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("caption");
        QTest::newRow("pages") << "PageControl1" << QRect(4, 0, 609, 409) << QString();
        QTest::newRow("series button")
            << "GetSeriesButton" << QRect(132, 462, 113, 25) << "G&et Series && Revision";
        QTest::newRow("get") << "GetButton" << QRect(290, 462, 153, 25)
                             << "&Get Settings From RURe4";
        QTest::newRow("send") << "SendButton" << QRect(458, 462, 153, 25)
                              << "&Send Settings To RURe4";
        // Linux port names (ttyUSB0) are longer than the COM names the window was
        // designed for: the list is 15 pixels wider, its label 15 pixels further left.
        QTest::newRow("ports") << "ComPortComboBox" << QRect(527, 430, 80, 21) << QString();
        QTest::newRow("ports label") << "COMPortLabel" << QRect(475, 434, 50, 16) << QString();
        QTest::newRow("reset") << "ResetButton" << QRect(290, 428, 177, 25)
                               << "Reset RURe4 to factory defaults";
        QTest::newRow("series") << "SeriesEdit" << QRect(80, 464, 45, 21) << QString();
        QTest::newRow("wiegand rx") << "WiegandAdvancedReceiveButton" << QRect(280, 8, 201, 25)
                                    << "Show Advanced Receive Options";
        QTest::newRow("rx panel") << "AdvancedWiegandReceivePanel" << QRect(280, 48, 297, 329)
                                  << QString();
        QTest::newRow("pattern") << "MemEdit140_155h" << QRect(0, 208, 209, 21) << QString();
        QTest::newRow("sdc") << "MemList003" << QRect(8, 160, 257, 21) << QString();
        QTest::newRow("site code") << "MemEdit125_128" << QRect(8, 256, 145, 21) << QString();
    }
    void controlsOutsideThePages()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, caption);
        auto *widget = Control<QWidget>(name);
        QCOMPARE(widget->geometry(), geometry);
        if (auto *button = qobject_cast<QPushButton *>(widget))
            QCOMPARE(button->text(), caption);
    }

    void labelsAndLimits_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("control");
        // The number of characters an edit takes, enough for the largest value of its bytes in the
        // longer ones: 5 for two bytes (65535), 10 for four (4294967295), 32 for sixteen bytes in
        // hexadecimal. It is not read for a list, hence the 0 in row 020.
        QTest::addColumn<int>("maxLength");
        QTest::newRow("004") << "Label004"
                             << "Start Data Character (mem 004)"
                             << "MemEdit004" << 3;
        QTest::newRow("020") << "Label020"
                             << "USB && RS232 Filter Type (mem 020)"
                             << "MemList020" << 0;
        QTest::newRow("041") << "Label041"
                             << "No. bits to Read (mem 041)"
                             << "MemEdit041" << 2;
        QTest::newRow("042") << "Label042_043"
                             << "Memory Read Address (mem 042-043)"
                             << "MemEdit042_043" << 5;
        QTest::newRow("060") << "Label060"
                             << "No. Characters to Read  (mem 060)"
                             << "MemEdit060" << 2;
        QTest::newRow("125") << "Label125_128"
                             << "Site Code (mem 125-128)"
                             << "MemEdit125_128" << 10;
        QTest::newRow("140") << "Label140_153"
                             << "Default Custom Pattern (mem 140-155)"
                             << "MemEdit140_155h" << 32;
    }
    void labelsAndLimits()
    {
        QFETCH(QString, label);
        QFETCH(QString, caption);
        QFETCH(QString, control);
        QFETCH(int, maxLength);
        auto *labelWidget = Control<QLabel>(label);
        QCOMPARE(labelWidget->text(), caption);
        // The buddy ties the label to its control, so that Qt can name the control by the label
        // for assistive tools.
        QCOMPARE(labelWidget->buddy(), Control<QWidget>(control));
        // The limit is kept in a property of the edit, so it is read from there and not from
        // maxLength().
        if (auto *edit = qobject_cast<QLineEdit *>(Control<QWidget>(control)))
            QCOMPARE(edit->property(MAX_CHARACTERS_PROPERTY).toInt(), maxLength);
    }

    void menus()
    {
        const QList<QAction *> bar = window->menuBar()->actions();
        QCOMPARE(bar.size(), 3);
        QCOMPARE(bar[0]->text(), QString("&File"));
        QCOMPARE(bar[1]->text(), QString("E&dit"));
        QCOMPARE(bar[2]->text(), QString("&Help"));
        // Every entry becomes its text, a space and its shortcut, so an entry without a shortcut
        // ends in a space, as "&Recent Files " does. Separators become "-". That way one
        // comparison covers order, captions, shortcuts and grouping.
        QStringList file;
        for (QAction *action : bar[0]->menu()->actions())
            file << (action->isSeparator() ? "-"
                                           : action->text() + " " + action->shortcut().toString());
        QCOMPARE(file, QStringList({"&Load Settings Ctrl+L", "&Save Settings Ctrl+S",
                                    "&Recent Files ", "-", "&Print Settings Ctrl+P",
                                    "Unit &History... ", "-", "E&xit Alt+F4"}));
        QStringList help;
        for (QAction *action : bar[2]->menu()->actions())
            help << (action->isSeparator() ? "-"
                                           : action->text() + " " + action->shortcut().toString());
        QCOMPARE(help, QStringList({"&Contents F1", "-", "&About "}));
    }

    void imagesAreShownInTheControls_data()
    {
        QTest::addColumn<QList<int>>("writes"); // memory, value pairs
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("shown");
        // Numbers of several bytes have the most significant byte at the lowest address, so the 1
        // at address 128 makes the site code 1 and not 16777216.
        QTest::newRow("site code 1")
            << QList<int>{125, 0, 126, 0, 127, 0, 128, 1} << "MemEdit125_128"
            << "1";
        QTest::newRow("site code max")
            << QList<int>{125, 255, 126, 255, 127, 255, 128, 255} << "MemEdit125_128"
            << "4294967295";
        // Addresses 140 to 155 get the values 1 to 16, all different, so that a swapped or skipped
        // byte would show in the text. The last one, 16, appears as 10 in hexadecimal.
        QList<int> pattern;
        for (int m = 140; m <= 155; ++m)
            pattern << m << m - 139;
        QTest::newRow("pattern") << pattern << "MemEdit140_155h"
                                 << "0102030405060708090A0B0C0D0E0F10";
        // 1 at address 42 and 2 at 43 give 1 * 256 + 2 = 258; the opposite byte order would give
        // 513.
        QTest::newRow("address") << QList<int>{42, 1, 43, 2} << "MemEdit042_043"
                                 << "258";
        QTest::newRow("baud 9") << QList<int>{0, 9} << "MemList000"
                                << "115200";
        QTest::newRow("lsb 111") << QList<int>{111, 2} << "MemList111"
                                 << "MSB First (LSB Last)";
        QTest::newRow("lsb 133") << QList<int>{133, 2} << "MemList133"
                                 << "MSB First (LSB Last)";
        QTest::newRow("site 105") << QList<int>{105, 2} << "MemList105"
                                  << "Yes";
        // No item stands for 'H', so the list shows Blarp, whose own byte is 'B'. The 'L' in the
        // next row does have an item, 2x2 Blips.
        QTest::newRow("tone H") << QList<int>{21, 'H'} << "MemList021"
                                << "Blarp";
        QTest::newRow("tone L") << QList<int>{22, 'L'} << "MemList022"
                                << "2x2 Blips";
        // 200 has three characters although MemEdit041 takes two: a value that comes from an image
        // is shown as it is and not cut to the typing limit.
        QTest::newRow("above maximum") << QList<int>{41, 200} << "MemEdit041"
                                       << "200";
        QTest::newRow("mode 6") << QList<int>{130, 6} << "MemList130"
                                << "8 bit burst with # at end";
    }
    void imagesAreShownInTheControls()
    {
        QFETCH(QList<int>, writes);
        QFETCH(QString, control);
        QFETCH(QString, shown);
        // Starting from the defaults leaves the addresses in the row as the only ones that differ.
        // The list has to hold complete pairs, since the loop reads two entries at a time.
        MemoryImage image = defaultImage;
        for (int i = 0; i < writes.size(); i += 2)
            image[writes[i]] = static_cast<std::uint8_t>(writes[i + 1]);
        // The image passed in is a separate one, so loading it into the controls must leave the
        // stored settings as they were.
        const MemoryImage before = settingsImage;
        window->LoadControlsFromImage(image);
        QCOMPARE(Shown(Control<QWidget>(control)), shown);
        QCOMPARE(settingsImage, before); // showing an image stores nothing
    }

    void leavingAListStoresItsChoice_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("memory");
        QTest::addColumn<int>("stored");
        // The tone lists store a letter for the chosen item, so item 6 is stored as 'L' and item
        // 12 as 'B'. The baud list stores the item's index: 5 gives 5.
        QTest::newRow("tone 2x2 Blips") << "MemList021" << 6 << 21 << int('L');
        QTest::newRow("tone Blarp") << "MemList022" << 12 << 22 << int('B');
        QTest::newRow("baud") << "MemList000" << 5 << 0 << 5;
        QTest::newRow("parity") << "MemList001" << 0 << 1 << 0;
    }
    void leavingAListStoresItsChoice()
    {
        QFETCH(QString, list);
        QFETCH(int, item);
        QFETCH(int, memory);
        QFETCH(int, stored);
        ShowWindow();
        auto *pages = Control<QTabWidget>("PageControl1");
        auto *combo = Control<QComboBox>(list);
        // A widget on a page that is not in front cannot take the focus, so the list's page, its
        // parent, is shown first.
        pages->setCurrentWidget(combo->parentWidget());
        combo->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(combo->hasFocus());
        combo->setCurrentIndex(item);
        // Choosing an item changes the display only; the byte still has its default. The Tab key
        // below moves the focus on, and it is this exit that stores the choice.
        QCOMPARE(int(settingsImage[memory]), int(defaultImage[memory]));
        QTest::keyClick(combo, Qt::Key_Tab);
        QVERIFY(!combo->hasFocus());
        QCOMPARE(int(settingsImage[memory]), stored);
    }

    void pageKeysWorkFromEveryControl_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("startPage");
        QTest::addColumn<QString>("page");
        const int ctrl = Qt::ControlModifier;
        const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
        // A list and an edit on the USB page, which is page 1, and a list outside the pages. From
        // page 1 a step forward ends on TavrinPage and a step back on RS232Page.
        for (const char *control : {"MemList013", "MemEdit014", "ComPortComboBox"}) {
            QTest::addRow("%s Ctrl+PgDn", control)
                << control << int(Qt::Key_PageDown) << ctrl << 1 << "TavrinPage";
            QTest::addRow("%s Ctrl+PgUp", control)
                << control << int(Qt::Key_PageUp) << ctrl << 1 << "RS232Page";
            QTest::addRow("%s Ctrl+Tab", control)
                << control << int(Qt::Key_Tab) << ctrl << 1 << "TavrinPage";
            QTest::addRow("%s Ctrl+Shift+Tab", control)
                << control << int(Qt::Key_Tab) << ctrlShift << 1 << "RS232Page";
            // Qt usually reports Shift+Tab as Backtab, while a sent key event may carry Tab with
            // Shift, so both forms are covered.
            QTest::addRow("%s Ctrl+Shift+Backtab", control)
                << control << int(Qt::Key_Backtab) << ctrlShift << 1 << "RS232Page";
        }
        // The pages form a ring: back from page 0 leads to page 7, and forward from page 7 to page
        // 0.
        QTest::newRow("Ctrl+PgUp from the first page")
            << "ComPortComboBox" << int(Qt::Key_PageUp) << ctrl << 0 << "WiegandTxPage";
        QTest::newRow("Ctrl+Tab from the last page")
            << "ComPortComboBox" << int(Qt::Key_Tab) << ctrl << 7 << "RS232Page";
    }

    // Ctrl+Tab, Ctrl+PgDn and their reverses switch pages whichever control
    // has the focus, and a list keeps its choice.
    void pageKeysWorkFromEveryControl()
    {
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, startPage);
        QFETCH(QString, page);
        ShowWindow();
        auto *pages = Control<QTabWidget>("PageControl1");
        pages->setCurrentIndex(startPage);
        auto *widget = Control<QWidget>(control);
        widget->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(widget->hasFocus());
        const auto *list = qobject_cast<QComboBox *>(widget);
        // The choice and the text are noted before the key is sent, because lists and edits have
        // uses of their own for some of these keys. Just one of the two checks at the end applies,
        // depending on the kind of control.
        const int item = list ? list->currentIndex() : -1;
        const auto *edit = qobject_cast<QLineEdit *>(widget);
        const QString text = edit ? edit->text() : QString();

        QTest::keyClick(widget, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

        QCOMPARE(pages->currentWidget()->objectName(), page);
        if (list)
            QCOMPARE(list->currentIndex(), item);
        if (edit)
            QCOMPARE(edit->text(), text);
    }

    void pageKeysPassOverHiddenPages()
    {
        ShowWindow();
        auto *pages = Control<QTabWidget>("PageControl1");
        // With page 2 hidden, a step forward from page 1 must end on page 3, iButton, and the step
        // back must return to page 1.
        pages->setTabVisible(2, false);
        pages->setCurrentIndex(1);
        auto *combo = Control<QComboBox>("MemList013");
        combo->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(combo->hasFocus());
        QTest::keyClick(combo, Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(pages->currentWidget()->objectName(), QString("iButtonPage"));
        // The list is no longer visible after the page change, so this key goes to the page now in
        // front.
        QTest::keyClick(pages->currentWidget(), Qt::Key_PageUp, Qt::ControlModifier);
        QCOMPARE(pages->currentWidget()->objectName(), QString("USBPage"));
    }

    void aToneValueWithoutItemIsReplacedOnlyWhenLeft()
    {
        ShowWindow();
        MemoryImage image = defaultImage;
        image[21] = 'H';
        window->LoadControlsFromImage(image);
        // Loading the controls does not store the image, so the test stores it itself. Otherwise
        // address 21 would still hold its default and not the 'H' under test.
        settingsImage = image;
        auto *combo = Control<QComboBox>("MemList021");
        Control<QTabWidget>("PageControl1")->setCurrentWidget(combo->parentWidget());
        QCOMPARE(combo->currentText(), QString("Blarp"));
        QCOMPARE(int(settingsImage[21]), int('H'));
        combo->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(combo->hasFocus());
        // The choice is not touched, yet leaving the list stores the byte of the item it shows:
        // 'H' becomes 'B'. Until then the loaded byte is kept.
        QTest::keyClick(combo, Qt::Key_Tab);
        QCOMPARE(int(settingsImage[21]), int('B'));
    }

    void anotherWindowTakingTheFocusIsNoExit()
    {
        ShowWindow();
        auto *combo = Control<QComboBox>("MemList000");
        combo->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(combo->hasFocus());
        combo->setCurrentIndex(7);
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        // The list has lost the focus, but to another window, so item 7 is not stored yet and the
        // default 3 remains. The same holds after the return, when the list has the focus again.
        QCOMPARE(int(settingsImage[0]), 3);
        other.close();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTRY_VERIFY(combo->hasFocus());
        QCOMPARE(int(settingsImage[0]), 3);
        // Moving on within the window is a real exit, and now the 7 chosen before the switch is
        // stored.
        QTest::keyClick(combo, Qt::Key_Tab);
        QCOMPARE(int(settingsImage[0]), 7);
    }

    // The list changed, another application used, and a click straight into
    // an edit, which some systems deliver as the window's activation only:
    // the list is left all the same.
    void aClickFromAnotherWindowLeavesTheListInUse()
    {
        ShowWindow();
        auto *combo = Control<QComboBox>("MemList000");
        combo->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(combo->hasFocus());
        // One step down goes from 9600, item 3, to 19200, item 4, and as before nothing is stored
        // while the list is in use.
        QTest::keyClick(combo, Qt::Key_Down);
        QCOMPARE(combo->currentText(), QString("19200"));
        QCOMPARE(int(settingsImage[0]), 3);

        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        auto *edit = Control<QLineEdit>("MemEdit004");
        // The window is inactive here, so this only selects the control that gets the focus on
        // activation. The list lost its focus earlier, when the other window became active, so the
        // window has to notice by itself that the focus did not come back to the list.
        edit->setFocus(Qt::MouseFocusReason);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTRY_VERIFY(edit->hasFocus());
        QCOMPARE(int(settingsImage[0]), 4);
    }

    void theWheelChangesOnlyTheFocusedList()
    {
        ShowWindow();
        auto *combo = Control<QComboBox>("MemList001");
        Control<QLineEdit>("MemEdit004")->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(Control<QLineEdit>("MemEdit004")->hasFocus());
        // One notch downwards, which would take a list that accepts it to its next item. The event
        // is sent to the list directly, so the position of the real mouse pointer does not matter.
        QWheelEvent wheel(QPointF(5, 5), combo->mapToGlobal(QPointF(5, 5)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(combo, &wheel);
        QCOMPARE(combo->currentText(), QString("None"));
    }

    void advancedPanelsToggle_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("show");
        QTest::addColumn<QString>("hide");
        QTest::newRow("receive") << "WiegandAdvancedReceiveButton"
                                 << "AdvancedWiegandReceivePanel"
                                 << "Show Advanced Receive Options"
                                 << "Hide Advanced Receive Options";
        QTest::newRow("transmit") << "WiegandAdvancedTransmitButton"
                                  << "AdvancedWiegandTransmitPanel"
                                  << "Show Advanced Transmit Options"
                                  << "Hide Advanced Transmit Options";
    }
    void advancedPanelsToggle()
    {
        QFETCH(QString, button);
        QFETCH(QString, panel);
        QFETCH(QString, show);
        QFETCH(QString, hide);
        ShowWindow();
        auto *toggle = Control<QPushButton>(button);
        auto *panelWidget = Control<QWidget>(panel);
        // The panel counts as visible only if its page is too, so the page with the button is
        // brought to the front before the clicks.
        Control<QTabWidget>("PageControl1")->setCurrentWidget(toggle->parentWidget());
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(panelWidget->isVisible());
        QCOMPARE(toggle->text(), hide);
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(!panelWidget->isVisible());
        QCOMPARE(toggle->text(), show);
    }

    // Every character an edit takes, as many times as the edit takes
    // characters, is shown whole: nothing scrolls out on the left while the
    // caret stands after the last character.
    void everyEditShowsTheWidestTextItTakesWhole()
    {
        for (QLineEdit *edit : window->findChildren<QLineEdit *>()) {
            const MemoryControlName name = ParseMemoryControlName(edit->objectName());
            if (!name.isMemoryControl)
                continue;
            const int maxCharacters = edit->property(MAX_CHARACTERS_PROPERTY).toInt();
            // A limit of 0 would make the texts below empty, and the check would pass without
            // testing anything.
            QVERIFY(maxCharacters > 0);
            // In an empty edit the caret stands where unscrolled text begins. Its left edge is the
            // reference for the texts that follow.
            window->SetEditText(edit, QString());
            edit->grab();
            const int start = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
            const QString characters = name.hexadecimal ? "0123456789ABCDEFabcdef" : "0123456789";
            // Characters differ in width in many fonts, so each one is tried at full length. For
            // the pattern that means 22 texts of 32 characters, with small letters as well as
            // capitals.
            for (QChar c : characters) {
                const QString text(maxCharacters, c);
                window->SetEditText(edit, text);
                edit->setCursorPosition(text.size());
                edit->grab(); // painting scrolls the text to the caret
                // The edit is not painted again before the caret is measured, so the scroll
                // position from the last painting still applies. If the text had scrolled, its
                // first position would now lie left of the reference. A grab between these lines
                // would scroll back and hide that.
                edit->setCursorPosition(0);
                QVERIFY2(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left() == start,
                         qPrintable(edit->objectName() + " cuts off " + text));
            }
        }
    }

    // The chosen item is drawn in the list's field and cut off where it
    // leaves it.
    void everyListItemShowsWhole()
    {
        for (QComboBox *list : window->findChildren<QComboBox *>()) {
            if (!ParseMemoryControlName(list->objectName()).isMemoryControl)
                continue;
            // The option is filled in by hand because QComboBox keeps its own initStyleOption
            // protected. With it the style tells how much room is left for the text beside the
            // arrow and the frame.
            QStyleOptionComboBox option;
            option.initFrom(list);
            option.frame = list->hasFrame();
            const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                              QStyle::SC_ComboBoxEditField, list);
            const QFontMetricsF metrics(list->font());
            for (int index = 0; index < list->count(); ++index) {
                const QString item = list->itemText(index);
                // Two pixels of the field are held back, so a field 100 pixels wide takes texts of
                // up to 98.
                QVERIFY2(metrics.horizontalAdvance(item) <= field.width() - 2,
                         qPrintable(list->objectName() + ": " + item));
            }
        }
    }

    void helpOpensTheDocumentBesideTheExecutable()
    {
        UrlRecorder recorder;
        // While this handler is set, any file address given to QDesktopServices lands in the
        // recorder and no program is started. The check below expects that it received none.
        QDesktopServices::setUrlHandler("file", &recorder, "open");
        const QString before = QDir::currentPath();
        // Another current directory shows that the document is found from the executable's
        // directory and not from wherever the program was started.
        QDir::setCurrent(QDir::tempPath());
        window->findChild<QAction *>("HelpContentsMenuItem")->trigger();
        // The directory and the handler are put back before the first comparison, because a failed
        // one returns from the function at once. The later tests would then run in the wrong
        // directory, with a handler pointing to a recorder that no longer exists.
        QDir::setCurrent(before);
        QDesktopServices::unsetUrlHandler("file");
        // Shown in the program's own help window, handed to no other program.
        QCOMPARE(recorder.urls.size(), 0);
        auto *help = window->findChild<THelpWindow *>();
        QVERIFY(help);
        QCOMPARE(help->Browser()->source().toLocalFile(),
                 QCoreApplication::applicationDirPath() + "/RURe4.html");
        QCOMPARE(window->findChild<QAction *>("HelpContentsMenuItem")->shortcut(),
                 QKeySequence(Qt::Key_F1));
    }

    void exitClosesAtOnce()
    {
        ShowWindow();
        // The edit showed 2, so the window closes with a changed text in it. A modal question
        // about the change would hold up trigger() and the test with it.
        Control<QLineEdit>("MemEdit004")->setText("99");
        window->findChild<QAction *>("Exit")->trigger();
        QVERIFY(!window->isVisible());
    }
};

// The class with Q_OBJECT is defined in this source and not in a header, so the code moc generates
// for it has to be included after the class.
RURE4_TEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
