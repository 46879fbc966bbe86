/*
 * Drives the value edits of the main window with key strokes, clicks, pastes, drops, input method
 * commits and changes of window, and checks the text they show and the memories they store. A test
 * finds an edit by its control name, brings it into view, gives it the focus, changes it and
 * leaves it; typed or pasted text is brought within its limits and stored on leaving. Stored
 * values are read back from settingsImage at the indexes in the control's name. The expected
 * results count on a new window with default texts, such as 32 in MemEdit041 and 2 in MemEdit004.
 */
#include "app/MainForm.h"
#include "model/ControlNames.h"
#include "support/TestApplication.h"
#include "support/WindowFixture.h"

#include <QClipboard>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace
{

QString Repeat(const char *piece, int times)
{
    return QString::fromLatin1(piece).repeated(times);
}

// Reads the bytes an edit stands for, in ascending memory order. The range is inclusive and comes
// from the control name: MemEdit042_043 gives memories 42 and 43, so a stored 258 reads as {1, 2},
// high byte first.
QList<int> Memories(const QString &editName)
{
    const MemoryControlName name = ParseMemoryControlName(editName);
    QList<int> values;
    for (int m = name.first; m <= name.last; ++m)
        values << settingsImage[m];
    return values;
}

// Builds an expected memory list: count fill bytes first, then the listed values after them.
// Bytes({10, 188}, 14) is fourteen zeros followed by 10 and 188, the 16 memories of hexadecimal
// ABC.
QList<int> Bytes(std::initializer_list<int> leading, int count = 0, int fill = 0)
{
    QList<int> bytes;
    for (int i = 0; i < count; ++i)
        bytes << fill;
    bytes << QList<int>(leading);
    return bytes;
}

// Ctrl+V, Ctrl+X, Ctrl+Z as an X11 keyboard reports them: the control
// character is the key's text.
void ControlKey(QLineEdit *edit, Qt::Key key, char control)
{
    QTest::sendKeyEvent(QTest::Click, edit, key, QString(QChar(control)), Qt::ControlModifier);
}

} // namespace

// QtTest runs the private slots as tests, apart from init, cleanup and the slots ending in _data,
// which supply the rows for the slot of the same name. QObject has to be the first base class, as
// moc requires.
class ValueEntryTest : public QObject, protected WindowFixture
{
    Q_OBJECT

    QLineEdit *Edit(const QString &name)
    {
        auto *edit = window->findChild<QLineEdit *>(name);
        // A misspelt name ends the whole run here, so the callers can use the returned pointer
        // without a check.
        if (!edit)
            qFatal("no edit %s", qPrintable(name));
        return edit;
    }

    // Brings the edit's page, and the advanced panel it may sit on, into view.
    void Reveal(QLineEdit *edit)
    {
        auto *pages = window->findChild<QTabWidget *>("PageControl1");
        QWidget *page = edit;
        // indexOf gives -1 for a widget that is not itself a page, so the loop climbs from the
        // edit through its parents to the page that holds it. The edit must sit somewhere inside
        // PageControl1, because nothing else ends the loop.
        while (pages->indexOf(page) < 0)
            page = page->parentWidget();
        pages->setCurrentWidget(page);
        const QString panel = edit->parentWidget()->objectName();
        // isHidden tells whether the panel itself is hidden, whatever its ancestors do. The button
        // is left alone when the panel is already open.
        if (panel.startsWith("Advanced") && edit->parentWidget()->isHidden()) {
            const QString button = panel.contains("Receive") ? "WiegandAdvancedReceiveButton"
                                                             : "WiegandAdvancedTransmitButton";
            QTest::mouseClick(window->findChild<QPushButton *>(button), Qt::LeftButton);
        }
        // A failing QVERIFY returns from this helper only; the calling test is marked as failed
        // but goes on with its next line. The same goes for the checks in the other helpers.
        QVERIFY(edit->isVisible());
    }

    // Gives the edit the focus with the Tab key from the control before it,
    // which selects the edit's whole text.
    void TabInto(QLineEdit *edit)
    {
        // Has to come first, because the walk below judges controls by their visibility and would
        // pass over those on a hidden page.
        Reveal(edit);
        QWidget *previous = edit->previousInFocusChain();
        // Steps back over controls that Tab would not stop at, so that one Tab from the control
        // found lands on the edit.
        while (!((previous->focusPolicy() & Qt::TabFocus) && previous->isVisible() &&
                 previous->isEnabled()))
            previous = previous->previousInFocusChain();
        previous->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(previous->hasFocus());
        QTest::keyClick(previous, Qt::Key_Tab);
        QVERIFY(edit->hasFocus());
        // The tests build on this selection: the first character typed or pasted replaces the old
        // text. Typing 7 into an edit showing 32 gives 7, not 327.
        QCOMPARE(edit->selectedText(), edit->text());
    }

    // A click sets the caret without selecting the text, so typing adds to the old text instead of
    // replacing it.
    void ClickInto(QLineEdit *edit)
    {
        Reveal(edit);
        QTest::mouseClick(edit, Qt::LeftButton);
        QVERIFY(edit->hasFocus());
    }

    // Tab moves the focus on within the window, which is what counts as leaving. The focus change
    // is handled before keyClick returns, so callers can compare text and memories at once.
    void Leave(QLineEdit *edit)
    {
        QTest::keyClick(edit, Qt::Key_Tab);
        QVERIFY(!edit->hasFocus());
    }

    // Gives the focus to a control while another window is active and then
    // activates the window, as a click straight from another application
    // arrives on some systems: the control receives the focus for the
    // window's activation only.
    void FocusFromAnotherWindow(QWidget *control)
    {
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        // The window is inactive here, so this just notes which control is to have the focus; the
        // focus event follows with the activation below. The order of the two calls makes the
        // case.
        control->setFocus(Qt::MouseFocusReason);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTRY_VERIFY(control->hasFocus());
    }

    // Every character as one key stroke; characters beyond ASCII come as the
    // text of a key without a key code, as a keyboard layout delivers them.
    static void Type(QLineEdit *edit, const QString &keys)
    {
        for (QChar c : keys) {
            // keyClick works out the key code from an ASCII character, so "\b" in a row is the
            // Backspace key, "\r" is Return and "\x1b" is Escape.
            if (c.unicode() < 128)
                QTest::keyClick(edit, char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
        }
    }

    // Drops text at the end of the edit's text (or at its start), as
    // dragging from elsewhere.
    static void Drop(QLineEdit *edit, const QString &text, bool atStart = false)
    {
        // The events hold a pointer to the mime data, so it has to live until the last of them has
        // been handled, which sendEvent does before it returns.
        QMimeData mime;
        mime.setText(text);
        const QPoint end(atStart ? 3 : edit->width() - 4, edit->height() / 2);
        QDragEnterEvent enter(end, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(edit, &enter);
        QDragMoveEvent move(end, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(edit, &move);
        QDropEvent drop(QPointF(end), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(edit, &drop);
    }

    // Goes through the clipboard and the Ctrl+V key, so the handling of the key is tested along
    // with the insertion. A selection is replaced; without one the text goes in at the caret.
    static void Paste(QLineEdit *edit, const QString &text)
    {
        QApplication::clipboard()->setText(text);
        ControlKey(edit, Qt::Key_V, 22);
    }

private slots:
    // Runs before each test and each data row, so a row starts with a window of its own. The
    // window has to be shown because the helpers check visibility and focus.
    void init()
    {
        InitWindowFixture();
        NewWindow();
        ShowWindow();
    }
    void cleanup() { CleanupWindowFixture(); }

    // The typed keys replace the selected default text. shown and caret are checked before
    // leaving, left and memories after it. A key that would take the value above the maximum or
    // the text beyond its length is refused, while a value below the minimum stands until the edit
    // is left.
    void typingAndLeaving_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QList<int>>("memories");
        // 7 is taken although it is below the minimum of 8, as more digits may follow. The 0 would
        // make 70, above 64, and is refused; leaving then raises 7 to 8.
        QTest::newRow("70 above 64 leaves 7") << "MemEdit041"
                                              << "70"
                                              << "7" << 1 << "8" << QList<int>{8};
        QTest::newRow("3 below 8") << "MemEdit041"
                                   << "3"
                                   << "3" << 1 << "8" << QList<int>{8};
        QTest::newRow("64 is the maximum") << "MemEdit041"
                                           << "64"
                                           << "64" << 2 << "64" << QList<int>{64};
        // MemEdit041 holds two characters, so the 1 is refused for length although 001 is a small
        // value. The 00 left over is 0 and becomes 8.
        QTest::newRow("third digit in 041") << "MemEdit041"
                                            << "001"
                                            << "00" << 2 << "8" << QList<int>{8};
        // Backspace clears the selected text. An empty text counts as 0 on leaving and is raised
        // to the minimum, which is 1 here and 0 in MemEdit004.
        QTest::newRow("empty 060") << "MemEdit060"
                                   << "\b"
                                   << "" << 0 << "1" << QList<int>{1};
        QTest::newRow("empty 004") << "MemEdit004"
                                   << "\b"
                                   << "" << 0 << "0" << QList<int>{0};
        // Leading zeros survive the exit: plain digits within the limits are stored but not
        // rewritten.
        QTest::newRow("007 stays") << "MemEdit004"
                                   << "007"
                                   << "007" << 3 << "007" << QList<int>{7};
        QTest::newRow("fourth digit in 004") << "MemEdit004"
                                             << "0001"
                                             << "000" << 3 << "000" << QList<int>{0};
        QTest::newRow("256 above 255") << "MemEdit004"
                                       << "256"
                                       << "25" << 2 << "25" << QList<int>{25};
        QTest::newRow("backspace after a digit") << "MemEdit004"
                                                 << "19\b"
                                                 << "1" << 1 << "1" << QList<int>{1};
        QTest::newRow("258 over two memories") << "MemEdit042_043"
                                               << "258"
                                               << "258" << 3 << "258" << QList<int>{1, 2};
        QTest::newRow("site code maximum")
            << "MemEdit125_128"
            << "4294967295"
            << "4294967295" << 10 << "4294967295" << QList<int>{255, 255, 255, 255};
        QTest::newRow("eleventh digit")
            << "MemEdit125_128"
            << "42949672950"
            << "4294967295" << 10 << "4294967295" << QList<int>{255, 255, 255, 255};
        // Ten characters fit, so it is the value that refuses the 6: 4294967296 is one above the
        // maximum. The nine digits left, 429496729, are 0x19999999, one byte for each memory.
        QTest::newRow("tenth digit above the maximum")
            << "MemEdit125_128"
            << "4294967296"
            << "429496729" << 9 << "429496729" << QList<int>{0x19, 0x99, 0x99, 0x99};
        // Typed keys are filtered one at a time, so the digits around a refused letter are kept. A
        // paste with a letter in it is refused as a whole instead.
        QTest::newRow("letters in a decimal edit") << "MemEdit004"
                                                   << "1aF2"
                                                   << "12" << 2 << "12" << QList<int>{12};
        QTest::newRow("minus and blank") << "MemEdit004"
                                         << "-5 "
                                         << "5" << 1 << "5" << QList<int>{5};
        QTest::newRow("enter and escape") << "MemEdit041"
                                          << "\r\x1b"
                                          << "32" << 2 << "32" << QList<int>{32};
        QTest::newRow("non-Latin letter") << "MemEdit004" << QString(QChar(0x0436)) + "4"
                                          << "4" << 1 << "4" << QList<int>{4};
        // Unicode counts this character as a digit, but it is not one of 0 to 9. Being refused, it
        // must not delete the selected 2 either.
        QTest::newRow("arabic-indic digit")
            << "MemEdit004" << QString(QChar(0x0663)) << "2" << 1 << "2" << QList<int>{2};
        QTest::newRow("fullwidth digit") << "MemEdit060" << QString(QChar(0xFF13)) + "3"
                                         << "3" << 1 << "3" << QList<int>{3};
        // Letters stay as typed until the edit is left; then the text is written in capitals and
        // filled with zeros to 32 digits, two for each of the 16 memories. ABC is 0x0ABC, the
        // bytes 10 and 188.
        QTest::newRow("hex abc") << "MemEdit140_155h"
                                 << "abc"
                                 << "abc" << 3 << Repeat("0", 29) + "ABC" << Bytes({10, 188}, 14);
        QTest::newRow("hex empty") << "MemEdit140_155h"
                                   << "\b"
                                   << "" << 0 << Repeat("0", 32) << Bytes({}, 16);
        QTest::newRow("hex lower-case e") << "MemEdit140_155h"
                                          << "e"
                                          << "e" << 1 << Repeat("0", 31) + "E" << Bytes({14}, 15);
        QTest::newRow("hex letters beyond f")
            << "MemEdit140_155h"
            << "aGgz\rB"
            << "aB" << 2 << Repeat("0", 30) + "AB" << Bytes({0xAB}, 15);
        QTest::newRow("hex non-Latin letter")
            << "MemEdit140_155h" << QString(QChar(0x0430)) + QString(QChar(0x0663)) + "1"
            << "1" << 1 << Repeat("0", 31) + "1" << Bytes({1}, 15);
        QTest::newRow("hex 33rd digit")
            << "MemEdit140_155h" << Repeat("1", 32) + "2" << Repeat("1", 32) << 32
            << Repeat("1", 32) << Bytes({}, 16, 0x11);
    }
    void typingAndLeaving()
    {
        QFETCH(QString, edit);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, caret);
        QFETCH(QString, left);
        QFETCH(QList<int>, memories);
        QLineEdit *box = Edit(edit);
        TabInto(box);
        Type(box, typed);
        QCOMPARE(box->text(), shown);
        QCOMPARE(box->cursorPosition(), caret);
        Leave(box);
        QCOMPARE(box->text(), left);
        QCOMPARE(Memories(edit), memories);
    }

    // The memories keep their old values while the edit is in use, so a half-typed 25 on the way
    // to 258 is not stored.
    void nothingIsStoredBeforeLeaving()
    {
        QLineEdit *box = Edit("MemEdit042_043");
        TabInto(box);
        Type(box, "258");
        // The parentheses around the list keep its comma from separating macro arguments.
        QCOMPARE(Memories("MemEdit042_043"), (QList<int>{0, 0}));
        Leave(box);
        QCOMPARE(Memories("MemEdit042_043"), (QList<int>{1, 2}));
    }

    void clickingAnotherEditLeaves()
    {
        QLineEdit *box = Edit("MemEdit041");
        TabInto(box);
        Type(box, "3");
        // No Reveal is made for the second edit, so it has to be visible together with the first.
        QTest::mouseClick(Edit("MemEdit042_043"), Qt::LeftButton);
        QVERIFY(Edit("MemEdit042_043")->hasFocus());
        QCOMPARE(box->text(), QString("8"));
        QCOMPARE(Memories("MemEdit041"), QList<int>{8});
    }

    // The caret stands between 3 and 2. A 5 there would give 352, three characters where two fit,
    // so text and caret stay as they were and no selection appears.
    void aRefusedKeyKeepsTheCaretOfTheClick()
    {
        QLineEdit *box = Edit("MemEdit041");
        ClickInto(box);
        QCOMPARE(box->selectedText(), QString());
        QTest::keyClick(box, Qt::Key_Home);
        QTest::keyClick(box, Qt::Key_Right);
        Type(box, "5");
        QCOMPARE(box->text(), QString("32"));
        QCOMPARE(box->cursorPosition(), 1);
        QVERIFY(!box->hasSelectedText());
    }

    // The 9 would replace the selected 3. The refusal has to bring back the text, the selection
    // and the caret at the selection's end, so that the next key replaces the 3 again.
    void aRefusedChangePutsTheSelectionBack()
    {
        QLineEdit *box = Edit("MemEdit041");
        TabInto(box);
        QTest::keyClick(box, Qt::Key_Home);
        QTest::keyClick(box, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(box->selectedText(), QString("3"));
        Type(box, "9"); // 92 is above 64
        QCOMPARE(box->text(), QString("32"));
        QCOMPARE(box->selectedText(), QString("3"));
        QCOMPARE(box->selectionStart(), 0);
        QCOMPARE(box->cursorPosition(), 1);
    }

    // Home, End and Delete have to work although they are neither digits nor letters. The value
    // shortened from both ends is stored like a typed one.
    void keysWithoutCharactersAreNotFiltered()
    {
        QLineEdit *box = Edit("MemEdit102");
        TabInto(box);
        QTest::keyClick(box, Qt::Key_Home);
        QTest::keyClick(box, Qt::Key_Delete);
        QCOMPARE(box->text(), QString("55"));
        QTest::keyClick(box, Qt::Key_End);
        Type(box, "\b");
        QCOMPARE(box->text(), QString("5"));
        Leave(box);
        QCOMPARE(Memories("MemEdit102"), QList<int>{5});
    }

    // A paste is first cut to the characters there is room for, and the result is then checked as
    // a whole. If it does not pass, the old text returns, for example 2 in MemEdit004, 8 in
    // MemEdit060 or 1 in MemEdit125_128.
    void pasting_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QList<int>>("memories");
        QTest::newRow("99 above 32") << "MemEdit060"
                                     << "99"
                                     << "8"
                                     << "8" << QList<int>{8};
        QTest::newRow("four digits into 004: three fit") << "MemEdit004"
                                                         << "1234"
                                                         << "123"
                                                         << "123" << QList<int>{123};
        // Cutting keeps the front of the pasted text, so 001 remains and the 2 is lost, although
        // 0012 as a number would be 12 and within the limits.
        QTest::newRow("four digits, three fit within the maximum") << "MemEdit004"
                                                                   << "0012"
                                                                   << "001"
                                                                   << "001" << QList<int>{1};
        // The cut gives 999, which is above 255, so the paste is refused; no shorter piece such as
        // 99 is tried.
        QTest::newRow("five digits, three fit above the maximum") << "MemEdit004"
                                                                  << "99912"
                                                                  << "2"
                                                                  << "2" << QList<int>{2};
        QTest::newRow("twenty digits into the site code") << "MemEdit125_128"
                                                          << "99999999999999999999"
                                                          << "1"
                                                          << "1" << QList<int>{0, 0, 0, 1};
        QTest::newRow("negative") << "MemEdit004"
                                  << "-1"
                                  << "2"
                                  << "2" << QList<int>{2};
        QTest::newRow("within limits") << "MemEdit042_043"
                                       << "258"
                                       << "258"
                                       << "258" << QList<int>{1, 2};
        QTest::newRow("letters in 004") << "MemEdit004"
                                        << "abc"
                                        << "2"
                                        << "2" << QList<int>{2};
        QTest::newRow("letters in 041") << "MemEdit041"
                                        << "ab"
                                        << "32"
                                        << "32" << QList<int>{32};
        // One wrong character refuses the whole paste; typed as keys, the same text would leave 1.
        QTest::newRow("digits and letters") << "MemEdit060"
                                            << "1x"
                                            << "8"
                                            << "8" << QList<int>{8};
        QTest::newRow("blank inside a number") << "MemEdit042_043"
                                               << "65 535"
                                               << "0"
                                               << "0" << QList<int>{0, 0};
        QTest::newRow("blanks around a number") << "MemEdit004"
                                                << " 42"
                                                << "2"
                                                << "2" << QList<int>{2};
        QTest::newRow("plus sign") << "MemEdit004"
                                   << "+7"
                                   << "2"
                                   << "2" << QList<int>{2};
        QTest::newRow("arabic-indic digit") << "MemEdit060" << QString(QChar(0x0663)) << "8"
                                            << "8" << QList<int>{8};
        QTest::newRow("hex with blanks")
            << "MemEdit140_155h"
            << "12 34 56 78" << Repeat("F", 32) << Repeat("F", 32) << Bytes({}, 16, 255);
        QTest::newRow("hex not hexadecimal")
            << "MemEdit140_155h"
            << "xyz" << Repeat("F", 32) << Repeat("F", 32) << Bytes({}, 16, 255);
        // The six digits stay in lower case until the edit is left, and fill the last three
        // memories after 13 zeros.
        QTest::newRow("hex in lower case")
            << "MemEdit140_155h"
            << "abcdef"
            << "abcdef" << Repeat("0", 26) + "ABCDEF" << Bytes({0xAB, 0xCD, 0xEF}, 13);
        QTest::newRow("hex 33 digits: 32 fit")
            << "MemEdit140_155h" << Repeat("1", 33) << Repeat("1", 32) << Repeat("1", 32)
            << Bytes({}, 16, 0x11);
    }
    void pasting()
    {
        QFETCH(QString, edit);
        QFETCH(QString, clipboard);
        QFETCH(QString, shown);
        QFETCH(QString, left);
        QFETCH(QList<int>, memories);
        QLineEdit *box = Edit(edit);
        TabInto(box);
        const QString before = box->text();
        Paste(box, clipboard);
        QCOMPARE(box->text(), shown);
        if (shown == before) // refused: the whole text is selected again
            QCOMPARE(box->selectedText(), before);
        Leave(box);
        QCOMPARE(box->text(), left);
        QCOMPARE(Memories(edit), memories);
    }

    // A paste at the caret keeps of the pasted digits as many as the edit
    // has room for, and the caret stands after them.
    void aPasteInsertsWhatFits()
    {
        QLineEdit *box = Edit("MemEdit042_043");
        TabInto(box);
        // 12 leaves room for three of five characters, so the paste below adds 345 and drops 6789.
        Type(box, "12");
        Paste(box, "3456789");
        QCOMPARE(box->text(), QString("12345"));
        QCOMPARE(box->cursorPosition(), 5);
        QTest::keyClick(box, Qt::Key_Home);
        // The edit is full, so a 9 at the start goes nowhere; it does not push out the last digit.
        Paste(box, "9");
        QCOMPARE(box->text(), QString("12345"));
        Leave(box);
        // 12345 is 48 * 256 + 57.
        QCOMPARE(Memories("MemEdit042_043"), (QList<int>{48, 57}));
    }

    // Ctrl with a letter is an editing shortcut, whether the keyboard reports
    // it with the control character (X11) or with the letter.
    void editingShortcuts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("control character") << QString(QChar(1));
        QTest::newRow("letter") << QString("a");
    }
    void editingShortcuts()
    {
        QFETCH(QString, text);
        QLineEdit *box = Edit("MemEdit125_128");
        ClickInto(box);
        QTest::keyClick(box, Qt::Key_End);
        Type(box, "23");
        QCOMPARE(box->text(), QString("123"));
        QCOMPARE(box->selectedText(), QString());
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_A, text, Qt::ControlModifier);
        QCOMPARE(box->selectedText(), QString("123"));
        Type(box, "7");
        QCOMPARE(box->text(), QString("7"));
        // The 7 replaced the selected 123 as one change, so a single undo brings all three digits
        // back.
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_Z, QString(QChar(26)), Qt::ControlModifier);
        QCOMPARE(box->text(), QString("123"));
        // The character is the same as for undo; Shift alone turns it into redo, so the modifiers
        // have to reach the edit too.
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_Z, QString(QChar(26)),
                            Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(box->text(), QString("7"));
        Leave(box);
        QCOMPARE(Memories("MemEdit125_128"), (QList<int>{0, 0, 0, 7}));
    }

    void cutUndoAndCopy()
    {
        QLineEdit *box = Edit("MemEdit041");
        TabInto(box);
        ControlKey(box, Qt::Key_X, 24);
        QCOMPARE(box->text(), QString());
        QCOMPARE(QApplication::clipboard()->text(), QString("32"));
        ControlKey(box, Qt::Key_Z, 26);
        QCOMPARE(box->text(), QString("32"));
        QLineEdit *other = Edit("MemEdit042_043");
        // Selects the text explicitly, so that the copy does not depend on what the undo left
        // selected.
        box->selectAll();
        ControlKey(box, Qt::Key_C, 3);
        TabInto(other);
        ControlKey(other, Qt::Key_V, 22);
        QCOMPARE(other->text(), QString("32"));
        Leave(other);
        QCOMPARE(Memories("MemEdit041"), QList<int>{32});
        QCOMPARE(Memories("MemEdit042_043"), (QList<int>{0, 32}));
    }

    // A drop goes in where it lands and does not replace the selection. The 2 stays and takes 12
    // behind it, giving 212, which fits both the three characters and the maximum of 255.
    void droppedTextIsChecked()
    {
        QLineEdit *box = Edit("MemEdit004");
        TabInto(box);
        Drop(box, "1234"); // two of the four characters fit
        QCOMPARE(box->text(), QString("212"));
        Drop(box, "5"); // no room left
        QCOMPARE(box->text(), QString("212"));
        Drop(box, "x");
        QCOMPARE(box->text(), QString("212"));
        Leave(box);
        QCOMPARE(Memories("MemEdit004"), QList<int>{212});
        // Dropped at the start while the whole text is selected: the drop
        // goes in before the text rather than in place of it.
        TabInto(box);
        // The first Backspace clears the selected 212; the others find an empty text and change
        // nothing.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(box, Qt::Key_Backspace);
        Type(box, "9");
        QTest::keyClick(box, Qt::Key_Home);
        QTest::keyClick(box, Qt::Key_End, Qt::ShiftModifier);
        // Two characters fit beside the 9, so 12 goes in before it and gives 129. Replacing the
        // selection would have given 123.
        Drop(box, "123", true);
        QCOMPARE(box->text(), QString("129"));
    }

    // An edit without the focus has no exit to come, so an accepted drop on it is stored at once,
    // while the edit with the focus keeps its own text and state.
    void aDropOnAnotherEditIsStoredAndKeepsTheEditInUse()
    {
        QLineEdit *inUse = Edit("MemEdit006");
        TabInto(inUse);
        Type(inUse, "9");
        Drop(Edit("MemEdit004"), "1234");
        QCOMPARE(Edit("MemEdit004")->text(), QString("212"));
        QCOMPARE(Memories("MemEdit004"), QList<int>{212});
        Drop(Edit("MemEdit004"), "x");
        QCOMPARE(Edit("MemEdit004")->text(), QString("212"));
        // The last accepted drop is now the 31 of MemEdit005. If the edits shared one remembered
        // text, the refused key below would put that 31 into MemEdit006.
        Drop(Edit("MemEdit005"), "1");
        QCOMPARE(Edit("MemEdit005")->text(), QString("31"));
        QCOMPARE(Memories("MemEdit005"), QList<int>{31});
        QVERIFY(inUse->hasFocus());
        Type(inUse, "99"); // 999 is refused: back to 99, not to another edit's text
        QCOMPARE(inUse->text(), QString("99"));
        QCOMPARE(inUse->cursorPosition(), 2);
        Leave(inUse);
        QCOMPARE(Memories("MemEdit006"), QList<int>{99});
    }

    // A commit may bring several characters at once. Each one is filtered, and what remains goes
    // in as one change that is checked as a whole.
    void inputMethodCommitsAreFiltered_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("commit");
        QTest::addColumn<QString>("shown");
        QTest::newRow("digits pass") << "MemEdit004"
                                     << "12"
                                     << "12";
        QTest::newRow("letters and other digits dropped") << "MemEdit004"
                                                          << "1x" + QString(QChar(0x0663)) + "2"
                                                          << "12";
        // Backspace and the paste character work as keys, but inside a commit they are dropped,
        // leaving 5.
        QTest::newRow("control characters dropped") << "MemEdit004"
                                                    << "\b5\x16"
                                                    << "5";
        // Nothing remains to insert, and the commit must not delete the selected 2 either.
        QTest::newRow("only refused characters") << "MemEdit004"
                                                 << "-"
                                                 << "2";
        // Both digits pass the filter, but they arrive together, so 70 is refused as a whole and
        // 32 returns; typed one by one, the 7 would have stayed.
        QTest::newRow("above the maximum") << "MemEdit041"
                                           << "70"
                                           << "32";
        QTest::newRow("hex letters") << "MemEdit140_155h"
                                     << "aBgz"
                                     << "aB";
    }
    void inputMethodCommitsAreFiltered()
    {
        QFETCH(QString, edit);
        QFETCH(QString, commit);
        QFETCH(QString, shown);
        QLineEdit *box = Edit(edit);
        TabInto(box);
        QInputMethodEvent event;
        event.setCommitString(commit);
        QApplication::sendEvent(box, &event);
        QCOMPARE(box->text(), shown);
    }

    // When the whole window loses the focus, the user has not gone on to another control. So 3 is
    // not raised to 8, and memory 41 still holds 32.
    void anotherWindowTakingTheFocusIsNoExit()
    {
        QLineEdit *box = Edit("MemEdit041");
        TabInto(box);
        Type(box, "3");
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QCOMPARE(box->text(), QString("3"));
        QCOMPARE(Memories("MemEdit041"), QList<int>{32});
        other.close();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTRY_VERIFY(box->hasFocus());
        Type(box, "9"); // 39 passes: the edit state survived
        QCOMPARE(box->text(), QString("39"));
        Leave(box);
        QCOMPARE(Memories("MemEdit041"), QList<int>{39});
    }

    // The range edit gets the focus through the window's activation rather than by a move inside
    // the window. The edit used before must still be left, its 7 stored as 8, and the range edit
    // must go back to its own text when a key is refused.
    void aClickFromAnotherWindowLeavesTheEditInUse()
    {
        QLineEdit *range = Edit("MemEdit042_043");
        QLineEdit *bits = Edit("MemEdit041");
        TabInto(range);
        Type(range, "65535");
        TabInto(bits);
        Type(bits, "7");

        FocusFromAnotherWindow(range);
        QCOMPARE(bits->text(), QString("8"));
        QCOMPARE(Memories("MemEdit041"), QList<int>{8});
        // End clears any selection and puts the caret last, so the 9 would be added to 65535
        // instead of replacing it.
        QTest::keyClick(range, Qt::Key_End);
        Type(range, "9"); // 655359 is refused: the edit's own text comes back
        QCOMPARE(range->text(), QString("65535"));
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(range, Qt::Key_Backspace);
        Type(range, "9");
        Leave(range);
        QCOMPARE(Memories("MemEdit042_043"), (QList<int>{0, 9}));
    }

    // The focus goes to a combo box, which is no value edit, yet the edit used before has to be
    // limited and stored all the same.
    void aClickFromAnotherWindowOntoAnotherControlLeavesTheEdit()
    {
        QLineEdit *bits = Edit("MemEdit041");
        TabInto(bits);
        Type(bits, "7");
        FocusFromAnotherWindow(window->findChild<QComboBox *>("ComPortComboBox"));
        QCOMPARE(bits->text(), QString("8"));
        QCOMPARE(Memories("MemEdit041"), QList<int>{8});
    }

    // A value may be loaded while the edit has the focus. It is stored as 16 and the focus stays,
    // so a refused key must bring back 16 and not the 32 the edit was entered with.
    void aValueLoadedIntoTheFocusedEditIsTheOneKept()
    {
        QLineEdit *box = Edit("MemEdit041");
        TabInto(box);
        window->SetEditText(box, "16");
        window->MemEditExit(box);
        QCOMPARE(Memories("MemEdit041"), QList<int>{16});
        QTest::keyClick(box, Qt::Key_End);
        Type(box, "9"); // 169 is refused
        QCOMPARE(box->text(), QString("16"));
        QCOMPARE(box->cursorPosition(), 2);
        Leave(box);
        QCOMPARE(Memories("MemEdit041"), QList<int>{16});
    }

    // SetEditText can bring in texts that typing and pasting refuse, such as 200 in MemEdit041.
    // The exit has to bring them within the limits.
    void leavingNormalisesProgramTexts_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QList<int>>("memories");
        QTest::newRow("200 in 041") << "MemEdit041"
                                    << "200"
                                    << "64" << QList<int>{64};
        // Twenty nines and 2 to the 64 do not fit in 64 bits. They count as above the maximum
        // instead of wrapping round, which would turn 2 to the 64 into 0.
        QTest::newRow("twenty nines") << "MemEdit125_128"
                                      << "99999999999999999999"
                                      << "4294967295" << QList<int>{255, 255, 255, 255};
        QTest::newRow("2 to the 64") << "MemEdit125_128"
                                     << "18446744073709551616"
                                     << "4294967295" << QList<int>{255, 255, 255, 255};
        // A negative number is read as a very large unsigned one, so it ends at the maximum and
        // not at the minimum.
        QTest::newRow("negative") << "MemEdit004"
                                  << "-5"
                                  << "255" << QList<int>{255};
        QTest::newRow("not a number") << "MemEdit060"
                                      << "twelve"
                                      << "1" << QList<int>{1};
        QTest::newRow("hex beyond 128 bits")
            << "MemEdit140_155h"
            << "1" + Repeat("0", 32) << Repeat("F", 32) << Bytes({}, 16, 255);
        QTest::newRow("hex 0102...10")
            << "MemEdit140_155h"
            << "0102030405060708090a0b0c0d0e0f10"
            << "0102030405060708090A0B0C0D0E0F10"
            << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    }
    void leavingNormalisesProgramTexts()
    {
        QFETCH(QString, edit);
        QFETCH(QString, text);
        QFETCH(QString, left);
        QFETCH(QList<int>, memories);
        QLineEdit *box = Edit(edit);
        window->SetEditText(box, text);
        // Called directly, because the edit has not had the focus yet and no focus change would
        // bring about the exit.
        window->MemEditExit(box);
        QCOMPARE(box->text(), left);
        QCOMPARE(Memories(edit), memories);
        // The change handler is back: a user change is checked again.
        TabInto(box);
        Paste(box, "x");
        QCOMPARE(box->text(), left);
    }

    void aDeviceValueIsLimitedWhenTheEditIsEnteredAndLeft()
    {
        MemoryImage image = defaultImage;
        image[41] = 200;
        window->LoadControlsFromImage(image);
        // The controls and the stored image both get the 200, so text and memory agree before the
        // edit is entered.
        settingsImage = image;
        QLineEdit *box = Edit("MemEdit041");
        QCOMPARE(box->text(), QString("200"));
        // Entering must not correct the value: 200 stays in view until the edit is left, and then
        // becomes 64 in both text and memory.
        TabInto(box);
        QCOMPARE(box->text(), QString("200"));
        Leave(box);
        QCOMPARE(box->text(), QString("64"));
        QCOMPARE(Memories("MemEdit041"), QList<int>{64});
    }
};

// The moc output is included below because the Q_OBJECT class is declared in a .cpp file.
RURE4_TEST_MAIN(ValueEntryTest)
#include "tst_valueentry.moc"
