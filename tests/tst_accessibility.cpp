/*
 * Checks what the main window tells a screen reader and how its pages are worked by keyboard. Most
 * tests ask a control's accessible interface directly for its name, description, value, role and
 * label. The tests of notifications create a Listening object, act on the window, and then read
 * the global list in which Tell has recorded the events. Expectations for the memory controls come
 * from the program's own control table, so the rows follow that table. Each row gets fresh fixture
 * state from init and cleanup, and the tests that need a finished action run against a simulated
 * unit.
 */
#include "app/MainForm.h"
#include "model/ControlNames.h"
#include "model/MemoryControls.h"
#include "model/SettingFacts.h"
#include "support/SimulatedDevice.h"
#include "support/TestApplication.h"
#include "support/WindowFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextDocumentFragment>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

namespace
{

QAccessibleInterface *Accessible(QObject *object)
{
    // A missing widget gives null here as well, so one check of the interface covers both cases.
    // Qt owns the interface; callers must not delete it.
    return object ? QAccessible::queryAccessibleInterface(object) : nullptr;
}

// The objects of the labels a reader relates to the control as its label.
QList<QObject *> LabelsOf(QAccessibleInterface *control)
{
    QList<QObject *> labels;
    // The filter keeps the objects that label this control and leaves out its other relations.
    for (const auto &[label, relation] : control->relations(QAccessible::Label))
        labels << label->object();
    return labels;
}

// A text a reader would speak as written: no markup and no entity.
bool Plain(const QString &text)
{
    // An entity needs both the ampersand and the semicolon, so "&lt;" is caught and "R&D" is not.
    // In contrast, a single "<" already fails the test below, which is why callers first take out
    // item texts that may contain one.
    static const QRegularExpression entity(QStringLiteral("&[#A-Za-z0-9]+;"));
    return !text.contains(QLatin1Char('<')) && !entity.match(text).hasMatch();
}

// No tag of the rich text that tooltips and labels take, and no entity; a
// list item's own text such as "Code + <CR><LF>" is no tag.
bool FreeOfMarkup(const QString &text)
{
    // The word boundary makes the whole tag name count: "<b>" and "<body>" match, "<CR>" does not,
    // although case is ignored.
    static const QRegularExpression markup(
        QStringLiteral(
            "</?(p|b|i|u|br|a|span|div|font|nobr|qt|html|body|table|tr|td)\\b|&[#A-Za-z0-9]+;"),
        QRegularExpression::CaseInsensitiveOption);
    return !markup.match(text).hasMatch();
}

// What Qt tells a screen reader, as it is told.
struct ToldEvent {
    QAccessible::Event type = QAccessible::InvalidEvent;
    QObject *object = nullptr;
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString description;
    // Filled for TextUpdated events only; `inserted` is filled for TextUpdated and TextInserted.
    // For other events both stay empty.
    QString removed;
    QString inserted;
};

// Global because Qt takes the update handler as a plain function pointer, which cannot carry an
// object to write to.
QList<ToldEvent> told;

void Tell(QAccessibleEvent *event)
{
    ToldEvent seen;
    seen.type = event->type();
    seen.object = event->object();
    // Name and description are copied as they stand at the moment of the event; asking the control
    // later would give its final state. Without an interface the fields keep their defaults.
    if (QAccessibleInterface *iface = event->accessibleInterface()) {
        seen.role = iface->role();
        seen.name = iface->text(QAccessible::Name);
        seen.description = iface->text(QAccessible::Description);
    }
    // The event's type decides its class, so it has to be checked before each cast.
    if (event->type() == QAccessible::TextUpdated) {
        auto *update = static_cast<QAccessibleTextUpdateEvent *>(event);
        seen.removed = update->textRemoved();
        seen.inserted = update->textInserted();
    }
    if (event->type() == QAccessible::TextInserted)
        seen.inserted = static_cast<QAccessibleTextInsertEvent *>(event)->textInserted();
    told << seen;
}

// Listens as a screen reader does while it lives. Qt tells nothing until
// a reader has turned its accessibility on.
class Listening
{
public:
    // Keeps the handler that was there before, so the destructor can put it back. Only one
    // Listening should live at a time, as a second one would clear what the first has recorded.
    Listening() : before(QAccessible::installUpdateHandler(Tell))
    {
        told.clear();
        // Comes after the handler is installed and the list emptied, so events are recorded from
        // the moment accessibility is on.
        Platform()->setActive(true);
    }
    ~Listening()
    {
        // The reverse of the constructor: events are switched off before the old handler returns,
        // and the list is emptied so nothing carries over.
        Platform()->setActive(false);
        QAccessible::installUpdateHandler(before);
        told.clear();
    }

private:
    static QPlatformAccessibility *Platform()
    {
        // Turning accessibility on by hand is possible only through Qt's platform interface, hence
        // the private headers, which may change between Qt versions.
        return QGuiApplicationPrivate::platformIntegration()->accessibility();
    }

    QAccessible::UpdateHandler before;
};

// Returns copies in the order they were told, so the result stays valid after `told` is cleared.
QList<ToldEvent> ToldOf(QAccessible::Event type)
{
    QList<ToldEvent> found;
    for (const ToldEvent &event : std::as_const(told))
        if (event.type == type)
            found << event;
    return found;
}

} // namespace

// The window as a screen reader and a user without a mouse meet it.
class AccessibilityTest : public QObject, protected WindowFixture
{
    Q_OBJECT

    std::unique_ptr<SimulatedDevice> device;

    // Needs a window already made by the fixture; an unknown name gives null.
    QWidget *Named(const QString &name) { return window->findChild<QWidget *>(name); }

private slots:
    void init()
    {
        InitWindowFixture(MessageWindows::Fail);
        firmwareOfferSuppressed = true;
    }
    void cleanup()
    {
        // The fixture is taken down first, while the simulated device still exists.
        CleanupWindowFixture();
        device.reset();
    }

    void memoryControlIsNamedByItsCaption_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("isList");
        // One row for each entry of the table, named after its control; whatever is not an edit
        // field is expected to be a list.
        for (const MemoryControl &control : MainWindowMemoryControls())
            QTest::newRow(qPrintable(control.name))
                << control.name << SettingCaption(control.labelText) << !control.parsed.isEdit;
    }
    void memoryControlIsNamedByItsCaption()
    {
        QFETCH(QString, control);
        QFETCH(QString, caption);
        QFETCH(bool, isList);
        NewWindow();
        QWidget *widget = Named(control);
        QVERIFY(widget);
        QAccessibleInterface *iface = Accessible(widget);
        QVERIFY(iface);

        QCOMPARE(iface->text(QAccessible::Name), caption);
        QCOMPARE(iface->role(), isList ? QAccessible::ComboBox : QAccessible::EditableText);

        // The facts as the tooltip tells them after the caption, without its
        // markup; an item's own text (such as "Code + <CR><LF>") as written.
        const SettingFacts facts = DescribeSetting(*MemoryControlNamed(control));
        const QString description = iface->text(QAccessible::Description);
        // Builds the expected description from the tooltip: markup is resolved to text,
        // non-breaking spaces become plain ones, and the result is split into lines.
        QStringList tooltipLines = QTextDocumentFragment::fromHtml(SettingTooltip(facts))
                                       .toPlainText()
                                       .replace(QChar::Nbsp, QLatin1Char(' '))
                                       .split(QLatin1Char('\n'));
        // Checks the caption and removes it in one step, because the description has to match only
        // the lines after it.
        QCOMPARE(tooltipLines.takeFirst(), caption);
        QCOMPARE(description.split(QLatin1Char('\n')), tooltipLines);
        // Item texts may rightly contain "<", which Plain rejects, so they are taken out before
        // the check; the failure message still shows the full text.
        QString withoutItems = description;
        for (const QString &item : facts.items)
            withoutItems.remove(item);
        QVERIFY2(Plain(withoutItems), qPrintable(description));
        // The line break at the end pins the whole value, so a default of "1" is not satisfied by
        // "10". It also means another line has to follow.
        QVERIFY(description.contains("Factory default: " + facts.factoryDefault + "\n"));

        // The label beside it is its label, the one of its memories.
        const QList<QObject *> labels = LabelsOf(iface);
        // Exactly one label: a second one would leave a reader with two captions for one control.
        QCOMPARE(labels.size(), 1);
        auto *label = qobject_cast<QLabel *>(labels.first());
        QVERIFY(label);
        QVERIFY(ParseMemoryLabelName(label->objectName()).isLabel);
        QCOMPARE(SettingCaption(label->text()), caption);
    }

    // A list is named by its caption whichever item it shows.
    void listKeepsItsNameWhenItsChoiceChanges()
    {
        NewWindow();
        auto *list = window->findChild<QComboBox *>("MemList000");
        QAccessibleInterface *iface = Accessible(list);
        const QString caption = iface->text(QAccessible::Name);
        // Steps to the next item and wraps round from the last one, so the choice changes wherever
        // the list starts, as long as it has two items.
        list->setCurrentIndex((list->currentIndex() + 1) % list->count());
        QCOMPARE(iface->text(QAccessible::Name), caption);
        QCOMPARE(iface->text(QAccessible::Value), list->currentText());
    }

    void otherControlsAreNamed_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::newRow("series") << "SeriesEdit"
                                << "Current Series"
                                << "SeriesLabel";
        QTest::newRow("port list") << "ComPortComboBox"
                                   << "COM Port"
                                   << "COMPortLabel";
        QTest::newRow("legend") << "MarksLegend"
                                << "Legend of the marks" << QString();
        // An empty label column means the row makes no claim about a label, and the test then
        // skips that check.
        QTest::newRow("status line") << "StatusLine"
                                     << "Status" << QString();
    }
    void otherControlsAreNamed()
    {
        QFETCH(QString, control);
        QFETCH(QString, name);
        QFETCH(QString, label);
        NewWindow();
        QAccessibleInterface *iface = Accessible(Named(control));
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), name);
        if (!label.isEmpty())
            QCOMPARE(LabelsOf(iface), QList<QObject *>{Named(label)});
    }

    // Nothing in the window hands a reader markup for a name or description.
    void everyTextIsPlain()
    {
        NewWindow();
        ShowWindow();
        // Walks the accessible tree from the window down, taking the next interface from the front
        // of the queue and adding its children at the back.
        QList<QAccessibleInterface *> pending{Accessible(window.get())};
        int seen = 0;
        while (!pending.isEmpty()) {
            QAccessibleInterface *iface = pending.takeFirst();
            ++seen;
            for (const QAccessible::Text kind : {QAccessible::Name, QAccessible::Description}) {
                const QString text = iface->text(kind);
                QVERIFY2(FreeOfMarkup(text),
                         qPrintable(QString::number(iface->role()) + " " +
                                    (iface->object() ? iface->object()->objectName() : QString()) +
                                    ": " + text));
            }
            for (int child = 0; child < iface->childCount(); ++child)
                if (QAccessibleInterface *inner = iface->child(child))
                    pending << inner;
        }
        // Keeps the test from passing on an almost empty walk: more interfaces must have been
        // visited than there are memory controls.
        QVERIFY(seen > MainWindowMemoryControls().size());
    }

    // The status line says all that it shows, and the port list what it is
    // for.
    void statusLineTellsTheResult()
    {
        device = std::make_unique<SimulatedDevice>();
        // Checked before the window is shown, so a device that fails to start is reported with its
        // own reason.
        QVERIFY2(device->Started(), qPrintable(device->StartError()));
        ShowWindowOnUnit();
        auto *status = window->findChild<QLabel *>("StatusLine");
        QAccessibleInterface *iface = Accessible(status);
        // Holds before any action too: the description is the status text from the start.
        QCOMPARE(iface->text(QAccessible::Description), window->StatusText());

        // The result is read straight after this call, so the action must be finished when it
        // returns.
        window->GetButtonClick();

        // The whole line, though the window shows only what fits.
        const QString text = iface->text(QAccessible::Description);
        // Four parts with a middle dot and two spaces on each side between them: the port, a part
        // left open, the series, and the time of reading, such as "Read 14:05:09".
        QVERIFY2(QRegularExpression("^ttyUSB0  \u00b7  .*  \u00b7  KOV 4f  \u00b7  Read "
                                    "[0-2][0-9]:[0-5][0-9]:[0-6][0-9]$")
                     .match(text)
                     .hasMatch(),
                 qPrintable(text));
        QCOMPARE(iface->text(QAccessible::Name), QString("Status"));
        QCOMPARE(iface->text(QAccessible::Value), text);
        QCOMPARE(iface->role(), QAccessible::StatusBar);

        // A reader finds it among the window's parts.
        QAccessibleInterface *windowIface = Accessible(window.get());
        // indexOfChild gives -1 for an object that is not a child. The link is checked both ways,
        // from the window to the line and back, since a reader may walk in either direction.
        QVERIFY(windowIface->indexOfChild(iface) >= 0);
        QCOMPARE(windowIface->child(windowIface->indexOfChild(iface)), iface);
        QCOMPARE(iface->parent(), windowIface);

        // The port list is named by its caption while it shows a port.
        QAccessibleInterface *ports = Accessible(List("ComPortComboBox"));
        QCOMPARE(ports->text(QAccessible::Value), QString("ttyUSB0"));
        QCOMPARE(ports->text(QAccessible::Name), QString("COM Port"));
    }

    // A list's value is the item it shows, as its text, all of it selected;
    // its name stays its caption.
    void everyListTellsItsValue()
    {
        NewWindow();
        const QList<QComboBox *> lists = window->findChildren<QComboBox *>();
        int named = 0;
        for (QComboBox *list : lists) {
            // Lists without a name are passed over here; the total at the end shows that none of
            // the expected ones was among them.
            if (list->accessibleName().isEmpty())
                continue;
            ++named;
            // Moves away from the first item where possible, so that a value stuck at the initial
            // choice would be noticed.
            if (list->count() > 1)
                list->setCurrentIndex(list->count() - 1);
            QAccessibleInterface *iface = Accessible(list);
            QVERIFY2(iface->textInterface(), qPrintable(list->objectName()));
            QAccessibleTextInterface *text = iface->textInterface();
            QCOMPARE(text->text(0, text->characterCount()), list->currentText());
            QCOMPARE(iface->text(QAccessible::Value), list->currentText());
            QCOMPARE(iface->text(QAccessible::Name), list->accessibleName());
            // Starts at -1, which is no valid offset, so the comparisons with 0 below show that
            // selection() has written both values, even for an empty text that has no selection.
            int start = -1;
            int end = -1;
            text->selection(0, &start, &end);
            QCOMPARE(text->selectionCount(), list->currentText().isEmpty() ? 0 : 1);
            QCOMPARE(start, 0);
            QCOMPARE(end, int(list->currentText().size()));
        }
        // Every memory list and the port list.
        int memoryLists = 0;
        // Counted from the table, not written as a number, so a new memory list raises the
        // expectation by itself.
        for (const MemoryControl &control : MainWindowMemoryControls())
            memoryLists += control.parsed.isEdit ? 0 : 1;
        QCOMPARE(named, memoryLists + 1);
    }

    // A choice changed by key is told once, as the new item's text.
    void changedListTellsItsNewValue_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        // The last two columns are item indexes. Item 7 is the last baud rate, so the End row that
        // starts there changes nothing and must tell nothing.
        QTest::newRow("baud rate down") << "MemList000" << int(Qt::Key_Down) << 3 << 4;
        QTest::newRow("baud rate up") << "MemList000" << int(Qt::Key_Up) << 3 << 2;
        QTest::newRow("parity down") << "MemList001" << int(Qt::Key_Down) << 0 << 1;
        QTest::newRow("baud rate end") << "MemList000" << int(Qt::Key_End) << 3 << 7;
        QTest::newRow("baud rate end at the end") << "MemList000" << int(Qt::Key_End) << 7 << 7;
    }
    void changedListTellsItsNewValue()
    {
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(int, from);
        QFETCH(int, to);
        NewWindow();
        ShowWindow();
        auto *list = window->findChild<QComboBox *>(control);
        QVERIFY(list);
        // The start item and the focus are set before listening begins, so their events are not
        // mistaken for the answer to the key.
        list->setCurrentIndex(from);
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());

        Listening listening;
        QTest::keyClick(list, Qt::Key(key));
        QCOMPARE(list->currentIndex(), to);

        QStringList inserted;
        for (const ToldEvent &event : ToldOf(QAccessible::TextInserted))
            if (event.object == list) {
                // Collected in a list, not kept as a single text, so a value told twice fails the
                // comparison below.
                inserted << event.inserted;
                QCOMPARE(event.name, list->accessibleName());
            }
        QCOMPARE(inserted, from == to ? QStringList() : QStringList{list->currentText()});
        // An end of -1 has to stand for the end of the text, as the whole value is expected.
        QCOMPARE(Accessible(list)->textInterface()->text(0, -1), list->currentText());
    }

    // A finished action's result is told once, after the controls have
    // been filled, by the button that has the focus: a reader keeps what
    // concerns the focus when it is told too much at once.
    void finishedActionIsToldOnce_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("result");
        QTest::newRow("get") << "GetButton"
                             << "^Read [0-2][0-9]:[0-5][0-9]:[0-6][0-9]$";
        QTest::newRow("get series") << "GetSeriesButton"
                                    << "^Identified [0-2][0-9]:[0-5][0-9]:[0-6][0-9]$";
    }
    void finishedActionIsToldOnce()
    {
        QFETCH(QString, action);
        QFETCH(QString, result);
        ShowWindowOnSimulatedUnit('f');
        QPushButton *button = Button(qPrintable(action));

        // Twice: the second result may read as the first.
        for (int time = 0; time < 2; ++time) {
            // Made anew for each pass, which empties the record, so exactly one result is counted
            // per click.
            Listening listening;
            QTest::mouseClick(button, Qt::LeftButton);
            QVERIFY(button->hasFocus());

            // Holds positions in `told`, not events, because the order against the other controls'
            // events is checked further down. Empty descriptions are left out, so clearing the old
            // result does not count as telling a new one.
            QList<qsizetype> results;
            for (qsizetype index = 0; index < told.size(); ++index)
                if (told.at(index).type == QAccessible::DescriptionChanged &&
                    told.at(index).object == button && !told.at(index).description.isEmpty())
                    results << index;
            QCOMPARE(results.size(), 1);
            const QString description = told.at(results.first()).description;
            QVERIFY2(QRegularExpression(result).match(description).hasMatch(),
                     qPrintable(description));
            // What the button tells is the last part of the status line, so the spoken and the
            // shown result agree.
            QVERIFY(window->StatusText().endsWith(description));
            QCOMPARE(Accessible(button)->text(QAccessible::Description), description);
            // After every control's change.
            for (qsizetype index = results.first() + 1; index < told.size(); ++index) {
                QObject *later = told.at(index).object;
                // A list or edit field that reports after the result would mean that it was told
                // before the window was completely filled.
                QVERIFY2(!qobject_cast<QComboBox *>(later) && !qobject_cast<QLineEdit *>(later),
                         qPrintable(later->objectName()));
            }
        }
        // The other buttons keep no older result.
        for (const char *other : {"GetSeriesButton", "GetButton", "SendButton", "ResetButton"})
            if (QLatin1String(other) != action)
                QCOMPARE(Button(other)->accessibleDescription(), QString());
    }

    // Every page key goes to the next or the previous page, from every kind
    // of control, round from the last page to the first and back.
    void pageKeysMoveBetweenPages_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("step");
        const int ctrl = int(Qt::ControlModifier);
        const int ctrlShift = int(Qt::ControlModifier | Qt::ShiftModifier);
        const int ctrlKeypad = int(Qt::ControlModifier | Qt::KeypadModifier);
        // Shift with Tab can arrive as Key_Tab or as Key_Backtab, so both forms have rows. Keys on
        // the keypad carry an extra modifier, which an exact comparison with Ctrl would miss.
        const struct {
            const char *name;
            int key;
            int modifiers;
            int step;
        } keys[] = {
            {"Ctrl+Tab", Qt::Key_Tab, ctrl, 1},
            {"Ctrl+PgDn", Qt::Key_PageDown, ctrl, 1},
            {"Ctrl+PgDn on the keypad", Qt::Key_PageDown, ctrlKeypad, 1},
            {"Ctrl+Shift+Tab", Qt::Key_Tab, ctrlShift, -1},
            {"Ctrl+Shift+Tab as Backtab", Qt::Key_Backtab, ctrlShift, -1},
            {"Ctrl+Backtab", Qt::Key_Backtab, ctrl, -1},
            {"Ctrl+PgUp", Qt::Key_PageUp, ctrl, -1},
            {"Ctrl+PgUp on the keypad", Qt::Key_PageUp, ctrlKeypad, -1},
        };
        // The eight keys are each tried from a list, an edit field and the tab bar, which makes 24
        // rows.
        for (const char *focus : {"MemList000", "MemEdit004", "page tabs"})
            for (const auto &key : keys)
                QTest::addRow("%s from %s", key.name, focus)
                    << QString(focus) << key.key << key.modifiers << key.step;
    }
    void pageKeysMoveBetweenPages()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, step);
        NewWindow();
        ShowWindow();
        auto *pages = window->findChild<QTabWidget *>("PageControl1");
        // "page tabs" is not an object name but this test's word for the tab bar, which is fetched
        // from the tab widget.
        QWidget *control = focus == "page tabs" ? pages->tabBar() : Named(focus);
        QVERIFY(control);
        control->setFocus();
        QTRY_VERIFY(control->hasFocus());

        // Round the pages and back to the first, one key at a time.
        QStringList seen{pages->currentWidget()->objectName()};
        // The first expectation is page 0, so the comparison also requires that a new window opens
        // on its first page.
        QStringList expected{pages->widget(0)->objectName()};
        for (int press = 1; press <= pages->count(); ++press) {
            // Goes to whatever has the focus now, not to the first control, which may be on a page
            // that is no longer shown.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key),
                            Qt::KeyboardModifiers(modifiers));
            seen << pages->currentWidget()->objectName();
            // In C++ a remainder keeps the sign of the dividend, so the page count is added before
            // the second one. With 5 pages and step -1, the first press gives -1, then 4, the last
            // page; the fifth gives 0, the first page again.
            expected << pages
                            ->widget(((press * step) % pages->count() + pages->count()) %
                                     pages->count())
                            ->objectName();
            // There may be no focused widget at all, but if there is one, it must lie in this
            // window.
            if (QWidget *focused = QApplication::focusWidget())
                QVERIFY(focused->window() == window.get());
        }
        QCOMPARE(seen, expected);
    }

    // Tab alone still goes from control to control, not from page to page.
    void tabAloneStaysOnThePage_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier);
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier);
        // Ctrl is held here too, but the added Alt makes it a different key, which must not turn
        // the page.
        QTest::newRow("Ctrl+Alt+Tab")
            << int(Qt::Key_Tab) << int(Qt::ControlModifier | Qt::AltModifier);
    }
    void tabAloneStaysOnThePage()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        NewWindow();
        ShowWindow();
        auto *pages = window->findChild<QTabWidget *>("PageControl1");
        QWidget *list = Named("MemList001");
        list->setFocus();
        // Focus can arrive with a delay, so the test waits for it before sending the key.
        QTRY_VERIFY(list->hasFocus());
        QTest::keyClick(list, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Index 0 is the page the list is on; the test leaves open which control gets the focus.
        QCOMPARE(pages->currentIndex(), 0);
    }
};

RURE4_TEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
