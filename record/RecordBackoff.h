#pragma once

// When a shared record that failed is tried again: not at every action, which
// would cost each one the connection's time-out, but after a wait that grows
// while it keeps failing. Meanwhile the actions wait in the local file.

#include <QtGlobal>

#include <functional>

// The first wait after a failure, and the longest it grows to.
inline constexpr qint64 RECORD_RETRY_FIRST_MS = 30 * 1000;
inline constexpr qint64 RECORD_RETRY_LONGEST_MS = 4 * 60 * 1000;

class RecordBackoff
{
public:
    // Milliseconds on a clock that only goes forward; the steady clock's
    // when none is given.
    using Clock = std::function<qint64()>;
    explicit RecordBackoff(Clock clock = {});

    // Whether the record may be tried now.
    bool MayTry() const;
    // The record failed: the next try waits, twice as long as the last wait
    // while it keeps failing, up to the longest.
    void Failed();
    // The record answered: the next failure waits the first wait again.
    void Succeeded();
    // How long until the next try may be made (0: now).
    qint64 RemainingMs() const;

private:
    Clock clock;
    qint64 waitMs = 0; // the last wait; 0 while the record has not failed
    qint64 nextTry = 0;
};
