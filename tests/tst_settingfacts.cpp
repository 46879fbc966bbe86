/*
 * Checks what DescribeSetting() says about a memory control and how those facts are worded for the
 * reader. ControlNamed() picks a real control from the main window's table, and the test adds a
 * label and the list's items, as a window would supply them. The resulting SettingFacts are
 * compared field by field, or passed to SettingTooltip(), SettingHelpSection() and
 * SettingDescription(), whose texts must agree on the facts but differ in their escaping.
 */
#include "model/MemoryControls.h"
#include "model/SettingFacts.h"
#include "support/TestApplication.h"

#include <QTest>

namespace
{

// Returns a copy of the first control with this name. An unknown name gives a default-built
// control, not a failure at this point, so a misspelt name shows up later as wrong facts.
MemoryControl ControlNamed(const QString &name)
{
    for (const MemoryControl &control : MainWindowMemoryControls()) {
        if (control.name == name)
            return control;
    }
    return {};
}

} // namespace

// The facts behind the tooltips and the help's sections, without a window.
class SettingFactsTest : public QObject
{
    Q_OBJECT

private slots:
    void captionIsWhatTheLabelShows_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("caption");
        // The memory numbers in brackets belong to the label but not to the caption, and the
        // blanks before them go too.
        QTest::newRow("plain") << "Baud Rate (mem 000)"
                               << "Baud Rate";
        QTest::newRow("two memories") << "Site Code (mem 125-128)"
                                      << "Site Code";
        // In a Qt label a doubled ampersand shows as one, while a single one, as in the next row,
        // marks the accelerator key and is not shown.
        QTest::newRow("double ampersand") << "USB && RS232 Filter Type (mem 020)"
                                          << "USB & RS232 Filter Type";
        QTest::newRow("accelerator") << "C&OM Port"
                                     << "COM Port";
        QTest::newRow("two blanks") << "No. Characters to Read  (mem 060)"
                                    << "No. Characters to Read";
    }
    void captionIsWhatTheLabelShows()
    {
        QFETCH(QString, label);
        QFETCH(QString, caption);
        QCOMPARE(SettingCaption(label), caption);
    }

    // items is what goes into DescribeSetting() and itemFacts what comes out for them. The values
    // of a row must follow the order of these columns.
    void facts_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("memories");
        QTest::addColumn<QString>("accepted");
        QTest::addColumn<QStringList>("itemFacts");
        QTest::addColumn<QString>("notation");
        QTest::addColumn<QString>("factoryDefault");
        QTest::addColumn<QString>("anchor");
        QTest::newRow("character code")
            << "MemEdit006" << QStringList() << "Memory 006"
            << "0 to 255" << QStringList() << "a character's code (ASCII), in decimal"
            << "23 (ETB)"
            << "setting-006";
        QTest::newRow("bounded") << "MemEdit041" << QStringList() << "Memory 041"
                                 << "8 to 64" << QStringList() << "a decimal number"
                                 << "32"
                                 << "setting-041";
        // Two memories hold one number up to 256 x 256 - 1 = 65535, with the high byte first: 258
        // would be 1 in memory 042 and 2 in memory 043.
        QTest::newRow("pair") << "MemEdit042_043" << QStringList()
                              << "Memories 042-043 (042 most significant)"
                              << "0 to 65535" << QStringList()
                              << "a decimal number, kept over the memories as one binary number"
                              << "0"
                              << "setting-042-043";
        // Memories 140 to 155 are 16, and two digits each make the 32 digits of the limits and the
        // default.
        QTest::newRow("hexadecimal")
            << "MemEdit140_155h" << QStringList() << "Memories 140-155 (140 most significant)"
            << "00000000000000000000000000000000 to FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF, up to 32 "
               "hexadecimal digits"
            << QStringList()
            << "hexadecimal digits, two a memory, the first memory taking the leading two"
            << "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"
            << "setting-140-155";
        // The accepted range comes from the number of items passed in. The default is given as the
        // item's text, not as its number 2.
        QTest::newRow("list") << "MemList001" << QStringList{"Even", "Odd", "None"} << "Memory 001"
                              << "one of the list's 3 items"
                              << QStringList{"0 = Even", "1 = Odd", "2 = None"}
                              << "the item's number in decimal, 0 for the first item"
                              << "None"
                              << "setting-001";
    }
    void facts()
    {
        QFETCH(QString, control);
        QFETCH(QStringList, items);
        // The label names memory 000 on purpose of no control in the rows, so the memories
        // compared below must come from the control itself. Its single ampersand is dropped as an
        // accelerator mark, and the blanks around it come out as one.
        const SettingFacts facts =
            DescribeSetting(ControlNamed(control), QStringLiteral("A & Caption (mem 000)"), items);
        QCOMPARE(facts.controlName, control);
        QCOMPARE(facts.caption, QString("A Caption"));
        // QTEST compares with the named column of the current row, so the facts' items are checked
        // against itemFacts and not against the items passed in.
        QTEST(facts.memories, "memories");
        QTEST(facts.accepted, "accepted");
        QTEST(facts.items, "itemFacts");
        QTEST(facts.notation, "notation");
        QTEST(facts.factoryDefault, "factoryDefault");
        QTEST(facts.anchor, "anchor");
    }

    // A tone list's items stand for tone codes: the facts name them.
    void toneListNamesItsCodes()
    {
        QStringList items;
        for (int item = 0; item < TONE_COUNT; ++item)
            items << QStringLiteral("Tone %1").arg(item);
        // The items are passed in list order, but the number before each must be ToneCode() of its
        // position, not the position. For the default it goes the other way: ToneItem() turns the
        // code stored for memory 021 back into a position in the list.
        const SettingFacts facts = DescribeSetting(ControlNamed("MemList021"), "Good", items);
        QCOMPARE(facts.items.size(), TONE_COUNT);
        for (int item = 0; item < TONE_COUNT; ++item)
            QCOMPARE(facts.items.at(item),
                     QStringLiteral("%1 = Tone %2").arg(ToneCode(item)).arg(item));
        QCOMPARE(facts.notation, QString("the tone's code, in decimal"));
        QCOMPARE(facts.factoryDefault, items.at(ToneItem(defaultImage[21])));
    }

    // Item texts such as "<CR><LF>" are shown as written, never read as markup.
    void tooltipAndSectionEscapeTheTexts()
    {
        const SettingFacts facts =
            DescribeSetting(ControlNamed("MemList003"), "Send Data Config (mem 003)",
                            {"Code Only", "Code + <CR><LF>", "Start & End", "<b>x</b>", "e", "f",
                             "g", "h", "i", "j"});
        // Qt guesses from a tooltip's text whether it is rich text, so it has to begin with a tag;
        // the item texts inside must then be escaped or they would be read as tags too.
        const QString tip = SettingTooltip(facts);
        QVERIFY(tip.contains("1 = Code + &lt;CR&gt;&lt;LF&gt;"));
        QVERIFY(tip.contains("2 = Start &amp; End"));
        QVERIFY(!tip.contains("<b>x</b>"));
        QVERIFY(tip.startsWith("<p"));
        const QString section = SettingHelpSection(facts);
        // The heading carries the setting's anchor as its id, which is what a link to this section
        // has to name.
        QVERIFY(section.startsWith("<h3 id=\"setting-003\">Send Data Config</h3>"));
        QVERIFY(section.contains("<li>1 = Code + &lt;CR&gt;&lt;LF&gt;</li>"));
        QVERIFY(!section.contains("<b>x</b>"));
        QVERIFY(section.contains("<dt>Factory default</dt><dd>Code Only</dd>"));
    }

    // A screen reader gets the tooltip's facts after the caption, one a line,
    // as plain text: an item's text as written, never escaped.
    void descriptionIsThePlainTooltip()
    {
        const SettingFacts facts = DescribeSetting(ControlNamed("MemList001"), "Parity (mem 001)",
                                                   {"Even", "Odd & <CR>", "None"});
        QCOMPARE(SettingDescription(facts),
                 QString("Memory 001\n"
                         "Accepts: one of the list's 3 items\n"
                         "  0 = Even\n"
                         "  1 = Odd & <CR>\n"
                         "  2 = None\n"
                         "Written as: the item's number in decimal, 0 for the first item\n"
                         "Factory default: None\n"
                         "F1: help on this setting"));
        // The same facts as above, line for line: line ends become breaks, the two leading blanks
        // become non-breaking ones, and the item's ampersand and angle brackets are escaped. The
        // caption stands here but not in the description.
        QCOMPARE(SettingTooltip(facts),
                 QString("<p style='white-space:pre'><b>Parity</b><br>Memory 001<br>"
                         "Accepts: one of the list's 3 items<br>&nbsp;&nbsp;0 = Even<br>"
                         "&nbsp;&nbsp;1 = Odd &amp; &lt;CR&gt;<br>&nbsp;&nbsp;2 = None<br>"
                         "Written as: the item's number in decimal, 0 for the first item<br>"
                         "Factory default: None<br><i>F1: help on this setting</i></p>"));
    }
};

RURE4_TEST_MAIN(SettingFactsTest)
#include "tst_settingfacts.moc"
