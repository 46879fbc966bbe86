/*
 * Tests the message window on three levels: text splitting and layout with plain values, the real
 * modal window, and the message helpers through a hook that answers in the window's place. For the
 * real window a timer is set first and the blocking call made after it; the timer's function
 * records the open window in a Seen, tries the ways out that must fail, and then answers. Expected
 * sizes and positions are worked out here from the lines, the font and the design sizes. The hook
 * is shared by all tests, so it is cleared before the first and after each one.
 */
#include "dialogs/MessageLayout.h"
#include "dialogs/MessageText.h"
#include "dialogs/MessageWindow.h"
#include "dialogs/Messages.h"
#include "support/TestApplication.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace
{

// The window as designed, and the dialog frame its outer sizes include.
const QSize DESIGN_CLIENT(404, 139);
// Added to a client size to get the outer size, so the design client of 404 by 139 is 410 by 168
// outside.
const QSize DESIGN_FRAME(6, 29);
// The text measured for the height of one line. The expected heights of the text area and the
// window rest on it.
const char *const SAMPLE = "Abcdefghijklmnopqrstuvwxyz1234567890!@#$%^&*(){}[];':,./<>?|`~";

// A call of the message window without a check box, its first button the
// default, as the message helpers make it.
void CompareCall(const MessageWindowCall &call, const QString &caption, const QString &message,
                 const QString &buttons, int iconKind)
{
    // A failed comparison returns from this function only, so the calling test runs on after it.
    QCOMPARE(call.caption, caption);
    QCOMPARE(call.message, message);
    QCOMPARE(call.buttons, buttons);
    QCOMPARE(call.iconKind, iconKind);
    QCOMPARE(call.defaultButton, 1);
    QVERIFY(!call.hasCheckBox);
}

// The lines that the text area's own layout shows; an empty last line is no
// line.
QStringList LinesShownBy(QPlainTextEdit *memo)
{
    QStringList lines;
    QTextDocument *document = memo->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        document->documentLayout()->blockBoundingRect(block); // lays the block out
        // A block is one paragraph and holds several lines once it wraps. The positions of a line
        // count from the start of its block.
        const QTextLayout *layout = block.layout();
        for (int index = 0; index < layout->lineCount(); ++index) {
            const QTextLine line = layout->lineAt(index);
            lines << block.text().mid(line.textStart(), line.textLength());
        }
    }
    // Only one empty line is dropped: "a" followed by two breaks leaves "a" and "". An empty text
    // has one empty block and so leaves no lines at all, as DisplayedLines is expected to give.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// What the test saw of an open message window, and what became of the ways
// out that must fail.
struct Seen {
    // Stays false if the window never appeared. Tests that check it do so first, because the other
    // fields then hold only their initial values.
    bool opened = false;
    bool active = false;
    QString title;
    Qt::WindowFlags flags;
    QFont font;
    QPoint position;
    QSize client;
    QRect workArea;
    QRect memo;
    QString memoText;
    QStringList shownLines;
    QStringList captions; // of the shown buttons, Button1 first
    QList<QRect> buttons; // of the shown buttons, Button1 first
    QString focused;
    QString defaultButton;
    // The names of the visible pictures run together, and empty when none is shown.
    QString picture;
    QSize pictureSize;
    bool checkBoxShown = false;
    bool checkBoxChecked = false;
    QString checkBoxCaption;
    QRect checkBox;
    bool openAfterEscape = false;
    bool openAfterClose = false;
};

// Copies everything the tests need out of the form, because they compare only after the window has
// been answered. The children are found by object name and used without a null check, so the names
// here must match those of the form.
void Record(TMessageForm *form, Seen &seen)
{
    seen.opened = true;
    // Runs the event loop until the window is active or the wait times out. The focus read further
    // down means little before that.
    seen.active = QTest::qWaitFor([form] { return QApplication::activeWindow() == form; });
    seen.title = form->windowTitle();
    seen.flags = form->windowFlags();
    seen.font = form->font();
    // The position is that of the outer frame while the size leaves the frame out. That is why the
    // tests add DESIGN_FRAME to the size but nothing to the position.
    seen.position = form->pos();
    seen.client = form->size();
    seen.workArea = form->screen()->availableGeometry();
    auto *memo = form->findChild<QPlainTextEdit *>("Memo");
    seen.memo = memo->geometry();
    seen.memoText = memo->toPlainText();
    seen.shownLines = LinesShownBy(memo);
    for (const char *name : {"Button1", "Button2", "Button3"}) {
        auto *button = form->findChild<QPushButton *>(name);
        if (button->isVisible()) {
            seen.captions << button->text();
            // Converted to the form's coordinates, because a button's own position counts from its
            // parent, which need not be the form.
            seen.buttons << QRect(button->mapTo(form, QPoint()), button->size());
        }
        // Asked of hidden buttons too, so a default that is not shown would appear here by name.
        if (button->isDefault())
            seen.defaultButton = name;
    }
    if (QApplication::focusWidget())
        seen.focused = QApplication::focusWidget()->objectName();
    for (const char *name : {"ErrorImage", "QuestionImage", "WarningImage"}) {
        auto *picture = form->findChild<QLabel *>(name);
        if (picture->isVisible()) {
            // Appending means that two pictures shown at once give a joined name, which matches no
            // expected value.
            seen.picture += name;
            seen.pictureSize = picture->pixmap().size();
        }
    }
    auto *checkBox = form->findChild<QCheckBox *>("CheckBox");
    seen.checkBoxShown = checkBox->isVisible();
    seen.checkBoxChecked = checkBox->isChecked();
    seen.checkBoxCaption = checkBox->text();
    seen.checkBox = checkBox->geometry();
}

// How the test answers the window: click a button, or press Enter where the
// focus is.
constexpr int PRESS_ENTER = 0;

// Answers the next message window once it is open. The window is modal: the
// call that opens it returns only after a button has been clicked here.
void AnswerWhenOpen(Seen &seen, int answer, bool toggleCheckBox, int tries = 0)
{
    // The timer fires when an event loop next runs, which is the loop of the modal window opened
    // after this call. The function holds seen by reference, so the caller's variable must outlive
    // it.
    QTimer::singleShot(0, [&seen, answer, toggleCheckBox, tries] {
        auto *form = qobject_cast<TMessageForm *>(QApplication::activeModalWidget());
        if (!form) {
            // The window may not be up at the first attempt, so the function sets itself again.
            // The limit keeps it from doing so for ever when no window comes.
            if (tries < 1000)
                AnswerWhenOpen(seen, answer, toggleCheckBox, tries + 1);
            return;
        }
        // Has to come before the keys and clicks below, which change the focus and the check box.
        Record(form, seen);

        // Escape and then close must both leave the window open. The answer below relies on the
        // form still being there.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        seen.openAfterEscape = form->isVisible();
        form->close(); // as the window manager's close command does
        seen.openAfterClose = form->isVisible();

        // The click can also move the focus to the check box, so that a following Enter is pressed
        // there and not on a button.
        if (toggleCheckBox)
            QTest::mouseClick(form->findChild<QCheckBox *>("CheckBox"), Qt::LeftButton);
        // The value 0 cannot be mistaken for a button, since those are numbered from 1.
        if (answer == PRESS_ENTER) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        } else {
            const QString name = QStringLiteral("Button%1").arg(answer);
            QTest::mouseClick(form->findChild<QPushButton *>(name), Qt::LeftButton);
        }
    });
}

// The client size the window should take, in the window's font.
QSize ExpectedClient(const QStringList &lines, int buttons, bool hasCheckBox, const QFont &font)
{
    const QFontMetrics metrics(font);
    const int lineHeight = metrics.size(Qt::TextSingleLine, QString::fromLatin1(SAMPLE)).height();
    // The design size has room for a text area of 304 by 40 and for the check box. The steps below
    // add or remove what the actual content differs by.
    QSize client = DESIGN_CLIENT;
    // Text higher than 40 makes the window higher by the excess. With lines of 13 pixels, three
    // lines (39) change nothing and five lines (65) add 25.
    if (lineHeight * lines.size() > 40)
        client.rheight() += lineHeight * int(lines.size()) - 40;
    int widest = 0;
    for (const QString &line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // Text narrower than the area makes the window narrower, leaving 6 pixels beside the text: a
    // widest line of 200 takes off 98 and gives a width of 306. Wider text does not widen the
    // window, as it wraps.
    if (widest + 6 < 304)
        client.rwidth() -= 304 - (widest + 6);
    // The buttons set a lower bound of 109, 197 or 285 for the outer width with one, two or three
    // of them. The frame is taken off to compare it with the client width.
    const int minimumOuterWidth = 109 + 88 * (buttons - 1);
    client.setWidth(std::max(client.width(), minimumOuterWidth - DESIGN_FRAME.width()));
    // The 17 pixels are the height of the check box's row, which is given up when there is none.
    if (!hasCheckBox)
        client.rheight() -= 17;
    return client;
}

// Centres the window over a rectangle and then moves it into the work area. The left and top
// limits are applied last, so a window larger than the work area keeps its upper left corner
// visible.
QPoint ExpectedPosition(const QSize &outer, const QRect &over, const QRect &workArea)
{
    int left = over.left() + (over.width() - outer.width()) / 2;
    int top = over.top() + (over.height() - outer.height()) / 2;
    // Left plus width is used because QRect::right() is one less. A wanted left of 900 for a
    // window 300 wide on a screen of 1024 becomes 724.
    left = std::min(left, workArea.left() + workArea.width() - outer.width());
    top = std::min(top, workArea.top() + workArea.height() - outer.height());
    return {std::max(left, workArea.left()), std::max(top, workArea.top())};
}

} // namespace

class MessageWindowTest : public QObject
{
    Q_OBJECT

    // The program's window that the messages speak for.
    QWidget host;

    // Shows the host window at the given place and waits until it is active, because the message
    // window is placed over the active window. A timeout fails the test but returns only from this
    // function.
    void ShowHost(const QRect &geometry)
    {
        host.setGeometry(geometry);
        host.show();
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host));
    }

private slots:
    void initTestCase() { SetMessageWindowHook({}); }
    // Shown anew for each test and row, because some of them move the host or hide it.
    void init() { ShowHost(QRect(100, 120, 618, 513)); }
    // The hooks set below hold locals of their tests by reference, so none may remain for a later
    // test to call.
    void cleanup() { SetMessageWindowHook({}); }

    void splitLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("one") << "OK" << QStringList{"OK"};
        QTest::newRow("CR LF") << "Yes\r\nNo" << QStringList{"Yes", "No"};
        QTest::newRow("lone CR") << "Yes\rNo" << QStringList{"Yes", "No"};
        QTest::newRow("lone LF") << "Yes\nNo" << QStringList{"Yes", "No"};
        // Only a CR directly followed by an LF counts as one break. In the reverse order each is a
        // break of its own, with an empty line between them.
        QTest::newRow("LF CR is two breaks") << "a\n\rb" << QStringList{"a", "", "b"};
        QTest::newRow("CR CR leaves an empty line") << "a\r\rb" << QStringList{"a", "", "b"};
        QTest::newRow("final break adds no line") << "Yes\r\nNo\r\n" << QStringList{"Yes", "No"};
        // A break ends a line and does not start one, so a break alone gives one empty line, and
        // "a" with two breaks gives "a" and "".
        QTest::newRow("only a break") << "\r\n" << QStringList{""};
        QTest::newRow("two final breaks") << "a\r\n\r\n" << QStringList{"a", ""};
    }
    void splitLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(SplitLines(text), lines);
    }

    void displayedLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("lone CR as CR LF") << "First\rSecond" << QStringList{"First", "Second"};
        QTest::newRow("CR CR") << "a\r\rb" << QStringList{"a", "", "b"};
        QTest::newRow("empty last line not shown") << "a\r\n" << QStringList{"a"};
        QTest::newRow("only the last empty line") << "a\r\n\r\n" << QStringList{"a", ""};
        QTest::newRow("a lone break") << "\r" << QStringList{""};
    }
    void displayedLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        // 304 is the design width of the text area. The texts in these rows are short, so only
        // their breaks make lines.
        QCOMPARE(DisplayedLines(text, QFont(), 304), lines);
    }

    void longLinesWrapAtWords()
    {
        const QFont font;
        const QString text = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta");
        // Wide enough for the first three words, so the text must wrap at "delta" at the latest.
        const int width = QFontMetrics(font).horizontalAdvance(QStringLiteral("alpha beta gamma "));
        const QStringList lines = DisplayedLines(text, font, width);
        QVERIFY(lines.size() > 1);
        // Joining without a separator must give the text back, so the spaces at the wraps have to
        // stay in the lines.
        QCOMPARE(lines.join(QString()), text);
        for (const QString &line : lines) {
            // The line is trimmed first, since the space at its end may reach beyond the width.
            QVERIFY2(QFontMetrics(font).horizontalAdvance(line.trimmed()) <= width,
                     qPrintable(line));
            // The space at a wrap belongs to the line before it, so no line may start with one.
            QVERIFY2(line.trimmed().isEmpty() || !line.startsWith(u' '), qPrintable(line));
        }
    }

    void defaultButton_data()
    {
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("captionLines");
        QTest::addColumn<int>("chosen");
        QTest::newRow("1 of 2") << 1 << 2 << 1;
        QTest::newRow("2 of 2") << 2 << 2 << 2;
        // A request beyond the last button is lowered to the last one, and one below 1 is raised
        // to 1.
        QTest::newRow("3 of 2 is 2") << 3 << 2 << 2;
        QTest::newRow("3 of 3") << 3 << 3 << 3;
        QTest::newRow("9 of 3 is 3") << 9 << 3 << 3;
        QTest::newRow("0 is 1") << 0 << 3 << 1;
        QTest::newRow("-1 is 1") << -1 << 3 << 1;
        QTest::newRow("no caption") << 2 << 0 << 1;
        // With no caption or more than three the window shows a single button, so the default is 1
        // and the request of 2 is not simply capped at the number of captions.
        QTest::newRow("four captions show one button") << 2 << 4 << 1;
    }
    void defaultButton()
    {
        QFETCH(int, requested);
        QFETCH(int, captionLines);
        QFETCH(int, chosen);
        QCOMPARE(DefaultButton(requested, captionLines), chosen);
    }

    void placement_data()
    {
        QTest::addColumn<QSize>("outer");
        QTest::addColumn<QRect>("workArea");
        QTest::addColumn<QRect>("active");
        QTest::addColumn<QPoint>("position");
        const QRect screen(0, 0, 1024, 768);
        const QSize outer(300, 151);
        // 100 + (624 - 300) / 2 = 262 and 100 + (541 - 151) / 2 = 295.
        QTest::newRow("centred") << outer << screen << QRect(100, 100, 624, 541)
                                 << QPoint(262, 295);
        // (100 - 301) / 2 is -100 and (101 - 150) / 2 is -24 in integer division; rounding down
        // would give -101 and -25. The work area is large enough not to move the window.
        QTest::newRow("odd halves round toward zero")
            << QSize(301, 150) << QRect(-2000, -2000, 4000, 4000) << QRect(0, 0, 100, 101)
            << QPoint(-100, -24);
        // The wanted left of 900 is cut to 1024 - 300 = 724, while the top stays at 100 + 149 / 2
        // = 174.
        QTest::newRow("right edge")
            << outer << screen << QRect(900, 100, 300, 300) << QPoint(724, 174);
        QTest::newRow("bottom edge")
            << outer << screen << QRect(100, 700, 300, 300) << QPoint(100, 617);
        QTest::newRow("negative") << outer << screen << QRect(-500, -400, 300, 300) << QPoint(0, 0);
        // An empty rectangle stands for no active window and centres the window on the work area:
        // (1024 - 300) / 2 = 362 and (768 - 151) / 2 = 308.
        QTest::newRow("no active window") << outer << screen << QRect() << QPoint(362, 308);
        const QRect belowPanel(0, 24, 1024, 744);
        // The wanted top is -100 + 74 = -26. It must stop at 24, the top of the work area, and not
        // at 0.
        QTest::newRow("work area below a panel")
            << outer << belowPanel << QRect(100, -100, 300, 300) << QPoint(100, 24);
        QTest::newRow("work area bottom below a panel")
            << outer << belowPanel << QRect(100, 700, 300, 300) << QPoint(100, 617);
        const QRect leftScreen(-1280, 0, 1280, 1024);
        // Negative coordinates are valid on such a screen: -1000 + 150 = -850 lies inside the work
        // area and must not be moved to 0.
        QTest::newRow("screen left of the primary")
            << outer << leftScreen << QRect(-1000, 100, 600, 400) << QPoint(-850, 224);
    }
    void placement()
    {
        QFETCH(QSize, outer);
        QFETCH(QRect, workArea);
        QFETCH(QRect, active);
        QFETCH(QPoint, position);
        QCOMPARE(PlaceMessageWindow(outer, workArea, active), position);
    }

    void heightStopsAtTheWorkArea()
    {
        MessageLayoutInput input;
        // Each CR ends a line and the last one adds none, so this makes exactly 200 lines, too
        // many for a work area 600 high.
        input.message = QStringLiteral("line\r").repeated(200);
        input.captionLines = 1;
        input.designClient = DESIGN_CLIENT;
        input.designMemo = QRect(80, 20, 304, 40);
        input.checkBoxHeight = 17;
        input.workArea = QRect(0, 0, 800, 600);
        const MessageLayout layout = LayOutMessageWindow(input);
        // The window stops 17 pixels short of the work area. This fits an order in which the
        // height is capped with the check box's row still counted and the row is taken off
        // afterwards.
        QCOMPARE(layout.outer.height(), 600 - 17);
        QVERIFY(input.workArea.contains(layout.outer));
        QCOMPARE(layout.client.height(), 600 - 17 - DESIGN_FRAME.height());
        // The text area keeps its full height for all 200 lines; only the window around it is
        // limited.
        QCOMPARE(layout.memoHeight, 200 * layout.lineHeight);
    }

    void opensTheRealWindow_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("buttons");
        QTest::addColumn<int>("iconKind");
        QTest::addColumn<int>("defaultButton");
        QTest::addColumn<bool>("hasCheckBox");
        QTest::addColumn<bool>("checkBoxIn");
        QTest::addColumn<bool>("toggleCheckBox");
        // Either PRESS_ENTER or the number of the button to click. The result column is the number
        // the call must return for it.
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("checkBoxOut");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QString>("defaultName");
        QTest::addColumn<QString>("picture");

        const QString port = QStringLiteral("Could not open the port.");
        const QString reset = QStringLiteral("Are you sure you want to reset the KOV?");
        const QString yesNo = QStringLiteral("Yes\r\nNo");
        const QStringList yesNoCaptions{"Yes", "No"};
        const QString three = QStringLiteral("Retry\r\nIgnore\r\nAbort");
        const QStringList threeCaptions{"Retry", "Ignore", "Abort"};
        // The two CRs leave an empty line between the sentences, which offerLines spells out.
        const QString offer = QStringLiteral("The attached KOV has firmware 4c\r\rIt's recommended "
                                             "that you upgrade it to 4f");
        const QStringList offerLines{"The attached KOV has firmware 4c", "",
                                     "It's recommended that you upgrade it to 4f"};

        QTest::newRow("one button, error picture")
            << port << "OK" << 3 << 1 << false << false << false << 1 << 1 << false
            << QStringList{port} << QStringList{"OK"} << "Button1"
            << "ErrorImage";
        QTest::newRow("Yes clicked")
            << reset << yesNo << 1 << 1 << false << false << false << 1 << 1 << false
            << QStringList{reset} << yesNoCaptions << "Button1"
            << "QuestionImage";
        QTest::newRow("No clicked") << reset << yesNo << 1 << 1 << false << false << false << 2 << 2
                                    << false << QStringList{reset} << yesNoCaptions << "Button1"
                                    << "QuestionImage";
        QTest::newRow("Enter presses default 1")
            << reset << yesNo << 1 << 1 << false << false << false << PRESS_ENTER << 1 << false
            << QStringList{reset} << yesNoCaptions << "Button1"
            << "QuestionImage";
        QTest::newRow("Enter presses default 2")
            << reset << yesNo << 1 << 2 << false << false << false << PRESS_ENTER << 2 << false
            << QStringList{reset} << yesNoCaptions << "Button2"
            << "QuestionImage";
        // Two captions give two buttons, so the request for a third falls to Button2, and Enter
        // returns 2.
        QTest::newRow("default 3 of two captions is Button2")
            << reset << yesNo << 1 << 3 << false << false << false << PRESS_ENTER << 2 << false
            << QStringList{reset} << yesNoCaptions << "Button2"
            << "QuestionImage";
        QTest::newRow("default 0 is Button1")
            << reset << yesNo << 1 << 0 << false << false << false << PRESS_ENTER << 1 << false
            << QStringList{reset} << yesNoCaptions << "Button1"
            << "QuestionImage";
        QTest::newRow("three buttons, Enter presses default 3")
            << port << three << 2 << 3 << false << false << false << PRESS_ENTER << 3 << false
            << QStringList{port} << threeCaptions << "Button3"
            << "WarningImage";
        QTest::newRow("three buttons, middle clicked")
            << port << three << 2 << 1 << false << false << false << 2 << 2 << false
            << QStringList{port} << threeCaptions << "Button1"
            << "WarningImage";
        QTest::newRow("final break adds no button")
            << port << "Yes\r\nNo\r\n"
            << 1 << 2 << false << false << false << 2 << 2 << false << QStringList{port}
            << yesNoCaptions << "Button2"
            << "QuestionImage";
        QTest::newRow("no caption shows OK")
            << port << "" << 3 << 1 << false << false << false << PRESS_ENTER << 1 << false
            << QStringList{port} << QStringList{"OK"} << "Button1"
            << "ErrorImage";
        // More than three captions are not shown at all. The window has a single OK button, which
        // is also the default despite the request for 2.
        QTest::newRow("four captions show OK alone")
            << port << "A\r\nB\r\nC\r\nD" << 3 << 2 << false << false << false << PRESS_ENTER << 1
            << false << QStringList{port} << QStringList{"OK"} << "Button1"
            << "ErrorImage";
        // Kinds 1, 2 and 3 show the question, warning and error pictures. The values just outside,
        // 0 and 4, show none.
        QTest::newRow("no picture for kind 0")
            << port << "OK" << 0 << 1 << false << false << false << 1 << 1 << false
            << QStringList{port} << QStringList{"OK"} << "Button1"
            << "";
        QTest::newRow("no picture for kind 4")
            << port << "OK" << 4 << 1 << false << false << false << 1 << 1 << false
            << QStringList{port} << QStringList{"OK"} << "Button1"
            << "";
        QTest::newRow("five-line message")
            << "One\r\nTwo\r\nThree\r\nFour\r\nFive"
            << "OK" << 2 << 1 << false << false << false << 1 << 1 << false
            << QStringList{"One", "Two", "Three", "Four", "Five"} << QStringList{"OK"} << "Button1"
            << "WarningImage";
        QTest::newRow("five lines by lone CRs")
            << "One\rTwo\rThree\rFour\rFive"
            << "OK" << 2 << 1 << false << false << false << 1 << 1 << false
            << QStringList{"One", "Two", "Three", "Four", "Five"} << QStringList{"OK"} << "Button1"
            << "WarningImage";
        // Without lines the width falls to 404 - 304 + 6 = 106, still above the 103 that one
        // button needs, and the text area keeps its least height of 40.
        QTest::newRow("empty message") << ""
                                       << "OK" << 3 << 1 << false << false << false << 1 << 1
                                       << false << QStringList() << QStringList{"OK"} << "Button1"
                                       << "ErrorImage";
        QTest::newRow("lone CR breaks the line")
            << "First\rSecond" << yesNo << 1 << 1 << false << false << false << 1 << 1 << false
            << QStringList{"First", "Second"} << yesNoCaptions << "Button1"
            << "QuestionImage";
        // The state is handed back whichever button is pressed, here the second one.
        QTest::newRow("check box ticked on entry stays ticked")
            << offer << "Upgrade\r\nCancel" << 1 << 1 << true << true << false << 2 << 2 << true
            << offerLines << QStringList{"Upgrade", "Cancel"} << "Button1"
            << "QuestionImage";
        QTest::newRow("check box ticked on entry, cleared")
            << offer << "Upgrade\r\nCancel" << 1 << 1 << true << true << true << 2 << 2 << false
            << offerLines << QStringList{"Upgrade", "Cancel"} << "Button1"
            << "QuestionImage";
        // Enter is pressed where the focus is after the click on the check box, and must still
        // press the default button.
        QTest::newRow("check box ticked, then Enter on it")
            << offer << "Upgrade\r\nCancel" << 1 << 1 << true << false << true << PRESS_ENTER << 1
            << true << offerLines << QStringList{"Upgrade", "Cancel"} << "Button1"
            << "QuestionImage";
    }
    void opensTheRealWindow()
    {
        QFETCH(QString, message);
        QFETCH(QString, buttons);
        QFETCH(int, iconKind);
        QFETCH(int, defaultButton);
        QFETCH(bool, hasCheckBox);
        QFETCH(bool, checkBoxIn);
        QFETCH(bool, toggleCheckBox);
        QFETCH(int, answer);
        QFETCH(int, result);
        QFETCH(bool, checkBoxOut);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, captions);
        QFETCH(QString, defaultName);
        QFETCH(QString, picture);

        Seen seen;
        // Must be set before the window is opened, because the call below blocks until the window
        // has been answered.
        AnswerWhenOpen(seen, answer, toggleCheckBox);
        // Without a check box this variable is not passed on, so it keeps the row's starting
        // value.
        bool checkBoxState = checkBoxIn;
        const int returned =
            hasCheckBox
                ? ShowMessageWindow("Firmware Version", message, buttons, iconKind, defaultButton,
                                    "Don't ask me again for this session", checkBoxState)
                : ShowMessageWindow("Firmware Version", message, buttons, iconKind, defaultButton);

        QVERIFY(seen.opened);
        QVERIFY(seen.active);
        QCOMPARE(returned, result);
        QCOMPARE(checkBoxState, checkBoxOut);
        QCOMPARE(seen.title, QString("Firmware Version"));
        QVERIFY(!(seen.flags & Qt::WindowCloseButtonHint));
        QVERIFY(!(seen.flags & Qt::WindowSystemMenuHint));
        QVERIFY(seen.openAfterEscape);
        QVERIFY(seen.openAfterClose);

        // CR LF is replaced before the lone CR. In the other order each CR LF would become two
        // line breaks.
        QCOMPARE(seen.memoText, QString(message).replace("\r\n", "\n").replace('\r', '\n'));
        QCOMPARE(seen.shownLines, lines);
        // The width depends on the buttons actually shown, so the expected captions are counted
        // and not the lines of the request.
        const QSize client = ExpectedClient(lines, int(captions.size()), hasCheckBox, seen.font);
        QCOMPARE(seen.client, client);
        const int lineHeight =
            QFontMetrics(seen.font).size(Qt::TextSingleLine, QString::fromLatin1(SAMPLE)).height();
        // The text area starts at (80, 20) and is 100 narrower than the client, which gives 304 at
        // the design width. It does not get lower than 40, even with one line or none.
        QCOMPARE(seen.memo,
                 QRect(80, 20, client.width() - 100, std::max(40, lineHeight * int(lines.size()))));

        QCOMPARE(seen.captions, captions);
        // Buttons are placed from the right edge, Button1 outermost and each next one 88 further
        // left. At a client width of 404 they start at 314, 226 and 138.
        for (int index = 0; index < seen.buttons.size(); ++index)
            QCOMPARE(seen.buttons.at(index),
                     QRect(client.width() - 90 - 88 * index, client.height() - 34, 75, 25));
        QCOMPARE(seen.defaultButton, defaultName);
        // The default button also has the focus when the window opens. This was recorded before
        // the check box was clicked.
        QCOMPARE(seen.focused, defaultName);

        QCOMPARE(seen.picture, picture);
        if (!picture.isEmpty())
            QCOMPARE(seen.pictureSize, picture == "WarningImage" ? QSize(40, 37) : QSize(40, 40));

        QCOMPARE(seen.checkBoxShown, hasCheckBox);
        if (hasCheckBox) {
            QCOMPARE(seen.checkBoxChecked, checkBoxIn);
            QCOMPARE(seen.checkBoxCaption, QString("Don't ask me again for this session"));
            // Fixed numbers are enough, since every row with a check box shows the same offer.
            QCOMPARE(seen.checkBox, QRect(80, 70, 304, 17));
        }

        // Centring uses the outer sizes of both windows, so the frame is added to the client size
        // and the host is taken with its own frame.
        const QPoint position =
            ExpectedPosition(client + DESIGN_FRAME, host.frameGeometry(), seen.workArea);
        QCOMPARE(seen.position, position);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // The lines measured for the window are the ones its text area shows,
    // also when long lines wrap.
    void wrappedLinesAreTheShownLines()
    {
        const QString message = QStringLiteral(
            "The values chosen for these memories \"021, 022\", were not compatible with the "
            "firmware version of the attached KOV Series 4.\r\rThe values for these memories "
            "have been adjusted.");
        Seen seen;
        AnswerWhenOpen(seen, 1, false);
        QCOMPARE(
            ShowMessageWindow("Warning", message, "OK", MessageIcon::Warning, MessageButton::First),
            1);

        // The breaks alone make three lines, the middle one empty. More than three proves that a
        // long line has wrapped.
        QVERIFY(seen.shownLines.size() > 3);
        QCOMPARE(seen.shownLines.join(QString()),
                 QString(message).remove('\r')); // wrapping only splits the text
        // The expected size is worked out from the lines the text area really shows, so a
        // different wrap in the measuring code would give another size.
        const QSize client = ExpectedClient(seen.shownLines, 1, false, seen.font);
        QCOMPARE(seen.client, client);
        QCOMPARE(
            seen.memo.height(),
            QFontMetrics(seen.font).size(Qt::TextSingleLine, QString::fromLatin1(SAMPLE)).height() *
                seen.shownLines.size());
    }

    void placedOverTheActiveWindow_data()
    {
        QTest::addColumn<QRect>("hostGeometry");
        const QRect workArea = QGuiApplication::primaryScreen()->availableGeometry();
        QTest::newRow("centred") << QRect(60, 80, 500, 400);
        // The host begins about 100 pixels before the edge and is 300 wide, so a window centred on
        // it would reach outside and has to be moved back.
        QTest::newRow("near the right edge") << QRect(workArea.right() - 100, 80, 300, 300);
        QTest::newRow("near the bottom edge") << QRect(80, workArea.bottom() - 100, 300, 300);
        QTest::newRow("negative position") << QRect(-400, -350, 300, 300);
    }
    void placedOverTheActiveWindow()
    {
        QFETCH(QRect, hostGeometry);
        ShowHost(hostGeometry);
        Seen seen;
        AnswerWhenOpen(seen, 1, false);
        QCOMPARE(ShowMessageWindow("Error", "Not placed", "OK", MessageIcon::Error,
                                   MessageButton::First),
                 1);

        const QRect outer(seen.position, seen.client + DESIGN_FRAME);
        QCOMPARE(seen.position,
                 ExpectedPosition(outer.size(), host.frameGeometry(), seen.workArea));
        // Besides the position, the whole outer rectangle must lie inside the work area.
        QVERIFY(seen.workArea.contains(outer));
    }

    void centredOnTheWorkAreaWithoutActiveWindow()
    {
        host.hide();
        // The loss of the active window arrives through events, so the test waits for it before it
        // opens the message.
        QTRY_VERIFY(!QApplication::activeWindow());
        Seen seen;
        AnswerWhenOpen(seen, 1, false);
        QCOMPARE(ShowMessageWindow("Error", "The settings file could not be read.", "OK",
                                   MessageIcon::Error, MessageButton::First),
                 1);
        const QSize outer = seen.client + DESIGN_FRAME;
        QCOMPARE(seen.position,
                 QPoint(seen.workArea.left() + (seen.workArea.width() - outer.width()) / 2,
                        seen.workArea.top() + (seen.workArea.height() - outer.height()) / 2));
    }

    void hookAnswersInsteadOfTheWindow()
    {
        QList<MessageWindowCall> calls;
        QList<bool> hadState;
        // The pointer is null for a call without a check box. With one, the hook flips the state
        // through it, as a click by the user would.
        SetMessageWindowHook([&](const MessageWindowCall &call, bool *checkBoxState) {
            calls << call;
            hadState << (checkBoxState != nullptr);
            if (checkBoxState)
                *checkBoxState = !*checkBoxState;
            return 2;
        });
        QCOMPARE(ShowMessageWindow("Confirm", "Sure?", "Yes\r\nNo", MessageIcon::Question,
                                   MessageButton::First),
                 2);
        bool suppressed = true;
        QCOMPARE(ShowMessageWindow("Firmware Version", "Offer", "Upgrade\r\nCancel",
                                   MessageIcon::Question, MessageButton::First,
                                   "Don't ask me again for this session", suppressed),
                 2);
        // The variable started as true, so false proves that the hook's change reached the caller.
        QVERIFY(!suppressed);
        QVERIFY(!QApplication::activeModalWidget());

        QCOMPARE(calls.size(), 2);
        QCOMPARE(hadState, QList<bool>({false, true}));
        QCOMPARE(calls[0].caption, QString("Confirm"));
        QCOMPARE(calls[0].message, QString("Sure?"));
        QCOMPARE(calls[0].buttons, QString("Yes\r\nNo"));
        QCOMPARE(calls[0].iconKind, MessageIcon::Question);
        QCOMPARE(calls[0].defaultButton, MessageButton::First);
        QVERIFY(!calls[0].hasCheckBox);
        QVERIFY(calls[1].hasCheckBox);
        QCOMPARE(calls[1].checkBoxCaption, QString("Don't ask me again for this session"));
        // The recorded call still holds the state from before the hook changed it.
        QCOMPARE(calls[1].checkBoxState, true);
    }

    void errorMessage()
    {
        QList<MessageWindowCall> calls;
        SetMessageWindowHook([&](const MessageWindowCall &call, bool *) {
            calls << call;
            return 1;
        });
        // With no caption given the helper uses "Error"; the second call replaces it.
        ShowErrorMessage("Error writing to file 'a.pdf'");
        ShowErrorMessage("Not a settings file", "RURe4");
        QCOMPARE(calls.size(), 2);
        CompareCall(calls[0], "Error", "Error writing to file 'a.pdf'", "OK", 3);
        CompareCall(calls[1], "RURe4", "Not a settings file", "OK", 3);
    }

    void yesNoQuestion_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("yes");
        // The hook returns the button's number, and only the first button, "Yes", may count as
        // agreement.
        QTest::newRow("Yes") << 1 << true;
        QTest::newRow("No") << 2 << false;
    }
    void yesNoQuestion()
    {
        QFETCH(int, button);
        QFETCH(bool, yes);
        QList<MessageWindowCall> calls;
        SetMessageWindowHook([&](const MessageWindowCall &call, bool *) {
            calls << call;
            return button;
        });
        QCOMPARE(AskYesNo("Confirm", "Sure?"), yes);
        QCOMPARE(calls.size(), 1);
        CompareCall(calls[0], "Confirm", "Sure?", "Yes\r\nNo", 1);
    }

    // Writing over an existing file is asked first; a new name or a folder
    // (which the writer then fails on) asks nothing.
    void overwriteQuestion_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("mayWrite");
        // The hook would answer No in this row and the next. If the question were asked after all,
        // writing would be refused and the row would fail.
        QTest::newRow("new file") << "new.rure4" << 2 << false << true;
        QTest::newRow("folder") << "folder" << 2 << false << true;
        QTest::newRow("existing file, Yes") << "old.rure4" << 1 << true << true;
        QTest::newRow("existing file, No") << "old.rure4" << 2 << true << false;
    }
    void overwriteQuestion()
    {
        QFETCH(QString, name);
        QFETCH(int, button);
        QFETCH(bool, asked);
        QFETCH(bool, mayWrite);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        // The file is left empty, so the question has to depend on its existence and not on its
        // contents.
        QFile old(dir.filePath("old.rure4"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        QList<MessageWindowCall> calls;
        SetMessageWindowHook([&](const MessageWindowCall &call, bool *) {
            calls << call;
            return button;
        });
        QCOMPARE(MayWriteFile(dir.filePath(name)), mayWrite);
        // The number of calls is checked before calls[0] is read, and it also proves that nothing
        // was asked for a new file or a folder.
        QCOMPARE(calls.size(), asked ? 1 : 0);
        if (asked)
            CompareCall(calls[0], "Warning", "Overwrite existing file?", "Yes\r\nNo", 1);
    }
};

RURE4_TEST_MAIN(MessageWindowTest)
#include "tst_messagewindow.moc"
