#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vexbolt::desktop {

// The game's local notification on the desktop. `schedule` arms one (replacing the one pending),
// `cancel` drops it; when its time comes the launcher runs `notify-send` with the text as a plain
// argument (no shell). The timer runs in real time on a thread of its own, so it fires while the
// game sits minimised with its frame loop stopped. A desktop without `notify-send` just goes
// without: the host's log still has the message.
class DesktopNotifier {
public:
    // Runs a program (argv[0] looked up on PATH) and waits for it; false when it could not run.
    using Launcher = std::function<bool(const std::vector<std::string>& argv)>;

    explicit DesktopNotifier(Launcher launcher = &runProgram);
    // Cancels what is pending and waits for the timer thread.
    ~DesktopNotifier();
    DesktopNotifier(const DesktopNotifier&) = delete;
    DesktopNotifier& operator=(const DesktopNotifier&) = delete;

    void schedule(std::string text, double seconds);
    void cancel();
    bool isPending() const;

    // posix_spawnp of argv, then waits for it to end. False when it did not start or failed.
    static bool runProgram(const std::vector<std::string>& argv);

private:
    void run();

    Launcher launcher_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool pending_ = false;
    bool stopping_ = false;
    std::string text_;
    std::chrono::steady_clock::time_point due_;
    std::thread thread_;
};

} // namespace vexbolt::desktop
