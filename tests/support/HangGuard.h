#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

// Ends the test program with a message when the code under test does not
// return within the given time (a call that blocks for good, a loop that
// never ends), instead of leaving the run to the test driver's time-out.
class HangGuard
{
public:
    explicit HangGuard(const char *what, std::chrono::seconds limit = std::chrono::seconds(60))
        : watcher([this, what, limit] {
              std::unique_lock lock(mutex);
              if (!returned.wait_for(lock, limit, [this] { return finished; })) {
                  std::fprintf(stderr, "FAIL: %s did not return\n", what);
                  std::abort();
              }
          })
    {
    }
    ~HangGuard()
    {
        {
            std::lock_guard lock(mutex);
            finished = true;
        }
        returned.notify_all();
        watcher.join();
    }
    HangGuard(const HangGuard &) = delete;
    HangGuard &operator=(const HangGuard &) = delete;

private:
    std::mutex mutex;
    std::condition_variable returned;
    bool finished = false;
    std::thread watcher;
};
