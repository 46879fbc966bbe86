#include "cli/RecordCommands.h"

#include "cli/JsonOutput.h"
#include "cli/Messages.h"
#include "cli/RecordWait.h"
#include "cli/SettingsInput.h"
#include "model/ControlNames.h"
#include "model/MemoryControls.h"
#include "record/LineRecord.h"
#include "record/LineReport.h"
#include "record/RecordQueries.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace
{

QString Tr(const char *text)
{
    return QCoreApplication::translate("RecordCommands", text);
}

QString LocalTime(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString Shown(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

QJsonValue TextOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// The record the request names, opened for a question: a local file that is
// not there is not made. Null, said on standard error, when there is none to
// ask or the local file cannot be read.
std::unique_ptr<LineRecord> OpenedRecord(const CliRequest &request, ExitStatus *status)
{
    if (request.record.engine == RecordTarget::Engine::None) {
        Complain(Tr("with --no-record there is no record to ask"));
        *status = ExitStatus::Usage;
        return nullptr;
    }
    auto record = std::make_unique<LineRecord>(request.record, DefaultRecordPath());
    QString error;
    if (!record->Open(&error, LineRecord::LocalFile::OnlyIfThere)) {
        Complain(Tr("cannot read the record %1: %2").arg(request.record.Shown(), error));
        *status = ExitStatus::File;
        return nullptr;
    }
    return record;
}

bool Shared(const CliRequest &request)
{
    return request.record.engine == RecordTarget::Engine::PostgreSQL;
}

// No file: nothing was ever recorded in it.
bool NothingRecordedYet(const CliRequest &request)
{
    return request.record.engine == RecordTarget::Engine::SQLite &&
           !QFileInfo::exists(request.record.path);
}

// A shared record that cannot be reached answers nothing: the actions that
// wait here alone would be taken for the whole.
bool Reached(const CliRequest &request, LineRecord &record, ExitStatus *status)
{
    if (!Shared(request))
        return true;
    const LineRecord::Status state = record.Check();
    if (state.reachable)
        return true;
    Complain(Tr("cannot reach the record %1: %2").arg(request.record.Shown(), state.error));
    *status = ExitStatus::File;
    return false;
}

// The actions a question asks for, from the record the request names:
// none when nothing was recorded yet; nullopt, said on standard error, with
// the status in *status when the record cannot be asked or read.
using Question = std::function<QList<RecordedAction>(LineRecord &, QString *error)>;
std::optional<QList<RecordedAction>> Asked(const CliRequest &request, const Question &question,
                                           ExitStatus *status)
{
    if (NothingRecordedYet(request))
        return QList<RecordedAction>();
    const std::unique_ptr<LineRecord> record = OpenedRecord(request, status);
    if (!record || !Reached(request, *record, status))
        return std::nullopt;
    QString error;
    QList<RecordedAction> actions = question(*record, &error);
    if (!error.isEmpty()) {
        Complain(Tr("cannot read the record %1: %2").arg(request.record.Shown(), error));
        *status = ExitStatus::File;
        return std::nullopt;
    }
    return actions;
}

QString Firmware(const RecordedAction &action)
{
    if (!action.firmwareBefore.isEmpty() && !action.firmwareAfter.isEmpty() &&
        action.firmwareBefore != action.firmwareAfter)
        return action.firmwareBefore + QStringLiteral("->") + action.firmwareAfter;
    return Shown(action.firmwareAfter.isEmpty() ? action.firmwareBefore : action.firmwareAfter);
}

// "2026-12-17 13:00:05  bench-2  1-2.3  ttyUSB0  send  ok  tech  4f"
QString HistoryLine(const RecordedAction &action)
{
    return QStringList{LocalTime(action.started),  Shown(action.station), Shown(action.usbPath),
                       Shown(action.port),         Shown(action.command), Shown(action.result),
                       Shown(action.operatorName), Firmware(action)}
        .join(QStringLiteral("  "));
}

QString HeldText(const QList<int> &held)
{
    QStringList pairs;
    for (const int value : held)
        pairs << (value < 0 ? QStringLiteral("--")
                            : QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper());
    return pairs.join(u' ');
}

QString FromText(const QList<QDateTime> &from)
{
    if (from.size() == 1)
        return LocalTime(from.first());
    return Tr("%1 to %2").arg(LocalTime(from.last()), LocalTime(from.first()));
}

QJsonObject ActionJson(const RecordedAction &action)
{
    return QJsonObject{
        {QStringLiteral("id"), action.id.toString(QUuid::WithoutBraces)},
        {QStringLiteral("serial"), action.serial},
        {QStringLiteral("usb_path"), TextOrNull(action.usbPath)},
        {QStringLiteral("port"), TextOrNull(action.port)},
        {QStringLiteral("station"), action.station},
        {QStringLiteral("operator"), action.operatorName},
        {QStringLiteral("session"), action.session},
        {QStringLiteral("command"), action.command},
        {QStringLiteral("attempt"), action.attempt},
        {QStringLiteral("started"), action.started.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("duration_ms"), action.durationMs},
        {QStringLiteral("result"), action.result},
        {QStringLiteral("code"), action.code},
        {QStringLiteral("detail"), action.detail},
        {QStringLiteral("firmware_before"), TextOrNull(action.firmwareBefore)},
        {QStringLiteral("firmware_after"), TextOrNull(action.firmwareAfter)},
        {QStringLiteral("image_sha256"), TextOrNull(action.imageSha256)},
        {QStringLiteral("settings_file"), TextOrNull(action.settingsFile)},
        {QStringLiteral("settings_sha256"), TextOrNull(action.settingsSha256)},
        {QStringLiteral("memories"), TextOrNull(MemoriesText(action.memories))},
        {QStringLiteral("tool_version"), action.toolVersion},
    };
}

bool WritesToStandardOutput(const QString &output)
{
    return output == QLatin1String(STANDARD_INPUT_NAME) || output == QLatin1String("/dev/stdout");
}

// The settings file of what the unit last held; on failure says why and
// returns ExitStatus::File.
ExitStatus LastHeldFile(const QString &serial, const QList<RecordedAction> &newestFirst,
                        QByteArray *contents)
{
    const QList<int> held = LastHeldMemories(newestFirst);
    if (held.isEmpty()) {
        Complain(Tr("no settings file for %1: no recorded action read or wrote its memories")
                     .arg(serial));
        return ExitStatus::File;
    }
    QList<int> unknown;
    for (const int memory : MemoriesTheFileNeeds(LastFirmwareRevision(newestFirst)))
        if (held.value(memory, -1) < 0)
            unknown << memory;
    if (!unknown.isEmpty()) {
        Complain(Tr("no settings file for %1: no recorded action read or wrote the memories %2, "
                    "which the file needs; read them from the unit with 'rure4-cli get'")
                     .arg(serial, MemoryRanges(unknown)));
        return ExitStatus::File;
    }
    // Memories the unit's firmware does not have are zeros, as get writes them.
    MemoryImage image{};
    for (int memory = 0; memory < MEMORY_COUNT && memory < held.size(); ++memory)
        if (held[memory] >= 0)
            image[memory] = std::uint8_t(held[memory]);
    WindowlessControls controls;
    controls.LoadControlsFromImage(image);
    *contents = SettingsFileOf(controls);
    return ExitStatus::Success;
}

QString CountsText(const YieldCounts &counts)
{
    return Tr("%1 unit(s) done, %2 passed, %3 failed, yield %4, first-pass yield %5")
        .arg(counts.done)
        .arg(counts.passed)
        .arg(counts.failed)
        .arg(YieldText(counts.passed, counts.done), YieldText(counts.passedFirstTime, counts.done));
}

QJsonValue Ratio(int part, int whole)
{
    return whole == 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(double(part) / double(whole));
}

QJsonObject CountsJson(const YieldCounts &counts)
{
    return QJsonObject{
        {QStringLiteral("done"), counts.done},
        {QStringLiteral("passed"), counts.passed},
        {QStringLiteral("failed"), counts.failed},
        {QStringLiteral("passed_first_time"), counts.passedFirstTime},
        {QStringLiteral("yield"), Ratio(counts.passed, counts.done)},
        {QStringLiteral("first_pass_yield"), Ratio(counts.passedFirstTime, counts.done)},
    };
}

// A socket's key is "station usb-path"; a station's name may hold spaces, a
// USB path none.
std::pair<QString, QString> SocketParts(const QString &key)
{
    const qsizetype space = key.lastIndexOf(u' ');
    return {key.left(space), key.mid(space + 1)};
}

ExitStatus Printed(const QJsonObject &document, ExitStatus status)
{
    if (!PrintJson(document) && status == ExitStatus::Success)
        return ExitStatus::File;
    return status;
}

} // namespace

QList<int> MemoriesTheFileNeeds(char revision)
{
    QList<int> needed;
    for (const MemoryControl &control : MainWindowMemoryControls())
        for (int memory = control.parsed.first; memory <= control.parsed.last; ++memory) {
            const bool transferred =
                revision == 0 ? memoryRevisionTable[memory] != '\0' : Supported(memory, revision);
            if (transferred && !needed.contains(memory))
                needed << memory;
        }
    std::sort(needed.begin(), needed.end());
    return needed;
}

QString MemoryRanges(const QList<int> &memories)
{
    QStringList ranges;
    for (qsizetype at = 0; at < memories.size();) {
        qsizetype end = at;
        while (end + 1 < memories.size() && memories[end + 1] == memories[end] + 1)
            ++end;
        ranges << (end == at ? MemoryNumber(memories[at])
                             : MemoryNumber(memories[at]) + u'-' + MemoryNumber(memories[end]));
        at = end + 1;
    }
    return ranges.join(QStringLiteral(", "));
}

QString ActionCodeName(int code)
{
    switch (code) {
    case 1:
        return Tr("a difference");
    case 2:
        return Tr("a wrong command line");
    case 3:
        return Tr("link error");
    case 4:
        return Tr("file error");
    default:
        break;
    }
    if (code > 128 && code < 160)
        return Tr("interrupted");
    return Tr("other");
}

ExitStatus RunHistory(const CliRequest &request)
{
    const QString serial = request.arguments.first();
    const bool toStandardOutput = WritesToStandardOutput(request.output);
    if (request.json && toStandardOutput) {
        Complain(Tr("--json and -o %1 both write to standard output").arg(request.output));
        return ExitStatus::Usage;
    }
    ExitStatus status = ExitStatus::Success;
    const std::optional<QList<RecordedAction>> asked = Asked(
        request,
        [&serial](LineRecord &record, QString *error) { return record.History(serial, error); },
        &status);
    if (!asked)
        return status;
    const QList<RecordedAction> &actions = *asked;
    const QList<int> held = LastHeldMemories(actions);
    const QList<QDateTime> from = LastHeldFrom(actions);
    QString written;
    if (!request.output.isEmpty()) {
        QByteArray contents;
        status = LastHeldFile(serial, actions, &contents);
        if (status == ExitStatus::Success && toStandardOutput) {
            BulkOutput output;
            return WriteOut(contents) ? ExitStatus::Success : ExitStatus::File;
        }
        if (status == ExitStatus::Success)
            status = WriteSettingsFileTo(request.output, contents);
        if (status == ExitStatus::Success)
            written = request.output;
    }
    if (request.json) {
        QJsonObject document = JsonDocumentStart(QStringLiteral("history"), StatusNumber(status));
        document[QStringLiteral("serial")] = serial;
        QJsonArray listed;
        for (const RecordedAction &action : actions)
            listed.append(ActionJson(action));
        document[QStringLiteral("actions")] = listed;
        document[QStringLiteral("last_held")] = TextOrNull(MemoriesText(held));
        QJsonArray times;
        for (const QDateTime &time : from)
            times.append(time.toUTC().toString(Qt::ISODateWithMs));
        document[QStringLiteral("last_held_from")] = times;
        document[QStringLiteral("file")] = TextOrNull(written);
        return Printed(document, status);
    }
    BulkOutput output;
    if (actions.isEmpty()) {
        PrintLine(NothingRecordedYet(request) ? Tr("No actions recorded yet.")
                                              : Tr("No actions recorded for %1.").arg(serial));
        return status;
    }
    for (const RecordedAction &action : actions)
        PrintLine(HistoryLine(action));
    if (held.isEmpty())
        PrintLine(Tr("Last held: not known (no recorded action read or wrote its memories)."));
    else
        PrintLine(Tr("Last held: %1 (from the actions of %2)").arg(HeldText(held), FromText(from)));
    return status;
}

ExitStatus RunLineReport(const CliRequest &request)
{
    ExitStatus status = ExitStatus::Success;
    const std::optional<QList<RecordedAction>> asked = Asked(
        request,
        [&request](LineRecord &record, QString *error) {
            return record.Actions(request.since, request.station, error);
        },
        &status);
    if (!asked)
        return status;
    const QList<RecordedAction> &actions = *asked;
    const LineReport report = MakeLineReport(actions);
    if (request.json) {
        QJsonObject document =
            JsonDocumentStart(QStringLiteral("line-report"), StatusNumber(status));
        document[QStringLiteral("since")] =
            request.since.isValid() ? QJsonValue(request.since.toUTC().toString(Qt::ISODateWithMs))
                                    : QJsonValue(QJsonValue::Null);
        document[QStringLiteral("station")] = TextOrNull(request.station);
        document[QStringLiteral("actions")] = report.actions;
        document[QStringLiteral("line")] = CountsJson(report.line);
        QJsonArray stations;
        for (auto at = report.stations.cbegin(); at != report.stations.cend(); ++at) {
            QJsonObject station = CountsJson(at.value());
            station[QStringLiteral("station")] = at.key();
            stations.append(station);
        }
        document[QStringLiteral("stations")] = stations;
        QJsonArray sockets;
        for (auto at = report.sockets.cbegin(); at != report.sockets.cend(); ++at) {
            QJsonObject socket = CountsJson(at.value());
            const auto [station, usbPath] = SocketParts(at.key());
            socket[QStringLiteral("station")] = station;
            socket[QStringLiteral("usb_path")] = TextOrNull(usbPath);
            sockets.append(socket);
        }
        document[QStringLiteral("sockets")] = sockets;
        QJsonArray failures;
        for (auto at = report.failuresByCode.cbegin(); at != report.failuresByCode.cend(); ++at)
            failures.append(QJsonObject{{QStringLiteral("code"), at.key()},
                                        {QStringLiteral("name"), ActionCodeName(at.key())},
                                        {QStringLiteral("count"), at.value()}});
        document[QStringLiteral("failures")] = failures;
        return Printed(document, status);
    }
    BulkOutput output;
    QString scope;
    if (request.since.isValid())
        scope += Tr(" since %1").arg(LocalTime(request.since));
    if (!request.station.isEmpty())
        scope += Tr(" of the station %1").arg(request.station);
    if (report.actions == 0) {
        PrintLine(NothingRecordedYet(request) ? Tr("No actions recorded yet.")
                                              : Tr("No actions recorded%1.").arg(scope));
        return status;
    }
    PrintLine(Tr("%1 action(s)%2.").arg(report.actions).arg(scope));
    PrintLine(Tr("Line: %1.").arg(CountsText(report.line)));
    if (!report.failuresByCode.isEmpty()) {
        QStringList codes;
        for (auto at = report.failuresByCode.cbegin(); at != report.failuresByCode.cend(); ++at)
            codes << Tr("exit status %1 (%2): %3")
                         .arg(at.key())
                         .arg(ActionCodeName(at.key()))
                         .arg(at.value());
        PrintLine(Tr("Failures by code: %1.").arg(codes.join(QStringLiteral("; "))));
    }
    for (auto at = report.stations.cbegin(); at != report.stations.cend(); ++at)
        PrintLine(Tr("Station %1: %2.").arg(at.key(), CountsText(at.value())));
    for (auto at = report.sockets.cbegin(); at != report.sockets.cend(); ++at)
        PrintLine(Tr("Socket %1: %2.").arg(at.key(), CountsText(at.value())));
    return status;
}

namespace
{

// What record check and record sync find, asked on a thread of its own so
// that a server that does not answer costs at most --record-wait.
struct CheckedRecord {
    bool opened = false;
    ExitStatus status = ExitStatus::Success;
    LineRecord::Status state;
    int left = 0; // sync: how many still wait
    QString failure;
};

CheckedRecord Checked(const CliRequest &request, bool sync)
{
    const auto checked = std::make_shared<CheckedRecord>();
    const int waitSeconds = request.recordWaitSeconds;
    const bool answered = RunForAtMost(
        [checked, request, sync] {
            const std::unique_ptr<LineRecord> record = OpenedRecord(request, &checked->status);
            if (!record)
                return;
            checked->opened = true;
            checked->state = record->Check();
            // One try of the shared record: one that failed is not tried again.
            if (sync && (checked->state.reachable || !checked->state.shared))
                checked->left = record->Sync(&checked->failure);
            else if (sync)
                checked->left = checked->state.waiting;
        },
        waitSeconds * 1000);
    if (answered)
        return *checked;
    // What waits is counted in the local file, which has its own bound.
    CheckedRecord late;
    late.opened = true;
    late.state.shared = Shared(request);
    late.state.error = Tr("no answer within %1 s (--record-wait)").arg(waitSeconds);
    late.failure = late.state.error;
    if (Shared(request) && QFileInfo::exists(DefaultRecordPath())) {
        LineRecord local(request.record, DefaultRecordPath());
        QString error;
        if (local.Open(&error))
            late.state.waiting = std::max(0, local.Waiting(&error));
    }
    late.left = late.state.waiting;
    return late;
}

} // namespace

ExitStatus RunRecord(const CliRequest &request)
{
    const bool sync = request.arguments.first() == QLatin1String("sync");
    const QString command = QStringLiteral("record ") + request.arguments.first();
    QJsonObject document;
    QStringList lines{Tr("Record: %1").arg(request.record.Shown())};
    ExitStatus status = ExitStatus::Success;
    bool reachable = true;
    int schemaVersion = 0;
    int waiting = 0;
    int sent = 0;
    QString error;
    if (NothingRecordedYet(request)) {
        lines << Tr("No actions recorded yet: the file is made by the first action.");
    } else {
        const CheckedRecord checked = Checked(request, sync);
        if (!checked.opened)
            return checked.status;
        const LineRecord::Status &state = checked.state;
        reachable = state.reachable;
        schemaVersion = state.schemaVersion;
        waiting = state.waiting;
        error = state.error;
        if (sync) {
            const QString &failure = checked.failure;
            const int left = checked.left;
            if (left < 0) {
                Complain(Tr("cannot read the record %1: %2").arg(request.record.Shown(), failure));
                return ExitStatus::File;
            }
            sent = std::max(0, waiting - left);
            waiting = left;
            if (left > 0 && error.isEmpty())
                error = failure;
        }
        if (!sync) {
            lines << (reachable ? Tr("Reachable: yes")
                                : Tr("Reachable: no (%1)").arg(OneLine(error)));
            lines << Tr("Schema version: %1")
                         .arg(reachable ? QString::number(schemaVersion) : QStringLiteral("-"));
            lines << Tr("Waiting to be sent: %1").arg(waiting);
            if (Shared(request))
                lines << Tr("Waits: connecting %1 s, a statement %2 s, a lock %3 s; after a "
                            "failure, tried again after %4 s, growing to %5 s; a run's end "
                            "waits %6 s (--record-wait).")
                             .arg(RECORD_CONNECT_TIMEOUT_MS / 1000)
                             .arg(RECORD_STATEMENT_TIMEOUT_MS / 1000)
                             .arg(RECORD_LOCK_TIMEOUT_MS / 1000)
                             .arg(RECORD_RETRY_FIRST_MS / 1000)
                             .arg(RECORD_RETRY_LONGEST_MS / 1000)
                             .arg(request.recordWaitSeconds);
        } else if (!Shared(request)) {
            lines << Tr("Nothing to send: the record is this computer's file.");
        } else {
            lines << Tr("Sent: %1").arg(sent) << Tr("Still waiting: %1").arg(waiting);
            if (waiting > 0 && !error.isEmpty())
                Complain(Tr("cannot reach the record %1: %2").arg(request.record.Shown(), error));
        }
        if (!reachable && !sync)
            status = ExitStatus::File;
        else if (waiting > 0)
            status = sync ? ExitStatus::File : ExitStatus::Difference;
    }
    if (request.json) {
        document = JsonDocumentStart(command, StatusNumber(status));
        document[QStringLiteral("target")] = request.record.Shown();
        document[QStringLiteral("shared")] = Shared(request);
        document[QStringLiteral("recorded")] = !NothingRecordedYet(request);
        document[QStringLiteral("reachable")] = reachable;
        document[QStringLiteral("schema_version")] =
            reachable && schemaVersion > 0 ? QJsonValue(schemaVersion) : QJsonValue();
        document[QStringLiteral("waiting")] = waiting;
        if (sync)
            document[QStringLiteral("sent")] = sent;
        document[QStringLiteral("error")] =
            reachable && waiting == 0 ? QJsonValue() : TextOrNull(error);
        return Printed(document, status);
    }
    BulkOutput output;
    for (const QString &line : lines)
        PrintLine(line);
    return status;
}
