#pragma once

// One row of the record read back as an action. The record is outside input:
// another program, an old copy or a hand may have put anything into it. Each
// column is checked, and a text longer than any action writes is cut in the
// statement itself, so that a huge one never reaches the program.

#include "record/RecordTarget.h"
#include "record/RecordedAction.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// The longest text a question gives of a name, a result, a path, a file
// name, a sum or a version, and of an action's detail; a longer one is cut
// and ends with CUT_MARK, within the limit.
inline constexpr qsizetype RECORD_TEXT_LIMIT = 4096;
inline constexpr qsizetype RECORD_DETAIL_LIMIT = 65536;
inline constexpr QChar CUT_MARK = u'\u2026';

// The highest exit status and attempt an action can have.
inline constexpr int RECORD_CODE_MAX = 255;
inline constexpr int RECORD_ATTEMPT_MAX = 255;

// The columns a question selects, in the order ReadRecordRow takes them.
QString RecordRowColumns(RecordTarget::Engine engine);

// The action a row holds, or nullopt when a column holds what no action has:
// an id that is not a UUID, a start that is not a time, a code or attempt
// that is not a small whole number (text, a fraction, out of range), a
// negative duration, memories that do not parse, a NULL.
std::optional<RecordedAction> ReadRecordRow(const QList<QVariant> &columns);

// The text, or its first characters and CUT_MARK, at most limit characters
// in all.
QString CutText(const QString &text, qsizetype limit);
