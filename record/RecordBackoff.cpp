/*
 * Keeps a growing wait between tries: Failed sets the time of the next one from the clock,
 * Succeeded clears it, and MayTry and RemainingMs only read it.
 */
#include "record/RecordBackoff.h"

#include <algorithm>
#include <chrono>

namespace
{

qint64 SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

RecordBackoff::RecordBackoff(Clock clock) : clock(clock ? std::move(clock) : Clock(SteadyMs)) {}

bool RecordBackoff::MayTry() const
{
    return RemainingMs() == 0;
}

void RecordBackoff::Failed()
{
    // Failures in a row wait 30, 60, 120 and then 240 seconds each.
    waitMs = waitMs == 0 ? RECORD_RETRY_FIRST_MS : std::min(waitMs * 2, RECORD_RETRY_LONGEST_MS);
    nextTry = clock() + waitMs;
}

void RecordBackoff::Succeeded()
{
    waitMs = 0;
    nextTry = 0;
}

qint64 RecordBackoff::RemainingMs() const
{
    if (waitMs == 0)
        return 0;
    return std::max<qint64>(0, nextTry - clock());
}
