/*
 * Holds at most one pending message and hands it to the launcher from a worker thread when its
 * time comes. Callers change the shared state under the mutex and then signal `changed_`, which
 * makes the worker look at it again. The destructor sets the stop flag and joins, so it also waits
 * for a launch under way.
 */
#include "desktop_notifier.h"

#include <algorithm>
#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

#include "engine/log.h"

extern char** environ;

namespace vexbolt::desktop {

DesktopNotifier::DesktopNotifier(Launcher launcher) : launcher_(std::move(launcher)) {
    thread_ = std::thread([this] { run(); });
}

DesktopNotifier::~DesktopNotifier() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        pending_ = false;
    }
    changed_.notify_all();
    thread_.join();
}

void DesktopNotifier::schedule(std::string text, double seconds) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        text_ = std::move(text);
        // A negative delay counts as zero and fires at once.
        due_ = std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double>(std::max(0.0, seconds)));
        pending_ = true;
    }
    changed_.notify_all();
}

void DesktopNotifier::cancel() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_ = false;
    }
    changed_.notify_all();
}

bool DesktopNotifier::isPending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_;
}

void DesktopNotifier::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || pending_; });
        if (stopping_) {
            return;
        }
        // The copy lets the wait notice a reschedule: if `due_` moves from 10 s to 5 s, the two
        // differ and the loop starts over with the new time.
        const auto due = due_;
        // Woken early by a cancel, a new schedule or the end: look again.
        if (changed_.wait_until(lock, due, [this, due] { return stopping_ || !pending_ || due_ != due; })) {
            continue;
        }
        // Cleared before unlocking, so a message scheduled while the launcher runs stays pending
        // for the next round.
        pending_ = false;
        const std::string text = text_;
        // The launcher blocks until its program ends; without the lock held, `schedule` and
        // `cancel` need not wait for it.
        lock.unlock();
        if (!launcher_({"notify-send", "--app-name=Vexbolt", "Vexbolt", text})) {
            engine::logInfo("host: no desktop notification (notify-send is not available)");
        }
        lock.lock();
    }
}

bool DesktopNotifier::runProgram(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    // The spawn call needs a null-terminated array, so a size below 2 means `argv` was empty.
    args.push_back(nullptr);
    pid_t pid = 0;
    if (args.size() < 2 || posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    // A signal can interrupt the wait; it is then repeated so the child is still reaped.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace vexbolt::desktop
