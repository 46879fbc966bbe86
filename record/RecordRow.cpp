/*
 * Builds the column list of a query on the record and turns each row it returns back into a
 * RecordedAction. The columns table drives the SELECT, and ReadRecordRow takes the values by
 * position in the same order, so the two must be changed together. Texts are cut twice: the
 * database sends at most one character over the limit, and CutText then shortens and marks what is
 * too long. A value of the wrong kind or range makes the whole row unreadable rather than being
 * replaced by a default.
 */
#include "record/RecordRow.h"

#include <QDateTime>
#include <QStringList>

#include <limits>

namespace
{

// Decides how RecordRowColumns selects a column and how much of it FetchLimit lets through.
enum class Kind { Id, Text, Detail, Whole, Started, Memories };

struct Column {
    const char *name;
    Kind kind;
};

// As they are stored, less "sent", which no question reads.
constexpr Column columns[] = {
    {"id", Kind::Id},
    {"serial", Kind::Text},
    {"usb_path", Kind::Text},
    {"port", Kind::Text},
    {"station", Kind::Text},
    {"operator", Kind::Text},
    {"session", Kind::Text},
    {"command", Kind::Text},
    {"attempt", Kind::Whole},
    {"started", Kind::Started},
    {"duration_ms", Kind::Whole},
    {"result", Kind::Text},
    {"code", Kind::Whole},
    {"detail", Kind::Detail},
    {"firmware_before", Kind::Text},
    {"firmware_after", Kind::Text},
    {"image_sha256", Kind::Text},
    {"settings_file", Kind::Text},
    {"settings_sha256", Kind::Text},
    {"memories", Kind::Memories},
    {"tool_version", Kind::Text},
};
// ReadRecordRow refuses a row with any other number of values.
constexpr int columnCount = int(std::size(columns));

// An id or a time written as text is far shorter; a longer one does not parse.
constexpr qsizetype shortTextLimit = 64;

// One more than may be kept, so that CutText can tell a text of exactly the limit from a longer
// one. An id is fetched up to 65 characters, enough to make an overlong one fail to parse.
qsizetype FetchLimit(Kind kind)
{
    switch (kind) {
    case Kind::Id:
    case Kind::Started:
        return shortTextLimit + 1;
    case Kind::Detail:
        return RECORD_DETAIL_LIMIT + 1;
    default:
        return RECORD_TEXT_LIMIT + 1;
    }
}

// A whole number as the database gives one: SQLite, which keeps any value
// in any column, and PostgreSQL's integer columns.
std::optional<qint64> Whole(const QVariant &value)
{
    // Goes by the type the driver delivered and converts no text or fraction, so "3" or 3.5 gives
    // nullopt.
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort: {
        const qulonglong unsignedValue = value.toULongLong();
        // A larger value would turn negative in the cast.
        if (unsignedValue > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(unsignedValue);
    }
    default:
        return std::nullopt;
    }
}

std::optional<int> InRange(const QVariant &value, qint64 lowest, qint64 highest)
{
    const std::optional<qint64> whole = Whole(value);
    if (!whole || *whole < lowest || *whole > highest)
        return std::nullopt;
    // The cast loses nothing as long as the caller's bounds fit an int.
    return int(*whole);
}

QDateTime Started(const QVariant &value)
{
    QDateTime started;
    if (value.metaType().id() == QMetaType::QDateTime)
        started = value.toDateTime();
    else if (value.metaType().id() == QMetaType::QString)
        started = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    // Only a time that the questions' answers can write again.
    if (!started.isValid() || started.toUTC().date().year() < 1 ||
        started.toUTC().date().year() > 9999)
        return QDateTime();
    // The year is tested in UTC because the offset can move it: 9999-12-31T23:30:00-01:00 falls in
    // year 10000 and is refused.
    return started.toUTC();
}

} // namespace

QString RecordRowColumns(RecordTarget::Engine engine)
{
    const bool postgres = engine == RecordTarget::Engine::PostgreSQL;
    QStringList selected;
    for (const Column &column : columns) {
        const QString name = QLatin1String(column.name);
        // A CASE without ELSE gives NULL when the type does not match, and ReadRecordRow refuses a
        // row that holds a NULL.
        if (column.kind == Kind::Whole) {
            // SQLite keeps a text or a fraction in an integer column as it came.
            selected
                << (postgres
                        ? name
                        : QStringLiteral("CASE WHEN typeof(%1) = 'integer' THEN %1 END").arg(name));
        } else if (column.kind == Kind::Started && postgres) {
            // Taken whole, since Started accepts a date-time value as well as a text.
            selected << name;
        } else {
            // For the id this gives "substr(id, 1, 65)", so an oversized value is never loaded in
            // full.
            selected << QStringLiteral("substr(%1, 1, %2)").arg(name).arg(FetchLimit(column.kind));
        }
    }
    return selected.join(QLatin1String(", "));
}

std::optional<RecordedAction> ReadRecordRow(const QList<QVariant> &values)
{
    if (values.size() != columnCount)
        return std::nullopt;
    for (const QVariant &value : values)
        if (value.isNull())
            return std::nullopt;
    RecordedAction action;
    // Every read moves this on by one, so the statements below must stay in the order of the
    // columns table. Each read is a statement of its own, or nearly so, to keep that order fixed.
    int at = 0;
    auto text = [&](qsizetype limit = RECORD_TEXT_LIMIT) {
        return CutText(values.at(at++).toString(), limit);
    };
    const QString id = values.at(at++).toString();
    action.id = QUuid::fromString(id);
    action.serial = text();
    action.usbPath = text();
    action.port = text();
    action.station = text();
    action.operatorName = text();
    action.session = text();
    action.command = text();
    const std::optional<int> attempt = InRange(values.at(at++), 1, RECORD_ATTEMPT_MAX);
    action.started = Started(values.at(at++));
    const std::optional<qint64> duration = Whole(values.at(at++));
    action.result = text();
    const std::optional<int> code = InRange(values.at(at++), 0, RECORD_CODE_MAX);
    action.detail = text(RECORD_DETAIL_LIMIT);
    action.firmwareBefore = text();
    action.firmwareAfter = text();
    action.imageSha256 = text();
    action.settingsFile = text();
    action.settingsSha256 = text();
    const QString memories = values.at(at++).toString();
    action.toolVersion = text();
    // Judged only after all values are taken, so that a bad one does not shift the position of the
    // rest. An empty text is accepted in the plain text columns, but not as an id or a time.
    if (action.id.isNull() || !attempt || !action.started.isValid() || !duration || *duration < 0 ||
        !code || !MemoriesFromText(memories, &action.memories))
        return std::nullopt;
    action.attempt = *attempt;
    action.durationMs = *duration;
    action.code = *code;
    return action;
}

QString CutText(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    // Leaves a place for the mark, so limit must be at least 1. With a limit of 5, "abcdefg"
    // becomes "abcd" and the mark; if the fourth unit opens a surrogate pair, only three are kept.
    qsizetype kept = limit - 1;
    // Not half a character.
    if (kept > 0 && text.at(kept - 1).isHighSurrogate())
        --kept;
    return text.left(kept) + CUT_MARK;
}
