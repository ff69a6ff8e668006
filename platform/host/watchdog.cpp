/*
 * Each armed Watchdog starts a detached thread that sleeps until its deadline, then either finds
 * the flag set by the destructor and returns, or ends the process.
 */
#include "watchdog.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace host {

struct Watchdog::State {
    std::mutex m;
    std::condition_variable cv;
    bool disarmed = false;
};

Watchdog::Watchdog(double seconds, std::string what) {
    // Written negated so that NaN also leaves the watchdog unarmed, with state_ null.
    if (!(seconds > 0))
        return;
    state_ = std::make_shared<State>();
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", seconds);
    std::string message =
        "hoststand: " + what + " did not end within " + limit + " seconds; the process ends (status 3)\n";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The thread can outlive this object, so it shares ownership of the state and captures no
    // `this`.
    std::thread([st = state_, message = std::move(message), deadline] {
        std::unique_lock lock(st->m);
        // The predicate catches a disarm made before the wait began and ignores spurious wakeups.
        if (st->cv.wait_until(lock, deadline, [&] { return st->disarmed; }))
            return;
        // Only async-signal-safe calls from here: the main thread is stuck.
        ssize_t ignored = ::write(2, message.data(), message.size());
        (void)ignored;
        ::_exit(kExitBound);
    }).detach();
}

Watchdog::~Watchdog() {
    if (!state_)
        return;
    {
        // Once the deadline has won, the thread keeps this mutex until _exit, so a late destructor
        // blocks here.
        std::lock_guard lock(state_->m);
        state_->disarmed = true;
    }
    state_->cv.notify_all();
}

} // namespace host
