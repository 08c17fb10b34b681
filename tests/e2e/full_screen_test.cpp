// The desktop program on a bare X server (Xvfb, no window manager): F11 must move the window over
// the whole screen, redraw at that size, and give the earlier size and place back on the second
// press. Nothing but the program itself acts on the request there.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "test_paths.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr int kScreenWidth = 1366;
constexpr int kScreenHeight = 768;

bool installed(const char* tool) {
    return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// What `command` (a shell line) prints on its standard output.
std::string outputOf(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            out.append(buffer, n);
        }
        pclose(pipe);
    }
    return out;
}

// Starts `argv` with `env` added to this process's environment, its output going to `log`, and
// `keepFd` (when not -1) left open in it; the child's pid, or -1.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log,
            int keepFd = -1) {
    // Everything the child needs is built before the fork.
    // No session bus: with none named, the D-Bus library would start one through the X server
    // (autolaunch), and SDL's window set-up could wait on it on a busy machine.
    std::vector<std::string> envStrings(env);
    envStrings.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/vexbolt-test-bus");
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        bool overridden = name == "WAYLAND_DISPLAY" || name == "DBUS_SESSION_BUS_ADDRESS";
        for (const std::string& own : env) {
            overridden = overridden || own.compare(0, name.size() + 1, name + "=") == 0;
        }
        if (!overridden) {
            envStrings.push_back(entry);
        }
    }
    std::vector<char*> args, envp;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    for (const std::string& e : envStrings) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pid = fork();
    if (pid == 0) {
        // Gone with the test, even when the test itself is killed; in a group of its own, so that
        // whatever it starts (a sanitizer's helper at exit) goes with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        setpgid(0, 0);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        if (keepFd >= 0) {
            fcntl(keepFd, F_SETFD, 0);
        }
        execvpe(args[0], args.data(), envp.data());
        _exit(127);
    }
    if (pid > 0) {
        setpgid(pid, pid); // also here, so that a stop right away finds the group
    }
    if (out >= 0) {
        close(out);
    }
    return pid;
}

// Ends a child this test started and its group: politely, with time for a sanitizer build's exit
// checks, then for certain.
void stop(pid_t& pid) {
    if (pid <= 0) {
        return;
    }
    kill(-pid, SIGTERM);
    bool ended = false;
    for (int i = 0; i < 200 && !(ended = waitpid(pid, nullptr, WNOHANG) == pid); ++i) {
        std::this_thread::sleep_for(50ms);
    }
    kill(-pid, SIGKILL);
    if (!ended) {
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    for (auto end = std::chrono::steady_clock::now() + limit; !done();) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

struct Geometry {
    int x = -1, y = -1, width = -1, height = -1;
    bool operator==(const Geometry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Geometry& g) {
    return out << g.width << "x" << g.height << " at " << g.x << "," << g.y;
}

// The screen as 8-bit RGB pixels, grabbed with xwd and turned into a binary PPM (xwdtopnm writes
// 16-bit samples for some visuals, pamdepth brings them down).
struct Grab {
    int width = 0, height = 0;
    std::string rgb;
    // How many colours the rows [top, bottom) hold.
    size_t coloursInRows(int top, int bottom) const {
        std::set<uint32_t> seen;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < width; ++x) {
                const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) +
                                (static_cast<size_t>(y) * width + x) * 3;
                seen.insert(p[0] | p[1] << 8 | p[2] << 16);
            }
        }
        return seen.size();
    }
};

class FullScreenWithoutWindowManager : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "xwd", "xwdtopnm", "pamdepth"}) {
            if (!installed(tool)) {
                GTEST_SKIP() << tool
                             << " is not installed (scripts/setup installs it): no bare X server to test on";
            }
        }
        // Xvfb picks a free display number itself and writes it once it takes connections. It must
        // not reset when its last client leaves: the test's own xdotool calls come and go while the
        // program connects, and a client arriving during a reset is dropped ("x11 not available").
        int ready[2];
        ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
        xvfb_ = spawn({"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0",
                       std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24",
                       "-nolisten", "tcp", "-noreset"},
                      {}, dir_.file("xvfb.log"), ready[1]);
        close(ready[1]);
        std::string number;
        pollfd wait{ready[0], POLLIN, 0};
        while (number.find('\n') == std::string::npos && poll(&wait, 1, 5000) > 0) {
            char buffer[16];
            const ssize_t n = read(ready[0], buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            number.append(buffer, static_cast<size_t>(n));
        }
        close(ready[0]);
        ASSERT_NE(number.find('\n'), std::string::npos)
            << "Xvfb did not start: " << vexbolt::test::readFile(dir_.file("xvfb.log"));
        display_ = ":" + number.substr(0, number.find('\n'));
    }
    void TearDown() override {
        stop(game_);
        stop(xvfb_);
    }

    std::string x(const std::string& command) { return outputOf("DISPLAY=" + display_ + " " + command); }

    Geometry geometry() {
        Geometry g;
        std::istringstream lines(x("xdotool getwindowgeometry --shell " + window_));
        for (std::string line; std::getline(lines, line);) {
            const auto eq = line.find('=');
            if (eq == std::string::npos) {
                continue;
            }
            const std::string key = line.substr(0, eq);
            const int value = std::atoi(line.c_str() + eq + 1);
            if (key == "X") {
                g.x = value;
            } else if (key == "Y") {
                g.y = value;
            } else if (key == "WIDTH") {
                g.width = value;
            } else if (key == "HEIGHT") {
                g.height = value;
            }
        }
        return g;
    }
    bool reaches(const Geometry& expected) {
        return waitFor([&] { return geometry() == expected; }, 5s);
    }

    Grab grab() {
        Grab g;
        const std::string ppm = x("sh -c 'xwd -root -silent | xwdtopnm 2>/dev/null | pamdepth 255'");
        std::istringstream in(ppm);
        std::string magic;
        int maxValue = 0;
        in >> magic >> g.width >> g.height >> maxValue;
        in.get();
        if (magic != "P6" || maxValue != 255 || g.width <= 0 || g.height <= 0) {
            return {};
        }
        g.rgb = ppm.substr(static_cast<size_t>(in.tellg()));
        if (g.rgb.size() < static_cast<size_t>(g.width) * g.height * 3) {
            return {};
        }
        return g;
    }

    bool running() {
        if (game_ > 0 && waitpid(game_, nullptr, WNOHANG) == game_) {
            game_ = -1;
        }
        return game_ > 0;
    }
    std::string gameLog() { return vexbolt::test::readFile(dir_.file("game.log")); }
    // Sets `window_` to the program's window once it shows (mapped: not a window made and dropped
    // while the display is probed).
    void waitForTheWindow() {
        ASSERT_TRUE(waitFor(
            [&] {
                window_ = x("xdotool search --onlyvisible --pid " + std::to_string(game_) +
                            " 2>/dev/null | head -n 1");
                window_ = window_.substr(0, window_.find('\n'));
                return !window_.empty() || !running();
            },
            20s));
        ASSERT_FALSE(window_.empty()) << "no window: " << gameLog();
    }

    vexbolt::test::TempDir dir_;
    pid_t xvfb_ = -1;
    pid_t game_ = -1;
    std::string display_;
    std::string window_;
};

// The waits are long only for slow starts (a sanitizer build on a busy machine); a working run takes
// about two seconds.
TEST_F(FullScreenWithoutWindowManager, F11CoversTheScreenAndTheSecondPressGivesTheWindowBack) {
    game_ =
        spawn({VEXBOLT_BINARY_DIR "/desktop/vexbolt", "--scene", "home", "--no-server", "--window", "360x640",
               "--data-dir", dir_.file("data")},
              {"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"}, dir_.file("game.log"));
    ASSERT_GT(game_, 0);
    waitForTheWindow();
    if (HasFatalFailure()) {
        return;
    }
    const Geometry windowed = geometry();
    ASSERT_EQ(windowed.width, 360) << windowed;
    ASSERT_EQ(windowed.height, 640) << windowed;
    // The home screen is drawn before the first press, so the grab below shows a redraw.
    ASSERT_TRUE(
        waitFor([&] { return grab().coloursInRows(windowed.y, windowed.y + windowed.height) > 16; }, 20s))
        << gameLog();
    // Above and below the window the bare screen shows: one colour.
    const int strip = windowed.y;
    ASSERT_GT(strip, 0);
    EXPECT_EQ(grab().coloursInRows(0, strip), 1u);

    const Geometry screen{0, 0, kScreenWidth, kScreenHeight};
    x("xdotool key --window " + window_ + " F11");
    EXPECT_TRUE(reaches(screen)) << geometry();
    // The game draws for the new size: its picture reaches the top and bottom edges of the screen.
    EXPECT_TRUE(waitFor(
        [&] {
            const Grab g = grab();
            return g.coloursInRows(0, strip) > 1 && g.coloursInRows(g.height - strip, g.height) > 1;
        },
        5s));

    x("xdotool key --window " + window_ + " F11");
    EXPECT_TRUE(reaches(windowed)) << geometry() << " instead of " << windowed;

    // Alt+Enter does the same, and the program keeps running through both.
    x("xdotool key --window " + window_ + " alt+Return");
    EXPECT_TRUE(reaches(screen)) << geometry();
    x("xdotool key --window " + window_ + " alt+Return");
    EXPECT_TRUE(reaches(windowed)) << geometry() << " instead of " << windowed;
    EXPECT_TRUE(waitFor([&] { return grab().coloursInRows(0, strip) == 1; }, 5s));
    EXPECT_TRUE(running()) << gameLog();
}

} // namespace

namespace {

// A second copy in a window, on a data folder another copy holds: it asks before it touches the
// profile. Enter quits (exit 3); PLAY AS GUEST plays on a temporary folder.
class SecondCopyWindow : public FullScreenWithoutWindowManager {
protected:
    void SetUp() override {
        FullScreenWithoutWindowManager::SetUp();
        if (IsSkipped()) {
            return;
        }
        data_ = dir_.file("data");
        std::filesystem::create_directories(data_);
        held_ = open((data_ + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_EQ(flock(held_, LOCK_EX | LOCK_NB), 0);
    }
    void TearDown() override {
        FullScreenWithoutWindowManager::TearDown();
        if (held_ >= 0) {
            close(held_);
        }
    }
    // Starts the program and waits for its dialog: the QUIT button's colour on the screen.
    void startAndWaitForTheDialog() {
        // The exit code is checked here, and the bare X server's GL driver leaks a few bytes at
        // exit from a library it has already unloaded (nothing to name in a suppression): a
        // sanitizer build checks leaks in the headless runs, not in this one.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string noLeakCheck =
            "ASAN_OPTIONS=" + std::string(asan != nullptr ? std::string(asan) + ":" : "") + "detect_leaks=0";
        game_ = spawn({VEXBOLT_BINARY_DIR "/desktop/vexbolt", "--no-server", "--window", "450x800",
                       "--data-dir", data_},
                      {"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", noLeakCheck},
                      dir_.file("game.log"));
        ASSERT_GT(game_, 0);
        waitForTheWindow();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(waitFor([&] { return box(grab(), kQuitColour).width > 0; }, 20s)) << gameLog();
    }
    // The screen box holding every pixel of `colour`.
    static Geometry box(const Grab& g, uint32_t colour) {
        Geometry found;
        int right = -1, bottom = -1;
        for (int y = 0; y < g.height; ++y) {
            for (int x = 0; x < g.width; ++x) {
                const auto* p = reinterpret_cast<const unsigned char*>(g.rgb.data()) +
                                (static_cast<size_t>(y) * g.width + x) * 3;
                if (static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]) != colour) {
                    continue;
                }
                found.x = found.x < 0 ? x : std::min(found.x, x);
                found.y = found.y < 0 ? y : std::min(found.y, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
        }
        if (right >= 0) {
            found.width = right - found.x + 1;
            found.height = bottom - found.y + 1;
        }
        return found;
    }
    // Ends with the program's own exit code, or -1.
    int exitCode() {
        int status = 0;
        for (int i = 0; i < 400; ++i) {
            if (waitpid(game_, &status, WNOHANG) == game_) {
                game_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(50ms);
        }
        return -1;
    }
    // What is in the held data folder besides its lock.
    std::vector<std::string> profileFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(data_)) {
            if (entry.path().filename() != ".lock") {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }

    // The buttons' flat colours (0xRRGGBB).
    static constexpr uint32_t kQuitColour = 0x0096c8;
    static constexpr uint32_t kGuestColour = 0x464e64;
    std::string data_;
    int held_ = -1;
};

TEST_F(SecondCopyWindow, EnterQuitsWithCodeThreeAndTouchesNothing) {
    startAndWaitForTheDialog();
    x("xdotool key --window " + window_ + " Return");
    EXPECT_EQ(exitCode(), 3) << gameLog();
    EXPECT_TRUE(profileFiles().empty());
}

TEST_F(SecondCopyWindow, PlayAsGuestPlaysOnATemporaryFolder) {
    startAndWaitForTheDialog();
    const Geometry guest = box(grab(), kGuestColour);
    ASSERT_GT(guest.width, 0);
    x("xdotool mousemove " + std::to_string(guest.x + guest.width / 2) + " " +
      std::to_string(guest.y + guest.height / 2) + " click 1");
    EXPECT_TRUE(waitFor([&] { return gameLog().find("plays as a guest") != std::string::npos; }, 10s))
        << gameLog();
    EXPECT_TRUE(waitFor([&] { return gameLog().find("HomeLayer") != std::string::npos; }, 20s)) << gameLog();
    EXPECT_TRUE(running());
    stop(game_);
    EXPECT_EQ(profileFiles(), std::vector<std::string>{}) << gameLog();
}

} // namespace
