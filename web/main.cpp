// The game in a browser page. The page (site/app.js) loads the data folder from IndexedDB, then
// calls vexbolt_start; from then on the browser drives the frames (emscripten_set_main_loop) and
// tells the game when the page is hidden or shown, resized, or about to go away.
#include <emscripten.h>
#include <emscripten/html5.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "content/GameSettings.h"
#include "display_loop.h"
#include "engine/application.h"
#include "engine/display.h"
#include "engine/files.h"
#include "engine/http.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/package_downloader.h"
#include "engine/render_tree.h"
#include "engine/settings.h"
#include "engine/stage.h"
#include "keyboard_mapping.h"
#include "play_scene.h"
#include "profile/ProfileEnvironment.h"
#include "profile/UserManager.h"
#include "shell/AppShell.h"
#include "shell/InstalledServices.h"
#include "store_host.h"
#include "test_hooks.h"
#include "web/web_display.h"
#include "web_host.h"

namespace {

using vexbolt::AppShell;
using vexbolt::GameSettings;
using vexbolt::ProfileEnvironment;
using vexbolt::web::WebHost;

// Where a frame's time went, in seconds: the display's events, the key mapping, the game's step
// (timers, actions, transitions; the drawing apart), the drawing, and the look for a save to write back.
struct FramePhases {
    double events = 0;
    double keys = 0;
    double update = 0;
    double render = 0;
    double save = 0;
};

// A gap between frames longer than this, or a frame whose own work took longer than kHeavyWork,
// is kept with its phases for the page's measurements.
constexpr double kSlowGap = 0.05;
constexpr double kHeavyWork = 0.008;
// At most this many of them between two asks.
constexpr size_t kMaxSlowFrames = 64;
// And at most this many gaps and work times (an hour at 60 frames a second).
constexpr size_t kMaxFrames = 216000;

double secondsSince(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Everything that lives from the start to the page's end.
struct Game {
    // The page's services, current for as long as the page runs (the game is never torn down).
    vexbolt::InstalledServices installed;
    std::unique_ptr<engine::Display> display;
    std::unique_ptr<WebHost> host;
    std::unique_ptr<vexbolt::desktop::DesktopStore> store;
    std::unique_ptr<vexbolt::desktop::PlaySession> play;
    std::unique_ptr<vexbolt::desktop::KeyboardMapping> keys;
    engine::DisplayEvents events;
    std::chrono::steady_clock::time_point last;
    bool hidden = false;
    // The save file and the package state as last written back to IndexedDB.
    long long savedStamp = -1;
    // The frames since the page last asked (vexbolt_take_frames): the gap before each frame, the
    // frame's own work, and for each gap over kSlowGap what filled it, phase by phase.
    std::vector<float> gaps;
    std::vector<float> work;
    std::vector<std::string> slow;
    // Only once the page has asked: a player's page never does, and keeps nothing.
    bool measuring = false;
    FramePhases phases;
    FramePhases previousPhases;
    double previousWork = 0;
    bool previousSynced = false;
};

Game* gGame = nullptr;

constexpr double kFps = 60.0;
long long stampOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return -1;
    }
    return static_cast<long long>(info.st_mtim.tv_sec) * 1000000007LL + info.st_mtim.tv_nsec +
           static_cast<long long>(info.st_size);
}

// What changes when something worth keeping was written: the save file, and the package
// downloader's state folder (an install records its version there once its files are in place).
long long saveStamp() {
    const std::string packages =
        engine::Files::instance().writablePath() + engine::PackageDownloader::kStateFolder;
    return stampOf(engine::SettingsStore::instance().filePath()) * 31 + stampOf(packages);
}

// Every host of the settings that lives on the configured server moves to the page's own server
// (`origin`): the page talks to the server it was loaded from.
void useOrigin(const std::string& origin) {
    const GameSettings* shared = GameSettings::shared();
    if (shared == nullptr) {
        return;
    }
    GameSettings settings = *shared;
    std::string old = settings.serverBaseUrl;
    while (!old.empty() && old.back() == '/') {
        old.pop_back();
    }
    old += '/';
    const std::string base = origin + "/";
    for (std::string* host : {&settings.probeUrl, &settings.socialLoginHost, &settings.avatarHost}) {
        if (host->rfind(old, 0) == 0) {
            *host = base + host->substr(old.size());
        }
    }
    settings.serverBaseUrl = base;
    GameSettings::install(settings);
}

// The build packs each distinct resource file once and lists the copies it left out in
// web-links.txt ("LINK<tab>TARGET" per line, relative to the root): each becomes a link to the
// file with the same bytes, so the game finds every file where the desktop has it.
void linkSharedResources(const std::string& root) {
    std::ifstream list(root + "/web-links.txt");
    std::string line;
    while (std::getline(list, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0 || tab + 1 == line.size()) {
            continue;
        }
        const std::string link = root + "/" + line.substr(0, tab);
        const std::string target = root + "/" + line.substr(tab + 1);
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(link).parent_path(), error);
        std::filesystem::create_symlink(target, link, error);
        if (error) {
            engine::logWarning("resources: cannot link " + link + " to " + target + ": " + error.message());
        }
    }
}

void syncDataFolder() {
    EM_ASM({
        if (Module.vexboltSync) {
            Module.vexboltSync();
        }
    });
}

// A gap before a frame that was too long, as JSON: the gap, the part of it outside the game's own
// work (the browser's: garbage collection, IndexedDB, compositing, audio callbacks), and the
// previous frame's phases, all in milliseconds; `synced`: that frame started a write-back.
std::string slowFrameJson(double gap, double outside, const FramePhases& phases, bool synced, double at) {
    char text[320];
    std::snprintf(text, sizeof text,
                  "{\"at\":%.2f,\"gap\":%.1f,\"outside\":%.1f,\"events\":%.1f,\"keys\":%.1f,"
                  "\"update\":%.1f,\"render\":%.1f,\"save\":%.1f,\"synced\":%s}",
                  at, gap * 1000, outside * 1000, phases.events * 1000, phases.keys * 1000,
                  phases.update * 1000, phases.render * 1000, phases.save * 1000, synced ? "true" : "false");
    return text;
}

void frame() {
    Game& game = *gGame;
    engine::Stage& stage = engine::Stage::instance();
    const auto now = std::chrono::steady_clock::now();
    const double measured = std::chrono::duration<double>(now - game.last).count();
    game.last = now;
    if (game.measuring && game.gaps.size() < kMaxFrames) {
        game.gaps.push_back(static_cast<float>(measured * 1000));
        game.work.push_back(static_cast<float>(game.previousWork * 1000));
    }
    if (game.measuring && (measured > kSlowGap || game.previousWork > kHeavyWork) &&
        game.slow.size() < kMaxSlowFrames) {
        game.slow.push_back(slowFrameJson(measured, measured - game.previousWork, game.previousPhases,
                                          game.previousSynced, stage.getTotalTime()));
    }
    game.phases = FramePhases{};
    auto mark = now;
    game.display->pumpEvents(stage, game.events);
    game.phases.events = secondsSince(mark);
    mark = std::chrono::steady_clock::now();
    game.keys->update();
    game.phases.keys = secondsSince(mark);
    mark = std::chrono::steady_clock::now();
    if (stage.isAnimating()) {
        stage.step(engine::clampFrameTime(measured));
    }
    game.phases.update = secondsSince(mark) - game.phases.render;
    mark = std::chrono::steady_clock::now();
    // Every save reaches IndexedDB: a reload or a closed tab keeps it.
    const long long stamp = saveStamp();
    bool synced = false;
    if (stamp != game.savedStamp) {
        game.savedStamp = stamp;
        syncDataFolder();
        synced = true;
    }
    game.phases.save = secondsSince(mark);
    game.previousWork = secondsSince(now);
    game.previousPhases = game.phases;
    game.previousSynced = synced;
}

} // namespace

extern "C" {

// The page is hidden (another tab, the phone's home screen, locked) or shown again: the game's
// trips to the background and back, as window focus is on the desktop.
EMSCRIPTEN_KEEPALIVE void vexbolt_visibility(int hidden) {
    if (gGame == nullptr || (hidden != 0) == gGame->hidden) {
        return;
    }
    gGame->hidden = hidden != 0;
    if (gGame->hidden) {
        engine::Stage::instance().getInput().touchCancelled();
        engine::Stage::instance().stopAnimation();
        AppShell::applicationDidEnterBackground(gGame->installed.services());
        engine::SettingsStore::instance().flush();
        syncDataFolder();
    } else {
        engine::Stage::instance().startAnimation();
        AppShell::applicationWillEnterForeground(gGame->installed.services());
        gGame->last = std::chrono::steady_clock::now();
    }
}

// The page is going away: what is saved goes to IndexedDB now.
EMSCRIPTEN_KEEPALIVE void vexbolt_page_hide() {
    engine::SettingsStore::instance().flush();
    syncDataFolder();
}

// The canvas's CSS size changed (a turned phone, a resized window, another pixel ratio).
EMSCRIPTEN_KEEPALIVE void vexbolt_resize(int cssWidth, int cssHeight) {
    if (gGame != nullptr && gGame->display && cssWidth > 0 && cssHeight > 0) {
        engine::web::resizeCanvasDisplay(*gGame->display, cssWidth, cssHeight);
    }
}

// For the page's measurements: the frames since the last call, as JSON: "gaps" (before each
// frame) and "work" (the frame's own work: events, the game's step, drawing), in milliseconds, and
// "slow", what filled each gap over kSlowGap or after a frame that worked over kHeavyWork. They start again
// with each call.
EMSCRIPTEN_KEEPALIVE const char* vexbolt_take_frames() {
    static std::string text;
    text = "{\"gaps\":[";
    if (gGame == nullptr) {
        text += "],\"work\":[],\"slow\":[]}";
        return text.c_str();
    }
    char number[32];
    const auto list = [&number](std::string& out, const std::vector<float>& values) {
        for (size_t i = 0; i < values.size(); ++i) {
            std::snprintf(number, sizeof number, i == 0 ? "%.2f" : ",%.2f", static_cast<double>(values[i]));
            out += number;
        }
    };
    list(text, gGame->gaps);
    text += "],\"work\":[";
    list(text, gGame->work);
    text += "],\"slow\":[";
    for (size_t i = 0; i < gGame->slow.size(); ++i) {
        text += (i == 0 ? "" : ",") + gGame->slow[i];
    }
    text += "]}";
    gGame->gaps.clear();
    gGame->work.clear();
    gGame->slow.clear();
    gGame->measuring = true;
    return text.c_str();
}

// The test state (see test_hooks.h); "{}" unless the page was opened with "test".
EMSCRIPTEN_KEEPALIVE const char* vexbolt_test_state() {
    static std::string text;
    text = vexbolt::web::testState();
    return text.c_str();
}

// Starts the game once the data folder is loaded. `origin`: the server the page came from;
// `autoplayLpm` > 0 autoplays every game at that many letters a minute (a test's page parameter);
// `player`: signs in under that name without the dialog (likewise); `test`: turns the test state on.
EMSCRIPTEN_KEEPALIVE void vexbolt_start(const char* origin, int cssWidth, int cssHeight, int autoplayLpm,
                                        const char* player, int test) {
    if (gGame != nullptr) {
        return;
    }
    if (test != 0) {
        vexbolt::web::enableTestHooks();
    }
    gGame = new Game();
    Game& game = *gGame;
    engine::Files& files = engine::Files::instance();
    linkSharedResources("/resources");
    files.setResourceRoot("/resources");
    files.setWritablePath("/data/");
    game.display = engine::web::openCanvasDisplay(cssWidth, cssHeight);
    if (!game.display) {
        EM_ASM({
            if (Module.vexboltFailed) {
                Module.vexboltFailed("no display");
            }
        });
        return;
    }
    // The game's screenshot for sharing draws on this display.
    vexbolt::desktop::setCaptureDisplay(game.display.get());
    engine::Stage& stage = engine::Stage::instance();
    stage.setFrameSize(game.display->pixelSize());
    stage.setAnimationInterval(static_cast<float>(1.0 / kFps));
    stage.setRenderCallback([&game, &stage] {
        if (!stage.needsRedraw()) {
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        engine::renderStage(game.display->renderer(), stage);
        stage.markDrawn();
        game.display->present();
        game.phases.render = secondsSince(start);
    });
    game.host = std::make_unique<WebHost>(player != nullptr ? player : "");
    game.host->install();
    game.store = std::make_unique<vexbolt::desktop::DesktopStore>();
    game.store->install();
    // Same origin: login, scores, the leaderboard, packages and the store on the page's server.
    const std::string server = origin != nullptr ? origin : "";
    useOrigin(server);
    ProfileEnvironment::useGameServer(server);
    // No staged packages in a browser: the loading screen downloads them.
    game.play = std::make_unique<vexbolt::desktop::PlaySession>("/resources/packages");
    game.keys =
        std::make_unique<vexbolt::desktop::KeyboardMapping>(&vexbolt::desktop::PlaySession::runningTyping);
    const std::string name = player != nullptr ? player : "";
    {
        engine::AutoreleasePool::Scope pool;
        vexbolt::Services& services = game.installed.services();
        engine::Scene* scene = game.play->createStartUp(services, autoplayLpm, [name, &services] {
            if (!name.empty() && !services.profile().getIsLogin()) {
                services.profile().loginFacebook();
            }
        });
        stage.runWithScene(scene != nullptr ? scene : engine::Scene::create());
    }
    game.savedStamp = saveStamp();
    game.last = std::chrono::steady_clock::now();
    EM_ASM({
        if (Module.vexboltStarted) {
            Module.vexboltStarted();
        }
    });
    emscripten_set_main_loop(frame, 0, false);
}

} // extern "C"

int main() {
    engine::setApplicationName("vexbolt");
    // The page mounts the data folder and calls vexbolt_start when it is loaded.
    EM_ASM({
        if (Module.vexboltReady) {
            Module.vexboltReady();
        }
    });
    return 0;
}
