/*
 * Checks that what the main window says about its memory settings, in tooltips, in the help
 * document and on F1, agrees with the model. A new window is built for each test row, and controls
 * are looked up in it by object name, so the names in the model's list and in the window must
 * match. Expected tooltip phrases are put together from the model's limits, list values and
 * factory image, then sought in the tooltip stripped of its markup. The help sections are
 * generated from the window's facts and compared with the part of the HTML between two markers.
 * The F1 tests set keyboard focus and pointer first, then read the fragment of the help browser's
 * address.
 */
#include "app/HelpWindow.h"
#include "app/MainForm.h"
#include "model/ControlNames.h"
#include "model/MemoryControls.h"
#include "model/SettingFacts.h"
#include "model/ValueEntry.h"
#include "support/TestApplication.h"
#include "support/UrlRecorder.h"
#include "support/WindowFixture.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

namespace
{

// The document in the source tree, so that writing it anew changes the source itself. The F1 tests
// look at the one beside the test program instead.
const QString HELP_SOURCE = QStringLiteral(RURE4_SOURCE_DIR "/resources/help/RURe4.html");
// Both markers take in their line end and the file is read without text translation, so a document
// saved with CR LF line ends would not be matched.
const QString SECTIONS_BEGIN =
    QStringLiteral("<!-- The settings: made from the model's facts. -->\n");
const QString SECTIONS_END = QStringLiteral("<!-- End of the settings. -->\n");

// Turns a tooltip's rich text into the text a user reads. The order of the steps matters: line
// breaks, then the other tags, then the entities, with the ampersand last.
QString PlainText(const QString &richText)
{
    QString text = richText;
    text.replace(QStringLiteral("<br>"), QStringLiteral("\n"));
    // Real tags go while literal angle brackets are still entities. "&lt;CR&gt;" passes untouched
    // and becomes "<CR>" below; decoded first, it would be removed here as a tag.
    text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    // Last, so that nothing is decoded twice: "&amp;lt;" ends as "&lt;", whereas decoding the
    // ampersand earlier would turn it into "<".
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

// Pads to three digits as the captions and keys do: 4 gives "004", 141 stays "141".
QString Memory(int memory)
{
    return QStringLiteral("%1").arg(memory, 3, 10, QLatin1Char('0'));
}

} // namespace

// Every memory control tells what it means, and the help has a section for it.
class SettingHelpTest : public QObject, protected WindowFixture
{
    Q_OBJECT

    template <class T> T *Control(const QString &name)
    {
        // A control of the right name but another type is not found either. qFatal ends the whole
        // run, so callers use the result without testing it.
        T *control = window->findChild<T *>(name);
        if (!control)
            qFatal("no control %s", qPrintable(name));
        return control;
    }

    // The buddy link leads from label to control, so the labels are searched for the one that
    // points here. The text comes back raw, mnemonic ampersands included, and is empty when no
    // label has this buddy.
    QString LabelTextOf(const QWidget *control)
    {
        for (QLabel *label : window->findChildren<QLabel *>()) {
            if (label->buddy() == control)
                return label->text();
        }
        return QString();
    }

    // The help's sections as they stand between the markers.
    QString DocumentSections()
    {
        QFile file(HELP_SOURCE);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        const QString html = QString::fromUtf8(file.readAll());
        const qsizetype begin = html.indexOf(SECTIONS_BEGIN);
        const qsizetype end = html.indexOf(SECTIONS_END);
        // One test covers three cases: no opening marker, no closing marker (end is -1, which is
        // below begin) and markers in the wrong order.
        if (begin < 0 || end < begin)
            return QString();
        // Both markers are left out. With an opening marker of 50 characters at 100 and the
        // closing one at 400, this takes 250 characters from 150 on.
        return html.mid(begin + SECTIONS_BEGIN.size(), end - begin - SECTIONS_BEGIN.size());
    }

    // The sections follow one another in the order of the window's facts with nothing between
    // them, so a changed order alone makes the document differ.
    QString ExpectedSections()
    {
        QString html;
        for (const SettingFacts &facts : window->SettingsFacts())
            html += SettingHelpSection(facts);
        return html;
    }

    // The memory controls the window holds, known by their names.
    int MemoryControlsInWindow() const
    {
        // Counted from the widgets themselves, independently of the model's list, so that the two
        // can be compared. The bool adds 1 or 0.
        int count = 0;
        for (const QWidget *widget : window->Components())
            count += ParseMemoryControlName(widget->objectName()).isMemoryControl;
        return count;
    }

private slots:
    // Qt Test runs this before each test function and each data row, so focus, values and recorded
    // messages do not carry over from one to the next.
    void init()
    {
        InitWindowFixture(MessageWindows::Record);
        NewWindow();
    }
    void cleanup() { CleanupWindowFixture(); }

    // Caption, memories, the range from the model's limits or every item of
    // the list, the notation and the factory value as the control shows it.
    void everyMemoryControlHasItsTooltip()
    {
        const QList<MemoryControl> &controls = MainWindowMemoryControls();
        // The loop below walks the model's list; a control put in the window but not in that list
        // would go unchecked if the counts were not compared.
        QCOMPARE(controls.size(), MemoryControlsInWindow());
        for (const MemoryControl &control : controls) {
            auto *widget = Control<QWidget>(control.name);
            const QString tip = PlainText(widget->toolTip());
            // A failing QVERIFY2 returns from the lambda only, so the parts that follow are still
            // looked for and the test is marked as failed all the same.
            const auto expect = [&](const QString &part) {
                QVERIFY2(tip.contains(part),
                         qPrintable(control.name + ": no \"" + part + "\" in:\n" + tip));
            };
            const MemoryControlName &name = control.parsed;
            expect(SettingCaption(LabelTextOf(widget)));
            // An empty caption is contained in whatever text the tooltip has, so the line above
            // would pass for a control without a label.
            QVERIFY(!SettingCaption(LabelTextOf(widget)).isEmpty());
            expect(name.first == name.last
                       ? "Memory " + Memory(name.first)
                       : "Memories " + Memory(name.first) + "-" + Memory(name.last));
            // A list is described item by item. The number expected before each text is the value
            // ListItemValue gives for it, not its position, and tone lists are told apart from the
            // others.
            if (auto *list = qobject_cast<QComboBox *>(widget)) {
                for (int item = 0; item < list->count(); ++item)
                    expect(QString::number(ListItemValue(window->IsToneList(list), item)) + " = " +
                           list->itemText(item));
                // The way back: the factory byte of the setting's first memory is turned into a
                // list position, and that item's text must be named as the default.
                expect("Factory default: " +
                       list->itemText(ListItemForValue(name, window->IsToneList(list),
                                                       list->count(), defaultImage[name.first])));
            } else {
                // The limits cover the whole run of memories taken as one number. For 140 to 155
                // the count is 16 bytes, which is just what a Value128 holds.
                const Value128 minimum = RangeMinimum(name.first, name.last);
                const Value128 maximum = RangeMaximum(name.first, name.last);
                const int count = name.last - name.first + 1;
                if (name.hexadecimal) {
                    expect("Accepts: " + FormatHex(minimum, count) + " to " +
                           FormatHex(maximum, count));
                    expect("hexadecimal");
                } else {
                    // Decimal settings are written from the low half alone, so their limits must
                    // fit in it; hexadecimal ones use the full value and their byte count.
                    expect("Accepts: " + FormatDecimal(minimum.low) + " to " +
                           FormatDecimal(maximum.low));
                    expect("decimal");
                }
                // A window started afresh shows the factory values.
                expect("Factory default: " + qobject_cast<QLineEdit *>(widget)->text());
            }
            expect("Written as: ");
        }
    }

    void characterCodesAndTonesSayWhatTheyAre_data()
    {
        // These phrases are written out by hand, unlike those above, which come from model
        // functions. A mistake made in such a function would show up here.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("part");
        QTest::newRow("separator") << "MemEdit006"
                                   << "Factory default: 23 (ETB)";
        QTest::newRow("separator notation") << "MemEdit016"
                                            << "a character's code (ASCII)";
        QTest::newRow("tone") << "MemList021"
                              << "Written as: the tone's code";
        // Angle brackets in an item's text have to be escaped in the tooltip; unescaped, they
        // would be stripped as tags and this row would fail.
        QTest::newRow("list") << "MemList003"
                              << "Code + <CR><LF> + End";
        QTest::newRow("pair") << "MemEdit042_043"
                              << "Memories 042-043 (042 most significant)";
        QTest::newRow("caption with &&") << "MemList020"
                                         << "USB & RS232 Filter Type";
    }
    void characterCodesAndTonesSayWhatTheyAre()
    {
        QFETCH(QString, control);
        QFETCH(QString, part);
        const QString tip = PlainText(Control<QWidget>(control)->toolTip());
        QVERIFY2(tip.contains(part), qPrintable(tip));
    }

    // The help document carries the same facts, one section a setting. To
    // bring it up to date after a change to the controls or the model, run
    // this test with RURE4_WRITE_HELP=1 and look at the difference.
    void helpDocumentHasASectionPerSetting()
    {
        const QString expected = ExpectedSections();
        // Being set is enough, whatever the value, so RURE4_WRITE_HELP=0 writes the document too.
        if (qEnvironmentVariableIsSet("RURE4_WRITE_HELP")) {
            QFile file(HELP_SOURCE);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QString html = QString::fromUtf8(file.readAll());
            file.close();
            const qsizetype begin = html.indexOf(SECTIONS_BEGIN);
            const qsizetype end = html.indexOf(SECTIONS_END);
            // Checked before the file is opened for writing: if a marker is missing the test stops
            // here and the document stays as it was.
            QVERIFY(begin >= 0 && end > begin);
            // The markers themselves stay in place, so the next run can find them again.
            html.replace(begin + SECTIONS_BEGIN.size(), end - begin - SECTIONS_BEGIN.size(),
                         expected);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Flushed when the file object goes out of scope at the end of this block, which is
            // before DocumentSections opens the same document below.
            file.write(html.toUtf8());
        }
        QCOMPARE(DocumentSections(), expected);
        // The sections come from the window's facts and this loop from the model's list, so a
        // setting missing from the facts is noticed: MemEdit042_043 needs a section with
        // id="setting-042-043".
        for (const MemoryControl &control : MainWindowMemoryControls())
            QVERIFY2(expected.contains("id=\"" + SettingAnchor(control.name) + "\""),
                     qPrintable(control.name));
    }

    void f1OnAControlOpensItsSection_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("anchor");
        QTest::newRow("edit") << "MemEdit006"
                              << "setting-006";
        QTest::newRow("list") << "MemList000"
                              << "setting-000";
        QTest::newRow("pair") << "MemEdit042_043"
                              << "setting-042-043";
        QTest::newRow("hexadecimal") << "MemEdit140_155h"
                                     << "setting-140-155";
    }
    void f1OnAControlOpensItsSection()
    {
        QFETCH(QString, control);
        QFETCH(QString, anchor);
        ShowWindow();
        auto *widget = Control<QWidget>(control);
        // A widget on a hidden page cannot take the focus, so its parents are shown up to the
        // window before the page is chosen.
        for (QWidget *page = widget->parentWidget(); page; page = page->parentWidget())
            page->show();
        // Its page shown, then the control focused.
        auto *pages = Control<QTabWidget>("PageControl1");
        // isAncestorOf finds the page however deeply the control is nested in it.
        for (int index = 0; index < pages->count(); ++index) {
            if (pages->widget(index)->isAncestorOf(widget))
                pages->setCurrentIndex(index);
        }
        widget->setFocus();
        // Focus arrives through the event loop, hence the wait instead of a single check.
        QTRY_VERIFY(widget->hasFocus());
        // The pointer rests on no memory control.
        auto *series = Control<QWidget>("SeriesLabel");
        QCursor::setPos(series->mapToGlobal(series->rect().center()));

        // Stands in for the desktop's handler of file addresses, so an attempt to open the help in
        // another program is recorded. It is unregistered before the first check that could leave
        // the function, as the handler must not outlive this local object.
        UrlRecorder catcher;
        QDesktopServices::setUrlHandler("file", &catcher, "open");
        QTest::keyClick(widget, Qt::Key_F1);
        QDesktopServices::unsetUrlHandler("file");

        // The program's own help window shows it; nothing is handed on.
        QCOMPARE(catcher.urls.size(), 0);
        auto *help = window->findChild<THelpWindow *>();
        QVERIFY(help && help->isVisible());
        QCOMPARE(help->Browser()->source().fragment(), anchor);
        QCOMPARE(help->Browser()->source().toLocalFile(),
                 QCoreApplication::applicationDirPath() + "/RURe4.html");
    }

    // The setting being worked on comes first; the pointer resting on
    // another only counts while no setting has the keyboard focus.
    void f1WithThePointerOverAControl()
    {
        ShowWindow();
        auto *list = Control<QWidget>("MemList001");
        QCursor::setPos(list->mapToGlobal(list->rect().center()));
        // No widget of the program at that place means that the pointer did not move there, and
        // the test would prove nothing.
        if (QApplication::widgetAt(QCursor::pos()) == nullptr)
            QSKIP("this platform does not place the pointer");

        // The keyboard on the pages' tabs, no setting: the pointer's.
        QTabBar *tabs = Control<QTabWidget>("PageControl1")->tabBar();
        // The tab bar takes the focus away from whichever setting might have it, which leaves the
        // pointer to decide.
        tabs->setFocus();
        QTRY_VERIFY(tabs->hasFocus());
        UrlRecorder catcher;
        QDesktopServices::setUrlHandler("file", &catcher, "open");
        // Sent to the window and not to a control, so the setting has to be worked out from focus
        // and pointer.
        QTest::keyClick(window.get(), Qt::Key_F1);
        auto *help = window->findChild<THelpWindow *>();
        QVERIFY(help);
        QCOMPARE(help->Browser()->source().fragment(), QString("setting-001"));
        // Out of the pointer's way again.
        help->close();

        // The setting being worked on goes first.
        window->activateWindow();
        Control<QWidget>("MemEdit004")->setFocus();
        QTRY_VERIFY(Control<QWidget>("MemEdit004")->hasFocus());
        // The pointer still rests on Parity.
        QWidget *under = QApplication::widgetAt(QCursor::pos());
        // The pointer may be over a child of the list. Without this check, setting-004 could be
        // shown merely because the pointer was over no setting.
        QVERIFY(under == list || list->isAncestorOf(under));
        QTest::keyClick(window.get(), Qt::Key_F1);
        QCOMPARE(help->Browser()->source().fragment(), QString("setting-004"));
        // Chosen in the menu, Help > Contents opens the document's start.
        window->findChild<QAction *>("HelpContentsMenuItem")->trigger();
        QDesktopServices::unsetUrlHandler("file");

        QCOMPARE(catcher.urls.size(), 0);
        // An empty fragment is the top of the document. Going there counts as a step in the
        // browser's history, so going back returns to setting-004.
        QCOMPARE(help->Browser()->source().fragment(), QString());
        QVERIFY(help->Browser()->isBackwardAvailable());
        help->Browser()->backward();
        QCOMPARE(help->Browser()->source().fragment(), QString("setting-004"));
    }

    // Shown by the program itself, the help needs no other program (the
    // headless platform has none): no message, the window at the document.
    void helpNeedsNoOtherProgram()
    {
        window->findChild<QAction *>("HelpContentsMenuItem")->trigger();
        QCOMPARE(messages.size(), 0);
        auto *help = window->findChild<THelpWindow *>();
        QVERIFY(help && help->isVisible());
        QCOMPARE(help->Browser()->source().toLocalFile(),
                 QCoreApplication::applicationDirPath() + "/RURe4.html");
        // The text is checked as well, since the address alone does not show that the document was
        // read.
        QVERIFY(help->Browser()->toPlainText().startsWith("KOV Series 4 configuration"));
    }
};

// The class is declared in a .cpp file, so the code moc makes for its Q_OBJECT has to be included
// below.
RURE4_TEST_MAIN(SettingHelpTest)
#include "tst_settinghelp.moc"
