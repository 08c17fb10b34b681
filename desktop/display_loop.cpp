#include "display_loop.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <signal.h>
#include <thread>

#include "engine/display.h"
#include "engine/http.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/package_downloader.h"
#include "engine/render_tree.h"
#include "engine/stage.h"
#include "startup_trace.h"

namespace vexbolt::desktop {
namespace {

// Longest a headless frame waits for requests in flight: above any request's own time-outs. A
// package download has none on its whole length (only silence ends it): past this the frames go
// on while it still arrives, as they would for a player.
constexpr double kMaxRequestWaitSeconds = 60.0;

// The display of the running loop, for captureScreen.
engine::Display* gDisplay = nullptr;

} // namespace

bool captureScreen(const std::string& path) {
    if (gDisplay == nullptr) {
        return false;
    }
    engine::renderStage(gDisplay->renderer(), engine::Stage::instance());
    return engine::captureFrame(gDisplay->renderer(), path);
}

void setCaptureDisplay(engine::Display* display) {
    gDisplay = display;
}

std::optional<Screenshot> parseScreenshotSpec(const std::string& text) {
    size_t at = text.rfind('@');
    if (at == std::string::npos || at == 0 || at + 1 >= text.size()) {
        return std::nullopt;
    }
    Screenshot shot;
    shot.file = text.substr(0, at);
    const char* begin = text.data() + at + 1;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(begin, end, shot.seconds);
    if (ec != std::errc() || ptr != end || !std::isfinite(shot.seconds) || shot.seconds < 0 ||
        shot.seconds > kMaxRunSeconds) {
        return std::nullopt;
    }
    return shot;
}

bool parseWindowSpec(const std::string& text, int& width, int& height) {
    size_t x = text.find('x');
    if (x == std::string::npos) {
        return false;
    }
    int w = 0, h = 0;
    auto [p1, e1] = std::from_chars(text.data(), text.data() + x, w);
    auto [p2, e2] = std::from_chars(text.data() + x + 1, text.data() + text.size(), h);
    if (e1 != std::errc() || e2 != std::errc() || p1 != text.data() + x || p2 != text.data() + text.size() ||
        w < 16 || h < 16 || w > 8192 || h > 8192) {
        return false;
    }
    width = w;
    height = h;
    return true;
}

namespace {

volatile std::sig_atomic_t gStopRequested = 0;

extern "C" void requestStop(int) {
    gStopRequested = 1;
}

} // namespace

void installStopHandler() {
    struct sigaction stop {};
    stop.sa_handler = requestStop;
    sigemptyset(&stop.sa_mask);
    ::sigaction(SIGTERM, &stop, nullptr);
    ::sigaction(SIGINT, &stop, nullptr);
    // Whoever started the program may have left them blocked: a stop sent meanwhile is pending and
    // arrives now, to the handler.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    ::pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
}

bool stopRequested() {
    return gStopRequested != 0;
}

int runDisplayLoop(const DisplayLoopOptions& options, const std::function<engine::Scene*()>& makeScene) {
    engine::DisplayConfig config;
    config.width = options.width;
    config.height = options.height;
    config.headless = options.headless;
    config.fitUsableArea = options.fitScreen && !options.headless;
    std::unique_ptr<engine::Display> display = engine::Display::open(config);
    if (!display) {
        return 1;
    }
    traceStartup("display");
    engine::Stage& stage = engine::Stage::instance();
    gDisplay = display.get();
    stage.setFrameSize(display->pixelSize());
    stage.setAnimationInterval(static_cast<float>(1.0 / options.fps));

    std::vector<Screenshot> pending = options.screenshots;
    std::stable_sort(pending.begin(), pending.end(),
                     [](const Screenshot& a, const Screenshot& b) { return a.seconds < b.seconds; });
    size_t nextShot = 0;
    bool shotFailed = false;
    const double halfFrame = 0.5 / options.fps;
    stage.setRenderCallback([&] {
        // The frame whose time reaches the requested one (within half a frame) is the one saved.
        bool shotDue =
            nextShot < pending.size() && stage.getTotalTime() + halfFrame >= pending[nextShot].seconds;
        // Headless runs draw the frames they save (or, asked to, every frame that changed); a
        // window draws only frames that changed and otherwise just sleeps to the next one.
        const bool wanted = options.headless ? options.renderEveryFrame : true;
        if (!shotDue && !(wanted && stage.needsRedraw())) {
            return;
        }
        engine::renderStage(display->renderer(), stage);
        stage.markDrawn();
        while (nextShot < pending.size() && stage.getTotalTime() + halfFrame >= pending[nextShot].seconds) {
            const Screenshot& shot = pending[nextShot++];
            if (engine::captureFrame(display->renderer(), shot.file)) {
                engine::logInfo("screenshot: " + shot.file);
            } else {
                engine::logError("screenshot: " + shot.file + " could not be written");
                shotFailed = true;
            }
        }
        display->present();
    });
    {
        engine::AutoreleasePool::Scope pool;
        engine::Scene* scene = makeScene ? makeScene() : nullptr;
        if (scene == nullptr) {
            scene = engine::Scene::create();
        }
        if (stage.getRunningScene() != nullptr) {
            stage.replaceScene(scene);
        } else {
            stage.runWithScene(scene);
        }
    }
    traceStartup("first scene");

    bool quit = false;
    engine::DisplayEvents events;
    events.onQuit = [&] { quit = true; };
    events.onBackground = [&] {
        stage.stopAnimation();
        if (options.onBackground) {
            options.onBackground();
        }
    };
    events.onForeground = [&] {
        stage.startAnimation();
        if (options.onForeground) {
            options.onForeground();
        }
    };
    events.onResize = options.onResize;

    if (options.headless) {
        const float dt = static_cast<float>(1.0 / options.fps);
        long long frames = options.seconds < 0 ? -1 : std::llround(options.seconds * options.fps);
        for (long long frame = 0; !quit && !stage.shouldQuit() && gStopRequested == 0; ++frame) {
            if (frames >= 0 ? frame >= frames : (!pending.empty() && nextShot >= pending.size())) {
                break;
            }
            // A real player would still be waiting for an answer in flight: the virtual clock waits
            // for it too (each request ends by its own time-outs), so a run with a server gives the
            // same outcome however fast the machine is.
            engine::HttpClient::instance().waitForTransfers(kMaxRequestWaitSeconds);
            // Likewise for a package being unpacked.
            engine::PackageDownloader::waitForUnpacks(kMaxRequestWaitSeconds);
            if (options.onFrame) {
                options.onFrame();
            }
            stage.step(dt);
            if (frame == 0) {
                traceStartup("first frame");
            }
        }
        traceStartup("last frame");
    } else {
        using Clock = std::chrono::steady_clock;
        const auto interval = std::chrono::duration<double>(1.0 / options.fps);
        auto last = Clock::now();
        auto deadline = last;
        while (!quit && !stage.shouldQuit() && gStopRequested == 0) {
            display->pumpEvents(stage, events);
            auto now = Clock::now();
            float dt = engine::clampFrameTime(std::chrono::duration<double>(now - last).count());
            last = now;
            if (options.onFrame) {
                options.onFrame();
            }
            if (stage.isAnimating()) {
                stage.step(dt);
            }
            if (options.seconds >= 0 && stage.getTotalTime() >= options.seconds) {
                break;
            }
            deadline += std::chrono::duration_cast<Clock::duration>(interval);
            now = Clock::now();
            if (deadline < now) {
                deadline = now; // fell behind: do not try to catch up
            } else {
                std::this_thread::sleep_until(deadline);
            }
        }
    }
    for (size_t i = nextShot; i < pending.size(); ++i) {
        engine::logWarning("screenshot: " + pending[i].file + " not taken: the run ended first");
    }
    if (gStopRequested != 0) {
        engine::logInfo("stopped by a signal; saving and ending the run");
    }
    stage.setRenderCallback({});
    gDisplay = nullptr;
    return shotFailed ? 1 : 0;
}

} // namespace vexbolt::desktop
