// The main window's memory controls without a window (WindowlessControls,
// WindowlessSettings) held against the window itself: the same controls, and the
// same values shown and stored after start-up, after loading a file and
// after showing an image.

#include "app/MainForm.h"
#include "model/ControlNames.h"
#include "model/MemoryControls.h"
#include "print/Report.h"
#include "settings/SettingsWriter.h"
#include "settings/WindowlessSettings.h"
#include "support/TestApplication.h"
#include "support/WindowFixture.h"

#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <algorithm>

namespace
{

// What the report and the settings file take from each control: its name,
// its value as written, and whether it is enabled.
QStringList Described(const QList<ReportEntry> &entries)
{
    // An entry becomes one string such as "MemList000=3", with " (disabled)" added when it is not
    // enabled. A single comparison of two such lists therefore covers order, names, values and
    // enabled states at once.
    QStringList described;
    for (const ReportEntry &entry : entries)
        described << entry.controlName + QLatin1Char('=') + entry.value +
                         (entry.enabled ? QString() : QStringLiteral(" (disabled)"));
    return described;
}

// Builds the bytes of a settings file from the window's report entries, one line per entry in the
// report's order. loadsFilesAsTheWindowLoadsThem compares them with what SettingsFileLines gives
// for the windowless controls, so a difference lies in the lines and not in the framing.
QByteArray SavedByWindow(const TMain &window)
{
    QList<QByteArray> lines;
    for (const ReportEntry &entry : window.ReportEntries())
        lines << SettingsFileLine(entry.controlName, entry.value);
    return SettingsFileContents(lines);
}

const QByteArray header = "[RURe4 SETTINGS FILES]\n\n";

// What the window's form says of each memory control, one line each in the
// form's order: the control's name, its label's text, a list's items or an
// edit's character limit and design text.
QStringList SettingsOfTheForm()
{
    // The macro must be a string literal, because it is joined with the path at compile time. The
    // form is read from the source tree when the test runs.
    QFile form(QStringLiteral(RURE4_SOURCE_DIR "/resources/forms/MainForm.ui"));
    // A failure is returned as the only line, so that the comparison in the calling test fails and
    // shows the reason.
    if (!form.open(QIODevice::ReadOnly))
        return {QStringLiteral("no form: ") + form.errorString()};
    // Gathers one widget element while the reader is inside it. The name of a property and its
    // value come from different elements, so the name has to be kept until the value is read.
    struct Widget {
        QString name;
        QString className;
        QString property; // the property being read
        QString text;
        QString buddy;
        int maxLength = 0;
        QStringList items;
        bool inItem = false;
    };
    // A stack of the widget elements not yet closed. Its last entry is the innermost one, which is
    // the owner of the properties and items being read.
    QList<Widget> open;
    // A widget is added when its element ends, so controls beside each other keep the form's
    // order.
    QList<Widget> controls;
    // A label can stand before or after the control it names as its buddy, so captions are matched
    // to controls only after the whole form has been read.
    QHash<QString, QString> labelTexts; // by buddy
    QXmlStreamReader xml(&form);
    while (!xml.atEnd()) {
        xml.readNext();
        const auto name = xml.name();
        if (xml.isStartElement()) {
            if (name == u"widget") {
                Widget widget;
                widget.name = xml.attributes().value(QStringLiteral("name")).toString();
                widget.className = xml.attributes().value(QStringLiteral("class")).toString();
                open << widget;
            } else if (open.isEmpty()) {
                // Elements outside a widget have no owner on the stack, and open.last() must not
                // be called on an empty list.
                continue;
            } else if (name == u"item") {
                // The flag belongs to the innermost widget. A widget nested inside an item starts
                // with its own flag at false, so its text is not taken for a list item.
                open.last().inItem = true;
            } else if (name == u"property") {
                open.last().property = xml.attributes().value(QStringLiteral("name")).toString();
            } else if (name == u"string" || name == u"cstring" || name == u"number") {
                Widget &widget = open.last();
                // This moves the reader to the end tag of the value, so the loop does not see that
                // tag. Nothing is lost, as only the ends of items and widgets are handled below.
                const QString value = xml.readElementText();
                // The test for an item must come first, because a list's items and a label's
                // caption are both properties named "text".
                if (widget.inItem && widget.property == u"text")
                    widget.items << value;
                else if (widget.property == u"text")
                    widget.text = value;
                else if (widget.property == u"buddy")
                    widget.buddy = value;
                else if (widget.property == u"maxLength")
                    widget.maxLength = value.toInt();
            }
        } else if (xml.isEndElement() && !open.isEmpty()) {
            if (name == u"item") {
                open.last().inItem = false;
            } else if (name == u"widget") {
                // Taking the widget off the stack makes its parent the innermost one again, ready
                // for the parent's remaining properties.
                const Widget widget = open.takeLast();
                if (!widget.buddy.isEmpty())
                    labelTexts.insert(widget.buddy, widget.text);
                if (ParseMemoryControlName(widget.name).isMemoryControl)
                    controls << widget;
            }
        }
    }
    // The loop also ends when the XML is malformed, so the error has to be asked for here.
    // Otherwise a form cut short would pass for a complete one.
    if (xml.hasError())
        return {QStringLiteral("form unreadable: ") + xml.errorString()};
    QStringList lines;
    for (const Widget &control : controls) {
        // A control that no label names as its buddy gets an empty caption here, which shows up as
        // a difference from its entry's label text.
        QString line = control.name + QStringLiteral(" | ") + labelTexts.value(control.name);
        if (control.className == u"QComboBox")
            line += QStringLiteral(" | items ") + control.items.join(QStringLiteral(" / "));
        else
            line += QStringLiteral(" | %1 characters | \"%2\"")
                        .arg(control.maxLength)
                        .arg(control.text);
        lines << line;
    }
    return lines;
}

} // namespace

class MemoryControlsTest : public QObject, protected WindowFixture
{
    Q_OBJECT

private slots:
    // Qt Test calls init before and cleanup after each test function and each data row, so every
    // file loaded below starts from a new fixture.
    void init() { InitWindowFixture(); }
    void cleanup() { CleanupWindowFixture(); }

    void theListHoldsTheWindowsMemoryControls()
    {
        NewWindow();
        QStringList fromWindow;
        for (QWidget *widget : window->Components()) {
            if (!ParseMemoryControlName(widget->objectName()).isMemoryControl)
                continue;
            // The cast gives null for an edit, which is then described as "tone=0 items=0". The
            // null check keeps IsToneList from being called without a list.
            const auto *list = qobject_cast<QComboBox *>(widget);
            fromWindow << QStringLiteral("%1 tone=%2 items=%3")
                              .arg(widget->objectName())
                              .arg(list && window->IsToneList(list))
                              .arg(list ? list->count() : 0);
        }
        QStringList fromList;
        for (const MemoryControl &control : MainWindowMemoryControls())
            fromList << QStringLiteral("%1 tone=%2 items=%3")
                            .arg(control.name)
                            .arg(control.toneList)
                            .arg(control.itemCount);
        // The lists are compared in order, so MainWindowMemoryControls must follow the order of
        // the window's components. Other tests here rely on that order too.
        QCOMPARE(fromList, fromWindow);
    }

    // The form places each control and spells its caption, items and limit;
    // the setting's entry, which everything else reads, must say the same.
    void theFormAndTheSettingsEntriesAgree()
    {
        // The lines are spelled exactly as in SettingsOfTheForm. For an edit, the form's design
        // text has to equal the factory value as EditTextForValue writes it.
        QStringList fromEntries;
        for (const MemoryControl &control : MainWindowMemoryControls()) {
            QString line = control.name + QStringLiteral(" | ") + control.labelText;
            if (control.parsed.isEdit)
                line += QStringLiteral(" | %1 characters | \"%2\"")
                            .arg(control.maxCharacters)
                            .arg(EditTextForValue(control.parsed, control.FactoryValue()));
            else
                line += QStringLiteral(" | items ") + control.items.join(QStringLiteral(" / "));
            fromEntries << line;
        }
        QCOMPARE(fromEntries, SettingsOfTheForm());
    }

    void startsAsTheWindowStarts()
    {
        NewWindow();
        const WindowlessControls windowless;
        QCOMPARE(Described(ReportEntries(windowless)), Described(window->ReportEntries()));
        // The stored bytes are compared as well, because different bytes can show the same item:
        // tone bytes 'H' and 'B' both select item 12.
        QCOMPARE(windowless.Image(), settingsImage);
    }

    void loadsFilesAsTheWindowLoadsThem_data()
    {
        QTest::addColumn<QByteArray>("contents");
        // Mixes indentation, leading zeros, upper and lower case, a colon or nothing for the
        // equals sign, empty values, a repeated Memory000, the unsupported memory 008, values out
        // of range such as 65 for memory 041, whose maximum is 64, and a last line cut short. No
        // outcome is spelled out; both loaders must agree on it.
        QTest::newRow("every kind of line")
            << header + "Memory000 = 5\r\nMemory001 = 7\r\n  Memory004=007\r\nMEMORY005 12\r\n"
                        "memory006 : 255\r\n# a comment\r\nMemory041 = 65\r\nMemory021 = 65\r\n"
                        "Memory022 = 200\r\nMemory042 = 1000\r\nMemory043 = 5\r\n"
                        "Memory125-128 = 4294967295\r\nMemory140 = abc\r\nMemory063 =\r\n"
                        "Memory060 =\r\nMemory000 = -1\r\nMemory008 = 1\r\nMemory00";
        QTest::newRow("the previous series")
            << QByteArray("[RIRa3 SETTINGS FILES]\n\nMemory000 = 7\nMemory013 = 9\n"
                          "Memory140-155 = 0123456789abcdef0123456789ABCDEF\n");
        // The contents start with a UTF-8 byte order mark, and the first setting follows the
        // header on the same line. The value for 042-043 exceeds even 64 bits, 5 is above memory
        // 104's maximum of 4, and 0 is below memory 080's minimum of 1.
        QTest::newRow("text before the header, values beyond every limit")
            << QByteArray("\xEF\xBB\xBFnotes\n[RURe4 SETTINGS FILES]Memory004 = 3\n"
                          "Memory042-043 = 99999999999999999999\nMemory104 = 5\n"
                          "Memory140-155 = 1FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\nMemory080 = 0\n");
    }
    void loadsFilesAsTheWindowLoadsThem()
    {
        QFETCH(QByteArray, contents);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("site.rure4"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        // Closing writes out the buffered bytes before the window opens the same file.
        file.close();

        NewWindow();
        window->LoadSettingsFromFile(path);

        WindowlessControls windowless;
        // The buffer reads straight from contents, which must stay alive and unchanged until
        // loading is done.
        QBuffer buffer(&contents);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QVERIFY(LoadSettingsIntoControls(buffer, windowless) != SettingsSeries::None);

        QCOMPARE(Described(ReportEntries(windowless)), Described(window->ReportEntries()));
        QCOMPARE(windowless.Image(), settingsImage);
        QCOMPARE(SettingsFileContents(SettingsFileLines(windowless)), SavedByWindow(*window));
        // The file changed something, or the comparison shows nothing.
        QVERIFY(windowless.Image() != defaultImage);
    }

    void listsStoreAndWriteTheirItemsOrToneCodes_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("stored");
        QTest::newRow("an item number") << "MemList000" << 7 << 7;
        // A tone list stores a letter's code and not the item number: item 0 stores 'E', which is
        // 69, and item 12 stores 'B', which is 66.
        QTest::newRow("the first tone") << "MemList021" << 0 << int('E');
        QTest::newRow("the last tone") << "MemList022" << 12 << int('B');
    }
    void listsStoreAndWriteTheirItemsOrToneCodes()
    {
        QFETCH(QString, control);
        QFETCH(int, item);
        QFETCH(int, stored);
        const QList<MemoryControl> &controls = MainWindowMemoryControls();
        const auto found = std::find_if(controls.begin(), controls.end(),
                                        [&](const MemoryControl &c) { return c.name == control; });
        QVERIFY(found != controls.end());
        // The position in MainWindowMemoryControls is the index by which WindowlessControls
        // addresses the same control.
        const int index = int(found - controls.begin());

        WindowlessControls windowless;
        // Selecting must change both the value as text and the byte in the image. Item 0 of
        // MemList021 gives "69" and puts 69 into memory 21.
        windowless.SelectItem(index, item);
        QCOMPARE(windowless.Value(index), QString::number(stored));
        QCOMPARE(int(windowless.Image()[found->parsed.first]), stored);
        // Shown again, the stored value selects the same item.
        windowless.LoadControlsFromImage(windowless.Image());
        QCOMPARE(windowless.Item(index), item);
    }

    void everyItemOfEveryListIsShownAgainFromWhatItStores()
    {
        for (const MemoryControl &list : MainWindowMemoryControls()) {
            if (list.parsed.isEdit)
                continue;
            for (int item = 0; item < list.itemCount; ++item) {
                // Each item starts from an image of zeros, so nothing is left over from the item
                // before.
                MemoryImage image{};
                StoreListItem(list.parsed, list.toneList, item, image);
                QCOMPARE(int(image[list.parsed.first]), ListItemValue(list.toneList, item));
                // The way back: the byte just stored must select the item it came from, for tone
                // codes as for plain item numbers.
                QCOMPARE(ListItemForValue(list.parsed, list.toneList, list.itemCount,
                                          image[list.parsed.first]),
                         item);
            }
        }
    }

    void editsShowTheirMemoriesValues_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<quint64>("high");
        QTest::addColumn<quint64>("low");
        QTest::addColumn<QString>("text");
        QTest::newRow("decimal") << "MemEdit042_043" << quint64(0) << quint64(1000) << "1000";
        // Sixteen memories of two digits make 32 digits with leading zeros. The high half, 0x12,
        // fills the first sixteen and the low half, 0xABC, the rest.
        QTest::newRow("hexadecimal, two digits a memory")
            << "MemEdit140_155h" << quint64(0x12) << quint64(0xABC)
            << "00000000000000120000000000000ABC";
    }
    void editsShowTheirMemoriesValues()
    {
        QFETCH(QString, control);
        QFETCH(quint64, high);
        QFETCH(quint64, low);
        QFETCH(QString, text);
        const MemoryControlName name = ParseMemoryControlName(control);
        QCOMPARE(EditTextForValue(name, Value128{high, low}), text);

        // Leaving the edit with that text stores the value and keeps the text.
        MemoryImage image{};
        QCOMPARE(StoreEditText(control, text, image), text);
        // The parentheses around Value128 are needed because the macro would otherwise split its
        // argument at the comma inside the braces.
        QCOMPARE(RangeValue(image, name.first, name.last), (Value128{high, low}));
    }

    void showsImagesAsTheWindowShowsThem()
    {
        QList<MemoryImage> images;
        MemoryImage zeros{};
        MemoryImage ones;
        ones.fill(255);
        images << zeros << ones;
        // The fixed seed gives the same twenty images on every run, so a failure can be repeated.
        QRandomGenerator random(4);
        for (int i = 0; i < 20; ++i) {
            MemoryImage image;
            for (auto &byte : image)
                byte = std::uint8_t(random.bounded(256));
            images << image;
        }
        // One window shows all the images in turn, while the windowless controls are made anew for
        // each. Anything the window kept from an earlier image would show as a difference.
        NewWindow();
        for (const MemoryImage &image : images) {
            window->LoadControlsFromImage(image);
            WindowlessControls windowless;
            windowless.LoadControlsFromImage(image);
            QCOMPARE(Described(ReportEntries(windowless)), Described(window->ReportEntries()));
        }
    }
};

RURE4_TEST_MAIN(MemoryControlsTest)
#include "tst_memorycontrols.moc"
