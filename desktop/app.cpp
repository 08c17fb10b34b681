#include "app.h"

#include "art_gallery.h"
#include "content/GameSettings.h"
#include "display_loop.h"
#include "embedded_server.h"
#include "engine/audio.h"
#include "engine/files.h"
#include "engine/http.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/package_downloader.h"
#include "engine/settings.h"
#include "engine/stage.h"
#include "gameplay/GameRandom.h"
#include "host.h"
#include "install_paths.h"
#include "play_scene.h"
#include "profile/ProfileEnvironment.h"
#include "profile/UserManager.h"
#include "report.h"
#include "shell/AppShell.h"
#include "store_host.h"
#include "widget_gallery.h"

namespace vexbolt::desktop {
namespace {

// How long requests in flight may still take when the program ends.
constexpr double kExitGraceSeconds = 2.0;

void setUpFiles(const Options& options, const InstallPaths& paths) {
    engine::Files& files = engine::Files::instance();
    files.setResourceRoot(paths.resources);
    if (!options.dataDir.empty()) {
        files.setWritablePath(options.dataDir);
    }
}

} // namespace

int runApp(const Options& options) {
    std::string error;
    const std::optional<InstallPaths> paths = findInstallPaths(options.resourcesDir, error);
    if (!paths) {
        engine::logError("vexbolt: " + error);
        return 1;
    }
    setUpFiles(options, *paths);
    // The game server, before the first scene asks anything of it.
    EmbeddedServer gameServer;
    gameServer.start(options, paths->packages);
    // Answers the game's native bridge messages for the whole run.
    DesktopHost host(HostOptions{.noVideo = options.noVideo, .desktopNotifications = !options.headless});
    host.setPlayerName(options.playerName);
    host.install();
    // The sandbox in-app store sells the gem packs, verified on the game server.
    DesktopStore store;
    store.install();
    engine::Stage& stage = engine::Stage::instance();
    if (options.headless) {
        // Silent: every sound is recorded against the virtual clock instead of played.
        engine::Audio::setShared(
            std::make_unique<engine::RecordingAudio>([&stage] { return stage.getTotalTime(); }));
    }
    DisplayLoopOptions loop;
    loop.headless = options.headless;
    loop.width = options.windowWidth;
    loop.height = options.windowHeight;
    loop.seconds = options.seconds;
    loop.fps = options.fps;
    loop.screenshots = options.screenshots;
    loop.renderEveryFrame = options.renderEveryFrame;
    // The window's focus and minimising are the application's trips to the background and back.
    loop.onBackground = &AppShell::applicationDidEnterBackground;
    loop.onForeground = &AppShell::applicationWillEnterForeground;
    if (options.seed) {
        GameRandom::shared().seed(*options.seed);
    }
    // The profile and the leaderboard talk to the chosen server; with none they stay offline.
    ProfileEnvironment::useGameServer(gameServer.baseUrl());
    PlaySession play(paths->packages);
    int code = runDisplayLoop(loop, [&]() -> engine::Scene* {
        // `--player NAME`: sign in as NAME unless somebody already is (a restart keeps the login).
        auto signIn = [&options] {
            if (!options.playerName.empty() && !UserManager::getInstance()->getIsLogin()) {
                UserManager::getInstance()->loginFacebook();
            }
        };
        if (options.scene == "splash") {
            // The profile exists once the loading screen has entered the game: sign in on the home screen.
            return play.createStartUp(options.autoplayLpm, signIn);
        }
        if (PlaySession::isPlayScene(options.scene)) {
            engine::Scene* scene = play.createScene(options.scene, options.autoplayLpm);
            signIn();
            return scene;
        }
        if (options.scene == "widgets") {
            return createWidgetGallery();
        }
        if (options.scene == "gallery") {
            return createArtGallery(paths->packages);
        }
        return engine::Scene::create();
    });
    if (!options.reportFile.empty()) {
        RunReport report;
        report.scene = options.scene;
        report.seed = options.seed ? static_cast<long long>(*options.seed) : -1;
        report.seconds = stage.getTotalTime();
        collectReport(report, PlaySession::runningScreen());
        if (AutoPlayer* autoplayer = play.autoplayer()) {
            report.autoplayLetters = autoplayer->getLettersPressed();
            report.autoplayBombs = autoplayer->getBombsTapped();
        }
        if (!writeReport(options.reportFile, report) && code == 0) {
            code = 1;
        }
    }
    // Requests still in flight get a last moment; a score that could not be sent stays pending.
    engine::HttpClient::instance().shutdown(kExitGraceSeconds);
    // An install that has swapped its package in records its version once the content is on disk.
    engine::PackageDownloader::waitForIdle(kExitGraceSeconds * 5);
    engine::SettingsStore::instance().flush();
    stage.end();
    gameServer.stop();
    return code;
}

} // namespace vexbolt::desktop
