/*
 * Drives the real main window with simulated units and checks what it says about changed settings.
 * A test usually shows the window, reads the unit with Get, changes values, opens a tool window
 * from its menu item and compares its rows and summary with the expected text. Get, Send and Reset
 * move the values the window compares with, while edits and undo move the window's own; lists,
 * tints and tab marks have to follow both. Windows are activated, exposed and moved with some
 * delay, so such states are waited for.
 */
#include "app/ChangesForm.h"
#include "app/CompareForm.h"
#include "app/FindSettingForm.h"
#include "app/MainForm.h"
#include "link/ComPort.h"
#include "support/SimulatedDevice.h"
#include "support/TestApplication.h"
#include "support/WindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QUndoStack>

#include <memory>

// Every change at a glance, against the simulated unit through the real
// window: Edit > Changes and its two tabs, the pages' marks, the memory
// controls' reverts and Edit > Find Setting.
class ChangesWindowTest : public QObject, protected WindowFixture
{
    Q_OBJECT

    QTemporaryDir folder;

    // Called by the tests and not by init(), since one test shows the window on two units instead.
    void Start() { ShowWindowOnSimulatedUnit('f'); }

    QTabWidget *Pages() const { return window->findChild<QTabWidget *>("PageControl1"); }

    // The pages whose tab carries the mark of a changed value, by caption.
    QStringList MarkedPages() const
    {
        // A page is added once for each mark found on its tab, in the order of the tabs, so a mark
        // shown twice would also fail a comparison with the expected captions.
        QStringList marked;
        QTabBar *bar = Pages()->tabBar();
        for (int page = 0; page < Pages()->count(); ++page) {
            // A mark is shown on the tab, left of its caption.
            const QRect tab = bar->tabRect(page);
            // The marks are direct children of the tab bar, so their geometry and tabRect() are in
            // the same coordinates. A label counts when it has a picture, is not hidden and lies
            // wholly inside the tab.
            for (auto *mark : bar->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
                if (!mark->pixmap().isNull() && mark->isVisibleTo(bar) &&
                    tab.contains(mark->geometry()))
                    marked << Pages()->tabText(page);
        }
        return marked;
    }

    // Tests take the captions before the changes and again after them, to show that marking a page
    // leaves its caption alone.
    QStringList TabCaptions() const
    {
        QStringList captions;
        for (int page = 0; page < Pages()->count(); ++page)
            captions << Pages()->tabText(page);
        return captions;
    }

    // Opens Edit > Changes, a window of its own beside the main window.
    TChangesForm *OpenChanges()
    {
        // Gives nullptr when the window is missing or does not appear in time. QVERIFY returns
        // without a value and so cannot stand in a helper that returns one; each caller checks the
        // pointer before using it.
        Action("ChangesMenuItem")->trigger();
        auto *form = window->findChild<TChangesForm *>("ChangesForm");
        if (!form || !QTest::qWaitForWindowExposed(form))
            return nullptr;
        return form;
    }

    // Where a control of the main window is on the screen.
    static QRect OnScreen(const QWidget *control)
    {
        // Screen coordinates, as frameGeometry() of a window has them, so that the two can be
        // tested for overlap.
        return QRect(control->mapToGlobal(QPoint(0, 0)), control->size());
    }

    // Opens Changes, Find Setting or Compare as its menu item does.
    QWidget *OpenToolWindow(const QString &name)
    {
        // The menu item and the window share the first part of their names: FindSetting stands for
        // FindSettingMenuItem and FindSettingForm.
        window->findChild<QAction *>(name + "MenuItem")->trigger();
        auto *form = window->findChild<QWidget *>(name + "Form");
        if (!form || !QTest::qWaitForWindowExposed(form))
            return nullptr;
        return form;
    }

    // The user turns back to the main window from the Changes window.
    void BackToWindow()
    {
        // Opening a tool window takes the keyboard from the main window. The activation goes
        // through the window system, so it is waited for before a test edits again.
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
    }

    // Each listed difference as "page | caption | memory | other | window".
    static QStringList Rows(const QTreeWidget *list)
    {
        // The rows keep the order of the list, so comparing them checks the order as well as the
        // contents.
        QStringList rows;
        for (int index = 0; index < list->topLevelItemCount(); ++index) {
            const QTreeWidgetItem *row = list->topLevelItem(index);
            QStringList cells;
            for (int column = 0; column < list->columnCount(); ++column)
                cells << row->text(column);
            rows << cells.join(" | ");
        }
        return rows;
    }

    // The tint a memory control is marked with; none when it is not.
    QColor Shade(const char *name) const
    {
        auto *widget = window->findChild<QWidget *>(name);
        // A line edit paints its background with Base and other controls with Button, so the tint
        // is looked for in the matching role.
        const QPalette::ColorRole role =
            qobject_cast<QLineEdit *>(widget) ? QPalette::Base : QPalette::Button;
        const QColor shown = widget->palette().color(role);
        // A control with the window's own colour counts as not marked and gives an invalid colour,
        // which callers tell apart with isValid().
        return shown == window->palette().color(role) ? QColor() : shown;
    }

    static QStringList Header(const QTreeWidget *list)
    {
        QStringList labels;
        for (int column = 0; column < list->columnCount(); ++column)
            labels << list->headerItem()->text(column);
        return labels;
    }

    // Picks an item as a user would: the list has the keyboard while the item changes and loses it
    // afterwards. The Get button only takes the focus here and is not clicked, so the unit is not
    // read and the choice stays.
    void Choose(const char *name, int item)
    {
        QComboBox *list = List(name);
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        list->setCurrentIndex(item);
        Button("GetButton")->setFocus();
        QTRY_VERIFY(!list->hasFocus());
    }

    // Right-clicks the memory control and returns its context menu as shown.
    QMenu *RightClick(QWidget *control)
    {
        const QPoint at(control->width() / 2, control->height() / 2);
        // The event goes straight to the control, with its middle as the position in both local
        // and screen coordinates. This needs a menu that opens without blocking, since sendEvent()
        // has to return while the menu is up.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, control->mapToGlobal(at));
        QApplication::sendEvent(control, &event);
        // Any popup that is a menu is accepted; nullptr comes back when none appears in time.
        if (!QTest::qWaitFor(
                [] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }))
            return nullptr;
        return qobject_cast<QMenu *>(QApplication::activePopupWidget());
    }

    // Looked up by object name, since the text of a revert item holds a value that changes, as in
    // "Revert to unit value (5)". Gives nullptr when the menu has no such item.
    static QAction *MenuItem(QMenu *menu, const QString &name)
    {
        for (QAction *action : menu->actions())
            if (action->objectName() == name)
                return action;
        return nullptr;
    }

    QString WriteFile(const QString &name, const QByteArray &contents)
    {
        // The folder belongs to the test object, so the file lasts until the whole run ends. An
        // empty path tells the caller that opening or writing failed.
        const QString path = folder.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
            return QString();
        return path;
    }

private slots:
    // Checked once before the first test; if it fails, Qt Test runs none of the others.
    void initTestCase() { QVERIFY(folder.isValid()); }
    // Runs before each test and each row of a table, with cleanup() after it, so a row does not go
    // on with the window of the row before.
    void init() { InitWindowFixture(MessageWindows::Record); }
    void cleanup() { CleanupWindowFixture(); }

    void editsAfterGetAreListedAndMarked()
    {
        Start();
        const QStringList captions = TabCaptions();
        // Makes the unit's values known. Without it the edits below would have nothing to differ
        // from and the list would stay empty.
        Click("GetButton");
        Enter("MemEdit004", "9");
        // Memory 014 is on the USB page, which is brought to the front before the edit.
        Pages()->setCurrentIndex(1);
        Enter("MemEdit014", "7");
        TChangesForm *form = OpenChanges();
        QVERIFY(form);
        // The main window has to stay usable while the list is open; the rest of this test edits
        // with both on the screen.
        QVERIFY(!form->isModal());
        QCOMPARE(form->windowTitle(), QString("Changes"));
        QCOMPARE(Header(form->UnitList()),
                 (QStringList{"Page", "Setting", "Memory", "Unit", "This window"}));
        // The 2 is what Get read, and 9 and 7 are the edits. Both settings have the same caption,
        // so page and memory number are what tell them apart.
        QCOMPARE(Rows(form->UnitList()), (QStringList{"RS232 | Start Data Character | 004 | 2 | 9",
                                                      "USB | Start Data Character | 014 | 2 | 7"}));
        QCOMPARE(form->UnitSummary()->text(),
                 QString("2 settings differ from the unit as last read or written."));
        QCOMPARE(MarkedPages(), (QStringList{"RS232", "USB"}));
        // One change is said in the singular; the USB page shows the plural further on.
        QCOMPARE(Pages()->tabToolTip(0), QString("1 changed setting"));
        // The captions stay as they were.
        QCOMPARE(TabCaptions(), captions);

        // Kept in step: an edit while the window is open, undo, Send.
        BackToWindow();
        Enter("MemEdit015", "4");
        QCOMPARE(Rows(form->UnitList()).size(), 3);
        QCOMPARE(Pages()->tabToolTip(1), QString("2 changed settings"));
        // Two steps take back memory 015 first and then 014, so the USB page loses its mark and
        // its tool tip, while the change to 004 stays.
        Action("UndoMenuItem")->trigger();
        Action("UndoMenuItem")->trigger();
        QCOMPARE(Rows(form->UnitList()),
                 (QStringList{"RS232 | Start Data Character | 004 | 2 | 9"}));
        QCOMPARE(MarkedPages(), (QStringList{"RS232"}));
        QCOMPARE(Pages()->tabToolTip(1), QString());
        // One redo brings back only the change to 014, and that is enough to mark USB again.
        Action("RedoMenuItem")->trigger();
        QCOMPARE(MarkedPages(), (QStringList{"RS232", "USB"}));
        // After a Send the unit holds 9 and 7 as well, so the list and the marks empty although
        // the window's own values stay the same.
        Click("SendButton");
        QCOMPARE(Rows(form->UnitList()), QStringList());
        QCOMPARE(form->UnitSummary()->text(),
                 QString("No setting differs from the unit as last read or written."));
        QCOMPARE(MarkedPages(), QStringList());
        QCOMPARE(TabCaptions(), captions);
    }

    // After a Reset the unit holds its factory values: the marks and the
    // Changes window compare with them; the window's values stay.
    void aResetMakesTheFactoryValuesTheUnits()
    {
        Start();
        // Set in the unit itself and then read, so 9 and 7 start as the unit's values and nothing
        // is tinted yet.
        device->SetMemory(4, 9);
        device->SetMemory(14, 7);
        Click("GetButton");
        QCOMPARE(Tinted(), QStringList());
        TChangesForm *form = OpenChanges();
        QVERIFY(form);
        QCOMPARE(Rows(form->UnitList()), QStringList());
        BackToWindow();

        Click("ResetButton");

        QVERIFY(device->Memories() == defaultImage);
        // The window keeps 9 while the unit went back to 2. The setting becomes a difference
        // because the unit's side moved, without any edit.
        QCOMPARE(Edit("MemEdit004")->text(), QString("9"));
        QCOMPARE(Tinted(), (QStringList{"MemEdit004", "MemEdit014"}));
        QCOMPARE(Rows(form->UnitList()), (QStringList{"RS232 | Start Data Character | 004 | 2 | 9",
                                                      "USB | Start Data Character | 014 | 2 | 7"}));
        QCOMPARE(form->UnitSummary()->text(),
                 QString("2 settings differ from the unit as last read or written."));
        QCOMPARE(MarkedPages(), (QStringList{"RS232", "USB"}));
    }

    // After a Send cut off at memory 013, the memories written are the
    // unit's and every setting with a memory from 013 on is not known,
    // marked apart from a difference, until a Get reads the unit again.
    void aSendCutOffLeavesTheRestNotKnown()
    {
        Start();
        Click("GetButton");
        Enter("MemEdit004", "9");
        Pages()->setCurrentIndex(1);
        Enter("MemEdit014", "7");
        // Set after the Get, so that the read is complete and only the Send is cut off. An empty
        // text back means that the options were accepted.
        QCOMPARE(device->ApplyOptions({"--silent-at", "13"}), QString());

        Click("SendButton");

        // Memory 4 comes before the cut and was written, so it stays known.
        QCOMPARE(device->Memories()[4], 9);
        QStringList notKnown;
        // The expected names are worked out from the table of controls and not written down, so
        // the test follows when controls are added. Their order is the table's, and the tinted
        // controls are expected in the same order.
        for (const MemoryControl &control : MainWindowMemoryControls()) {
            bool cutOff = false;
            // Both ends of the range count. One supported memory from 013 on is enough to make a
            // control not known, even where its range begins before the cut.
            for (int memory = control.parsed.first; memory <= control.parsed.last; ++memory)
                cutOff = cutOff || (memory >= 13 && Supported(memory, 'f'));
            if (cutOff)
                notKnown << control.name;
        }
        QVERIFY(notKnown.contains("MemEdit014"));
        QCOMPARE(Tinted(), notKnown);
        TChangesForm *form = OpenChanges();
        QVERIFY(form);
        const QStringList rows = Rows(form->UnitList());
        QCOMPARE(rows.size(), notKnown.size());
        // The unit's column says "not known" and not the 2 read earlier, since the Send may have
        // changed that memory before it failed.
        QVERIFY(rows.contains("USB | Start Data Character | 014 | not known | 7"));
        // The memory number stands in a cell of its own, so this finds a row for 004 and not
        // digits within some value.
        QVERIFY(!rows.join("\n").contains("| 004 |"));
        QCOMPARE(form->UnitSummary()->text(),
                 QString("The unit's value is not known for %1 settings: a Send stopped part-way "
                         "or a Reset was not confirmed; Get reads them.")
                     .arg(notKnown.size()));
        // While some values are not known, the legend shows a second swatch and label, and the
        // first label is shortened to lead on to it. After the last Get both are hidden again and
        // the long text is back.
        QVERIFY(window->findChild<QLabel *>("UnknownMarkSwatch")->isVisible());
        QCOMPARE(window->findChild<QLabel *>("UnitMarkLabel")->text(), "differs from the unit;");
        QVERIFY(window->findChild<QLabel *>("UnknownMarkLabel")->isVisible());
        QCOMPARE(window->findChild<QLabel *>("UnknownMarkLabel")->text(), "not known");

        // A difference from a known value is marked otherwise.
        BackToWindow();
        Pages()->setCurrentIndex(0);
        // The unit is known to hold 9 here, so 8 is a plain difference. It adds the second
        // sentence to the summary and has a tint of its own.
        Enter("MemEdit004", "8");
        QVERIFY(Shade("MemEdit004").isValid());
        QVERIFY(Shade("MemEdit014").isValid());
        QVERIFY(Shade("MemEdit004") != Shade("MemEdit014"));
        QCOMPARE(form->UnitSummary()->text(),
                 QString("The unit's value is not known for %1 settings: a Send stopped part-way "
                         "or a Reset was not confirmed; Get reads them. Differing from the unit "
                         "as last read or written: 1 setting.")
                     .arg(notKnown.size()));
        // The tint says that a value is not known, so two such controls share it.
        QCOMPARE(Shade("MemEdit015"), Shade("MemEdit014"));

        // The fault is taken away first, so that the unit answers the whole Get.
        device->SetFaults({});
        Click("GetButton");
        QCOMPARE(Tinted(), QStringList());
        QCOMPARE(Rows(form->UnitList()), QStringList());
        QVERIFY(!window->findChild<QLabel *>("UnknownMarkSwatch")->isVisible());
        QVERIFY(!window->findChild<QLabel *>("UnknownMarkLabel")->isVisible());
        QCOMPARE(window->findChild<QLabel *>("UnitMarkLabel")->text(),
                 "differs from the unit as last read or sent");
    }

    // With a change on every page, every tab is marked, and each tab still
    // shows its whole caption.
    void everyPageMarked()
    {
        Start();
        const QStringList captions = TabCaptions();
        Click("GetButton");
        // These edits and the list below put at least one change on each page.
        for (const char *name : {"MemEdit004", "MemEdit014", "MemEdit042_043", "MemEdit063",
                                 "MemEdit080", "MemEdit100", "MemEdit120"}) {
            auto *edit = Edit(name);
            // The window's own functions set and store the text, so the loop does not have to turn
            // to each page.
            window->SetEditText(edit, "6");
            window->StoreEdit(edit);
        }
        Choose("MemList020", 0);
        // Equal to the full list of captions: each page is marked, and just once.
        QCOMPARE(MarkedPages(), captions);
        QCOMPARE(TabCaptions(), captions);
        QCOMPARE(Pages()->tabToolTip(3), QString("1 changed setting"));
        Action("UndoMenuItem")->trigger();
        // The step undone is the choice in MemList020, the only change on the page with index 2,
        // so the expected list is the captions without that one.
        QCOMPARE(MarkedPages(), captions.mid(0, 2) + captions.mid(3));
        QCOMPARE(Pages()->tabToolTip(2), QString());
    }

    void unknownUnitAndUnnamedFileAreSaid()
    {
        Start();
        // An edit made before any Get: with no unit value to compare with, it is neither listed
        // nor marked, and the summary says why.
        Enter("MemEdit004", "9");
        TChangesForm *form = OpenChanges();
        QVERIFY(form);
        QCOMPARE(Rows(form->UnitList()), QStringList());
        QCOMPARE(form->UnitSummary()->text(),
                 QString("Nothing is known of the unit on ttyUSB0: this window has not read it "
                         "or written to it yet (Get or Send)."));
        QCOMPARE(Rows(form->FileList()), QStringList());
        QCOMPARE(form->FileSummary()->text(),
                 QString("No file is named in the title: load or save a settings file to list "
                         "the differences from it."));
        QCOMPARE(MarkedPages(), QStringList());
        // A Get makes the unit known while the window is open.
        Click("GetButton");
        // The read also replaced the 9 in the window with the unit's value, so nothing differs.
        // The open window took this up without being opened again.
        QCOMPARE(form->UnitSummary()->text(),
                 QString("No setting differs from the unit as last read or written."));
    }

    void fileTabListsDifferencesFromTheLoadedFile()
    {
        Start();
        // The file names only two memories. Right after loading nothing may be listed, so the
        // memories it leaves out do not count as differences.
        const QString path =
            WriteFile("site.rure4", "[RURe4 SETTINGS FILES]\r\nMemory004 = 3\r\nMemory013 = 2\r\n");
        QVERIFY(!path.isEmpty());
        TChangesForm *form = OpenChanges();
        QVERIFY(form);
        window->LoadSettingsFromFile(path);
        QCOMPARE(Rows(form->FileList()), QStringList());
        QCOMPARE(form->FileSummary()->text(),
                 QString("No setting differs from site.rure4 as last loaded or saved."));
        BackToWindow();
        Enter("MemEdit004", "5");
        Choose("MemList013", 0);
        // The file's name heads the column that is headed "Unit" in the other list.
        QCOMPARE(Header(form->FileList()),
                 (QStringList{"Page", "Setting", "Memory", "site.rure4", "This window"}));
        // A list setting is shown by the words of its items and not by the stored number: the 2
        // from the file reads "Code + End".
        QCOMPARE(Rows(form->FileList()),
                 (QStringList{"RS232 | Start Data Character | 004 | 3 | 5",
                              "USB | Send Data Config | 013 | Code + End | Code Only"}));
        QCOMPARE(form->FileSummary()->text(),
                 QString("2 settings differ from site.rure4 as last loaded or saved."));
        // Nothing is known of the unit: no page is marked.
        QCOMPARE(MarkedPages(), QStringList());
    }

    void activatingARowGoesToTheControl_data()
    {
        QTest::addColumn<bool>("byMouse");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("page");
        QTest::newRow("double-click") << true << "MemEdit014"
                                      << "USBPage";
        QTest::newRow("Enter") << false << "MemEdit014"
                               << "USBPage";
        // Memory 112 is on a panel that can be hidden, so going to it means opening the panel as
        // well as turning the page.
        QTest::newRow("double-click, behind a panel") << true << "MemEdit112"
                                                      << "WiegandRxPage";
        QTest::newRow("Enter, behind a panel") << false << "MemEdit112"
                                               << "WiegandRxPage";
    }
    void activatingARowGoesToTheControl()
    {
        QFETCH(bool, byMouse);
        QFETCH(QString, control);
        QFETCH(QString, page);
        Start();
        Click("GetButton");
        auto *edit = window->findChild<QLineEdit *>(control);
        // Set and stored directly, since this control may be on a page or panel that is not shown.
        window->SetEditText(edit, "5");
        window->StoreEdit(edit);
        // Puts a second row in the list. Row 004 comes before the wanted one, so a wrong pick of
        // the first row would lead to another control.
        Enter("MemEdit004", "9");
        // Starts from the first page, which holds neither of the wanted controls, so that arriving
        // there needs a page change.
        Pages()->setCurrentIndex(0);
        TChangesForm *form = OpenChanges();
        QVERIFY(form);
        QTRY_VERIFY(form->isActiveWindow());
        QTreeWidget *list = form->UnitList();
        QTreeWidgetItem *row = nullptr;
        // "MemEdit" has seven letters, so mid(7, 3) takes the memory number out of the name:
        // "MemEdit014" gives "014", as in the Memory column.
        for (int index = 0; index < list->topLevelItemCount(); ++index)
            if (list->topLevelItem(index)->text(2) == control.mid(7, 3))
                row = list->topLevelItem(index);
        QVERIFY(row);
        if (byMouse) {
            // The rectangle is in the coordinates of the viewport, which is also the widget that
            // takes the list's mouse events.
            const QPoint at = list->visualItemRect(row).center();
            // As a mouse gives it: a click, then the second press as a double-click.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
        } else {
            // By keyboard alone: the list has the keyboard when the window opens.
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(list));
            QTest::keyClick(list, Qt::Key_Home);
            // Home goes to row 0, and each Down goes one row on, so a row with index 1 takes one
            // press. The current row is checked before Return, which tells a wrong row from a
            // wrong jump.
            for (int down = 0; down < list->indexOfTopLevelItem(row); ++down)
                QTest::keyClick(list, Qt::Key_Down);
            QCOMPARE(list->currentItem(), row);
            QTest::keyClick(list, Qt::Key_Return);
        }
        QCOMPARE(Pages()->currentWidget()->objectName(), page);
        // The focus arrives only once the main window is active again, so it is waited for.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(edit));
        QVERIFY(edit->isVisible());
        if (page == "WiegandRxPage")
            QCOMPARE(Button("WiegandAdvancedReceiveButton")->text(),
                     QString("Hide Advanced Receive Options"));
        // The Changes window stays open beside the main window, and off the
        // control it took the user to.
        QVERIFY(form->isVisible());
        // The window may have to move aside, which takes the window system a moment. On failure
        // the message gives both places.
        QTRY_VERIFY2(!form->frameGeometry().intersects(OnScreen(edit)),
                     qPrintable(QString("Changes at %1,%2 %3x%4 over the control at %5,%6")
                                    .arg(form->frameGeometry().x())
                                    .arg(form->frameGeometry().y())
                                    .arg(form->width())
                                    .arg(form->height())
                                    .arg(OnScreen(edit).x())
                                    .arg(OnScreen(edit).y())));
        // Moving aside must not push any part of the window off the usable screen.
        QVERIFY(form->screen()->availableGeometry().contains(form->frameGeometry()));
    }

    // Changes, Find Setting and Compare open beside the main window where
    // the screen has room for both, and whole on the screen always.
    void toolWindowsOpenBesideTheWindow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("Changes") << "Changes";
        QTest::newRow("Find Setting") << "FindSetting";
        QTest::newRow("Compare") << "Compare";
    }
    void toolWindowsOpenBesideTheWindow()
    {
        QFETCH(QString, name);
        Start();
        QWidget *form = OpenToolWindow(name);
        QVERIFY(form);
        // The area without task bars and docks, so a window placed in it is not covered by them.
        const QRect screen = window->screen()->availableGeometry();
        const QRect main = window->frameGeometry();
        const QRect placed = form->frameGeometry();
        // Made before the checks, so that failures and the line logged at the end give the same
        // places.
        const QString where = QString("%1 at %2,%3 %4x%5 beside the window at %6,%7 %8x%9")
                                  .arg(name)
                                  .arg(placed.x())
                                  .arg(placed.y())
                                  .arg(placed.width())
                                  .arg(placed.height())
                                  .arg(main.x())
                                  .arg(main.y())
                                  .arg(main.width())
                                  .arg(main.height());
        QVERIFY2(screen.contains(placed), qPrintable(where));
        // The wider of the strips left and right of the main window. On a screen from 0 to 1919
        // with the window from 400 to 1199 they are 400 and 720, so a tool window 600 wide has to
        // stand clear of it.
        const int room = qMax(main.left() - screen.left(), screen.right() - main.right());
        // With less room than that an overlap is allowed, but the window must still be whole on
        // the screen.
        if (room >= placed.width())
            QVERIFY2(!placed.intersects(main), qPrintable(where));
        qInfo("%s", qPrintable(where));
    }

    // Compare shows both values of a row whole within its list, the long
    // pattern of memories 140-155 too.
    void compareShowsBothValueColumns()
    {
        Start();
        // Sixteen memories take 32 hex digits, which makes the long value this test needs.
        Enter("MemEdit140_155h", "0123456789ABCDEF0123456789ABCDEF");
        auto *form = static_cast<TCompareForm *>(OpenToolWindow("Compare"));
        QVERIFY(form);
        QTreeWidget *list = form->List();
        QVERIFY(list->topLevelItemCount() > 0);
        const int width = list->viewport()->width();
        // The columns are looked for by label, so the test does not depend on their order; -1
        // stays when a label is missing.
        for (const QString &label : {QString("This window"), QString("Factory default")}) {
            int column = -1;
            for (int index = 0; index < list->columnCount(); ++index)
                if (list->headerItem()->text(index) == label)
                    column = index;
            QVERIFY2(column >= 0, qPrintable(label));
            // The position already takes sideways scrolling into account, so a list scrolled away
            // from its left edge is judged by what is seen.
            const int left = list->header()->sectionViewportPosition(column);
            const int right = left + list->header()->sectionSize(column);
            // The least width of 40 keeps a column squeezed to almost nothing from passing as
            // visible.
            QVERIFY2(left >= 0 && right <= width && right - left >= 40,
                     qPrintable(QString("%1 from %2 to %3 in a list %4 wide")
                                    .arg(label)
                                    .arg(left)
                                    .arg(right)
                                    .arg(width)));
        }
    }

    // With other units listed, a chosen unit unplugged is said as it is.
    void chosenUnitUnpluggedIsSaid()
    {
        // Two units, so that one is still listed when the other goes.
        ShowWindowOnSimulatedUnits(Units{{}, {}});
        Click("GetButton");
        devices->Unplug(0);
        // Calls the timer's handler directly, so the test need not wait for the next look at the
        // ports.
        window->CheckPortTimerTimer();
        // The port is empty although the list has an entry: the window does not move on to the
        // other unit by itself.
        QCOMPARE(window->ComPort->Port(), QString());
        QVERIFY(List("ComPortComboBox")->count() > 0);
        TChangesForm *form = OpenChanges();
        QVERIFY(form);
        QCOMPARE(form->UnitSummary()->text(),
                 "The chosen unit, serial number " + SimulatedDevices::SerialNumber(0) +
                     ", is not attached: plug it in again, or choose another unit in the "
                     "port list.");
    }

    void findSettingSaysWhenNothingMatches()
    {
        Start();
        QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
        auto *form = window->findChild<TFindSettingForm *>("FindSettingForm");
        QVERIFY(form);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form->Text()));
        // An empty box is no failed search, so nothing is said until text is typed, and again once
        // it is cleared.
        QVERIFY(!form->Summary()->isVisible());
        QTest::keyClicks(form->Text(), "Bluetooth");
        QCOMPARE(form->List()->topLevelItemCount(), 0);
        QVERIFY(form->Summary()->isVisible());
        QCOMPARE(form->Summary()->text(), QString("No setting matches \"Bluetooth\"."));
        // Enter on no match goes nowhere and keeps the box.
        QTest::keyClick(form->Text(), Qt::Key_Return);
        QVERIFY(form->isVisible());
        form->Text()->clear();
        QVERIFY(!form->Summary()->isVisible());
        QTest::keyClicks(form->Text(), "baud");
        // A match after a failed search fills the list and takes the message away.
        QCOMPARE(form->List()->topLevelItemCount(), 1);
        QVERIFY(!form->Summary()->isVisible());
    }

    void revertingAControl_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("memory");
        QTest::addColumn<int>("unitValue");
        QTest::addColumn<QString>("changedTo"); // typed, or a list's item number
        QTest::addColumn<QString>("menuItem");
        QTest::addColumn<QString>("itemText");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("stored");
        // The unit is given 5 while the factory default is 2, so the two reverts end in different
        // values and cannot be mistaken for each other.
        QTest::newRow("edit to unit") << "MemEdit004" << 4 << 5 << "9"
                                      << "RevertToUnitMenuItem"
                                      << "Revert to unit value (5)"
                                      << "5" << 5;
        QTest::newRow("edit to default") << "MemEdit004" << 4 << 5 << "9"
                                         << "RevertToDefaultMenuItem"
                                         << "Revert to factory default (2)"
                                         << "2" << 2;
        // For a list the change is an item number, while the unit value and the stored result are
        // the numbers kept in the memory: here "Odd" is 1 and "None" is 2.
        QTest::newRow("list to unit") << "MemList001" << 1 << 1 << "0"
                                      << "RevertToUnitMenuItem"
                                      << "Revert to unit value (Odd)"
                                      << "Odd" << 1;
        QTest::newRow("list to default") << "MemList001" << 1 << 1 << "0"
                                         << "RevertToDefaultMenuItem"
                                         << "Revert to factory default (None)"
                                         << "None" << 2;
    }
    void revertingAControl()
    {
        QFETCH(QString, control);
        QFETCH(int, memory);
        QFETCH(int, unitValue);
        QFETCH(QString, changedTo);
        QFETCH(QString, menuItem);
        QFETCH(QString, itemText);
        QFETCH(QString, shown);
        QFETCH(int, stored);
        Start();
        // Set before the Get, so that it becomes the unit value the menu offers.
        device->SetMemory(memory, std::uint8_t(unitValue));
        Click("GetButton");
        QWidget *widget = window->findChild<QWidget *>(control);
        auto *edit = qobject_cast<QLineEdit *>(widget);
        auto *list = qobject_cast<QComboBox *>(widget);
        // Just one of the two pointers is set, by the kind of control, and the lambda reads the
        // shown text from that one.
        auto shownText = [&] { return edit ? edit->text() : list->currentText(); };
        if (edit)
            Enter(qPrintable(control), changedTo);
        else
            Choose(qPrintable(control), changedTo.toInt());
        const QString changed = shownText();
        // Counted after the change and before the revert, so that the revert's own steps can be
        // told apart.
        const int steps = window->UndoStack->count();

        QMenu *menu = RightClick(widget);
        QVERIFY(menu);
        QAction *revert = MenuItem(menu, menuItem);
        QVERIFY(revert);
        QCOMPARE(revert->text(), itemText);
        QVERIFY(revert->isEnabled());
        if (edit) {
            // The edit's own items are still there.
            bool paste = false;
            // Only the beginning is compared, since the text may go on after the word, with a
            // shortcut for instance.
            for (QAction *action : menu->actions())
                paste = paste || action->text().startsWith("&Paste");
            QVERIFY(paste);
        }
        // A real click inside the item, so the way from the mouse to the revert is tested and not
        // just the action.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(revert).center());
        QTRY_VERIFY(!menu->isVisible());
        QCOMPARE(shownText(), shown);
        // The stored image has to change with the control, or the old value would still be in use
        // behind a control that looks right.
        QCOMPARE(int(settingsImage[memory]), stored);
        // A revert is one undo step: undoing it gives back the value typed before, not the unit's,
        // and redo reverts once more.
        QCOMPARE(window->UndoStack->count(), steps + 1);
        Action("UndoMenuItem")->trigger();
        QCOMPARE(shownText(), changed);
        Action("RedoMenuItem")->trigger();
        QCOMPARE(shownText(), shown);
    }

    void revertsAreOffWhenThereIsNothingToRevert()
    {
        Start();
        QMenu *menu = RightClick(Edit("MemEdit004"));
        QVERIFY(menu);
        QAction *toUnit = MenuItem(menu, "RevertToUnitMenuItem");
        QAction *toDefault = MenuItem(menu, "RevertToDefaultMenuItem");
        QVERIFY(toUnit && toDefault);
        // Nothing is known of the unit, and the value is the factory default.
        QVERIFY(!toUnit->isEnabled());
        QVERIFY(!toDefault->isEnabled());
        QCOMPARE(toDefault->text(), QString("Revert to factory default (2)"));
        // An open popup takes the mouse and the keyboard, so it is closed before the next click.
        menu->close();
        Click("GetButton");
        menu = RightClick(Edit("MemEdit004"));
        QVERIFY(menu);
        // The item is looked up again, since it has to come from the menu just opened.
        toUnit = MenuItem(menu, "RevertToUnitMenuItem");
        QCOMPARE(toUnit->text(), QString("Revert to unit value (2)"));
        // The unit is known now, but the window shows the same 2, so there is still nothing to
        // revert.
        QVERIFY(!toUnit->isEnabled());
        menu->close();
    }

    void findSettingGoesToTheControl_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("downs");
        QTest::addColumn<QString>("firstRow");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("page");
        QTest::newRow("caption part") << "burst" << 0 << "Burst Mode Delay | Wiegand Transmit | 131"
                                      << "MemEdit131"
                                      << "WiegandTxPage";
        // The first match is memory 004 on RS232, and one Down goes on to 014 on USB.
        QTest::newRow("caption part, second match")
            << "start data" << 1 << "Start Data Character | RS232 | 004"
            << "MemEdit014"
            << "USBPage";
        // A bare number is matched as a memory number and not just as digits somewhere, so 4 puts
        // 004 first.
        QTest::newRow("memory number") << "4" << 0 << "Start Data Character | RS232 | 004"
                                       << "MemEdit004"
                                       << "RS232Page";
        QTest::newRow("three digits") << "014" << 0 << "Start Data Character | USB | 014"
                                      << "MemEdit014"
                                      << "USBPage";
        QTest::newRow("as the captions show it")
            << "(mem 004)" << 0 << "Start Data Character | RS232 | 004"
            << "MemEdit004"
            << "RS232Page";
        // 141 lies inside 140-155, so a key from the middle of a range has to find the one control
        // for all of it.
        QTest::newRow("file key behind a panel")
            << "Memory141" << 0 << "Default Custom Pattern | Wiegand Transmit | 140-155"
            << "MemEdit140_155h"
            << "WiegandTxPage";
    }
    void findSettingGoesToTheControl()
    {
        QFETCH(QString, typed);
        QFETCH(int, downs);
        QFETCH(QString, firstRow);
        QFETCH(QString, control);
        QFETCH(QString, page);
        Start();
        QCOMPARE(Action("FindSettingMenuItem")->shortcut(), QKeySequence("Ctrl+F"));
        // Away from the setting's page, and from the page the search starts on.
        Pages()->setCurrentIndex(2);
        QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
        auto *form = window->findChild<TFindSettingForm *>("FindSettingForm");
        QVERIFY(form);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form->Text()));
        QTest::keyClicks(form->Text(), typed);
        // There must be more rows than presses of Down, or the selection could not reach the
        // wanted row.
        QVERIFY(form->List()->topLevelItemCount() > downs);
        const QTreeWidgetItem *first = form->List()->topLevelItem(0);
        QCOMPARE(first->text(0) + " | " + first->text(1) + " | " + first->text(2), firstRow);
        // The keys go to the text box, which keeps the focus while they move the choice in the
        // list.
        for (int down = 0; down < downs; ++down)
            QTest::keyClick(form->Text(), Qt::Key_Down);
        QTest::keyClick(form->Text(), Qt::Key_Return);
        // Unlike the Changes window, this one closes once it has led to a setting.
        QTRY_VERIFY(!form->isVisible());
        QCOMPARE(Pages()->currentWidget()->objectName(), page);
        auto *widget = window->findChild<QWidget *>(control);
        QTRY_COMPARE(QApplication::focusWidget(), widget);
        QVERIFY(widget->isVisible());
    }

    void findSettingClosesOnEscape()
    {
        Start();
        QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
        auto *form = window->findChild<TFindSettingForm *>("FindSettingForm");
        QVERIFY(form);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form->Text()));
        QTest::keyClicks(form->Text(), "baud");
        QTest::keyClick(form->Text(), Qt::Key_Escape);
        QTRY_VERIFY(!form->isVisible());
        // The main window has to be active again before the next Ctrl+F can be sent to it.
        QTRY_VERIFY(window->isActiveWindow());
        QCOMPARE(Pages()->currentIndex(), 0);
        // Ctrl+F again starts from the text typed, all of it selected.
        QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form->Text()));
        // With the whole text selected, typing replaces the old search and does not add to it.
        QCOMPARE(form->Text()->selectedText(), QString("baud"));
    }

    // No other item of the window answers Ctrl+F.
    void findShortcutIsTheWindowsOnly()
    {
        Start();
        QStringList holders;
        // Looks at all the shortcuts of each action, not just the first, since a second holder
        // would make the key ambiguous and Qt would then trigger neither.
        for (QAction *action : window->findChildren<QAction *>())
            if (action->shortcuts().contains(QKeySequence("Ctrl+F")))
                holders << action->objectName();
        QCOMPARE(holders, QStringList{"FindSettingMenuItem"});
    }
};

RURE4_TEST_MAIN(ChangesWindowTest)
#include "tst_changeswindow.moc"
