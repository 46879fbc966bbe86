// rure4-cli send as a production line uses it, end to end against simulated
// devices: what a PASS asks of the unit, the file and the firmware image.

#include "link/FirmwareImage.h"
#include "support/CliProcess.h"
#include "support/RecordFields.h"
#include "support/SimulatedDevices.h"
#include "support/TestApplication.h"

#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace
{

// These exact bytes serve twice: Golden() writes them to disk, and the tests hash them for the log
// rows and for --expect-sha256. The two settings behave differently on purpose: firmware 4e turns
// memory 003's 6 into 1, while memory 004's 12 is taken unchanged by either firmware.
const QByteArray GOLDEN = HEADER + "Memory003 = 6\nMemory004 = 12\n";
// Standard error is compared whole where this is used, so the wording, the port and the line end
// all count.
const QString ADJUSTED =
    QStringLiteral("rure4-cli: ttyUSB0: The value chosen for memory \"003\" was not compatible "
                   "with the firmware version of the attached KOV Series 4. The value for this "
                   "memory has been adjusted.\n");
// Fits only the first unit, on ttyUSB0, and only at revision 'e'; it is expected ahead of the
// adjustment note.
const QString OUTDATED =
    QStringLiteral("rure4-cli: ttyUSB0: the KOV has firmware 4e, older than 4f, which this "
                   "program carries; 'rure4-cli update-firmware' updates it.\n");

// Only the revision letter is set here; the series 4 in front of it is added in the messages
// ("4e") and stands in a field of its own in the log ("4,e").
SimulatedDevices::Unit WithFirmware(char revision)
{
    SimulatedDevices::Unit unit;
    unit.revision = revision;
    return unit;
}

// A unit with firmware 4e that, once updated, is back in program mode by
// itself, or stays out of it.
SimulatedDevices::Unit Outdated(bool comesBack)
{
    SimulatedDevices::Unit unit = WithFirmware('e');
    // With false the program's wait has to run out, so the tests that use it pass --wait 1 to stay
    // short.
    unit.returnToProgramMode = comesBack;
    return unit;
}

// Matches by prefix, so whatever follows the word in the frame does not matter. A unit that got no
// frames gives false.
bool EnteredTheBootloader(const QList<QByteArray> &frames)
{
    for (const QByteArray &frame : frames)
        if (frame.startsWith("BOOTLOAD"))
            return true;
    return false;
}

// A field of the log as CSV writes one that holds a comma.
QString Quoted(const QString &field)
{
    // Adds the outer quotes and nothing more; it is enough for a text that holds commas but no
    // double quote, as NOT_CONFIRMED does.
    return QLatin1Char('"') + field + QLatin1Char('"');
}

// The "1 s" comes from the --wait 1 of the tests that expect this text; another wait there needs
// another text here. It holds a comma, so a log row has it through Quoted(), while the table and
// the station's verdict have it bare.
const QString NOT_CONFIRMED =
    QStringLiteral("firmware 4f written, not confirmed: the KOV was not back in program mode "
                   "within 1 s. Put it back into program mode; 'rure4-cli identify' then shows "
                   "its firmware.");

} // namespace

// Each test starts its own simulated units, runs the program against them and then looks at the
// exit status, the text and what reached the unit. The statuses met here are 0 for success, 1 for
// a verify difference or a finding of check, 2 for a usage error, 3 for a unit that failed and 4
// for a file or image refused. The folder lives as long as the test object, so files of one data
// row are still there for the next.
class CliProvisioningTest : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;

    QString Path(const QString &name) const { return folder.filePath(name); }

    // Writes the file anew at each call under the same name, so every caller gets the same path
    // and the contents of GOLDEN.
    QString Golden()
    {
        const QString path = Path(QStringLiteral("golden.rure4"));
        WriteFile(path, GOLDEN);
        return path;
    }

private slots:
    // Qt Test calls this before each test function and each of its data rows, and does not run the
    // test if the check fails, so no path is built in a folder that could not be made.
    void init() { QVERIFY(folder.isValid()); }

    // Verified means that the unit holds the file's values: one adjusted for
    // older firmware is a difference unless adjusted values are allowed.
    void verifyHoldsTheUnitToTheFilesValues_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("told");
        QTest::addColumn<QString>("differences"); // the log's, with the file's value
        // Memory 003 is sent as 6, becomes 1 on firmware 4e and reads back as 1. The unit holds
        // what was written to it, yet not what the file says, and that alone makes the status 1.
        QTest::newRow("verify") << QStringList{QStringLiteral("--verify")} << 1
                                << QStringLiteral("verify failed: memories 003 do not hold the "
                                                  "file's values (003 adjusted for firmware 4e; "
                                                  "--allow-adjusted takes adjusted values)")
                                << QStringLiteral("rure4-cli: ttyUSB0: memory 003: the file's 6, "
                                                  "adjusted to 1 for firmware 4e, read back 1.\n")
                                << QStringLiteral("003: file 6, unit 1");
        // The same unit and the same adjustment now pass: the result still names 003, but no
        // memory is told as different and the log's differences stay empty.
        QTest::newRow("verify, adjusted allowed")
            << QStringList{QStringLiteral("--verify"), QStringLiteral("--allow-adjusted")} << 0
            << QStringLiteral("ok: adjusted 003") << QString() << QString();
    }
    void verifyHoldsTheUnitToTheFilesValues()
    {
        QFETCH(QStringList, options);
        QFETCH(int, status);
        QFETCH(QString, result);
        QFETCH(QString, told);
        QFETCH(QString, differences);
        SimulatedDevices devices(Units{WithFirmware('e')});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        // Named after the data row, so that the log read below holds this row's run alone.
        const QString log =
            Path(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".csv"));

        const Result run =
            RunCli(QStringList{QStringLiteral("send"), QStringLiteral("--log"), log} + options +
                   QStringList{Golden()});

        QCOMPARE(run.exitCode, status);
        // Built in the order the program writes: the outdated note, the adjustment, the memory's
        // own line, then the result, which reaches standard error only on failure. In the row that
        // passes, "told" is empty and just the first two remain.
        QString err = OUTDATED + ADJUSTED + told;
        if (status != 0)
            err += QStringLiteral("rure4-cli: ttyUSB0: ") + result + QLatin1Char('\n');
        QCOMPARE(run.err, err);
        // The empty field between the file's hash and the result is where a run that also updates
        // the unit has the image's hash.
        QCOMPARE(LogRows(log), QStringList{QStringLiteral("send,ttyUSB0,SIM0001,4,e,%1,,%2,%3")
                                               .arg(Sha256(GOLDEN), result, VERSION)});
        // Relies on the row check above: with no record at all, value(0) would give an empty hash
        // and an empty string, which the passing row would take for "no differences".
        QCOMPARE(LogRecords(log).value(0).value(QStringLiteral("differences")), differences);
        // Memory 003 is 1 in both rows: allowing adjusted values changes the verdict, not what the
        // unit ends up with.
        QCOMPARE(int(devices.Memories(0)[3]), 1);
        QCOMPARE(int(devices.Memories(0)[4]), 12);
    }

    // Lines that loading passes over or reads as something else are named as
    // check names them, and the file is sent; strict, nothing is sent.
    void lineLoadingPassesOverIsToldAndStrictRefusesTheFile_data()
    {
        // The line is put ahead of "Memory004 = 12", so whatever is wrong with it, the file still
        // sets memory 004 to 12.
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("junk") << QByteArray("this is no setting\n");
        QTest::newRow("a key of no setting") << QByteArray("Memory999 = 1\n");
        QTest::newRow("a value out of range") << QByteArray("Memory004 = 300\n");
        // Well formed and in range, but the 12 that follows for the same memory replaces the 11,
        // so this line has no effect.
        QTest::newRow("a line a later one makes void") << QByteArray("Memory004 = 11\n");
    }
    // The expected message is taken from what check prints, not spelled out, so the test holds the
    // two commands to the same words whatever those are.
    void lineLoadingPassesOverIsToldAndStrictRefusesTheFile()
    {
        QFETCH(QByteArray, line);
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const QString file = Path(QStringLiteral("recipe.rure4"));
        WriteFile(file, HEADER + line + "Memory004 = 12\n");
        const Result check = RunCli({QStringLiteral("check"), file});
        QCOMPARE(check.exitCode, 1);
        const QString finding = QStringLiteral("rure4-cli: ") + QString::fromLocal8Bit(check.out);
        // With exactly one line end there is one finding, so the single program prefix put in
        // front above makes the whole of what send should write.
        QCOMPARE(finding.count(QLatin1Char('\n')), 1);

        Result result = RunCli({QStringLiteral("send"), file});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.err, finding);
        QCOMPARE(int(devices.Memories(0)[4]), 12);

        // The first send left 12 in the memory, so a second one would go unnoticed; with 2 in it,
        // any write of the file would show.
        devices.SetMemory(0, 4, 2);
        // The first run has already left frames, so the strict run is judged by the count not
        // growing, not by an empty list.
        const int framesBefore = int(devices.Frames(0).size());
        result = RunCli({QStringLiteral("send"), QStringLiteral("--strict"), file});
        QCOMPARE(result.exitCode, 4);
        QCOMPARE(result.err, finding + QStringLiteral("rure4-cli: not sending %1: --strict takes "
                                                      "only a file whose every line sets a "
                                                      "setting as written.\n")
                                           .arg(file));
        QCOMPARE(int(devices.Frames(0).size()), framesBefore);
        QCOMPARE(int(devices.Memories(0)[4]), 2);
    }

    // A file that sets no setting would give the unit the factory values: it
    // is said, and strict refuses it, also from standard input and in a
    // station, before any unit is touched.
    void fileThatSetsNoSettingIsToldAndStrictRefusesIt_data()
    {
        // The options go between --strict and the file. The station row shows that --watch is
        // refused at once too: the program exits by itself, without a signal.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("fromInput");
        QTest::newRow("a file") << QStringList{} << false;
        QTest::newRow("standard input") << QStringList{} << true;
        QTest::newRow("a station") << QStringList{QStringLiteral("--watch")} << false;
    }
    void fileThatSetsNoSettingIsToldAndStrictRefusesIt()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, fromInput);
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const QString file = Path(QStringLiteral("header-only.rure4"));
        WriteFile(file, HEADER);
        // The messages cannot give a path for "-", so they name the source this way. The name
        // stands twice in the expected text, and the one arg() call fills both places.
        const QString name = fromInput ? QStringLiteral("(standard input)") : file;
        const QStringList arguments =
            QStringList{QStringLiteral("send"), QStringLiteral("--strict")} + options +
            QStringList{fromInput ? QStringLiteral("-") : file};

        const Result result = fromInput ? RunCliWithInput(arguments, HEADER) : RunCli(arguments);

        QCOMPARE(result.exitCode, 4);
        QCOMPARE(result.out, QByteArray());
        QCOMPARE(result.err,
                 QStringLiteral("rure4-cli: %1 sets no setting: the KOV would get the factory "
                                "values.\nrure4-cli: not sending %1: --strict takes only a file "
                                "whose every line sets a setting as written.\n")
                     .arg(name));
        // No frame at all, so the refusal comes before the unit is even asked what it is; a unit
        // refused for its firmware has two frames by then.
        QCOMPARE(devices.Frames(0), QList<QByteArray>());
    }

    // Firmware older than the least asked for fails the unit before anything
    // is written to it.
    void firmwareOlderThanTheLeastAskedForFailsBeforeAnyWrite_data()
    {
        QTest::addColumn<char>("revision");
        QTest::addColumn<QString>("least");
        QTest::addColumn<bool>("refused");
        QTest::newRow("4e, at least 4f") << 'e' << QStringLiteral("4f") << true;
        // The limit is the firmware asked for, not the 4f the program carries: here 4b is enough
        // to refuse a 4a unit.
        QTest::newRow("4a, at least 4b") << 'a' << QStringLiteral("4b") << true;
        // The bound is inclusive: a unit at exactly the least firmware is sent the file, outdated
        // or not.
        QTest::newRow("4e, at least 4e") << 'e' << QStringLiteral("4e") << false;
        QTest::newRow("4f, at least 4f") << 'f' << QStringLiteral("4f") << false;
    }
    void firmwareOlderThanTheLeastAskedForFailsBeforeAnyWrite()
    {
        QFETCH(char, revision);
        QFETCH(QString, least);
        QFETCH(bool, refused);
        SimulatedDevices devices(Units{WithFirmware(revision)});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));

        const Result result =
            RunCli({QStringLiteral("send"), QStringLiteral("--min-firmware"), least, Golden()});

        if (!refused) {
            QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
            // Memory 004 is checked because 12 is right for both accepted rows; memory 003 would
            // be 1 on 4e and 6 on 4f.
            QCOMPARE(int(devices.Memories(0)[4]), 12);
            return;
        }
        QCOMPARE(result.exitCode, 3);
        // Only the end is compared, which leaves room for notes written before the refusal.
        QVERIFY2(
            result.err.endsWith(
                QStringLiteral(
                    "rure4-cli: ttyUSB0: not sending: firmware 4%1 is older than %2, the least "
                    "--min-firmware takes; nothing was written\n")
                    .arg(QLatin1Char(revision))
                    .arg(least)),
            qPrintable(result.err));
        // These two frames are all that passes before the firmware is judged; a write would add a
        // third.
        QCOMPARE(devices.Frames(0), QList<QByteArray>({"?000", "R"}));
    }

    // The file and the image a line was approved to use are pinned by their
    // SHA-256: another refuses the run before any unit is touched.
    void pinnedHashRefusesAnotherFileOrImage_data()
    {
        QTest::addColumn<QStringList>("arguments"); // "FILE" stands for the golden file
        QTest::addColumn<QString>("actual");        // "FILE" and "IMAGE": their hashes
        QTest::addColumn<QString>("said");
        // Well formed, 64 hexadecimal digits, so it gets past the usage check and is refused only
        // because it does not match.
        const QString other = QString(64, QLatin1Char('a'));
        QTest::newRow("settings file")
            << QStringList{QStringLiteral("send"), QStringLiteral("--expect-sha256"), other,
                           QStringLiteral("FILE")}
            << QStringLiteral("FILE")
            << QStringLiteral("rure4-cli: not sending FILE: its SHA-256 is %1, not %2 as "
                              "--expect-sha256 expects.\n");
        // The image is refused although the file itself is in order: the run stops before either
        // is sent.
        QTest::newRow("image sent before the file")
            << QStringList{QStringLiteral("send"), QStringLiteral("--update-if-outdated"),
                           QStringLiteral("--image-sha256"), other, QStringLiteral("FILE")}
            << QStringLiteral("IMAGE")
            << QStringLiteral("rure4-cli: not using the carried firmware image: its SHA-256 is "
                              "%1, not %2 as --image-sha256 expects.\n");
        QTest::newRow("carried image")
            << QStringList{QStringLiteral("update-firmware"), QStringLiteral("--image-sha256"),
                           other}
            << QStringLiteral("IMAGE")
            << QStringLiteral("rure4-cli: not using the carried firmware image: its SHA-256 is "
                              "%1, not %2 as --image-sha256 expects.\n");
    }
    void pinnedHashRefusesAnotherFileOrImage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, actual);
        QFETCH(QString, said);
        // The first run must leave this unit alone, but the second has to succeed with an update
        // in two of the rows, so the unit needs to be outdated and able to come back.
        SimulatedDevices::Unit unit = WithFirmware('e');
        unit.returnToProgramMode = true;
        SimulatedDevices devices(Units{unit});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const QString file = Golden();
        arguments.replaceInStrings(QStringLiteral("FILE"), file);
        // Taken from the image the build carries, so the test does not depend on which one that
        // is.
        const QString image = Sha256(OpenFirmwareImage()->readAll());
        // Must stay the same text as "other" in the data function: it fills the expected message
        // and is what the second run looks for in the arguments to swap in the approved hash.
        const QString expected = QString(64, QLatin1Char('a'));

        Result result = RunCli(arguments);

        QCOMPARE(result.exitCode, 4);
        // FILE becomes the path first; then one call fills both hashes, %1 with the actual one and
        // %2 with the one asked for.
        QCOMPARE(result.err,
                 QString(said)
                     .replace(QStringLiteral("FILE"), file)
                     .arg(actual == QLatin1String("FILE") ? Sha256(GOLDEN) : image, expected));
        QCOMPARE(devices.Frames(0), QList<QByteArray>());
        QCOMPARE(devices.Revision(0), 'e');

        // The hash as approved, in either case, lets the run go on.
        const QString approved =
            (actual == QLatin1String("FILE") ? Sha256(GOLDEN) : image).toUpper();
        // Only the hash changes between the two runs, so the second one's success shows that the
        // hash alone stopped the first.
        arguments.replaceInStrings(expected, approved);
        result = RunCli(arguments);
        QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
    }

    // Each row is wrong by its command line alone, so the program ends with status 2 and the unit
    // gets no frame.
    void badHashOrFirmwareIsAUsageError_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("said");
        QTest::newRow("short")
            << QStringList{QStringLiteral("send"), QStringLiteral("--expect-sha256"),
                           QStringLiteral("abc123")}
            << QStringLiteral("--expect-sha256 takes a SHA-256 as 64 hexadecimal digits; not "
                              "'abc123'.");
        // 63 zeros and a "g" make the right length of 64, so only the digit check can refuse it.
        QTest::newRow("not hexadecimal")
            << QStringList{QStringLiteral("update-firmware"), QStringLiteral("--image-sha256"),
                           QString(63, QLatin1Char('0')) + QLatin1Char('g')}
            << QStringLiteral("--image-sha256 takes a SHA-256 as 64 hexadecimal digits; not "
                              "'%1g'.")
                   .arg(QString(63, QLatin1Char('0')));
        // 64 valid digits and a line end: a pattern closed with "$" would accept this, since "$"
        // also matches before a final line end. The expected text stops after the digits because
        // the line end comes before the closing quote.
        QTest::newRow("a hash and a line end")
            << QStringList{QStringLiteral("send"), QStringLiteral("--expect-sha256"),
                           QString(64, QLatin1Char('0')) + QLatin1Char('\n')}
            << QStringLiteral("--expect-sha256 takes a SHA-256 as 64 hexadecimal digits; not '") +
                   QString(64, QLatin1Char('0'));
        QTest::newRow("a firmware of another series")
            << QStringList{QStringLiteral("send"), QStringLiteral("--min-firmware"),
                           QStringLiteral("3f")}
            << QStringLiteral("--min-firmware takes a firmware such as 4f (the series 4 and a "
                              "revision letter); not '3f'.");
        // No image.bin is made: the missing --update-if-outdated has to be reported, not the
        // missing image.
        QTest::newRow("an image without updating")
            << QStringList{QStringLiteral("send"), QStringLiteral("--image"),
                           QStringLiteral("image.bin")}
            << QStringLiteral("--image goes with --update-if-outdated.");
        QTest::newRow("a wait without updating")
            << QStringList{QStringLiteral("send"), QStringLiteral("--wait"), QStringLiteral("5")}
            << QStringLiteral("--wait goes with --update-if-outdated.");
        QTest::newRow("allowing adjusted values without verifying")
            << QStringList{QStringLiteral("send"), QStringLiteral("--allow-adjusted")}
            << QStringLiteral("--allow-adjusted goes with --verify.");
    }
    void badHashOrFirmwareIsAUsageError()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, said);
        SimulatedDevices devices(Units{{}});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        // Gives send the file it needs, so that a missing argument cannot be the error reported
        // instead.
        if (arguments.first() == QLatin1String("send"))
            arguments << Golden();

        const Result result = RunCli(arguments);

        QCOMPARE(result.exitCode, 2);
        // Only the start is compared, so the program may say more after the message.
        QVERIFY2(result.err.startsWith(QStringLiteral("rure4-cli: ") + said),
                 qPrintable(result.err));
        QCOMPARE(devices.Frames(0), QList<QByteArray>());
    }
    // An outdated unit is updated, waited for until it is back in program
    // mode, then sent the file and verified: one result and one record.
    void outdatedUnitIsUpdatedThenSentInOneGo_data()
    {
        // A run for one unit leaves standard output empty; with --all the table appears there even
        // for a single unit.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("one unit") << QStringList{} << QByteArray();
        QTest::newRow("every unit") << QStringList{QStringLiteral("--all")}
                                    << QByteArray("PORT     SERIAL   RESULT\n"
                                                  "ttyUSB0  SIM0001  ok: firmware 4e -> 4f\n"
                                                  "All 1 succeeded.\n");
    }
    void outdatedUnitIsUpdatedThenSentInOneGo()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, out);
        SimulatedDevices devices(Units{Outdated(true)});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const QString log =
            Path(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".csv"));

        // No --allow-adjusted here: --verify can pass only if the update comes before the file,
        // since firmware 4e would have turned memory 003 into 1.
        const Result result = RunCli(QStringList{QStringLiteral("send"), QStringLiteral("--verify"),
                                                 QStringLiteral("--update-if-outdated"),
                                                 QStringLiteral("--log"), log} +
                                     options + QStringList{Golden()});

        QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
        QCOMPARE(result.out, out);
        QVERIFY2(!result.err.contains(QStringLiteral("adjusted")), qPrintable(result.err));
        QCOMPARE(devices.Revision(0), 'f');
        // Sent to the updated firmware, which takes the file's value as it is.
        QCOMPARE(int(devices.Memories(0)[3]), 6);
        QCOMPARE(int(devices.Memories(0)[4]), 12);
        // One row covers both steps: it has the revision after the update, the file's hash and the
        // image's hash.
        QCOMPARE(
            LogRows(log),
            QStringList{QStringLiteral("send,ttyUSB0,SIM0001,4,f,%1,%2,ok: firmware 4e -> "
                                       "4f,%3")
                            .arg(Sha256(GOLDEN), Sha256(OpenFirmwareImage()->readAll()), VERSION)});
        const QHash<QString, QString> record = LogRecords(log).value(0);
        QCOMPARE(record.value(QStringLiteral("firmware_before")), QStringLiteral("4e"));
        QCOMPARE(record.value(QStringLiteral("firmware_after")), QStringLiteral("4f"));
    }

    // A unit that does not come back after its update is never PASS, and is
    // sent nothing.
    void unitNotBackAfterItsUpdateFailsUnsent()
    {
        SimulatedDevices devices(Units{Outdated(false)});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        // A value the file does not have, so that the check at the end can tell "sent nothing"
        // from "sent".
        devices.SetMemory(0, 4, 2);
        const QString log = Path(QStringLiteral("not-back.csv"));

        const Result result = RunCli(
            {QStringLiteral("send"), QStringLiteral("--verify"),
             QStringLiteral("--update-if-outdated"), QStringLiteral("--wait"), QStringLiteral("1"),
             QStringLiteral("--all"), QStringLiteral("--log"), log, Golden()});

        QCOMPARE(result.exitCode, 3);
        QCOMPARE(QString::fromLocal8Bit(result.out), QStringLiteral("PORT     SERIAL   RESULT\n"
                                                                    "ttyUSB0  SIM0001  %1\n"
                                                                    "1 of 1 failed.\n")
                                                         .arg(NOT_CONFIRMED));
        // The revision stays "e" although 4f was written, because the unit never came back to
        // confirm it. The image's hash is logged all the same.
        QCOMPARE(LogRows(log),
                 QStringList{QStringLiteral("send,ttyUSB0,SIM0001,4,e,%1,%2,%3,%4")
                                 .arg(Sha256(GOLDEN), Sha256(OpenFirmwareImage()->readAll()),
                                      Quoted(NOT_CONFIRMED), VERSION)});
        QCOMPARE(int(devices.Memories(0)[4]), 2);
    }

    // A station provisions each unit as it is plugged in: an outdated one is
    // updated first, an up-to-date one only sent, one that does not come back
    // fails; each gets one verdict and one row.
    void stationProvisionsEachUnitInOneGo()
    {
        // The order fixes the names used below: the first unit is SIM0001 on ttyUSB0, the second
        // SIM0002 on ttyUSB1, the third SIM0003 on ttyUSB2.
        SimulatedDevices devices(Units{Outdated(true), WithFirmware('f'), Outdated(false)});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        const QString log = Path(QStringLiteral("station.csv"));

        RunningCli station({QStringLiteral("send"), QStringLiteral("--watch"),
                            QStringLiteral("--verify"), QStringLiteral("--update-if-outdated"),
                            QStringLiteral("--wait"), QStringLiteral("1"), QStringLiteral("--log"),
                            log, Golden()});
        // The signal may go only after all three verdicts; sent earlier, it could end the station
        // with a unit still in work. The summary is written after it, which is why the lines are
        // split at index 3.
        QTRY_COMPARE_WITH_TIMEOUT(station.Lines().size(), 3, FINISH_TIMEOUT);
        station.Signal(SIGTERM);
        QVERIFY2(station.Finish(), qPrintable(station.Text()));

        // One failed unit is enough to make the whole session end with that unit's status.
        QCOMPARE(station.process.exitCode(), 3);
        QStringList verdicts = station.Verdicts().mid(0, 3);
        // The units may finish in any order. Sorted, FAIL comes before PASS, and the passes follow
        // by serial number.
        verdicts.sort();
        QCOMPARE(verdicts, (QStringList{
                               QStringLiteral("FAIL  SIM0003  ttyUSB2  ") + NOT_CONFIRMED,
                               QStringLiteral("PASS  SIM0001  ttyUSB0  ok: firmware 4e -> 4f"),
                               QStringLiteral("PASS  SIM0002  ttyUSB1  ok"),
                           }));
        const QStringList summary = station.Verdicts().mid(3);
        QCOMPARE(summary.size(), 3);
        QCOMPARE(summary.value(0), QStringLiteral("2 passed, 1 failed."));
        // Two of three units passed, and 2 / 3 is 66.7 % rounded to one decimal.
        QVERIFY2(IsSessionLine(summary.value(1),
                               QStringLiteral("3 unit(s) done, 2 passed, 1 failed, yield 66.7 %.")),
                 qPrintable(station.Text()));
        QCOMPARE(summary.value(2), QStringLiteral("Failures by code: exit status 3: 1."));
        QStringList rows = LogRows(log);
        // All rows begin with "send,", so sorting puts them in the order of their ports.
        rows.sort();
        const QString image = Sha256(OpenFirmwareImage()->readAll());
        QCOMPARE(
            rows,
            (QStringList{
                QStringLiteral("send,ttyUSB0,SIM0001,4,f,%1,%2,ok: firmware 4e -> 4f,%3")
                    .arg(Sha256(GOLDEN), image, VERSION),
                QStringLiteral("send,ttyUSB1,SIM0002,4,f,%1,,ok,%2").arg(Sha256(GOLDEN), VERSION),
                QStringLiteral("send,ttyUSB2,SIM0003,4,e,%1,%2,%3,%4")
                    .arg(Sha256(GOLDEN), image, Quoted(NOT_CONFIRMED), VERSION),
            }));
        // Both passing units end at 4f, so the verdicts alone do not prove that this one was left
        // without an update; its frames do.
        QVERIFY(!EnteredTheBootloader(devices.Frames(1)));
        QCOMPARE(int(devices.Memories(0)[3]), 6);
        QCOMPARE(int(devices.Memories(1)[4]), 12);
        // Still the simulator's default: the unit that did not come back was never sent the file.
        QCOMPARE(int(devices.Memories(2)[4]), int(defaultImage[4]));
    }
    // The stand-in image still goes to the simulator only: an outdated real
    // unit fails with the update's refusal and is sent nothing.
    void standInImageStaysOffARealUnitAndItIsSentNothing()
    {
        SimulatedDevices::Unit unit = Outdated(true);
        // The manufacturer is all that sets this unit apart from the one that is updated and
        // passes elsewhere, so the refusal has to rest on it.
        unit.manufacturer = QStringLiteral("Silicon Labs");
        SimulatedDevices devices(Units{unit});
        QVERIFY2(devices.Started(), qPrintable(devices.StartError()));
        // With the maker's image there is no such refusal to expect, so the checks below would not
        // apply.
        if (!CarriedImageIsStandIn())
            QSKIP("this build carries the maker's image");

        const Result result = RunCli({QStringLiteral("send"), QStringLiteral("--verify"),
                                      QStringLiteral("--update-if-outdated"), Golden()});

        QCOMPARE(result.exitCode, 4);
        QCOMPARE(result.err, STAND_IN_REFUSAL);
        // The unit is identified and then left alone: neither an update nor a setting follows
        // these two frames.
        QCOMPARE(devices.Frames(0), QList<QByteArray>({"?000", "R"}));
        QCOMPARE(devices.Revision(0), 'e');
    }
};

// The .moc include after this is needed because the Q_OBJECT class is declared in a .cpp file;
// without it the class's meta-object code would not be linked in.
RURE4_TEST_MAIN(CliProvisioningTest)
#include "tst_cli_provisioning.moc"
