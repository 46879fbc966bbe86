/*
 * Puts questions to the record of actions and prints the answers as lines of text or as one JSON
 * document, handing an ExitStatus back to the caller. RunHistory and RunLineReport pass their
 * question to Asked, which opens the record and puts the question under a time bound, and they
 * then render the RecordAnswer; RunRecord goes through Checked in the same way, with the bound the
 * request sets. The bounded work leaves its result in a shared object that is read only once the
 * work is known to have finished. Files are written before the JSON document is started, because
 * the document carries the final status.
 */
#include "cli/RecordCommands.h"

#include "cli/JsonOutput.h"
#include "cli/Messages.h"
#include "cli/RecordWait.h"
#include "cli/SettingsInput.h"
#include "model/ControlNames.h"
#include "model/MemoryControls.h"
#include "record/LineRecord.h"
#include "record/LineReport.h"
#include "record/RecordAnswer.h"
#include "record/RecordQueries.h"
#include "record/ReportPage.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace
{

// The context name is part of the key under which Qt finds a translation, so changing it here
// would lose the translations of these strings.
QString Tr(const char *text)
{
    return QCoreApplication::translate("RecordCommands", text);
}

// For text that people read: the computer's own zone, without naming it. The JSON documents give
// UTC instead.
QString LocalTime(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The dash keeps an empty field visible, so that the columns of a HistoryLine stay in their
// places.
QString Shown(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// Lets a JSON reader tell a value that was not there from a text, without having to test for "".
QJsonValue TextOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// The record the request names, opened for a question: a local file that is
// not there is not made, and one that is there is only read (record sync
// writes in it what it sent; record check makes the shared record's tables,
// as its owner does). Null, said on standard error, when there is none to
// ask or the local file cannot be read.
std::unique_ptr<LineRecord>
OpenedRecord(const CliRequest &request, ExitStatus *status,
             LineRecord::LocalFile localFile = LineRecord::LocalFile::OnlyToRead,
             LineRecord::SharedTables sharedTables = LineRecord::SharedTables::AsTheyAre)
{
    // Tested before anything is opened: this is a mistake in the request (Usage), not a record
    // that failed (File).
    if (request.record.engine == RecordTarget::Engine::None) {
        Complain(Tr("with --no-record there is no record to ask"));
        *status = ExitStatus::Usage;
        return nullptr;
    }
    // The default path goes along with the target because what waits for a shared record is
    // counted in that local file, as Checked does when the server is late.
    auto record = std::make_unique<LineRecord>(request.record, DefaultRecordPath());
    QString error;
    // *status is written only on a failure, so the caller has to start it at Success.
    if (!record->Open(&error, localFile, sharedTables)) {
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
    // True only for a local file that does not exist. A shared record is never judged from here:
    // whether it holds anything takes a question to the server.
    return request.record.engine == RecordTarget::Engine::SQLite &&
           !QFileInfo::exists(request.record.path);
}

// The answer to a question, from the record the request names: none when
// nothing was recorded yet; nullopt, said on standard error, with the status
// in *status when the record cannot be asked or read. A shared record that
// cannot be reached is said, with ExitStatus::File in *status, and answers
// with the actions that wait here alone.
using Question = std::function<RecordAnswer(LineRecord &)>;
// How long a question waits for its answer: a shared record's connection and
// statement bounds.
constexpr int QUESTION_WAIT_MS = RECORD_CONNECT_TIMEOUT_MS + RECORD_STATEMENT_TIMEOUT_MS;
std::optional<RecordAnswer> Asked(const CliRequest &request, const Question &question,
                                  ExitStatus *status)
{
    if (NothingRecordedYet(request))
        return RecordAnswer();
    // A shared record that answers keeps to its statements' bounds; one that
    // stopped answering in the middle of a call is left behind.
    struct Asking {
        // Why there is no answer, when OpenedRecord returned null; it has then said so itself.
        ExitStatus status = ExitStatus::Success;
        // Stays empty when the record could not be opened, which is different from an answer
        // without actions.
        std::optional<RecordAnswer> answer;
    };
    // The work holds its own reference to this object, so the object outlives this function when
    // the wait ends first and the work still stores its result.
    const auto asking = std::make_shared<Asking>();
    const bool answered = RunForAtMost(
        [asking, request, question] {
            const std::unique_ptr<LineRecord> record = OpenedRecord(request, &asking->status);
            if (record)
                asking->answer = question(*record);
        },
        QUESTION_WAIT_MS);
    // Nothing in *asking is read on this path, since the work may still be writing to it.
    if (!answered) {
        Complain(Tr("cannot reach the record %1: no answer (a question waits at most %2 s)")
                     .arg(request.record.Shown())
                     .arg(QUESTION_WAIT_MS / 1000));
        *status = ExitStatus::File;
        return std::nullopt;
    }
    *status = asking->status;
    // The record was not opened: the message is out and *status already holds Usage or File, so
    // nothing is added here.
    if (!asking->answer)
        return std::nullopt;
    RecordAnswer answer = *asking->answer;
    // An error leaves nothing to show, so it ends the question, while an unreachable shared record
    // (below) still gives the actions that wait here.
    if (!answer.error.isEmpty()) {
        Complain(Tr("cannot read the record %1: %2").arg(request.record.Shown(), answer.error));
        *status = ExitStatus::File;
        return std::nullopt;
    }
    // The answer is returned although *status is File. Callers therefore have to return that
    // status even when they have something to print, and test unreachable before taking the answer
    // as the whole record.
    if (!answer.unreachable.isEmpty()) {
        Complain(
            Tr("cannot reach the record %1: %2").arg(request.record.Shown(), answer.unreachable));
        *status = ExitStatus::File;
    }
    return answer;
}

// What the answer leaves out, one line each, after what it shows.
QStringList AnswerNotes(const RecordAnswer &answer)
{
    // The same lines end the text output and go into the HTML page, so a partial answer is marked
    // as such in both.
    QStringList notes;
    if (answer.unreadable > 0)
        notes << UnreadableRowsNote(answer.unreadable);
    if (!answer.unreachable.isEmpty())
        notes << Tr("The shared record could not be reached: only the actions waiting on this "
                    "computer to be sent are shown.");
    return notes;
}

// Begins with the two spaces that separate the columns of HistoryLine, as it is appended straight
// to that line.
QString WaitingMark(const RecordAnswer &answer, const RecordedAction &action)
{
    return answer.Waiting(action) ? Tr("  (waiting to be sent)") : QString();
}

// "4e" before and "4f" after give "4e->4f"; the same revision on both sides is shown once; when
// only one side is known that one is shown, and "-" when neither is.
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

// The memories as the record stores them, a space between two.
QString HeldText(const QList<int> &held)
{
    const QString text = MemoriesText(held);
    QStringList pairs;
    for (qsizetype at = 0; at < text.size(); at += 2)
        pairs << text.mid(at, 2);
    return pairs.join(u' ');
}

// "the send of 2026-12-18 09:30:00"
QString ActionNamed(const RecordedAction &action)
{
    return Tr("the %1 of %2").arg(action.command, LocalTime(action.started));
}

// The times come newest first, so the range is read from the last to the first: 10:00 and 09:00
// give "09:00 to 10:00", each with its date. The list must not be empty; RunHistory calls this
// only when some memories are held.
QString FromText(const QList<QDateTime> &from)
{
    if (from.size() == 1)
        return LocalTime(from.first());
    return Tr("%1 to %2").arg(LocalTime(from.last()), LocalTime(from.first()));
}

// Facts an action may lack become null, while station, operator, session, result and the like stay
// texts even when empty. Whether the action still waits is not a fact of the action itself, so
// RunHistory adds that key from the answer.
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

// Compares the name only and opens nothing. The commands use it to keep a JSON document and a
// file's contents from ending up in the same stream.
bool WritesToStandardOutput(const QString &output)
{
    return output == QLatin1String(STANDARD_INPUT_NAME) || output == QLatin1String("/dev/stdout");
}

// The settings file of what the unit last held; on failure says why and
// returns ExitStatus::File.
ExitStatus LastHeldFile(const QString &serial, const QList<RecordedAction> &newestFirst,
                        QByteArray *contents)
{
    // Indexed by memory number, with a negative entry for a memory whose value is not known. The
    // checks below go from the general to the particular, so the message names the most telling
    // reason: nothing held at all, then an action with an uncertain outcome, then single memories
    // that were never read or written.
    const QList<int> held = LastHeldMemories(newestFirst);
    if (held.isEmpty()) {
        Complain(Tr("no settings file for %1: no recorded action read or wrote its memories")
                     .arg(serial));
        return ExitStatus::File;
    }
    // Refused even when older values are on record, since the unit may no longer hold them.
    if (const std::optional<UnknownHeld> unknown = LastHeldUnknown(newestFirst)) {
        Complain(Tr("no settings file for %1: %2 may have changed the memories %3 and did not "
                    "tell to what (%4); read the unit with 'rure4-cli get'")
                     .arg(serial, ActionNamed(unknown->action), MemoryRanges(unknown->memories),
                          unknown->action.result));
        return ExitStatus::File;
    }
    // Gathers all the gaps before complaining, so that one message names every memory to be read.
    // The default of -1 makes a memory past the end of held count as not known: with 10 entries,
    // memory 12 is reported instead of being read out of range.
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
    // Bounded by both lengths, so neither the image nor the list is overrun. A negative entry
    // keeps the zero the image started with; the checks above have made sure that it is not one
    // the file needs.
    for (int memory = 0; memory < MEMORY_COUNT && memory < held.size(); ++memory)
        if (held[memory] >= 0)
            image[memory] = std::uint8_t(held[memory]);
    // The file is made from the controls, not from the raw image, so the image has to be loaded
    // into them first. *contents is set only here, so a caller may use it only after Success.
    WindowlessControls controls;
    controls.LoadControlsFromImage(image);
    *contents = SettingsFileOf(controls);
    return ExitStatus::Success;
}

// Both yields are taken of the units done: with 10 done, 9 passed and 7 passed the first time,
// they are 9 of 10 and 7 of 10.
QString CountsText(const YieldCounts &counts)
{
    return Tr("%1 unit(s) done, %2 passed, %3 failed, yield %4, first-pass yield %5")
        .arg(counts.done)
        .arg(counts.passed)
        .arg(counts.failed)
        .arg(YieldText(counts.passed, counts.done), YieldText(counts.passedFirstTime, counts.done));
}

// A fraction, not a percentage: 4 of 5 gives 0.8. Null stands for "no units", which 0 would turn
// into a yield where everything failed. Without the casts the integer division would give 0 for
// any part smaller than the whole.
QJsonValue Ratio(int part, int whole)
{
    return whole == 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(double(part) / double(whole));
}

// The line, each station and each socket share these keys; the caller adds the keys that name the
// station or socket.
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
    // Splitting at the last space keeps a station's name whole: "bench 2 1-2.3" gives "bench 2"
    // and "1-2.3". A key that ends in the space gives an empty path, which the report writes as
    // null.
    const qsizetype space = key.lastIndexOf(u' ');
    return {key.left(space), key.mid(space + 1)};
}

// A document that could not be printed turns Success into File, but does not replace a status that
// already tells of another failure.
ExitStatus Printed(const QJsonObject &document, ExitStatus status)
{
    if (!PrintJson(document) && status == ExitStatus::Success)
        return ExitStatus::File;
    return status;
}

} // namespace

// Walks the memory ranges of the main window's controls and keeps the memories that are
// transferred, each once and in ascending order. LastHeldFile refuses to make a file while one of
// these is not known.
QList<int> MemoriesTheFileNeeds(char revision)
{
    QList<int> needed;
    // first and last both belong to the range: 4 to 6 takes in 4, 5 and 6.
    for (const MemoryControl &control : MainWindowMemoryControls())
        for (int memory = control.parsed.first; memory <= control.parsed.last; ++memory) {
            // With revision 0 there is no revision to ask Supported about, so each memory with an
            // entry in the table is taken; this may ask for more than a given unit has, but not
            // for less.
            const bool transferred =
                revision == 0 ? memoryRevisionTable[memory] != '\0' : Supported(memory, revision);
            // Two controls may share a memory, and the message to the operator should name it
            // once.
            if (transferred && !needed.contains(memory))
                needed << memory;
        }
    // The controls need not come in memory order, while the list is later turned into ranges for a
    // message.
    std::sort(needed.begin(), needed.end());
    return needed;
}

// Asks for the serial's actions, then makes the settings file if one was requested, and only then
// prints, so that the status in the JSON document covers the file too. The request must carry the
// serial as its first argument.
ExitStatus RunHistory(const CliRequest &request)
{
    const QString serial = request.arguments.first();
    const bool toStandardOutput = WritesToStandardOutput(request.output);
    // Refused before the record is asked: one stream cannot hold both a JSON document and a
    // settings file.
    if (request.json && toStandardOutput) {
        Complain(Tr("--json and -o %1 both write to standard output").arg(request.output));
        return ExitStatus::Usage;
    }
    ExitStatus status = ExitStatus::Success;
    const std::optional<RecordAnswer> asked = Asked(
        request, [&serial](LineRecord &record) { return record.AskHistory(serial); }, &status);
    // Asked has already said why and set the status.
    if (!asked)
        return status;
    const RecordAnswer &answer = *asked;
    // What waits here alone does not tell what the unit last held: no file
    // is made of it.
    const bool whole = answer.unreachable.isEmpty();
    // Whoever reads standard output expects the settings file there, so the listing must not take
    // its place; the status is already File.
    if (!whole && toStandardOutput)
        return status;
    const QList<RecordedAction> &actions = answer.actions;
    // Both stay empty for a partial answer, so the JSON gives null and an empty list instead of
    // values that a newer action in the shared record may have replaced.
    const QList<int> held = whole ? LastHeldMemories(actions) : QList<int>();
    const QList<QDateTime> from = whole ? LastHeldFrom(actions) : QList<QDateTime>();
    // Set only once the file has been written, so the document's "file" is null when none was
    // asked for or when making it failed.
    QString written;
    if (!request.output.isEmpty() && whole) {
        QByteArray contents;
        status = LastHeldFile(serial, actions, &contents);
        // Here the file's contents are all that standard output gets, so the function returns
        // before the listing.
        if (status == ExitStatus::Success && toStandardOutput) {
            BulkOutput output;
            return WriteOut(contents) ? ExitStatus::Success : ExitStatus::File;
        }
        // Written only if the contents were made; after a failure the history is still shown and
        // the status tells of it.
        if (status == ExitStatus::Success)
            status = WriteSettingsFileTo(request.output, contents);
        if (status == ExitStatus::Success)
            written = request.output;
    }
    // Started after the file has been dealt with, as the status goes into the document's
    // beginning.
    if (request.json) {
        QJsonObject document = JsonDocumentStart(QStringLiteral("history"), StatusNumber(status));
        document[QStringLiteral("serial")] = serial;
        QJsonArray listed;
        for (const RecordedAction &action : actions) {
            QJsonObject listedAction = ActionJson(action);
            listedAction[QStringLiteral("waiting")] = answer.Waiting(action);
            listed.append(listedAction);
        }
        document[QStringLiteral("actions")] = listed;
        document[QStringLiteral("unreadable")] = answer.unreadable;
        document[QStringLiteral("last_held")] = TextOrNull(MemoriesText(held));
        QJsonArray times;
        for (const QDateTime &time : from)
            times.append(time.toUTC().toString(Qt::ISODateWithMs));
        document[QStringLiteral("last_held_from")] = times;
        document[QStringLiteral("file")] = TextOrNull(written);
        return Printed(document, status);
    }
    BulkOutput output;
    // Only an answer from the whole record can say that there are no actions. When the shared
    // record was not reached, the notes at the end speak for the empty list.
    if (actions.isEmpty() && whole) {
        PrintLine(NothingRecordedYet(request) ? Tr("No actions recorded yet.")
                                              : Tr("No actions recorded for %1.").arg(serial));
    }
    for (const RecordedAction &action : actions)
        PrintLine(HistoryLine(action) + WaitingMark(answer, action));
    // With no actions at all neither line is printed, as the message above has said enough.
    if (whole && !actions.isEmpty() && held.isEmpty())
        PrintLine(Tr("Last held: not known (no recorded action read or wrote its memories)."));
    else if (whole && !actions.isEmpty())
        PrintLine(Tr("Last held: %1 (from the actions of %2)").arg(HeldText(held), FromText(from)));
    if (const std::optional<UnknownHeld> unknown = LastHeldUnknown(actions); whole && unknown)
        PrintLine(Tr("Not known (?\?): the memories %1, which %2 may have changed; read the unit "
                     "with 'rure4-cli get'.")
                      .arg(MemoryRanges(unknown->memories), ActionNamed(unknown->action)));
    for (const QString &note : AnswerNotes(answer))
        PrintLine(note);
    // May be File although a history was printed, when the shared record was not reached or the
    // settings file could not be made.
    return status;
}

// Counts the actions of the chosen time and station and gives them as a page, a JSON document or
// text. Unlike the history's settings file, a report is made from a partial answer too: its notes
// say what is left out and the status is File.
ExitStatus RunLineReport(const CliRequest &request)
{
    const bool pageToStandardOutput =
        !request.html.isEmpty() && WritesToStandardOutput(request.html);
    // Refused before the record is asked, for the same reason as in RunHistory.
    if (request.json && pageToStandardOutput) {
        Complain(Tr("--json and --html %1 both write to standard output").arg(request.html));
        return ExitStatus::Usage;
    }
    ExitStatus status = ExitStatus::Success;
    const std::optional<RecordAnswer> asked = Asked(
        request,
        [&request](LineRecord &record) {
            return record.AskActions(request.since, request.station);
        },
        &status);
    if (!asked)
        return status;
    const RecordAnswer &answer = *asked;
    // Counts what the answer holds, so for an unreachable record these are the figures of the
    // actions waiting here. How many wait is taken from the answer separately.
    const LineReport report = MakeLineReport(answer.actions);
    const int waiting = int(answer.waiting.size());
    if (!request.html.isEmpty()) {
        // The page may be read elsewhere and later, so it carries its own limits, the time it was
        // made, the zone of its times and the notes.
        ReportPageFacts facts;
        facts.since = request.since;
        facts.station = request.station;
        facts.made = QDateTime::currentDateTime();
        facts.zone = QTimeZone::systemTimeZone();
        facts.notes = AnswerNotes(answer);
        facts.waiting = waiting;
        const QByteArray page = LineReportPage(report, facts);
        // The page takes standard output for itself, so no text report follows. Having written it
        // does not make the run a success: the File status of an unreachable record is returned as
        // it is.
        if (pageToStandardOutput) {
            BulkOutput output;
            return WriteOut(page) ? status : ExitStatus::File;
        }
        // Only a failure changes the status, so an earlier File is kept. The report below is
        // printed in either case.
        if (WriteSettingsFileTo(request.html, page) != ExitStatus::Success)
            status = ExitStatus::File;
    }
    if (request.json) {
        QJsonObject document =
            JsonDocumentStart(QStringLiteral("line-report"), StatusNumber(status));
        // Null when no start was given, as for the station below; a reader can tell an unlimited
        // report from a limited one.
        document[QStringLiteral("since")] =
            request.since.isValid() ? QJsonValue(request.since.toUTC().toString(Qt::ISODateWithMs))
                                    : QJsonValue(QJsonValue::Null);
        document[QStringLiteral("station")] = TextOrNull(request.station);
        document[QStringLiteral("actions")] = report.actions;
        document[QStringLiteral("waiting")] = waiting;
        document[QStringLiteral("unreadable")] = answer.unreadable;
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
            // The report keys a socket by one text; the JSON gives its two parts apart, so that
            // readers need not know how to split it.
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
    // Each part begins with a space because it is put right after a word: "5 action(s) since
    // 2026-12-17 08:00:00 of the station bench-2.". Without limits it stays empty and the sentence
    // still reads well.
    QString scope;
    if (request.since.isValid())
        scope += Tr(" since %1").arg(LocalTime(request.since));
    if (!request.station.isEmpty())
        scope += Tr(" of the station %1").arg(request.station);
    const QStringList notes = AnswerNotes(answer);
    // Returns early, so no line of zeros and empty yields is printed. An unreachable record is
    // left to the notes, since it may well hold actions.
    if (report.actions == 0) {
        if (answer.unreachable.isEmpty())
            PrintLine(NothingRecordedYet(request) ? Tr("No actions recorded yet.")
                                                  : Tr("No actions recorded%1.").arg(scope));
        for (const QString &note : notes)
            PrintLine(note);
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
    if (waiting > 0)
        PrintLine(Tr("Still to be sent from this computer to the shared record: %1 action(s).")
                      .arg(waiting));
    for (const QString &note : notes)
        PrintLine(note);
    return status;
}

namespace
{

// What record check and record sync find, asked on a thread of its own so
// that a server that does not answer costs at most --record-wait.
struct CheckedRecord {
    // False when OpenedRecord gave nothing; it has then complained, and status holds what the
    // command returns.
    bool opened = false;
    ExitStatus status = ExitStatus::Success;
    // As found before anything was sent, so its waiting is the count that a sync started from.
    LineRecord::Status state;
    int left = 0; // sync: how many still wait
    // Why a sync left something behind or could not read; empty for a check that was answered.
    QString failure;
};

// Opens the record, looks at its state and, for a sync, sends what waits, all within the seconds
// of --record-wait. When that time runs out it puts together a result from what this computer
// knows, so RunRecord can report in the same way in both cases.
CheckedRecord Checked(const CliRequest &request, bool sync)
{
    const auto checked = std::make_shared<CheckedRecord>();
    const int waitSeconds = request.recordWaitSeconds;
    const bool answered = RunForAtMost(
        [checked, request, sync] {
            const std::unique_ptr<LineRecord> record = OpenedRecord(
                request, &checked->status,
                sync ? LineRecord::LocalFile::OnlyIfThere : LineRecord::LocalFile::OnlyToRead,
                LineRecord::SharedTables::Prepare);
            if (!record)
                return;
            checked->opened = true;
            // Has to come before Sync: RunRecord subtracts what is left from the count taken here
            // to tell how many were sent.
            checked->state = record->Check();
            // One try of the shared record: one that failed is not tried again.
            if (sync && (checked->state.reachable || !checked->state.shared))
                checked->left = record->Sync(&checked->failure);
            else if (sync)
                checked->left = checked->state.waiting;
        },
        waitSeconds * 1000);
    // The shared result may be read only in this case; otherwise the work may still be changing
    // it, and a separate one is filled below.
    if (answered)
        return *checked;
    // What waits is counted in the local file, which has its own bound.
    CheckedRecord late;
    // Set although nothing was opened here, so that RunRecord goes on to report the timeout and
    // the waiting actions instead of returning at once.
    late.opened = true;
    late.state.shared = Shared(request);
    late.state.error = Tr("no answer within %1 s (--record-wait)").arg(waitSeconds);
    late.failure = late.state.error;
    // Without the local file nothing is counted. Opening it only to read keeps this from making
    // the file or changing it.
    if (Shared(request) && QFileInfo::exists(DefaultRecordPath())) {
        LineRecord local(request.record, DefaultRecordPath());
        QString error;
        if (local.Open(&error, LineRecord::LocalFile::OnlyToRead))
            late.state.waiting = std::max(0, local.Waiting(&error));
    }
    // Equal to waiting, so a sync that ran out of time reports 0 as sent.
    late.left = late.state.waiting;
    return late;
}

} // namespace

// Carries out "record sync" and treats any other first argument as the check. Text lines are
// gathered on the way and printed only at the end, so with --json they do not mix with the
// document.
ExitStatus RunRecord(const CliRequest &request)
{
    const bool sync = request.arguments.first() == QLatin1String("sync");
    const QString command = QStringLiteral("record ") + request.arguments.first();
    QJsonObject document;
    QStringList lines{Tr("Record: %1").arg(request.record.Shown())};
    ExitStatus status = ExitStatus::Success;
    // These starting values also describe a local file that does not exist yet: nothing is out of
    // reach, nothing waits, and schema version 0 becomes null in the JSON.
    bool reachable = true;
    int schemaVersion = 0;
    int waiting = 0;
    int sent = 0;
    QString error;
    // Handled without opening anything, so neither check nor sync makes the file; both end with
    // Success.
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
            // A negative count means that the waiting actions could not be read. The command ends
            // here, without a JSON document even with --json.
            if (left < 0) {
                Complain(Tr("cannot read the record %1: %2").arg(request.record.Shown(), failure));
                return ExitStatus::File;
            }
            // With 5 waiting before and 2 left, 3 were sent. Should more be left than were counted
            // before, as when actions are recorded meanwhile, the result is 0 and not a negative
            // number.
            sent = std::max(0, waiting - left);
            waiting = left;
            // The error found by the check goes first; the failure of the sending is used only
            // when there is no other and something was left.
            if (left > 0 && error.isEmpty())
                error = failure;
        }
        if (!sync) {
            lines << (reachable ? Tr("Reachable: yes")
                                : Tr("Reachable: no (%1)").arg(OneLine(error)));
            // A version is shown only when the record answered, since otherwise none was read.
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
            // With nothing left to send, a record that was not reached does not matter to a sync,
            // and it is not complained about.
            if (waiting > 0 && !error.isEmpty())
                Complain(Tr("cannot reach the record %1: %2").arg(request.record.Shown(), error));
        }
        // Waiting actions weigh differently. With 3 waiting, a check of a reachable record ends
        // with Difference, while a sync that leaves 3 has not done its work and ends with File. A
        // sync with none left is a Success.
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
        // A default QJsonValue is null, so an unread version is not mistaken for a version 0.
        document[QStringLiteral("schema_version")] =
            reachable && schemaVersion > 0 ? QJsonValue(schemaVersion) : QJsonValue();
        document[QStringLiteral("waiting")] = waiting;
        if (sync)
            document[QStringLiteral("sent")] = sent;
        // Null when all is well; otherwise the reason, or null as well when none is known.
        document[QStringLiteral("error")] =
            reachable && waiting == 0 ? QJsonValue() : TextOrNull(error);
        return Printed(document, status);
    }
    BulkOutput output;
    for (const QString &line : lines)
        PrintLine(line);
    return status;
}
