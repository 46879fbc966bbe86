/*
 * Turns a board snapshot into the bodies that the station's server sends, and maps requests to
 * answers. ServedFor picks one value for a method and path, and StatusCodeOf and ContentTypeOf
 * derive the reply's status and type from that value. StatusJson and MetricsText each render one
 * StationSnapshot, and StatusEvent wraps the same JSON for the stream, so that polling and
 * streaming clients read one format. The functions keep no state between calls.
 */
#include "serve/StationPages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace
{

// Gives UTC with milliseconds, or JSON null for an invalid time, so that a reader can tell a time
// that was never set from a real one.
QJsonValue TimeValue(const QDateTime &time)
{
    return time.isValid() ? QJsonValue(time.toUTC().toString(Qt::ISODateWithMs)) : QJsonValue();
}

// The keys up to "since" are there in every state. The others depend on it, and an idle tile has
// none of them, so a reader must look at "state" first.
QJsonObject TileJson(const StationTile &tile)
{
    QJsonObject object{{QStringLiteral("socket"), tile.socket},
                       {QStringLiteral("state"), TileStateName(tile.state)},
                       {QStringLiteral("serial"), tile.serial},
                       {QStringLiteral("port"), tile.port},
                       {QStringLiteral("usb_path"), tile.usbPath},
                       {QStringLiteral("since"), TimeValue(tile.since)}};
    if (tile.state == TileState::Working) {
        object.insert(QStringLiteral("activity"), tile.activity);
        object.insert(QStringLiteral("done"), tile.done);
        object.insert(QStringLiteral("total"), tile.total);
    }
    if (tile.state == TileState::Pass || tile.state == TileState::Fail) {
        object.insert(QStringLiteral("result"), tile.result);
        object.insert(QStringLiteral("code"), tile.code);
        object.insert(QStringLiteral("seconds"), tile.seconds);
    }
    return object;
}

QJsonObject FinishedJson(const FinishedUnit &unit)
{
    // The verdict is in capitals, whereas a tile's state for the same outcome is the lower-case
    // "pass" or "fail".
    return {
        {QStringLiteral("socket"), unit.socket},
        {QStringLiteral("serial"), unit.serial},
        {QStringLiteral("port"), unit.port},
        {QStringLiteral("usb_path"), unit.usbPath},
        {QStringLiteral("verdict"), unit.passed ? QStringLiteral("PASS") : QStringLiteral("FAIL")},
        {QStringLiteral("result"), unit.result},
        {QStringLiteral("code"), unit.code},
        {QStringLiteral("ended"), TimeValue(unit.ended)},
        {QStringLiteral("seconds"), unit.seconds}};
}

QByteArray Number(double value)
{
    return QByteArray::number(value, 'g', 15);
}

} // namespace

QString TileStateName(TileState state)
{
    switch (state) {
    case TileState::Idle:
        return QStringLiteral("idle");
    case TileState::Working:
        return QStringLiteral("working");
    case TileState::Pass:
        return QStringLiteral("pass");
    case TileState::Fail:
        return QStringLiteral("fail");
    }
    // Reached only by a value outside the enumeration. As the switch has no default, compilers can
    // warn when a new state lacks a name.
    return {};
}

// The method is checked first, so a POST to an unknown path is NotAllowed, not NotFound. Paths
// must match exactly, case included.
Served ServedFor(const QByteArray &method, const QByteArray &path)
{
    if (method != "GET" && method != "HEAD")
        return Served::NotAllowed;
    // Cuts at the first question mark: "/status.json?t=5" is looked up as "/status.json".
    const qsizetype query = path.indexOf('?');
    const QByteArray file = query < 0 ? path : path.left(query);
    if (file == "/" || file == "/index.html")
        return Served::Page;
    if (file == "/station.js")
        return Served::Script;
    if (file == "/station.css")
        return Served::Style;
    if (file == "/status.json")
        return Served::Status;
    if (file == "/events")
        return Served::Events;
    if (file == "/metrics")
        return Served::Metrics;
    return Served::NotFound;
}

int StatusCodeOf(Served served)
{
    switch (served) {
    case Served::NotFound:
        return 404;
    case Served::NotAllowed:
        return 405;
    // A new kind of failure needs a case of its own above, or it would be sent as a success.
    default:
        return 200;
    }
}

QByteArray ContentTypeOf(Served served)
{
    switch (served) {
    case Served::Page:
        return "text/html; charset=utf-8";
    case Served::Script:
        return "text/javascript; charset=utf-8";
    case Served::Style:
        return "text/css; charset=utf-8";
    case Served::Status:
        return "application/json";
    // A browser's EventSource gives up on a stream of another type.
    case Served::Events:
        return "text/event-stream; charset=utf-8";
    case Served::Metrics:
        return "text/plain; version=0.0.4; charset=utf-8";
    default:
        return "text/plain; charset=utf-8";
    }
}

QList<QPair<QByteArray, QByteArray>> SecurityHeaders()
{
    // default-src forbids everything, and the directives after it open single uses for this
    // origin. Without connect-src the page could neither fetch /status.json nor open /events.
    // Inline scripts and styles stay blocked, so they have to come as files.
    return {{"Content-Security-Policy",
             "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
             "img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
            {"X-Content-Type-Options", "nosniff"},
            {"Cache-Control", "no-store"},
            {"Referrer-Policy", "no-referrer"},
            {"X-Frame-Options", "DENY"}};
}

QByteArray StatusJson(const StationSnapshot &snapshot)
{
    QJsonArray tiles;
    for (const StationTile &tile : snapshot.tiles)
        tiles << TileJson(tile);
    QJsonArray last;
    for (const FinishedUnit &unit : snapshot.last)
        last << FinishedJson(unit);
    QJsonArray failures;
    // An array keeps the snapshot's order, which an object with the codes as keys would lose,
    // because QJsonObject sorts its keys.
    for (const auto &[code, count] : snapshot.failuresByCode)
        failures << QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("count"), count}};
    // The yield is a fraction, 19 passed of 20 done giving 0.95, and null while nothing is done,
    // which also avoids dividing by zero. A negative recordWaiting means that there is no count
    // and becomes null, while 0 stays a real count.
    const QJsonObject session{
        {QStringLiteral("started"), TimeValue(snapshot.started)},
        {QStringLiteral("done"), snapshot.done},
        {QStringLiteral("passed"), snapshot.passed},
        {QStringLiteral("failed"), snapshot.failed},
        {QStringLiteral("failures_by_code"), failures},
        {QStringLiteral("yield"),
         snapshot.done > 0 ? QJsonValue(double(snapshot.passed) / snapshot.done) : QJsonValue()},
        {QStringLiteral("in_progress"), snapshot.inProgress},
        {QStringLiteral("record_waiting"),
         snapshot.recordWaiting >= 0 ? QJsonValue(snapshot.recordWaiting) : QJsonValue()}};
    // The generation is sent as a double, which holds whole numbers exactly up to 2^53.
    const QJsonObject document{{QStringLiteral("program"), QStringLiteral("rure4-cli")},
                               {QStringLiteral("version"), snapshot.version},
                               {QStringLiteral("command"), snapshot.command},
                               {QStringLiteral("station"), snapshot.station},
                               {QStringLiteral("generation"), double(snapshot.generation)},
                               {QStringLiteral("tiles"), tiles},
                               {QStringLiteral("session"), session},
                               {QStringLiteral("last_units"), last}};
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

// The blank line at the end closes the event; without it the browser would go on waiting for
// further fields.
QByteArray StatusEvent(const StationSnapshot &snapshot)
{
    // Compact JSON holds no line break, so that it is one data line.
    return "event: status\ndata: " + StatusJson(snapshot) + "\n\n";
}

QByteArray MetricLabelValue(const QString &value)
{
    QByteArray quoted = value.toUtf8();
    // Backslashes must be doubled first. Done after the quotes, the step would also double the
    // backslash just put before each quote and so end the label value early.
    quoted.replace('\\', "\\\\").replace('"', "\\\"").replace('\n', "\\n");
    return '"' + quoted + '"';
}

QByteArray MetricsText(const StationSnapshot &snapshot)
{
    QByteArray text;
    // Writes the HELP and TYPE lines that open a family. Its samples must follow directly, before
    // the next family is opened.
    const auto family = [&text](const char *name, const char *type, const char *help) {
        text += QByteArray("# HELP ") + name + ' ' + help + "\n# TYPE " + name + ' ' + type + '\n';
    };
    family("rure4_units_total", "counter",
           "Units done by the station since it started, by result.");
    text += "rure4_units_total{result=\"pass\"} " + QByteArray::number(snapshot.passed) + '\n';
    text += "rure4_units_total{result=\"fail\"} " + QByteArray::number(snapshot.failed) + '\n';
    family("rure4_unit_failures_total", "counter",
           "Units failed since the station started, by failure code.");
    for (const auto &[code, count] : snapshot.failuresByCode)
        text += "rure4_unit_failures_total{code=" + MetricLabelValue(code) + "} " +
                QByteArray::number(count) + '\n';
    family("rure4_unit_duration_seconds", "histogram", "How long each unit's action took.");
    // The snapshot counts each bucket by itself, but the format wants running totals: counts of 2,
    // 3 and 1 become 2, 5 and 6. The count past the last bound gets "+Inf", and the closing _count
    // repeats the final total, as the two must agree.
    quint64 cumulative = 0;
    const std::vector<double> &bounds = DurationBuckets();
    for (std::size_t bucket = 0; bucket < snapshot.durationCounts.size(); ++bucket) {
        cumulative += snapshot.durationCounts[bucket];
        const QByteArray bound = bucket < bounds.size() ? Number(bounds[bucket]) : "+Inf";
        text += "rure4_unit_duration_seconds_bucket{le=\"" + bound + "\"} " +
                QByteArray::number(cumulative) + '\n';
    }
    text += "rure4_unit_duration_seconds_sum " + Number(snapshot.durationSum) + '\n';
    text += "rure4_unit_duration_seconds_count " + QByteArray::number(cumulative) + '\n';
    family("rure4_units_in_progress", "gauge", "Units the station is working on now.");
    text += "rure4_units_in_progress " + QByteArray::number(snapshot.inProgress) + '\n';
    // Without a count the family is left out, where the JSON has null, so that no negative number
    // is ever scraped.
    if (snapshot.recordWaiting >= 0) {
        family("rure4_record_actions_waiting", "gauge",
               "Device actions waiting to be kept in or sent to the line record.");
        text += "rure4_record_actions_waiting " + QByteArray::number(snapshot.recordWaiting) + '\n';
    }
    family("rure4_station_start_time_seconds", "gauge",
           "When the station started, in seconds since the Unix epoch.");
    text += "rure4_station_start_time_seconds " +
            Number(double(snapshot.started.toMSecsSinceEpoch()) / 1000) + '\n';
    family("rure4_station_info", "gauge", "The station's program version, command and name.");
    // The value is a constant 1; the facts are in the labels, which queries can join to the other
    // series.
    text += "rure4_station_info{version=" + MetricLabelValue(snapshot.version) +
            ",command=" + MetricLabelValue(snapshot.command) +
            ",station=" + MetricLabelValue(snapshot.station) + "} 1\n";
    return text;
}
