/*
 * Drives the help window through the main window, by F1, by a menu action and by direct calls to
 * ShowHelp, and checks which part of the document its text browser then shows. A new main window
 * is made for each test, and the help window is looked up as its child, so help has to be asked
 * for before Help() finds one. The desktop's URL handlers point to one recorder for the whole run,
 * which lets a test tell a link followed inside the window from one handed to the desktop. The
 * help file's name is an application property shared by all tests, so it is set back before and
 * after each one.
 */
#include "app/HelpWindow.h"
#include "app/MainForm.h"
#include "support/TestApplication.h"
#include "support/UrlRecorder.h"
#include "support/WindowFixture.h"

#include <QAccessible>
#include <QAction>
#include <QCursor>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QUrl>

// The help window: the help document shown by the program itself, at a
// setting's section for F1, with back, forward, home and find.
class HelpWindowTest : public QObject, protected WindowFixture
{
    Q_OBJECT

    UrlRecorder opened;

    // A missing name ends the whole run through qFatal, so callers use the result without a null
    // check. findChild matches the type as well: a control of the right name but another class
    // counts as not found.
    template <class T> T *Control(const QString &name)
    {
        T *control = window->findChild<T *>(name);
        if (!control)
            qFatal("no control %s", qPrintable(name));
        return control;
    }

    // Null as long as no help window exists, which is why the tests that open it by a key check
    // the pointer before using it.
    THelpWindow *Help() const { return window->findChild<THelpWindow *>(); }

    // The texts of the first three lines of the document's visible part.
    static QStringList TopLines(const QTextBrowser *browser)
    {
        // The point is in viewport coordinates, just inside the upper left corner, so its block is
        // the first one in view however far the document is scrolled. Past the end of the document
        // next() gives an invalid block with an empty text, so the list still has three entries.
        const QTextBlock top = browser->cursorForPosition(QPoint(40, 6)).block();
        return {top.text(), top.next().text(), top.next().next().text()};
    }

    // Brings a control into a state in which it can take the keyboard: its ancestors shown, its
    // tab page in front, and the focus really arrived. The window must be shown before this is
    // called.
    void FocusControl(const QString &name)
    {
        auto *widget = Control<QWidget>(name);
        // A widget is visible only when all its ancestors are, and a hidden one does not get the
        // focus, so the whole chain up to the top window is shown.
        for (QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget())
            parent->show();
        // The page is found by ancestry, so a test names just the control. A control outside the
        // tabs matches no page and leaves the current one.
        auto *pages = Control<QTabWidget>("PageControl1");
        for (int index = 0; index < pages->count(); ++index) {
            if (pages->widget(index)->isAncestorOf(widget))
                pages->setCurrentIndex(index);
        }
        widget->setFocus();
        QTRY_VERIFY(widget->hasFocus());
        // The pointer rests on no memory control.
        auto *series = Control<QWidget>("SeriesLabel");
        QCursor::setPos(series->mapToGlobal(series->rect().center()));
    }

private slots:
    void initTestCase()
    {
        // Nothing is handed to a browser or to xdg-open.
        for (const char *scheme : {"file", "http", "https"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &opened, "open");
    }
    void cleanupTestCase()
    {
        // The handlers hold a pointer to the member opened, so they are removed while the test
        // object still exists.
        for (const char *scheme : {"file", "http", "https"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    void init()
    {
        InitWindowFixture();
        NewWindow();
        // Most tests end by comparing this list with an empty one, so what a previous test
        // recorded must be gone.
        opened.urls.clear();
        qApp->setProperty("rure4HelpFile", QStringLiteral("RURe4.CHM"));
    }
    void cleanup()
    {
        // The file name is set back here too, because a test that changes it may stop at a failed
        // check before it restores the name itself.
        CleanupWindowFixture();
        qApp->setProperty("rure4HelpFile", QStringLiteral("RURe4.CHM"));
    }

    // The third line tells the rows apart where the caption cannot: memories 004 and 014 are both
    // headed "Start Data Character". The hexadecimal row shows how a range is named: the control
    // MemEdit140_155h belongs to the anchor setting-140-155, with a hyphen for the underscore and
    // without the final h.
    void f1ShowsTheSectionOfTheFocusedControl_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("edit") << "MemEdit004"
                              << "setting-004"
                              << QStringList{"Start Data Character", "Memory", "Memory 004"};
        QTest::newRow("same caption, other page")
            << "MemEdit014"
            << "setting-014" << QStringList{"Start Data Character", "Memory", "Memory 014"};
        QTest::newRow("list") << "MemList007"
                              << "setting-007"
                              << QStringList{"RS232 Conversion Format", "Memory", "Memory 007"};
        QTest::newRow("hexadecimal") << "MemEdit140_155h"
                                     << "setting-140-155"
                                     << QStringList{"Default Custom Pattern", "Memory",
                                                    "Memories 140-155 (140 most significant)"};
    }
    void f1ShowsTheSectionOfTheFocusedControl()
    {
        QFETCH(QString, control);
        QFETCH(QString, anchor);
        QFETCH(QStringList, lines);
        ShowWindow();
        FocusControl(control);

        QTest::keyClick(Control<QWidget>(control), Qt::Key_F1);

        THelpWindow *help = Help();
        QVERIFY(help);
        QTRY_VERIFY(help->isVisible());
        // Not modal, so the settings can still be edited while the help is open beside them.
        QVERIFY(!help->isModal());
        QTextBrowser *browser = help->Browser();
        QCOMPARE(browser->source().fragment(), anchor);
        // The property names RURe4.CHM, but what is opened is RURe4.html in the program's folder:
        // the base name is kept and the extension replaced.
        QCOMPARE(browser->source().toLocalFile(),
                 QCoreApplication::applicationDirPath() + "/RURe4.html");
        // The section's heading is the first line shown, its memory below.
        QTRY_COMPARE(TopLines(browser), lines);
        QCOMPARE(opened.urls, QList<QUrl>());
    }

    // A screen reader finds the help by name, reads its text, and follows
    // a caret that the arrow keys move line by line.
    void helpIsReadByAScreenReader()
    {
        ShowWindow();
        FocusControl("MemEdit004");
        QTest::keyClick(Control<QWidget>("MemEdit004"), Qt::Key_F1);
        THelpWindow *help = Help();
        QVERIFY(help);
        QTRY_VERIFY(help->isVisible());
        QTextBrowser *browser = help->Browser();
        // Qt owns and caches this interface, so the test does not delete it.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(browser);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), QString("Help"));
        QAccessibleTextInterface *text = iface->textInterface();
        QVERIFY(text);
        const QString read = text->text(0, text->characterCount());
        // The line break after each heading is part of the check: a reader must meet the heading
        // as the end of a line, not run together with the text after it.
        for (const char *heading :
             {"KOV Series 4 configuration", "Connecting the device", "Start Data Character"})
            QVERIFY2(read.contains(QString(heading) + "\n"), heading);

        browser->setFocus();
        QTRY_VERIFY(browser->hasFocus());
        // Ctrl+Home gives the caret a known start, so that the single Down below has one right
        // result.
        QTest::keyClick(browser, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(text->cursorPosition(), 0);
        QTest::keyClick(browser, Qt::Key_Down);
        const int line = text->cursorPosition();
        QVERIFY(line > 0);
        // The caret's position counts characters, so findBlock turns it into a paragraph number.
        // One Down from block 0 must land in block 1, which also needs the title to fit on one
        // line.
        QCOMPARE(browser->document()->findBlock(line).blockNumber(), 1);
    }

    void contentsShowsTheStartAndOneWindow()
    {
        ShowWindow();
        FocusControl("MemEdit004");
        QTest::keyClick(Control<QWidget>("MemEdit004"), Qt::Key_F1);
        THelpWindow *help = Help();
        QVERIFY(help);
        // The view must really have left the top first; otherwise the scroll value 0 expected
        // after the menu's action would prove nothing.
        QTRY_VERIFY(help->Browser()->verticalScrollBar()->value() > 0);

        // Chosen in the menu: the same window, at the document's start.
        Control<QAction>("HelpContentsMenuItem")->trigger();
        QCOMPARE(window->findChildren<THelpWindow *>().size(), 1);
        // The count alone would also hold if the old window were replaced by a new one, so the
        // pointer is compared too.
        QCOMPARE(Help(), help);
        QCOMPARE(help->Browser()->source().fragment(), QString());
        QCOMPARE(help->Browser()->verticalScrollBar()->value(), 0);
        QCOMPARE(TopLines(help->Browser()).first(), QString("KOV Series 4 configuration"));
        QCOMPARE(opened.urls, QList<QUrl>());
    }

    void backForwardAndHome()
    {
        window->ShowHelp(QString());
        THelpWindow *help = Help();
        auto *back = help->findChild<QPushButton *>("HelpBackButton");
        auto *forward = help->findChild<QPushButton *>("HelpForwardButton");
        auto *home = help->findChild<QPushButton *>("HelpHomeButton");
        // The first page shown has nothing before or after it, so both buttons start disabled.
        // Each later ShowHelp adds a step to the same history that the buttons walk.
        QVERIFY(!back->isEnabled());
        QVERIFY(!forward->isEnabled());

        window->ShowHelp("setting-006");
        QTRY_COMPARE(TopLines(help->Browser()).first(), QString("Separator Character"));
        QVERIFY(back->isEnabled());

        QTest::mouseClick(back, Qt::LeftButton);
        QCOMPARE(help->Browser()->source().fragment(), QString());
        QTRY_COMPARE(TopLines(help->Browser()).first(), QString("KOV Series 4 configuration"));
        QVERIFY(forward->isEnabled());

        QTest::mouseClick(forward, Qt::LeftButton);
        QCOMPARE(help->Browser()->source().fragment(), QString("setting-006"));
        QTRY_COMPARE(TopLines(help->Browser()).first(), QString("Separator Character"));

        // By the keyboard too.
        QTest::keyClick(help->Browser(), Qt::Key_Left, Qt::AltModifier);
        // The forward click left the view at setting-006, so Alt+Left has one step to take back to
        // the start, whose fragment is empty.
        QCOMPARE(help->Browser()->source().fragment(), QString());

        // The section is shown again so that Home has somewhere to leave from.
        window->ShowHelp("setting-006");
        QTest::mouseClick(home, Qt::LeftButton);
        QCOMPARE(help->Browser()->source().fragment(), QString());
        QTRY_COMPARE(help->Browser()->verticalScrollBar()->value(), 0);
        QCOMPARE(opened.urls, QList<QUrl>());
    }

    void findByTheKeyboard()
    {
        window->ShowHelp(QString());
        THelpWindow *help = Help();
        // A window that is not active gives no child the focus, so the check after Ctrl+F has to
        // wait for this.
        QVERIFY(QTest::qWaitForWindowActive(help));
        auto *field = help->findChild<QLineEdit *>("HelpFindField");
        QTest::keyClick(help->Browser(), Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(field->hasFocus());

        // Typed in small letters, while the heading reads "Separator Character": the search must
        // ignore case, and the selection is lowered before it is compared.
        QTest::keyClicks(field, "separator character");
        QTest::keyClick(field, Qt::Key_Return);
        QTextCursor found = help->Browser()->textCursor();
        QCOMPARE(found.selectedText().toLower(), QString("separator character"));
        const int first = found.selectionStart();

        QTest::keyClick(field, Qt::Key_Return);
        const int second = help->Browser()->textCursor().selectionStart();
        // Return again moves on from the present selection to the next place. The words must
        // therefore stand at least twice in the help document, or this check fails.
        QVERIFY(second > first);
        QCOMPARE(help->Note(), QString());

        // Shift+Enter goes back to the place before.
        QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(help->Browser()->textCursor().selectionStart(), first);

        field->clear();
        QTest::keyClicks(field, "no such words anywhere");
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(help->Note(), QString("\"no such words anywhere\" is not in the help."));
        QVERIFY(help->findChild<QLabel *>("HelpNote")->isVisible());
    }

    void aMissingDocumentIsExplainedInTheWindow()
    {
        qApp->setProperty("rure4HelpFile", QStringLiteral("Missing.CHM"));
        // The property was changed after the main window was made, so the name has to be read when
        // help is asked for, not once at the start.
        window->ShowHelp("setting-004");
        THelpWindow *help = Help();
        QVERIFY(help->isVisible());
        const QString shown = help->Browser()->toPlainText();
        QVERIFY2(shown.startsWith("The help cannot be shown"), qPrintable(shown));
        QVERIFY2(shown.contains(QCoreApplication::applicationDirPath() + "/Missing.html"),
                 qPrintable(shown));
        QCOMPARE(opened.urls, QList<QUrl>());

        // Once it is there, the window shows it.
        qApp->setProperty("rure4HelpFile", QStringLiteral("RURe4.CHM"));
        // The same anchor as before, in the same window: a failed attempt must not be taken for a
        // section already shown.
        window->ShowHelp("setting-004");
        QTRY_COMPARE(TopLines(help->Browser()).first(), QString("Start Data Character"));
    }

    void linksLeavingTheDocumentAreNotFollowedInside()
    {
        window->ShowHelp(QString());
        THelpWindow *help = Help();
        const QUrl before = help->Browser()->source();
        // The signal is emitted by hand, so the window's handling of a link is tested without a
        // place to click in the document.
        emit help->Browser()->anchorClicked(QUrl("file:///etc/passwd"));
        QCOMPARE(help->Browser()->source(), before);
        QCOMPARE(help->Note(), QString("This link leads out of the help: /etc/passwd"));
        QCOMPARE(opened.urls, QList<QUrl>());

        // A web page opens in the desktop's browser when it is clicked.
        emit help->Browser()->anchorClicked(QUrl("https://example.org/kov"));
        QCOMPARE(help->Browser()->source(), before);
        // Exactly one entry: the web page was handed on, and the file link before it still was
        // not.
        QCOMPARE(opened.urls, QList<QUrl>{QUrl("https://example.org/kov")});

        // A link within the document is followed here.
        emit help->Browser()->anchorClicked(QUrl("#setting-005"));
        QCOMPARE(help->Browser()->source().fragment(), QString("setting-005"));
    }

    void sizeAndPlaceAreRemembered()
    {
        window->ShowHelp(QString());
        THelpWindow *help = Help();
        const QSize first = help->size();
        QVERIFY(first.width() >= 400 && first.height() >= 300);
        // A size other than the first one, so that a new window merely opening at its default
        // would fail the comparison.
        help->resize(first.width() - 50, first.height() - 40);
        // Read back from the window, because a minimum size or the platform may keep it from
        // taking exactly what was asked.
        const QSize chosen = help->size();
        help->close();

        // With a new main window the size can come only from what was stored, not from a widget
        // that is still alive.
        NewWindow();
        window->ShowHelp(QString());
        QTRY_COMPARE(Help()->size(), chosen);
    }
};

RURE4_TEST_MAIN(HelpWindowTest)
#include "tst_helpwindow.moc"
