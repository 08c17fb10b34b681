/*
 * Checks the notifier in real time, with a recording launcher in place of the one that starts
 * programs. The notifier holds one pending text, which a new schedule replaces and cancel or
 * destruction drops. Launches may come from another thread, hence the mutex.
 */
#include "desktop_notifier.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vexbolt::desktop {
namespace {

using namespace std::chrono_literals;

// Records what the notifier would have run.
struct Launches {
    std::mutex mutex;
    std::vector<std::vector<std::string>> runs;
    // The launcher keeps a pointer to this object, so declare Launches before the notifier that
    // uses it.
    DesktopNotifier::Launcher launcher() {
        return [this](const std::vector<std::string>& argv) {
            std::lock_guard<std::mutex> lock(mutex);
            runs.push_back(argv);
            return true;
        };
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex);
        return runs.size();
    }
};

// Polls up to 400 times at 5 ms, about 2 s, and returns as soon as the condition holds.
bool waitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 400 && !condition(); ++i) {
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

TEST(DesktopNotifier, ShowsTheLatestTextWhenItsTimeComesUnlessCancelled) {
    Launches launches;
    DesktopNotifier notifier(launches.launcher());
    // A later schedule replaces the pending one.
    notifier.schedule("first", 30);
    notifier.schedule("Energy was recovered. \"Quotes\" $(and) ; stay text", 0.05);
    ASSERT_TRUE(waitFor([&] { return launches.count() == 1; }));
    EXPECT_FALSE(notifier.isPending());
    // The text is one argv element, so quotes, $(and) and the semicolon arrive literally.
    EXPECT_EQ(launches.runs[0],
              (std::vector<std::string>{"notify-send", "--app-name=Vexbolt", "Vexbolt",
                                        "Energy was recovered. \"Quotes\" $(and) ; stay text"}));

    // Coming back before the time cancels it.
    notifier.schedule("too late", 0.1);
    EXPECT_TRUE(notifier.isPending());
    notifier.cancel();
    // Sleeps past the 0.1 s delay, so a launch that survived cancel would be counted.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(launches.count(), 1u);

    // Destroyed with one pending: nothing runs, and the destructor does not wait for its time.
    {
        DesktopNotifier leaving(launches.launcher());
        leaving.schedule("never", 3600);
    }
    EXPECT_EQ(launches.count(), 1u);
}

TEST(DesktopNotifier, AMissingProgramIsReportedNotFatal) {
    EXPECT_FALSE(DesktopNotifier::runProgram({"vexbolt-no-such-program-anywhere", "x"}));
    EXPECT_TRUE(DesktopNotifier::runProgram({"true"}));
    // An empty argument list names no program and counts as a failure.
    EXPECT_FALSE(DesktopNotifier::runProgram({}));
}

} // namespace
} // namespace vexbolt::desktop
