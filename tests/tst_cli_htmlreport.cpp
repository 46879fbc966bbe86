// rure4-cli line-report --html: the page it writes from a record of two
// stations with a hostile serial number, and that page opened in a real
// browser, Debian's chromium without a window: the document it makes of the
// page, and the PDF it prints of it.

#include "record/LineRecord.h"
#include "support/CliProcess.h"
#include "support/RecordedActions.h"
#include "support/SharedFolder.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <unistd.h>

namespace
{

const QString hostile = QStringLiteral("<img src=x onerror=alert(1)>");
const QString hostileMarkup = QStringLiteral("&lt;img src=x onerror=alert(1)&gt;");

RecordedAction Action(const QString &serial, int day, int hour, const QString &station,
                      const QString &usbPath, int code, int attempt = 1)
{
    return SentAction(serial, QDateTime(QDate(2026, 12, 14).addDays(day), QTime(hour, 15), Qt::UTC),
                      station, usbPath, code, attempt);
}

// A week of two stations: most units pass at once, some are done again,
// and the hostile serial number fails at the end.
QList<RecordedAction> AWeekOfTwoStations()
{
    QList<RecordedAction> actions;
    int serial = 100;
    for (int day = 0; day < 5; ++day)
        for (int hour = 7; hour < 15; hour += 2) {
            const QString station = hour % 4 == 3 ? "bench-1" : "bench-2";
            const QString usbPath = QStringLiteral("1-%1").arg(1 + day % 2);
            const QString unit = QStringLiteral("K4-%1").arg(++serial, 4, 10, QLatin1Char('0'));
            const int code = (serial % 7 == 0) ? 3 : (serial % 11 == 0) ? 1 : 0;
            actions << Action(unit, day, hour, station, usbPath, code);
            if (code == 3 && day % 2 == 0)
                actions << Action(unit, day, hour + 1, station, usbPath, 0, 2);
        }
    actions << Action(hostile, 4, 16, "bench-2", "1-3", 3);
    return actions;
}

// Chromium, as CI installs it (scripts/install-deps); the superuser runs
// it without its sandbox.
QStringList ChromiumArguments(const QString &profile)
{
    QStringList arguments = {"--headless", "--disable-gpu", "--no-first-run",
                             "--user-data-dir=" + profile};
    if (::geteuid() == 0)
        arguments << "--no-sandbox";
    return arguments;
}

struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run RunProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    Run run;
    if (!process.waitForFinished(FINISH_TIMEOUT) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        run.err = program.toLocal8Bit() + " did not finish";
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace

class CliHtmlReportTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<EnvironmentScope> zone;
    QString target;
    QString chromium;

    QString Path(const QString &name) const { return folder->filePath(name); }

    // The page of the week's record, written by rure4-cli.
    QString WrittenPage()
    {
        const QString page = Path("week.html");
        if (!QFileInfo::exists(page)) {
            const Result result = RunCli({"line-report", "--record", target, "--html", page});
            if (result.exitCode != 0)
                qWarning() << Text(result);
        }
        return page;
    }

private slots:
    void initTestCase()
    {
        zone = std::make_unique<EnvironmentScope>("TZ", "UTC");
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        target = "sqlite:" + Path("line.sqlite");
        QString error;
        LineRecord line(ParseRecordTarget(target, &error), Path("local.sqlite"));
        QVERIFY2(line.Open(&error), qPrintable(error));
        for (const RecordedAction &action : AWeekOfTwoStations())
            QVERIFY2(line.Append(action, &error), qPrintable(error));
        chromium = QStandardPaths::findExecutable("chromium");
    }

    void cleanupTestCase()
    {
        folder.reset();
        zone.reset();
    }

    // The page goes to the file, and the report's text or JSON document to
    // standard output as without --html.
    void writesThePageBesideTheText_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("text") << QStringList{};
        QTest::newRow("json") << QStringList{"--json"};
    }
    void writesThePageBesideTheText()
    {
        QFETCH(QStringList, options);
        const QString page = Path("beside.html");
        QFile::remove(page);
        const Result result =
            RunCli(QStringList{"line-report", "--record", target, "--html", page} + options);
        QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
        const Result without = RunCli(QStringList{"line-report", "--record", target} + options);
        QCOMPARE(result.out, without.out);
        QVERIFY(result.out.contains("21"));
        const QByteArray html = ReadAll(page);
        QVERIFY(html.startsWith("<!DOCTYPE html>\n"));
        QVERIFY(html.contains("<h2>Yield by day</h2>"));
        QVERIFY(html.contains("<td>" + hostileMarkup.toUtf8() + "</td>"));
        QVERIFY(!html.contains(hostile.toUtf8()));
        QVERIFY(!html.contains("<script") && !html.contains("<img"));
    }

    // "-" is the page alone on standard output, which --json cannot share.
    void thePageOnStandardOutput()
    {
        const Result result = RunCli({"line-report", "--record", target, "--html", "-"});
        QVERIFY2(result.exitCode == 0, qPrintable(Text(result)));
        QVERIFY(result.out.startsWith("<!DOCTYPE html>\n"));
        QVERIFY(result.out.endsWith("</html>\n"));
        const Result both =
            RunCli({"line-report", "--record", target, "--html", "/dev/stdout", "--json"});
        QCOMPARE(both.exitCode, 2);
        QCOMPARE(both.err, "rure4-cli: --json and --html /dev/stdout both write to standard "
                           "output\n");
        QVERIFY(both.out.isEmpty());
    }

    // A page that cannot be written is a file error; a name planted in a
    // folder everyone may write to is not written through.
    void aPageNotWrittenIsAFileError()
    {
        const Result missing =
            RunCli({"line-report", "--record", target, "--html", Path("no-folder/week.html")});
        QCOMPARE(missing.exitCode, 4);
        QVERIFY2(
            missing.err.startsWith("rure4-cli: cannot write " + Path("no-folder/week.html") + ": "),
            qPrintable(missing.err));
        QVERIFY(!missing.out.isEmpty()); // the report's text all the same

        const QString shared = MakeSharedFolder(Path("shared"));
        const QString victim = Path("victim.txt");
        WriteFile(victim, "kept\n");
        QVERIFY(QFile::link(victim, shared + "/week.html"));
        const Result planted =
            RunCli({"line-report", "--record", target, "--html", shared + "/week.html"});
        QCOMPARE(planted.exitCode, 4);
        QVERIFY2(planted.err.contains("cannot write"), qPrintable(planted.err));
        QCOMPARE(ReadAll(victim), QByteArray("kept\n"));
    }

    // The browser's document of the page: the hostile serial number is a
    // cell's text, and nothing of it became an element.
    void theBrowserShowsTheSerialAsText()
    {
        QVERIFY2(!chromium.isEmpty(),
                 "chromium is needed to open the page: install it (scripts/install-deps)");
        const QString page = WrittenPage();
        QVERIFY(QFileInfo::exists(page));
        const Run run = RunProgram(
            chromium, ChromiumArguments(Path("profile-dom")) +
                          QStringList{"--dump-dom", QUrl::fromLocalFile(page).toString()});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        const QString dom = QString::fromUtf8(run.out);
        QVERIFY2(dom.contains("<td>" + hostileMarkup + "</td>"), qPrintable(dom.left(2000)));
        QVERIFY(!dom.contains("<img", Qt::CaseInsensitive));
        QVERIFY(!dom.contains("<script", Qt::CaseInsensitive));
        QVERIFY(!dom.contains("onerror=\"", Qt::CaseInsensitive));
        QVERIFY(dom.contains("<h2>Failing units (their last action failed)</h2>"));
        QCOMPARE(dom.count("<svg "), 4);
    }

    // Printed, every page is A4, and the serial number is text on paper too.
    void itPrintsOnA4()
    {
        QVERIFY2(!chromium.isEmpty(),
                 "chromium is needed to print the page: install it (scripts/install-deps)");
        const QString page = WrittenPage();
        const QString pdf = Path("week.pdf");
        const Run run =
            RunProgram(chromium, ChromiumArguments(Path("profile-pdf")) +
                                     QStringList{"--no-pdf-header-footer", "--print-to-pdf=" + pdf,
                                                 QUrl::fromLocalFile(page).toString()});
        QVERIFY2(run.exitCode == 0 && QFileInfo::exists(pdf), run.err.constData());
        const Run info = RunProgram("pdfinfo", {"-f", "1", "-l", "1000", pdf});
        QVERIFY2(info.exitCode == 0, info.err.constData());
        const QString facts = QString::fromUtf8(info.out);
        static const QRegularExpression pagesLine("^Pages: +(\\d+)$",
                                                  QRegularExpression::MultilineOption);
        const int pages = pagesLine.match(facts).captured(1).toInt();
        QVERIFY2(pages >= 2, qPrintable(facts));
        static const QRegularExpression sizeLine("^Page +\\d+ size: +([0-9.]+) x ([0-9.]+) pts",
                                                 QRegularExpression::MultilineOption);
        int sized = 0;
        for (auto match = sizeLine.globalMatch(facts); match.hasNext();) {
            const QRegularExpressionMatch size = match.next();
            QCOMPARE(qRound(size.captured(1).toDouble()), 595);
            QCOMPARE(qRound(size.captured(2).toDouble()), 842);
            ++sized;
        }
        QCOMPARE(sized, pages);
        const Run text = RunProgram("pdftotext", {pdf, "-"});
        QVERIFY2(text.exitCode == 0, text.err.constData());
        // A cell wraps its text over lines.
        QVERIFY(QString::fromUtf8(text.out)
                    .remove(QRegularExpression("\\s"))
                    .contains("<imgsrc=xonerror=alert(1)>"));
    }
};

QTEST_GUILESS_MAIN(CliHtmlReportTest)
#include "tst_cli_htmlreport.moc"
