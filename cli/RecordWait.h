#pragma once

// The waits of rure4-cli for its line record's threads, each bounded: a
// shared record may stop answering in the middle of a statement, where no
// time-out of its driver ends the call, and the program must end all the
// same. A thread still in such a call when its wait ends is left behind,
// and the program then ends without the destructors that would wait for it
// or pull its connection away (main.cpp).

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

enum class RecordWaitEnd { Done, TimedOut, Interrupted };

// Waits until done() holds, checked whenever changed is notified, at most
// waitMs. An interrupt (SIGINT, SIGTERM, SIGHUP, SIGQUIT) that the calling
// thread holds blocked (UnitThreads) ends the wait at once, and is taken.
// slow, when given, runs once when the wait has taken a second.
RecordWaitEnd WaitForRecord(std::unique_lock<std::mutex> &lock, std::condition_variable &changed,
                            const std::function<bool()> &done, int waitMs,
                            const std::function<void()> &slow = {});

// Starts a thread that takes no interrupt: the program's own thread takes
// them, where it has chosen to.
std::thread RecordThread(std::function<void()> work);

// Lets the thread go on alone, and makes the program end without waiting for
// it (RecordThreadLeft).
void LeaveRecordThread(std::thread &thread);
bool RecordThreadLeft();

// Runs work on a thread of its own, and waits for it at most waitMs, or until
// an interrupt comes; false when it has not ended by then and has been left
// behind. work owns (or shares) whatever it uses.
bool RunForAtMost(std::function<void()> work, int waitMs);
