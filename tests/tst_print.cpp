/*
 * Checks printing of the memory settings, from the text of a margin to the lines on the finished
 * page. The small functions for margins and report lines are tested directly with tables; the
 * dialog is driven through keys, clipboard, drag and input method events. For the output,
 * PrintToFile gives the shared printer a file name, clicks Print and reads the resulting PDF back
 * with pdftotext, so that texts and positions can be compared. Dialogs that block their caller are
 * answered by OnNextModal, which must be called before the click that opens them. The shared
 * printer carries its orientation from one form to the next.
 */
#include "app/MainForm.h"
#include "print/Margins.h"
#include "print/Report.h"
#include "printdialog/Print.h"
#include "printdialog/ReportPrinter.h"
#include "support/TestApplication.h"
#include "support/WindowFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>

#include <climits>

namespace
{

// One line of text on a PDF page as pdftotext finds it, in points from the
// page's top left corner.
struct PdfLine {
    QString text;
    double left = 0;
    double top = 0;
};

struct PdfPage {
    // Page size in points; a landscape page is recognised by a width above its height.
    double width = 0;
    double height = 0;
    QList<PdfLine> lines;
};

// The pages of a PDF file with their lines, read by pdftotext; the words of
// a line are joined by single spaces.
QList<PdfPage> ReadPdf(const QString &path)
{
    QProcess pdftotext;
    // This mode writes XML with a box for each page, line and word, and "-" sends it to standard
    // output.
    pdftotext.start(QStringLiteral("pdftotext"), {"-bbox-layout", path, "-"});
    // A program that is missing, too slow or unsuccessful gives an empty list. Callers check the
    // number of pages or use value(0), which yields an empty page, so the test fails on a
    // comparison and not on a bad index.
    if (!pdftotext.waitForFinished(60000) || pdftotext.exitCode() != 0) {
        qWarning("pdftotext failed: %s", pdftotext.readAllStandardError().constData());
        return {};
    }
    QList<PdfPage> pages;
    QXmlStreamReader xml(pdftotext.readAllStandardOutput());
    QStringList words;
    PdfLine line;
    // The reader walks through nested elements: a page start adds a page, a line start clears the
    // words and notes the corner, each word is collected, and the line's end stores the result.
    while (!xml.atEnd()) {
        xml.readNext();
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.isStartElement() && xml.name() == QLatin1String("page")) {
            pages << PdfPage{a.value("width").toDouble(), a.value("height").toDouble(), {}};
        } else if (xml.isStartElement() && xml.name() == QLatin1String("line")) {
            words.clear();
            // The corner has to be taken here, because the end tag that completes the line has no
            // attributes.
            line = PdfLine{QString(), a.value("xMin").toDouble(), a.value("yMin").toDouble()};
        } else if (xml.isStartElement() && xml.name() == QLatin1String("word")) {
            // Reads on to the end tag of the word, so the loop continues behind it.
            words << xml.readElementText();
        } else if (xml.isEndElement() && xml.name() == QLatin1String("line")) {
            line.text = words.join(QLatin1Char(' '));
            // Lines stand inside a page element, so a page has been added before the first line
            // ends.
            pages.last().lines << line;
        }
    }
    return pages;
}

QStringList Texts(const QList<PdfLine> &lines)
{
    QStringList texts;
    for (const PdfLine &line : lines)
        texts << line.text;
    return texts;
}

// A point is 1/72 inch and an inch is 25.4 mm, so 10 mm are about 28.35 points.
constexpr double POINTS_PER_MILLIMETRE = 72 / 25.4;

// The report of unchanged settings as it is read back from the PDF. The blank line under the title
// leaves no text on the page and so is missing here, although ReportLines returns it.
const QStringList factoryReport = {
    "RURe4 Settings",     "Memory 000 = 3",
    "Memory 001 = 2",     "Memory 002 = 0",
    "Memory 003 = 0",     "Memory 004 = 2",
    "Memory 005 = 3",     "Memory 006 = 23",
    "Memory 007 = 1",     "Memory 013 = 0",
    "Memory 014 = 2",     "Memory 015 = 3",
    "Memory 016 = 23",    "Memory 017 = 1",
    "Memory 020 = 2",     "Memory 021 = 69",
    "Memory 022 = 66",    "Memory 040 = 0",
    "Memory 041 = 32",    "Memory 042-043 = 0",
    "Memory 044 = 1",     "Memory 060 = 8",
    "Memory 061 = 1",     "Memory 062 = 1",
    "Memory 063 = 0",     "Memory 080 = 8",
    "Memory 081 = 1",     "Memory 100 = 8",
    "Memory 101 = 16",    "Memory 102 = 255",
    "Memory 103 = 255",   "Memory 104 = 2",
    "Memory 105 = 1",     "Memory 110 = 255",
    "Memory 111 = 0",     "Memory 112 = 255",
    "Memory 113 = 255",   "Memory 120 = 8",
    "Memory 121 = 16",    "Memory 122 = 255",
    "Memory 123 = 255",   "Memory 124 = 2",
    "Memory 125-128 = 1", "Memory 130 = 0",
    "Memory 131 = 2",     "Memory 132 = 255",
    "Memory 133 = 0",     "Memory 134 = 255",
    "Memory 135 = 255",   "Memory 140-155 = FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
};

// Runs `answer` on the next modal window once it is up.
void OnNextModal(std::function<void(QWidget *)> answer)
{
    // The click that opens a modal window does not return until the window closes, so the answer
    // is queued beforehand and runs inside the window's own event loop. The function is copied
    // into the timer's lambda; what callers capture by reference stays alive because their click
    // is still waiting.
    QTimer::singleShot(0, qApp, [answer] {
        QWidget *modal = nullptr;
        // The timer may fire before the window is up; the wait keeps events running for up to 20
        // seconds until there is one.
        QTRY_VERIFY_WITH_TIMEOUT((modal = QApplication::activeModalWidget()) != nullptr, 20000);
        answer(modal);
    });
}

} // namespace

// The window and the print form come from the fixture, and each test gets new ones together with a
// new folder for its files.
class PrintTest : public QObject, protected WindowFixture
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> folder;

    // Finds a control by name and type at once. A missing one ends the whole program with its name
    // in the message, so callers use the result without a check.
    template <typename T> T *Control(QObject *parent, const QString &name)
    {
        auto *control = parent->findChild<T *>(name);
        if (!control)
            qFatal("no control %s", qPrintable(name));
        return control;
    }
    QLineEdit *Margin(const char *name) { return Control<QLineEdit>(printForm.get(), name); }

    void ShowForm()
    {
        // Focus and key events go to the active window, so showing the form is not enough.
        printForm->show();
        QVERIFY(QTest::qWaitForWindowActive(printForm.get()));
    }

    // Prints through the dialog's Print button into a file chosen for the
    // shared printer, as the printer setup does when the user picks a file.
    QList<PdfPage> PrintToFile(const QString &name = QStringLiteral("report.pdf"))
    {
        const QString path = folder->filePath(name);
        // With a file name set, Print has no reason to ask for one, and the click runs through to
        // the finished file before it is read.
        SharedPrinter()->setOutputFileName(path);
        Control<QPushButton>(printForm.get(), "PrintButton")->click();
        return ReadPdf(path);
    }

    // The report font's line height in points on the shared printer.
    double LineHeight() const
    {
        // The metrics are made for the printer, so the height is in printer dots; times 72 over
        // the resolution turns it into points. At 1200 dpi, 200 dots would be 12 points.
        QPrinter *printer = SharedPrinter();
        const QFontMetrics metrics(ReportPrinterFont(window->FontDialog->currentFont()), printer);
        return metrics.height() * 72.0 / printer->resolution();
    }

private slots:
    void init()
    {
        // The order matters: the form is built from inputs that the window provides.
        InitWindowFixture(MessageWindows::Record);
        folder = std::make_unique<QTemporaryDir>();
        NewWindow();
        NewPrintForm();
    }

    void cleanup() { CleanupWindowFixture(); }

    void marginPixels_data()
    {
        QTest::addColumn<double>("millimetres");
        QTest::addColumn<int>("dotsPerInch");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("pixels");
        // The distance from the paper's edge less the border the printer cannot reach: 10 / 25.4 *
        // 600 = 236.2 dots, less 100 leaves 136.
        QTest::newRow("10 mm at 600 dpi, offset 100") << 10.0 << 600 << 100 << 136;
        QTest::newRow("no offset") << 10.0 << 600 << 0 << 236;
        QTest::newRow("fraction truncated") << 12.5 << 600 << 100 << 195;
        // 10 / 25.4 * 1200 = 472.4 dots, less 167 leaves 305.
        QTest::newRow("1200 dpi PDF border") << 10.0 << 1200 << 167 << 305;
        QTest::newRow("one inch") << 25.4 << 72 << 0 << 72;
        QTest::newRow("margin 0") << 0.0 << 600 << 100 << 0;
        // 3 mm are 70.9 dots, less than the border of 100. The result stops at 0 instead of going
        // negative.
        QTest::newRow("inside the border") << 3.0 << 600 << 100 << 0;
        QTest::newRow("exactly the border") << 4.24 << 600 << 100 << 0;
        // Converting a double that does not fit into an int is undefined in C++, so the result has
        // to be limited to the largest int first.
        QTest::newRow("beyond int") << 1e30 << 1200 << 167 << INT_MAX;
    }

    void marginPixels()
    {
        QFETCH(double, millimetres);
        QFETCH(int, dotsPerInch);
        QFETCH(int, offset);
        QFETCH(int, pixels);
        QCOMPARE(MarginPixels(millimetres, dotsPerInch, offset), pixels);
    }

    void marginTexts_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("millimetres");
        // Full stop and comma both serve as the decimal mark in either locale, and one of them may
        // stand at the start or the end. A second mark, a sign, a blank or a letter makes the text
        // no margin.
        QTest::newRow("whole") << "en_GB"
                               << "10" << true << 10.0;
        QTest::newRow("zero") << "en_GB"
                              << "0" << true << 0.0;
        QTest::newRow("full stop in en") << "en_GB"
                                         << "12.5" << true << 12.5;
        QTest::newRow("trailing full stop") << "en_GB"
                                            << "12." << true << 12.0;
        QTest::newRow("full stop in de") << "de_DE"
                                         << "12.5" << true << 12.5;
        QTest::newRow("comma in de") << "de_DE"
                                     << "12,5" << true << 12.5;
        QTest::newRow("comma in en") << "en_GB"
                                     << "7,5" << true << 7.5;
        QTest::newRow("leading mark") << "de_DE"
                                      << ",5" << true << 0.5;
        QTest::newRow("two marks") << "en_GB"
                                   << "1.2.5" << false << 0.0;
        // Not read as a thousands separator with a fraction, although German writes numbers that
        // way.
        QTest::newRow("full stop and comma") << "de_DE"
                                             << "1.2,5" << false << 0.0;
        QTest::newRow("blank") << "en_GB"
                               << "1 5" << false << 0.0;
        QTest::newRow("plus sign") << "en_GB"
                                   << "+5" << false << 0.0;
        QTest::newRow("exponent") << "en_GB"
                                  << "1e3" << false << 0.0;
        QTest::newRow("empty") << "en_GB"
                               << "" << false << 0.0;
        QTest::newRow("negative") << "en_GB"
                                  << "-1" << false << 0.0;
        QTest::newRow("letters") << "en_GB"
                                 << "ab" << false << 0.0;
        QTest::newRow("lone full stop") << "en_GB"
                                        << "." << false << 0.0;
        // Common number parsers take "inf" and "nan" as numbers; as a margin neither has a
        // meaning.
        QTest::newRow("infinity") << "en_GB"
                                  << "inf" << false << 0.0;
        QTest::newRow("not a number") << "en_GB"
                                      << "nan" << false << 0.0;
        QTest::newRow("beyond single precision") << "en_GB"
                                                 << "1e40" << false << 0.0;
    }

    void marginTexts()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(double, millimetres);
        const std::optional<double> margin = ReadMargin(text, QLocale(locale));
        QCOMPARE(margin.has_value(), accepted);
        // The value is looked at for accepted texts alone. If the check above fails it leaves the
        // function, so an empty optional is not dereferenced here.
        if (accepted)
            QCOMPARE(*margin, millimetres);
    }

    void marginKeys_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QChar>("key");
        QTest::addColumn<bool>("passes");
        // Both locales get the same expectations, since either decimal mark passes in each of
        // them.
        for (const char *locale : {"en_GB", "de_DE"}) {
            for (char digit = '0'; digit <= '9'; ++digit)
                QTest::addRow("%s digit %c", locale, digit) << locale << QChar(digit) << true;
            QTest::addRow("%s full stop", locale) << locale << QChar('.') << true;
            QTest::addRow("%s comma", locale) << locale << QChar(',') << true;
            // Control characters arrive as keys too: backspace has to pass so that text can be
            // deleted, while 22, the character of Ctrl+V, and 13, Enter, do not pass as
            // characters.
            QTest::addRow("%s backspace", locale) << locale << QChar(8) << true;
            QTest::addRow("%s minus", locale) << locale << QChar('-') << false;
            QTest::addRow("%s letter", locale) << locale << QChar('e') << false;
            QTest::addRow("%s blank", locale) << locale << QChar(' ') << false;
            QTest::addRow("%s paste", locale) << locale << QChar(22) << false;
            QTest::addRow("%s Enter", locale) << locale << QChar(13) << false;
            // Unicode counts this character as a digit, so a check by QChar::isDigit would let it
            // through; a margin takes 0 to 9.
            QTest::addRow("%s Arabic-Indic three", locale) << locale << QChar(0x0663) << false;
        }
    }

    void marginKeys()
    {
        QFETCH(QString, locale);
        QFETCH(QChar, key);
        QFETCH(bool, passes);
        QCOMPARE(MarginKeyPasses(key, QLocale(locale)), passes);
    }

    void reportLinesSkipDisabledControls()
    {
        // Each entry is a control name, its value and whether the control is enabled. The number
        // is made from the name: "MemEdit042_043" becomes "042-043", and the final "h" of
        // "140_155h" is dropped.
        const QList<ReportEntry> entries = {{"MemList000", "3", true},
                                            {"MemEdit004", "2", false},
                                            {"MemEdit042_043", "258", true},
                                            {"MemEdit140_155h", "00FF", true}};
        QCOMPARE(ReportLines(entries),
                 QStringList({"RURe4 Settings", "", "Memory 000 = 3", "Memory 042-043 = 258",
                              "Memory 140-155 = 00FF"}));
        // The title and the blank line under it stay even when there is nothing to list.
        QCOMPARE(ReportLines({}), QStringList({"RURe4 Settings", ""}));
    }

    void dialogDesign()
    {
        QCOMPARE(printForm->windowTitle(), QString("Print Settings"));
        QCOMPARE(printForm->size(), QSize(177, 217));
        // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
        QCOMPARE(printForm->minimumSize(), printForm->maximumSize());
        QCOMPARE(Control<QGroupBox>(printForm.get(), "PagelSetupBox")->title(),
                 QString("Page Setup"));
        QCOMPARE(Control<QGroupBox>(printForm.get(), "OrientationRadioGroup")->title(),
                 QString("Paper &Orientation"));
        QCOMPARE(Control<QRadioButton>(printForm.get(), "PortraitItem")->text(),
                 QString("Portrait"));
        QCOMPARE(Control<QRadioButton>(printForm.get(), "LandscapeItem")->text(),
                 QString("Landscape"));
        const QList<std::pair<const char *, const char *>> labels = {
            {"LeftMarginLabel", "&Left Margin"},
            {"TopMarginLabel", "&Top Margin"},
            {"mmLabel1", "mm"},
            {"mmLabel2", "mm"}};
        for (const auto &[name, caption] : labels)
            QCOMPARE(Control<QLabel>(printForm.get(), name)->text(), QString(caption));
        // The buddy makes the label's Alt key move the focus into the edit; marginGuard enters the
        // top margin this way with Alt+T.
        QCOMPARE(Control<QLabel>(printForm.get(), "LeftMarginLabel")->buddy(),
                 Margin("LeftMarginEdit"));
        QCOMPARE(Control<QLabel>(printForm.get(), "TopMarginLabel")->buddy(),
                 Margin("TopMarginEdit"));
        for (const char *name : {"LeftMarginEdit", "TopMarginEdit"}) {
            QCOMPARE(Margin(name)->text(), QString("10"));
            // The limit is a property of the edit that the margin checks go by: five characters,
            // enough for "107.5".
            QCOMPARE(Margin(name)->property(MAX_CHARACTERS_PROPERTY).toInt(), 5);
            QCOMPARE(Margin(name)->parentWidget()->objectName(), QString("PagelSetupBox"));
        }
        const QList<std::pair<const char *, const char *>> buttons = {
            {"PrintButton", "&Print"},
            {"SelectPrinterButton", "Select P&rinter"},
            {"CancelButton", "&Cancel"},
            {"FontButton", "&Font"}};
        for (const auto &[name, caption] : buttons)
            QCOMPARE(Control<QPushButton>(printForm.get(), name)->text(), QString(caption));
        QVERIFY(Control<QPushButton>(printForm.get(), "PrintButton")->isDefault());
        QCOMPARE(printForm->PrinterSetupDialog->printer(), SharedPrinter());

        // Print and Font above Select Printer and Cancel, under the box.
        auto *box = Control<QWidget>(printForm.get(), "PagelSetupBox");
        // A geometry is relative to the parent widget, so these comparisons hold only while the
        // box and the buttons share one parent.
        auto at = [&](const char *name) {
            return Control<QWidget>(printForm.get(), name)->geometry();
        };
        QVERIFY(at("PrintButton").top() > box->geometry().bottom());
        QCOMPARE(at("FontButton").top(), at("PrintButton").top());
        QVERIFY(at("FontButton").left() > at("PrintButton").right());
        QVERIFY(at("SelectPrinterButton").top() > at("PrintButton").bottom());
        QCOMPARE(at("SelectPrinterButton").left(), at("PrintButton").left());
        QCOMPARE(at("CancelButton").left(), at("FontButton").left());
    }

    void tabOrder()
    {
        QStringList order;
        QWidget *widget = Margin("LeftMarginEdit");
        // The focus chain is a ring, so the walk ends when it is back at its start. Widgets that
        // Tab does not stop at, such as labels, are in the chain too and are left out.
        do {
            if (widget->focusPolicy() & Qt::TabFocus)
                order << widget->objectName();
            widget = widget->nextInFocusChain();
        } while (widget != Margin("LeftMarginEdit"));
        QCOMPARE(order,
                 QStringList({"LeftMarginEdit", "TopMarginEdit", "PortraitItem", "LandscapeItem",
                              "PrintButton", "SelectPrinterButton", "CancelButton", "FontButton"}));
    }

    void orientationFollowsThePrinter()
    {
        QCOMPARE(printForm->OrientationIndex(), 0);
        SharedPrinter()->setPageOrientation(QPageLayout::Landscape);
        // The orientation is read when a form is made, so a second form is needed to see the
        // change: index 0 is portrait and 1 is landscape.
        TPrintForm second(window->PrintFormInputs(), window.get());
        QCOMPARE(second.OrientationIndex(), 1);
        QVERIFY(Control<QRadioButton>(&second, "LandscapeItem")->isChecked());
    }

    void marginGuard_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("keys");   // typed over the whole text
        QTest::addColumn<QString>("pasted"); // then pasted at the end
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        // The key is typed over the selected "10". A refused key must leave the old text, with the
        // caret behind it at position 2.
        QTest::newRow("letter") << "en_GB"
                                << "a"
                                << ""
                                << "10" << 2;
        QTest::newRow("minus") << "en_GB"
                               << "-"
                               << ""
                               << "10" << 2;
        // Deleting the selection would leave an empty text, which is no margin, so the "10" comes
        // back.
        QTest::newRow("emptied") << "en_GB"
                                 << "\b"
                                 << ""
                                 << "10" << 2;
        QTest::newRow("digits") << "en_GB"
                                << "25"
                                << ""
                                << "25" << 2;
        QTest::newRow("12.5 with full stop") << "en_GB"
                                             << "12.5"
                                             << ""
                                             << "12.5" << 4;
        QTest::newRow("12.5 with comma") << "de_DE"
                                         << "12.5"
                                         << ""
                                         << "12.5" << 4;
        QTest::newRow("7,5 with comma") << "de_DE"
                                        << "7,5"
                                        << ""
                                        << "7,5" << 3;
        QTest::newRow("7,5 with full stop") << "en_GB"
                                            << "7,5"
                                            << ""
                                            << "7,5" << 3;
        // The marks after "7,5" are refused one at a time, and what was typed before them stays.
        QTest::newRow("second mark") << "de_DE"
                                     << "7,5.,"
                                     << ""
                                     << "7,5" << 3;
        // The paste would make "7x1". It is refused as a whole, and the "1" in it is not kept.
        QTest::newRow("pasted non-number") << "en_GB"
                                           << "7"
                                           << "x1"
                                           << "7" << 1;
        // No keys are typed here, so the paste at the end lands behind the original "10".
        QTest::newRow("pasted ,5 with comma") << "de_DE"
                                              << ""
                                              << ",5"
                                              << "10,5" << 4;
        QTest::newRow("pasted .5 with comma") << "de_DE"
                                              << ""
                                              << ".5"
                                              << "10.5" << 4;
        QTest::newRow("pasted number") << "en_GB"
                                       << ""
                                       << ".5"
                                       << "10.5" << 4;
        // The sixth digit finds no room and is dropped.
        QTest::newRow("at most 5 characters") << "en_GB"
                                              << "123456"
                                              << ""
                                              << "12345" << 5;
    }

    void marginGuard()
    {
        QFETCH(QString, locale);
        QFETCH(QString, keys);
        QFETCH(QString, pasted);
        QFETCH(QString, text);
        QFETCH(int, caret);
        // Set before the form is shown and the keys arrive, so that the edit works under the
        // locale of the row.
        QLocale::setDefault(QLocale(locale));
        ShowForm();
        QLineEdit *edit = Margin("TopMarginEdit");
        QTest::keyClick(printForm.get(), Qt::Key_T, Qt::AltModifier);
        QTRY_VERIFY(edit->hasFocus());
        // Entering the edit selects its whole text, which is why the first key replaces the "10"
        // instead of adding to it.
        QCOMPARE(edit->selectedText(), QString("10"));
        for (QChar key : keys)
            QTest::keyClick(edit, key.toLatin1());
        if (!pasted.isEmpty()) {
            // End removes the selection; otherwise the paste would replace the text.
            QTest::keyClick(edit, Qt::Key_End);
            QApplication::clipboard()->setText(pasted);
            edit->paste();
        }
        QCOMPARE(edit->text(), text);
        QCOMPARE(edit->cursorPosition(), caret);
        // The edit must still have its change handler after a refused change has been undone, or
        // the next change would go unchecked.
        QVERIFY(printForm->ChangeHandler(edit) == &TPrintForm::MarginEditChange);
        QCOMPARE(Margin("LeftMarginEdit")->text(), QString("10"));
    }

    // Text that comes whole (pasted over the selection, dropped at the end of
    // the text, committed by an input method over the selection) and holds a
    // character a margin refuses is refused whole: the margin stays as it
    // was rather than becoming the number its other characters make.
    void aRefusedCharacterRefusesTheWholeText_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("inserted");
        QTest::addColumn<QString>("text");
        // Row name and inserted text are kept apart because some texts hold control characters or
        // digits that would be unreadable in a row name.
        const std::pair<const char *, QString> refused[] = {
            {"7a5", QStringLiteral("7a5")},
            {"1 5", QStringLiteral("1 5")},
            {"12..5", QStringLiteral("12..5")},
            {"1,2,3", QStringLiteral("1,2,3")},
            {"7,5.", QStringLiteral("7,5.")},
            {"-5", QStringLiteral("-5")},
            {"+5", QStringLiteral("+5")},
            {"5e1", QStringLiteral("5e1")},
            {"1 TAB 2", QStringLiteral("1\t2")},
            {"BS 5", QStringLiteral("\b5")},
            {"3 and an Arabic-Indic digit", QStringLiteral("3") + QChar(0x0663)},
            {"x", QStringLiteral("x")},
        };
        // Four ways times twelve refused texts times two locales give 96 rows, and three accepted
        // texts for each way add 12 more.
        for (const char *way : {"paste", "paste at the end", "drop", "input method"}) {
            for (const auto &[name, inserted] : refused) {
                QTest::addRow("%s %s", way, name) << "en_GB" << way << inserted << "10";
                QTest::addRow("%s %s, comma locale", way, name)
                    << "de_DE" << way << inserted << "10";
            }
            // A text that is all margin is taken, as much of it as fits;
            // the paste at the end and the drop land after the "10".
            const bool atEnd = QLatin1String(way) == QLatin1String("drop") ||
                               QLatin1String(way) == QLatin1String("paste at the end");
            // "10" and "7.5" together make "107.5", exactly the five characters that fit.
            QTest::addRow("%s 7.5", way) << "en_GB" << way << "7.5" << (atEnd ? "107.5" : "7.5");
            QTest::addRow("%s 7,5, comma locale", way)
                << "de_DE" << way << "7,5" << (atEnd ? "107,5" : "7,5");
            // Too long is not refused but cut: behind the "10" there is room for three more
            // digits, and over the selection for five.
            QTest::addRow("%s 234567", way)
                << "en_GB" << way << "234567" << (atEnd ? "10234" : "23456");
        }
    }

    void aRefusedCharacterRefusesTheWholeText()
    {
        QFETCH(QString, locale);
        QFETCH(QString, way);
        QFETCH(QString, inserted);
        QFETCH(QString, text);
        QLocale::setDefault(QLocale(locale));
        ShowForm();
        QLineEdit *edit = Margin("TopMarginEdit");
        QTest::keyClick(printForm.get(), Qt::Key_T, Qt::AltModifier);
        QTRY_VERIFY(edit->hasFocus());
        QCOMPARE(edit->selectedText(), QString("10"));
        if (way.startsWith(QLatin1String("paste"))) {
            if (way.endsWith(QLatin1String("end")))
                QTest::keyClick(edit, Qt::Key_End);
            QApplication::clipboard()->setText(inserted);
            // Pasted with the real shortcut, which has to get through although its character, 22,
            // is not one that MarginKeyPasses lets pass.
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        } else if (way == QLatin1String("drop")) {
            // A drop is played as Qt delivers it: enter, move, then the drop itself, all with the
            // same data, which has to outlive the three events.
            QMimeData mime;
            mime.setText(inserted);
            // Near the right edge at half height, which is behind the short text, so the drop is
            // inserted after the "10".
            const QPoint end(edit->width() - 4, edit->height() / 2);
            QDragEnterEvent enter(end, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(edit, &enter);
            QDragMoveEvent move(end, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(edit, &move);
            QDropEvent drop(QPointF(end), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(edit, &drop);
        } else {
            // Text from an input method arrives without key presses, so a check of single keys
            // does not see it; the check has to act on the changed text.
            QInputMethodEvent commit;
            commit.setCommitString(inserted);
            QApplication::sendEvent(edit, &commit);
        }
        QCOMPARE(edit->text(), text);
        QVERIFY(printForm->ChangeHandler(edit) == &TPrintForm::MarginEditChange);
        QCOMPARE(Margin("LeftMarginEdit")->text(), QString("10"));
    }

    void theFirstEditIsEnteredWhenTheDialogOpens()
    {
        ShowForm();
        QLineEdit *edit = Margin("LeftMarginEdit");
        // No key has been pressed yet: the dialog itself puts the focus into the first margin and
        // selects its text.
        QTRY_VERIFY(edit->hasFocus());
        QCOMPARE(edit->selectedText(), QString("10"));
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QString("10"));
        // The selection must come back together with the text. If it did not, the "5" typed next
        // would be added to the "10" instead of replacing it.
        QCOMPARE(edit->selectedText(), QString("10"));
        QTest::keyClick(edit, Qt::Key_5);
        QCOMPARE(edit->text(), QString("5"));
    }

    void aRefusedChangePutsTheSelectionBack()
    {
        ShowForm();
        QLineEdit *edit = Margin("LeftMarginEdit");
        QTRY_VERIFY(edit->hasFocus());
        QTest::keyClicks(edit, "1.5");
        QTest::keyClick(edit, Qt::Key_Home);
        // Selects the "1" of "1.5". A full stop typed over it would make "..5", with two marks, so
        // the change is refused and text and selection return.
        QTest::keyClick(edit, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(edit, Qt::Key_Period);
        QCOMPARE(edit->text(), QString("1.5"));
        QCOMPARE(edit->selectionStart(), 0);
        QCOMPARE(edit->selectedText(), QString("1"));
    }

    void inputMethodTextWithARefusedCharacterIsRefused()
    {
        ShowForm();
        QLineEdit *edit = Margin("LeftMarginEdit");
        QTRY_VERIFY(edit->hasFocus());
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("2a-5"));
        QApplication::sendEvent(edit, &commit);
        // Keeping the accepted characters would have given "25", a margin the user never entered.
        QCOMPARE(edit->text(), QString("10"));
        QCOMPARE(edit->selectedText(), QString("10"));
    }

    void enterPrintsAndEscapeCancels()
    {
        ShowForm();
        const QString path = folder->filePath("enter.pdf");
        // With the file name set in advance, Enter can print without a further dialog.
        SharedPrinter()->setOutputFileName(path);
        // Return in an edit presses the dialog's default button, which is Print.
        QTest::keyClick(Margin("LeftMarginEdit"), Qt::Key_Return);
        QVERIFY(!printForm->isVisible());
        QCOMPARE(printForm->result(), int(QDialog::Accepted));
        QVERIFY(QFileInfo::exists(path));

        // The first form is finished after printing, so cancelling is tried on a new one.
        NewPrintForm();
        ShowForm();
        QTest::keyClick(Margin("TopMarginEdit"), Qt::Key_Escape);
        QVERIFY(!printForm->isVisible());
        QCOMPARE(printForm->result(), int(QDialog::Rejected));
    }

    void factoryDefaultsReport()
    {
        const QList<PdfPage> pages = PrintToFile();
        QCOMPARE(pages.size(), 1);
        QCOMPARE(Texts(pages[0].lines), factoryReport);
        QCOMPARE(printForm->result(), int(QDialog::Accepted));

        // Arial, or the family that stands in for it, at 12 points.
        const QFont report = window->FontDialog->currentFont();
        QCOMPARE(report.pointSize(), 12);
        // QFontInfo names the family really used, which differs from "Arial" on a machine that has
        // a substitute instead.
        const QString arial = QFontInfo(QFont(QStringLiteral("Arial"))).family();
        QCOMPARE(QFontInfo(report).family(), arial);
        QProcess pdffonts;
        pdffonts.start(QStringLiteral("pdffonts"), {folder->filePath("report.pdf")});
        QVERIFY(pdffonts.waitForFinished(60000));
        const QString fonts = QString::fromLatin1(pdffonts.readAllStandardOutput());
        // Font names inside a PDF are written without spaces, so "Liberation Sans" has to be
        // looked for as "LiberationSans".
        QVERIFY2(fonts.contains(QString(arial).remove(QLatin1Char(' '))), qPrintable(fonts));
    }

    void linesStandAtTheMargins_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("top");
        QTest::addColumn<double>("leftPoints");
        QTest::addColumn<double>("topPoints");
        // Qt's PDF printer keeps an unprintable border of 10 points.
        QTest::newRow("10 mm") << "10"
                               << "10" << 10 * POINTS_PER_MILLIMETRE << 10 * POINTS_PER_MILLIMETRE;
        QTest::newRow("25 and 40.5 mm")
            << "25"
            << "40.5" << 25 * POINTS_PER_MILLIMETRE << 40.5 * POINTS_PER_MILLIMETRE;
        QTest::newRow("a comma for the fraction")
            << "12,5"
            << "40,5" << 12.5 * POINTS_PER_MILLIMETRE << 40.5 * POINTS_PER_MILLIMETRE;
        QTest::newRow("0 is the printable corner") << "0"
                                                   << "0" << 10.0 << 10.0;
        // 2 mm are 5.7 points and 3 mm are 8.5 points, both within the border of 10, so the text
        // starts at the border.
        QTest::newRow("inside the border") << "2"
                                           << "3" << 10.0 << 10.0;
    }

    void linesStandAtTheMargins()
    {
        QFETCH(QString, left);
        QFETCH(QString, top);
        QFETCH(double, leftPoints);
        QFETCH(double, topPoints);
        // Fixes the page margins at 10 points, the border the expected positions count on.
        SharedPrinter()->setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Point);
        Margin("LeftMarginEdit")->setText(left);
        Margin("TopMarginEdit")->setText(top);
        const QList<PdfPage> pages = PrintToFile();
        QCOMPARE(pages.size(), 1);
        const QList<PdfLine> &lines = pages[0].lines;
        QCOMPARE(lines.size(), factoryReport.size());
        // A glyph's box starts a little inside its cell; no more than a
        // point off.
        QVERIFY2(qAbs(lines[0].left - leftPoints) < 1.0,
                 qPrintable(QString::number(lines[0].left)));
        QVERIFY2(qAbs(lines[0].top - topPoints) < 1.5, qPrintable(QString::number(lines[0].top)));
        const double h = LineHeight();
        // The title and the first setting are two line heights apart, because the blank line
        // between them takes up space although it has no text in the PDF.
        QVERIFY2(qAbs(lines[1].top - lines[0].top - 2 * h) < 0.05,
                 qPrintable(QString::number(lines[1].top - lines[0].top)));
        // All lines share the left edge of the title. The distance is checked from the third text
        // line on, since the second follows the blank line.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            QCOMPARE(lines[i].left, lines[0].left);
            if (i > 1)
                QVERIFY(qAbs(lines[i].top - lines[i - 1].top - h) < 0.05);
        }
    }

    void disabledControlsLeaveNoGap()
    {
        for (const char *name : {"MemEdit004", "MemList105"})
            Control<QWidget>(window.get(), name)->setEnabled(false);
        const QList<PdfPage> pages = PrintToFile();
        QStringList expected = factoryReport;
        expected.removeAll("Memory 004 = 2");
        expected.removeAll("Memory 105 = 1");
        const QList<PdfLine> &lines = pages.value(0).lines;
        QCOMPARE(Texts(lines), expected);
        // The line that follows the removed one must now stand one line height below its new
        // predecessor, Memory 003.
        const int after = expected.indexOf("Memory 005 = 3");
        QVERIFY(qAbs(lines[after].top - lines[after - 1].top - LineHeight()) < 0.05);
    }

    void titleAloneWithoutEnabledControls()
    {
        // Disables the controls that the report is made from, which leaves the title alone on the
        // page.
        for (QWidget *widget : window->Components())
            widget->setEnabled(false);
        const QList<PdfPage> pages = PrintToFile();
        QCOMPARE(pages.size(), 1);
        QCOMPARE(Texts(pages[0].lines), QStringList({"RURe4 Settings"}));
    }

    void listsPrintItemNumbersAndToneCodes()
    {
        // Most plainly seen with other values than the factory ones: this list prints the index of
        // its item, 6, while the two tone lists below print the character code of theirs, so index
        // 5 gives 75 for 'K'.
        Control<QComboBox>(window.get(), "MemList000")->setCurrentIndex(6);
        Control<QComboBox>(window.get(), "MemList021")->setCurrentIndex(5);
        Control<QComboBox>(window.get(), "MemList022")->setCurrentIndex(0);
        Control<QLineEdit>(window.get(), "MemEdit140_155h")
            ->setText("00000000000000000000000000ABCDEF");
        const QStringList texts = Texts(PrintToFile().value(0).lines);
        QVERIFY(texts.contains("Memory 000 = 6"));
        QVERIFY(texts.contains("Memory 021 = 75")); // 'K'
        QVERIFY(texts.contains("Memory 022 = 69")); // 'E'
        // The hex value is printed as text with its leading zeros, and it remains the last line of
        // the report.
        QCOMPARE(texts.last(), QString("Memory 140-155 = 00000000000000000000000000ABCDEF"));
    }

    void theEditInUseIsStoredFirst()
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        auto *edit = Control<QLineEdit>(window.get(), "MemEdit041");
        auto *pages = Control<QTabWidget>(window.get(), "PageControl1");
        // The edit can take the focus only when its page is the one shown.
        pages->setCurrentWidget(edit->parentWidget());
        // Focus that comes by Tab selects the text, so the key replaces the "32" instead of adding
        // to it.
        edit->setFocus(Qt::TabFocusReason);
        QTest::keyClick(edit, Qt::Key_3);
        QCOMPARE(edit->text(), QString("3"));
        // A click made from code does not move the focus, so the edit is still in use and printing
        // itself has to store it. Storing turns the 3 into 8, and the report, the edit and the
        // settings image must then agree.
        const QStringList texts = Texts(PrintToFile().value(0).lines);
        QVERIFY(texts.contains("Memory 041 = 8"));
        QCOMPARE(edit->text(), QString("8"));
        QCOMPARE(settingsImage[41], 8);
    }

    void theChosenOrientationIsPrinted()
    {
        ShowForm();
        QTest::mouseClick(Control<QRadioButton>(printForm.get(), "LandscapeItem"), Qt::LeftButton);
        const QList<PdfPage> pages = PrintToFile();
        QCOMPARE(pages.size(), 1);
        QVERIFY(pages[0].width > pages[0].height);
        // The choice is kept in the shared printer, so a form made afterwards starts with
        // landscape.
        TPrintForm next(window->PrintFormInputs(), window.get());
        QCOMPARE(next.OrientationIndex(), 1);
    }

    void theReportFontIsTheFontDialogs()
    {
        // Measured before the font is changed, for the comparison at the end.
        const double designHeight = LineHeight();
        QFont font(QStringLiteral("Liberation Serif"));
        font.setPointSize(14);
        OnNextModal([font](QWidget *modal) {
            auto *dialog = qobject_cast<QFontDialog *>(modal);
            QVERIFY(dialog);
            dialog->setCurrentFont(font);
            static_cast<QDialog *>(dialog)->accept();
        });
        Control<QPushButton>(printForm.get(), "FontButton")->click();
        QCOMPARE(window->FontDialog->currentFont().pointSize(), 14);

        // Looking around and cancelling keeps the confirmed font.
        OnNextModal([](QWidget *modal) {
            auto *dialog = qobject_cast<QFontDialog *>(modal);
            QVERIFY(dialog);
            QFont other(QStringLiteral("Liberation Mono"));
            other.setPointSize(8);
            dialog->setCurrentFont(other);
            dialog->reject();
        });
        Control<QPushButton>(printForm.get(), "FontButton")->click();
        // The cancelled dialog had shown another font at 8 points; the font confirmed before must
        // still be there.
        QCOMPARE(window->FontDialog->currentFont().pointSize(), 14);

        const QList<PdfLine> lines = PrintToFile().value(0).lines;
        QCOMPARE(lines.size(), factoryReport.size());
        // Two neighbouring setting lines, both behind the blank line, stand one line height of the
        // new font apart.
        QVERIFY(qAbs(lines[2].top - lines[1].top - LineHeight()) < 0.05);
        QVERIFY(LineHeight() > designHeight + 1);
    }

    void selectPrinterShowsTheSetupOfTheSharedPrinter()
    {
        ShowForm();
        bool shown = false;
        OnNextModal([&shown](QWidget *modal) {
            auto *dialog = qobject_cast<QPrintDialog *>(modal);
            // True only for a print dialog that works on the shared printer; a null pointer after
            // the cast already gives false.
            shown = dialog && dialog->printer() == SharedPrinter();
            // Closes whatever window came up, because the click below does not return before that.
            modal->close();
        });
        QTest::mouseClick(Control<QPushButton>(printForm.get(), "SelectPrinterButton"),
                          Qt::LeftButton);
        QVERIFY(shown);
        // Choosing a printer must not end the print form.
        QVERIFY(printForm->isVisible());
    }

    void withoutPrinterThePdfNameIsAsked_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("saved") << true;
        QTest::newRow("cancelled") << false;
    }

    void withoutPrinterThePdfNameIsAsked()
    {
        QFETCH(bool, accepted);
        // Where a printer is installed no file name is asked for, and the dialog waited for below
        // would not appear.
        if (!QPrinterInfo::availablePrinterNames().isEmpty())
            QSKIP("this machine has a printer");
        QVERIFY(PrinterNeedsFileName(*SharedPrinter()));
        const QByteArray home = qgetenv("HOME");
        // The offered file lies in the home directory, so the test's own folder takes its place
        // and nothing is written to the real one.
        qputenv("HOME", folder->path().toLocal8Bit());
        QString offered;
        OnNextModal([&](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            QVERIFY(dialog == printForm->PdfSaveDialog);
            offered = dialog->selectedFiles().value(0);
            // QFileDialog declares accept() as protected, while it is public and virtual in
            // QDialog. The call through the base class is allowed and still runs the file dialog's
            // own version.
            if (accepted)
                static_cast<QDialog *>(dialog)->accept();
            else
                dialog->reject();
        });
        Control<QPushButton>(printForm.get(), "PrintButton")->click();
        // Put back before the first comparison, because a failing one leaves the function at once.
        qputenv("HOME", home);
        const QString expected = QDir(folder->path()).filePath("RURe4 Settings.pdf");
        QCOMPARE(offered, expected);
        QCOMPARE(QFileInfo::exists(expected), accepted);
        if (accepted)
            QCOMPARE(Texts(ReadPdf(expected).value(0).lines), factoryReport);
        QVERIFY(messages.isEmpty());
        // The chosen name holds for one print: the shared printer has none afterwards, so the next
        // print asks again.
        QVERIFY(PrinterNeedsFileName(*SharedPrinter()));
    }

    void anExistingPdfIsReplacedOnlyWhenConfirmed_data()
    {
        QTest::addColumn<MessageButton::Number>("answer");
        QTest::newRow("yes") << MessageButton::First;
        QTest::newRow("no") << MessageButton::Second;
    }

    void anExistingPdfIsReplacedOnlyWhenConfirmed()
    {
        QFETCH(MessageButton::Number, answer);
        if (!QPrinterInfo::availablePrinterNames().isEmpty())
            QSKIP("this machine has a printer");
        const QString path = folder->filePath("old.pdf");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        // Prepared before the click, because the question comes up while the click is still being
        // handled.
        AnswerNext(answer);
        OnNextModal([&](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            QVERIFY(dialog);
            dialog->selectFile(path);
            static_cast<QDialog *>(dialog)->accept();
        });
        Control<QPushButton>(printForm.get(), "PrintButton")->click();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].caption, QString("Warning"));
        QCOMPARE(messages[0].message, QString("Overwrite existing file?"));
        QCOMPARE(messages[0].buttons, QString("Yes\r\nNo"));
        // The old content is 3 bytes long and a PDF is longer, so the size tells whether the file
        // was replaced.
        QCOMPARE(QFileInfo(path).size() > 3, answer == MessageButton::First);
    }

    void aFileThatCannotBeWrittenIsReported()
    {
        // The folder "missing" does not exist, so the printer cannot create the file.
        const QString path = folder->filePath("missing/report.pdf");
        SharedPrinter()->setOutputFileName(path);
        Control<QPushButton>(printForm.get(), "PrintButton")->click();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].caption, QString("Error"));
        QCOMPARE(messages[0].message, "Error writing to file '" + path + "'");
        QCOMPARE(messages[0].buttons, QString("OK"));
        QCOMPARE(messages[0].iconKind, MessageIcon::Error);
        QVERIFY(!QFileInfo::exists(path));
        // The form closes after the error message too, as it does after a successful print.
        QVERIFY(!printForm->isVisible());
    }

    void printSettingsOpensTheDialogOverTheWindow()
    {
        // The fixture's form is removed so that the one found below is the one the window opens.
        printForm.reset();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        SharedPrinter()->setPageOrientation(QPageLayout::Landscape);
        // The first round sets a margin to 20 and cancels; the second must show 10 again, since
        // margins belong to one opening of the dialog. The orientation comes from the printer and
        // is landscape both times.
        for (int time = 0; time < 2; ++time) {
            // Values are carried out of the lambda and compared after the dialog has closed. A
            // failing check inside would leave only the lambda, with the dialog still open.
            QRect placed;
            QString margins;
            int orientation = -1;
            OnNextModal([&](QWidget *modal) {
                auto *dialog = qobject_cast<TPrintForm *>(modal);
                QVERIFY(dialog);
                placed = dialog->frameGeometry();
                margins = dialog->findChild<QLineEdit *>("LeftMarginEdit")->text() + "/" +
                          dialog->findChild<QLineEdit *>("TopMarginEdit")->text();
                orientation = dialog->OrientationIndex();
                dialog->findChild<QLineEdit *>("LeftMarginEdit")->setText("20");
                dialog->reject();
            });
            window->findChild<QAction *>("PrintSettings")->trigger();
            QCOMPARE(margins, QString("10/10"));
            QCOMPARE(orientation, 1);
            const QRect main = window->frameGeometry();
            // One pixel of play for the rounding when an odd and an even size are centred on each
            // other.
            QVERIFY(qAbs(placed.center().x() - main.center().x()) <= 1);
            QVERIFY(qAbs(placed.center().y() - main.center().y()) <= 1);
        }
        // The window must not keep the dialogs it opened, or one more would pile up with each use.
        QVERIFY(window->findChildren<TPrintForm *>().isEmpty());
    }
};

RURE4_TEST_MAIN(PrintTest)
#include "tst_print.moc"
