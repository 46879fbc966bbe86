/*
 * Checks how a typed text is read as a memory number, which settings it finds, and how changed
 * settings are counted for each page. The first two run through tables of typed texts. Settings
 * are handled as positions in the model's control list, which are turned into names before
 * comparing, so a failure names the controls.
 */
#include "model/MemoryControls.h"
#include "model/SettingSearch.h"
#include "support/TestApplication.h"

#include <QTest>

#include <optional>

// Makes the type known to Qt's metatype system, through which test data columns hold their values.
// It has to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<int>)

namespace
{

QStringList Names(const QList<int> &controls)
{
    QStringList names;
    for (int control : controls)
        names << MainWindowMemoryControls().at(control).name;
    return names;
}

} // namespace

// Finding a setting by a typed text, and counting changed settings by page,
// without a window.
class SettingSearchTest : public QObject
{
    Q_OBJECT

private slots:
    void typedMemoryNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<int>>("memory");
        // One to three digits are a memory number, with or without leading zeros.
        QTest::newRow("one digit") << "4" << std::optional(4);
        QTest::newRow("three digits") << "004" << std::optional(4);
        QTest::newRow("file key") << "Memory004" << std::optional(4);
        QTest::newRow("key in any case") << "memory 141" << std::optional(141);
        QTest::newRow("label's form") << "mem 060" << std::optional(60);
        QTest::newRow("caption's form, in brackets") << "(mem 004)" << std::optional(4);
        // Brackets count only as a pair, with spaces allowed inside and outside; the next two rows
        // have one bracket each and give no number.
        QTest::newRow("brackets and spaces") << " ( Memory 13 ) " << std::optional(13);
        QTest::newRow("opening bracket alone") << "(mem 004" << std::optional<int>();
        QTest::newRow("closing bracket alone") << "mem 004)" << std::optional<int>();
        QTest::newRow("spaces around") << "  13 " << std::optional(13);
        QTest::newRow("four digits") << "0004" << std::optional<int>();
        QTest::newRow("a caption") << "Baud" << std::optional<int>();
        // The number must be the whole text apart from the word for memory, so digits within a
        // caption are left to the caption search.
        QTest::newRow("digits in words") << "Wiegand 26" << std::optional<int>();
        QTest::newRow("sign") << "-4" << std::optional<int>();
        QTest::newRow("empty") << "" << std::optional<int>();
        QTest::newRow("the word alone") << "Memory" << std::optional<int>();
    }
    void typedMemoryNumber()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<int>, memory);
        QCOMPARE(TypedMemoryNumber(text), memory);
    }

    void matchingSettings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("caption part, any case")
            << "start data" << QStringList{"MemEdit004", "MemEdit014"};
        QTest::newRow("caption with spaces around") << "  baud rate " << QStringList{"MemList000"};
        QTest::newRow("memory number") << "4" << QStringList{"MemEdit004"};
        QTest::newRow("memory as three digits") << "013" << QStringList{"MemList013"};
        QTest::newRow("file key") << "Memory004" << QStringList{"MemEdit004"};
        // A control that covers several memories is found by each of them: 141 lies between 140
        // and 155.
        QTest::newRow("memory inside a range") << "141" << QStringList{"MemEdit140_155h"};
        QTest::newRow("second memory of two") << "mem 043" << QStringList{"MemEdit042_043"};
        QTest::newRow("as the caption shows it") << "(mem 004)" << QStringList{"MemEdit004"};
        // Without a number the word is looked for in the captions like any other text.
        QTest::newRow("the word alone is a caption part")
            << "Memory" << QStringList{"MemEdit042_043"};
        // Memory 002 comes first because its number matches; the other two follow because their
        // captions contain a 2, as "RS232" does.
        QTest::newRow("memory first, then captions")
            << "2" << QStringList{"MemList002", "MemList007", "MemList020"};
        QTest::newRow("caption's ampersand as shown") << "USB & RS232" << QStringList{"MemList020"};
        QTest::newRow("memory no control shows") << "200" << QStringList{};
        QTest::newRow("nothing matches") << "Bluetooth" << QStringList{};
        // Nothing typed must find nothing, although an empty text is contained in every caption.
        QTest::newRow("blank") << "   " << QStringList{};
    }
    void matchingSettings()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        // The order of the results is compared too, not just which settings are found.
        QCOMPARE(Names(MatchingSettings(text)), names);
    }

    void changesPerPage()
    {
        // Controls 0 and 1 on page 0, control 2 on page 2, control 3 on none.
        const QList<int> pageOf{0, 0, 2, -1};
        // Page 0 has two changes, page 1 none and page 2 one; control 3 is on no page and is not
        // counted.
        QCOMPARE(ChangesPerPage({0, 1, 2, 3}, pageOf, 3), (QList<int>{2, 0, 1}));
        QCOMPARE(ChangesPerPage({}, pageOf, 3), (QList<int>{0, 0, 0}));
        // With two pages, page 2 is out of range, and 7 is beyond the four entries of pageOf. Both
        // are passed over and the result still has one count per page.
        QCOMPARE(ChangesPerPage({2, 7}, pageOf, 2), (QList<int>{0, 0}));
    }
};

RURE4_TEST_MAIN(SettingSearchTest)
#include "tst_settingsearch.moc"
