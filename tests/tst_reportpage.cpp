// The line report's HTML page and its charts, read back as the elements and
// texts a browser would show.

#include "model/PrintableText.h"
#include "record/ReportCharts.h"
#include "record/ReportPage.h"

#include <QTest>
#include <QXmlStreamReader>

#include <algorithm>

namespace
{

// Done() stamps its actions in UTC as well, so the expected hours and days do not shift with the
// zone of the machine running the tests.
const QTimeZone utc = QTimeZone::utc();
const QString hostile = QStringLiteral("<img src=x onerror=alert(1)>");

// Builds one action with defaults a test can leave alone. Code 0 makes it a pass, other codes a
// failure. days counts on from 2026-12-17: 6 gives 2026-12-23, 24 gives 2027-01-10. time must be
// written HH:mm, or the parsed QTime is invalid.
RecordedAction Done(const QString &serial, int code, const QString &time, int days = 0,
                    const QString &station = QStringLiteral("bench-1"),
                    const QString &usbPath = QStringLiteral("1-1"))
{
    RecordedAction action;
    action.serial = serial;
    action.station = station;
    action.usbPath = usbPath;
    action.command = QStringLiteral("send");
    action.code = code;
    // Codes 1, 4 and 130 get this same text, so the meanings the tests expect for them have to
    // come from the code.
    action.result = code == 0 ? QStringLiteral("ok") : QStringLiteral("link error 3: no reply");
    action.started = QDateTime(QDate(2026, 12, 17).addDays(days),
                               QTime::fromString(time, QStringLiteral("HH:mm")), Qt::UTC);
    return action;
}

// The moment of making is fixed so that the summary line can be compared word for word. Fields not
// set here keep their defaults, which the page words as "Every station; every recorded action".
ReportPageFacts Facts()
{
    ReportPageFacts facts;
    facts.made = QDateTime(QDate(2026, 12, 18), QTime(7, 0), Qt::UTC);
    facts.zone = utc;
    return facts;
}

// The page as the elements it holds, each with its text (its own and that
// of the elements in it) and the elements it lies in.
struct Element {
    QString name;
    QXmlStreamAttributes attributes;
    QString text;
    // Outermost first, so the last index is the direct parent.
    QList<qsizetype> within; // indices of the elements around it
};

// The elements stand in the order of their start tags, a parent before its children. The searches
// return copies, but the indices in within still point into this page's elements.
struct Page {
    QList<Element> elements;
    QString error; // empty when the page is well formed

    QList<Element> Named(const QString &name) const
    {
        QList<Element> found;
        for (const Element &element : elements)
            if (element.name == name)
                found << element;
        return found;
    }
    QStringList Texts(const QString &name) const
    {
        QStringList texts;
        for (const Element &element : Named(name))
            texts << element.text;
        return texts;
    }
    // The elements named name inside the figure whose caption is caption.
    QList<Element> InFigure(const QString &caption, const QString &name) const
    {
        // The caption's direct parent is taken as the figure. While this stays -1 nothing matches,
        // so an unknown caption gives an empty list.
        qsizetype figure = -1;
        for (qsizetype at = 0; at < elements.size(); ++at)
            if (elements[at].name == QLatin1String("figcaption") && elements[at].text == caption)
                figure = elements[at].within.constLast();
        QList<Element> found;
        for (const Element &element : elements)
            if (figure >= 0 && element.name == name && element.within.contains(figure))
                found << element;
        return found;
    }
    // Those of them drawn as they are, not a pattern's.
    QList<Element> Drawn(const QString &caption, const QString &name) const
    {
        // The shapes inside a pattern element make up a hatch and would otherwise be counted as
        // bars, so an element with a pattern at whatever depth around it is dropped.
        QList<Element> drawn;
        for (const Element &element : InFigure(caption, name))
            if (std::none_of(element.within.begin(), element.within.end(), [this](qsizetype at) {
                    return elements[at].name == QLatin1String("pattern");
                }))
                drawn << element;
        return drawn;
    }
    QStringList TextsInFigure(const QString &caption) const
    {
        QStringList texts;
        for (const Element &element : InFigure(caption, QStringLiteral("text")))
            texts << element.text;
        return texts;
    }
    // The rows of the table whose first header is first, as their cells' texts.
    QList<QStringList> TableRows(const QString &first) const
    {
        qsizetype table = -1;
        // Counts back from the first header cell with this text: its row is at size - 1, the
        // section around the row at size - 2, the table at size - 3. Inside html, body, table,
        // thead and tr the size is 5, and index 2 is the table. The row must therefore lie in a
        // thead or the like.
        for (const Element &element : elements)
            if (table < 0 && element.name == QLatin1String("th") && element.text == first)
                table = element.within[element.within.size() - 3];
        QList<QStringList> rows;
        for (const Element &element : elements) {
            if (table < 0 || !element.within.contains(table))
                continue;
            // A row's start tag comes before those of its cells, so rows.last() is the row being
            // filled. The header is kept as row 0; data starts at row 1.
            if (element.name == QLatin1String("tr"))
                rows << QStringList();
            else if (element.name == QLatin1String("td") || element.name == QLatin1String("th"))
                rows.last() << element.text;
        }
        return rows;
    }
};

// Uses an XML parser, which is stricter than a browser: an unclosed tag or a bare ampersand ends
// the reading with an error, and the elements read so far are kept. open is the stack of elements
// not yet closed.
Page Read(const QByteArray &html)
{
    Page page;
    QXmlStreamReader reader(html);
    QList<qsizetype> open;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // open is copied before the new index goes on it, so an element does not lie within
            // itself.
            page.elements << Element{reader.name().toString(), reader.attributes(), {}, open};
            open << page.elements.size() - 1;
            break;
        case QXmlStreamReader::EndElement:
            open.removeLast();
            break;
        case QXmlStreamReader::Characters:
            // Text goes to each open element, not just the innermost. If a td holds x and then a b
            // element with y, the td gets xy and the b gets y.
            for (const qsizetype at : std::as_const(open))
                page.elements[at].text += reader.text();
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        page.error = reader.errorString();
    return page;
}

// What could run or fetch: no such element, no handler, no link.
QStringList Active(const Page &page)
{
    QStringList found;
    for (const Element &element : page.elements) {
        // HTML ignores the case of a tag, while the XML reader keeps it as written.
        for (const char *name : {"script", "img", "iframe", "object", "embed", "link", "a",
                                 "foreignObject", "image", "use", "base", "form"})
            if (element.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                found << element.name;
        for (const QXmlStreamAttribute &attribute : element.attributes) {
            const QString name = attribute.name().toString().toLower();
            // A value starting with url(# points into the page itself, as the hatch fills do, and
            // passes. The text of the style element is not looked at here;
            // standsAloneAndPrintsOnA4() searches it.
            if (name.startsWith(QLatin1String("on")) || name == QLatin1String("src") ||
                name.endsWith(QLatin1String("href")) ||
                (attribute.value().contains(QLatin1String("url(")) &&
                 !attribute.value().startsWith(QLatin1String("url(#"))))
                found << element.name + u' ' + name;
        }
    }
    return found;
}

} // namespace

// QTest runs each private slot as a test, with the rows filled in by the slot of the same name
// ending in _data, if there is one. All but markupText() make a whole page and examine it after
// Read().
class ReportPageTest : public QObject
{
    Q_OBJECT

private slots:
    // A text from the record that is markup shows as the characters it
    // holds, wherever it goes; a character a terminal acts on shows as its
    // escape.
    void recordTextsShowAsTheirCharacters_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        // Pasted in raw, these would close the cell, break out of an attribute's quotes, be
        // unescaped once too often, be filled in by a later QString::arg(), steer a terminal or
        // reverse the reading order.
        const QStringList texts = {
            hostile,
            "</td></tr></table><script>alert(1)</script>",
            "\"'><svg onload=alert(1)>",
            "&amp; &lt;b&gt; ]]> <!-- -->",
            "%1 %2 %3",
            "\x1b[2Jred",
            QString::fromUtf8("K4\u202Egnp.exe"),
        };
        // Five fields by seven texts make 35 rows. The row names use the printable form, which
        // keeps the escape character out of the test's own log.
        for (const char *field : {"serial", "station", "usbPath", "command", "result"})
            for (const QString &text : texts)
                QTest::addRow("%s: %s", field, qPrintable(PrintableText(text)))
                    << QString::fromLatin1(field) << text;
    }
    void recordTextsShowAsTheirCharacters()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        // It has to fail, since the table read below lists failures; the passing K4-0000 must not
        // turn up there.
        RecordedAction action = Done("K4-0001", 3, "09:00");
        if (field == "serial")
            action.serial = text;
        else if (field == "station")
            action.station = text;
        else if (field == "usbPath")
            action.usbPath = text;
        else if (field == "command")
            action.command = text;
        else
            action.result = text;
        const QList<RecordedAction> actions = {Done("K4-0000", 0, "08:00"), action};
        ReportPageFacts facts = Facts();
        facts.notes << text;
        const Page page = Read(LineReportPage(MakeLineReport(actions), facts));
        QVERIFY2(page.error.isEmpty(), qPrintable(page.error));
        QCOMPARE(Active(page), QStringList());
        const QString shown = PrintableText(text);
        const QList<QStringList> failing = page.TableRows("Serial number");
        // The header and one failure. Checked first because failing[1] would be out of range
        // without the second row.
        QCOMPARE(failing.size(), 2);
        const QStringList expected = {
            field == "serial" ? shown : "K4-0001",
            field == "station" ? shown : "bench-1",
            field == "usbPath" ? shown : "1-1",
            "2026-12-17 09:00:00",
            field == "command" ? shown : "send",
            "exit status 3 (link error): " +
                (field == "result" ? shown : QStringLiteral("link error 3: no reply")),
        };
        QCOMPARE(failing[1], expected);
        QCOMPARE(page.Texts("li"), QStringList{shown});
        if (field == "station")
            QVERIFY(page.Texts("td").contains(shown));
    }

    // One page that needs nothing else: its style inside it, made for A4,
    // charts kept whole on a page, nothing that runs or is fetched.
    void standsAloneAndPrintsOnA4()
    {
        const QByteArray html = LineReportPage(
            MakeLineReport({Done("K1", 0, "08:00"), Done("K2", 3, "09:00")}), Facts());
        const Page page = Read(html);
        QVERIFY2(page.error.isEmpty(), qPrintable(page.error));
        QCOMPARE(Active(page), QStringList());
        const QString style = page.Texts("style").value(0);
        QVERIFY(style.contains("@page { size: A4;"));
        QVERIFY(style.contains("figure { margin: 0 0 10pt; break-inside: avoid;"));
        QVERIFY(style.contains("max-width: 100%"));
        QVERIFY(!style.contains("url(") && !style.contains("@import"));
        // The policy is expected in the second meta element. 'none' forbids loading anything, and
        // 'unsafe-inline' is needed for the page's own style element to apply.
        QCOMPARE(page.Named("meta").value(1).attributes.value("content").toString(),
                 "default-src 'none'; style-src 'unsafe-inline'");
        QCOMPARE(page.Texts("h1"), QStringList{"Line report"});
        QCOMPARE(page.Texts("p").value(0),
                 "Every station; every recorded action; 2 action(s); made 2026-12-18 07:00:00; "
                 "times in UTC.");
        QVERIFY(html.startsWith("<!DOCTYPE html>\n"));
    }

    // The yield by hour within a day, by day beyond it; each bar with its
    // words, the yield first and the first-pass yield second.
    void yieldByPeriod_data()
    {
        QTest::addColumn<QList<RecordedAction>>("actions");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("texts");
        // A yield chart opens with these seven texts, which is why other tests skip them with
        // mid(7) or start at value(7).
        const QStringList legendAndAxis = {"Yield (bar 1 of each row)",
                                           "First-pass yield (bar 2 of each row)",
                                           "0%",
                                           "25%",
                                           "50%",
                                           "75%",
                                           "100%"};
        // K2 fails at 08:20 and passes at 09:05. It counts once, in the hour of its last action,
        // and passes for the yield but not for the first-pass yield. With K3 failing, 09:00 has 1
        // of 2 and 0 of 2; 08:00 holds K1 alone.
        QTest::newRow("a shift by the hour")
            << QList<RecordedAction>{Done("K1", 0, "08:10"), Done("K2", 3, "08:20"),
                                     Done("K2", 0, "09:05"), Done("K3", 1, "09:40")}
            << "Yield by hour"
            << "Units by the hour of their last action"
            << legendAndAxis + QStringList{"2026-12-17 08:00", "100.0% (1 of 1)", "100.0% (1 of 1)",
                                           "2026-12-17 09:00", "50.0% (1 of 2)",  "0.0% (0 of 2)"};
        // Days without units get no row, so the 23rd follows the 17th at once. K2 failed and K3
        // passed, both at the first try, so the two yields agree.
        QTest::newRow("a week by the day")
            << QList<RecordedAction>{Done("K1", 0, "08:10"), Done("K2", 3, "08:20", 6),
                                     Done("K3", 0, "10:00", 6)}
            << "Yield by day"
            << "Units by the day of their last action"
            << legendAndAxis + QStringList{"2026-12-17 Thu", "100.0% (1 of 1)", "100.0% (1 of 1)",
                                           "2026-12-23 Wed", "50.0% (1 of 2)",  "50.0% (1 of 2)"};
    }
    void yieldByPeriod()
    {
        QFETCH(QList<RecordedAction>, actions);
        QFETCH(QString, heading);
        QFETCH(QString, caption);
        QFETCH(QStringList, texts);
        const Page page = Read(LineReportPage(MakeLineReport(actions), Facts()));
        QVERIFY(page.Texts("h2").contains(heading));
        QCOMPARE(page.TextsInFigure(caption), texts);
        // The first-pass bars are told apart by a hatch besides the colour.
        const QList<Element> bars = page.Drawn(caption, "rect");
        // Two legend swatches, then two bars for each of two periods, so a new data row needs two
        // periods as well. Index 1 is the first-pass swatch, 2 the first period's yield and 3 its
        // first-pass yield.
        QCOMPARE(bars.size(), 2 + 2 * 2);
        QCOMPARE(bars[1].attributes.value("fill").toString(), "url(#period-0-hatch-1)");
        QCOMPARE(bars[3].attributes.value("fill").toString(), "url(#period-0-hatch-1)");
        QVERIFY(!bars[2].attributes.value("fill").startsWith(QLatin1String("url(")));
    }

    // More periods than a page holds go into several charts, none split.
    void manyPeriodsMakeSeveralCharts()
    {
        QList<RecordedAction> actions;
        for (int day = 0; day < 30; ++day)
            actions << Done(QStringLiteral("K%1").arg(day), 0, "08:00", day);
        const Page page = Read(LineReportPage(MakeLineReport(actions), Facts()));
        const QStringList captions = page.Texts("figcaption").filter("by the day");
        QCOMPARE(captions, (QStringList{"Units by the day of their last action (1 to 24 of 30)",
                                        "Units by the day of their last action (25 to 30 of 30)"}));
        // A chart takes 24 periods, so the first ends on 2027-01-09. The second runs from
        // 2027-01-10 to 2027-01-15, and its six labels all start with 2027-.
        QCOMPARE(page.TextsInFigure(captions[1]).filter("2027-").size(), 6);
        QCOMPARE(page.TextsInFigure(captions[1]).value(7), "2027-01-10 Sun");
    }

    // The failures most first, a lower code first among equals, with the
    // cumulative share at each bar.
    void failuresMostFirst()
    {
        QList<RecordedAction> actions;
        int unit = 0;
        // Each pair is a code and its count, ten failures in all, given in the order of the codes
        // so that the page has to sort them. Sorted, the counts are 5, 2, 2 and 1; their running
        // sums 5, 7, 9 and 10 give 50, 70, 90 and 100 percent.
        for (const auto &[code, count] : {std::pair{1, 2}, {3, 5}, {4, 1}, {130, 2}})
            for (int time = 0; time < count; ++time)
                actions << Done(QStringLiteral("K%1").arg(++unit), code, "08:00");
        const Page page = Read(LineReportPage(MakeLineReport(actions), Facts()));
        const QString caption = "Failed actions by exit status, most first";
        // Thirteen texts come before the first bar's. Each bar then gives its count, code and
        // meaning; the four shares follow together.
        QCOMPARE(page.TextsInFigure(caption).mid(13),
                 (QStringList{"5", "3", "link error", "2", "1", "a difference", "2", "130",
                              "interrupted", "1", "4", "file error", "50.0%", "70.0%", "90.0%",
                              "100.0%", "Under each bar: the exit status and its meaning."}));
        // The first drawn rect is not a bar and is skipped. The bars stand 36 high for each
        // failure: 5 x 36 = 180 for the first, 1 x 36 for the last.
        QList<double> heights;
        for (const Element &bar : page.Drawn(caption, "rect").mid(1))
            heights << bar.attributes.value("height").toDouble();
        QCOMPARE(heights.size(), 4);
        QVERIFY(std::is_sorted(heights.rbegin(), heights.rend()));
        QCOMPARE(heights[0], 180.0);
        QCOMPARE(heights[3], 36.0);
        QCOMPARE(
            page.TableRows("Exit status"),
            (QList<QStringList>{{"Exit status", "Meaning", "Failed actions", "Cumulative share"},
                                {"3", "link error", "5", "50.0%"},
                                {"1", "a difference", "2", "70.0%"},
                                {"130", "interrupted", "2", "90.0%"},
                                {"4", "file error", "1", "100.0%"}}));
    }

    // One station: one row in its chart and its table.
    void oneStation()
    {
        const Page page = Read(LineReportPage(
            MakeLineReport({Done("K1", 0, "08:00"), Done("K2", 0, "08:30", 0, "bench-1", "1-2")}),
            Facts()));
        QCOMPARE(page.TextsInFigure("Units by the station of their last action").mid(7),
                 (QStringList{"bench-1", "100.0% (2 of 2)", "100.0% (2 of 2)"}));
        QCOMPARE(page.TableRows("Station"),
                 (QList<QStringList>{
                     {"Station", "Units done", "Passed", "Failed", "Yield", "First-pass yield"},
                     {"bench-1", "2", "2", "0", "100.0%", "100.0%"}}));
        QCOMPARE(page.TextsInFigure("Units by the socket of their last action").mid(7),
                 (QStringList{"bench-1 1-1", "100.0% (1 of 1)", "100.0% (1 of 1)", "bench-1 1-2",
                              "100.0% (1 of 1)", "100.0% (1 of 1)"}));
        // Without failures the chart is still there, with one sentence in place of the bars.
        QCOMPARE(page.TextsInFigure("Failed actions by exit status, most first").mid(13),
                 QStringList{"No failed actions."});
        // No rows means the table is absent; an empty table would still give its header row.
        QCOMPARE(page.TableRows("Serial number"), QList<QStringList>{});
    }

    // With nothing recorded the page drops its charts and says so, while the summary and the
    // notice of waiting actions still appear.
    void emptyRecord()
    {
        ReportPageFacts facts = Facts();
        facts.station = "bench-9";
        facts.since = QDateTime(QDate(2026, 12, 14), QTime(0, 0), Qt::UTC);
        facts.waiting = 2;
        const Page page = Read(LineReportPage(MakeLineReport({}), facts));
        QVERIFY2(page.error.isEmpty(), qPrintable(page.error));
        QCOMPARE(page.Named("svg").size(), 0);
        QCOMPARE(page.Texts("p"),
                 (QStringList{"The station bench-9; actions since 2026-12-14 00:00:00; 0 "
                              "action(s); made 2026-12-18 07:00:00; times in UTC.",
                              "No actions recorded."}));
        QCOMPARE(page.Texts("li"),
                 QStringList{"Still to be sent from this computer to the shared record: 2 "
                             "action(s)."});
    }

    // A label too long for the chart is cut; the tables hold it whole.
    void aLongNameIsCutInTheChart()
    {
        const QString name(200, u'W');
        const Page page =
            Read(LineReportPage(MakeLineReport({Done("K1", 0, "08:00", 0, name)}), Facts()));
        // The label keeps 29 letters and ends in an ellipsis, 30 characters in all.
        QCOMPARE(page.TextsInFigure("Units by the station of their last action").value(7),
                 QString(29, u'W') + QChar(0x2026));
        QCOMPARE(page.TableRows("Station").value(1).value(0), name);
    }

    // A parsed page no longer shows how a character was escaped, so the exact spelling is pinned
    // here.
    void markupText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("markup");
        QTest::newRow("plain") << "bench-1"
                               << "bench-1";
        QTest::newRow("tag") << hostile << "&lt;img src=x onerror=alert(1)&gt;";
        QTest::newRow("quotes") << "a\"b'c"
                                << "a&quot;b&#39;c";
        // The text is taken literally: its ampersand is escaped again, and a browser then shows
        // the same five characters.
        QTest::newRow("ampersand") << "&amp;"
                                   << "&amp;amp;";
        // Control characters become printable escapes, not entities; XML 1.0 does not allow this
        // one even as a character reference.
        QTest::newRow("escape") << "\x1b[2J"
                                << "\\x1b[2J";
        QTest::newRow("newline") << "a\nb"
                                 << "a\\nb";
    }
    void markupText()
    {
        QFETCH(QString, text);
        QFETCH(QString, markup);
        QCOMPARE(MarkupText(text), markup);
    }
};

QTEST_GUILESS_MAIN(ReportPageTest)
#include "tst_reportpage.moc"
