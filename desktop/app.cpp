#include "app.h"

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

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
#include "gameplay/GameLayer.h"
#include "host.h"
#include "install_paths.h"
#include "model/GameRandom.h"
#include "play_scene.h"
#include "profile/DifficultySetting.h"
#include "profile/ProfileEnvironment.h"
#include "profile/UserManager.h"
#include "report.h"
#include "screens/PopupLayer.h"
#include "second_copy.h"
#include "shell/AppShell.h"
#include "shell/ContentSetup.h"
#include "shell/InstalledServices.h"
#include "startup_trace.h"
#include "store_host.h"
#include "widget_gallery.h"

#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace vexbolt::desktop {
namespace {

// How long requests in flight may still take when the program ends.
constexpr double kExitGraceSeconds = 2.0;

// An exclusive lock on the data folder for the whole run, so that two copies of the game never
// save over each other's progress. The kernel lets go of it when the process ends, however it ends.
class DataFolderLock {
public:
    ~DataFolderLock() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (!temporary_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(temporary_, ec);
        }
    }
    // Locks the writable folder; false when another copy holds it.
    bool acquire() {
        const std::string folder = engine::Files::instance().writablePath();
        fd_ = ::open((folder + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        // A folder that cannot hold a lock file cannot hold a save either.
        return fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    // Plays as a guest: the writable folder becomes a new temporary one, removed at exit. False
    // when none could be made.
    bool useTemporaryFolder() {
        engine::Files& files = engine::Files::instance();
        const std::string folder = files.writablePath();
        std::string templ = (std::filesystem::temp_directory_path() / "vexbolt-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) {
            engine::logError("cannot make a temporary folder to play as a guest");
            return false;
        }
        temporary_ = templ;
        files.setWritablePath(templ);
        engine::logWarning("the profile in " + folder +
                           " is in use by another copy of the game; this one plays as a guest on " + templ +
                           " and keeps nothing");
        return true;
    }

private:
    int fd_ = -1;
    std::string temporary_;
};

// A fresh folder of its own for a headless run without --data-dir, so scripted runs never touch
// the player's profile; removed when the run ends.
class TemporaryDataDir {
public:
    TemporaryDataDir() {
        std::error_code error;
        std::filesystem::path base = std::filesystem::temp_directory_path(error);
        if (error) {
            base = "/tmp";
        }
        std::string pattern = (base / "vexbolt-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~TemporaryDataDir() {
        if (!path_.empty()) {
            std::error_code error;
            std::filesystem::remove_all(path_, error);
        }
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

void setUpFiles(const Options& options, const InstallPaths& paths,
                std::optional<TemporaryDataDir>& temporary) {
    engine::Files& files = engine::Files::instance();
    files.setResourceRoot(paths.resources);
    if (!options.dataDir.empty()) {
        files.setWritablePath(options.dataDir);
    } else if (options.headless) {
        temporary.emplace();
        if (temporary->path().empty()) {
            std::fprintf(stderr,
                         "vexbolt: cannot create a temporary data folder; give one with --data-dir\n");
        } else {
            files.setWritablePath(temporary->path());
            std::fprintf(
                stderr, "vexbolt: headless without --data-dir: using the fresh folder %s (removed at exit)\n",
                temporary->path().c_str());
        }
    }
}

// Shows `message` once in a dialog on the running scene (in a window, where a player reads it).
void tellPlayer(const std::string& message) {
    engine::Scene* scene = engine::Stage::instance().getRunningScene();
    if (scene == nullptr) {
        return;
    }
    if (PopupLayer* dialog = PopupLayer::createWithMessage(message, 0, true)) {
        scene->addChild(dialog, 999);
    }
}

// `--save-loop`: real changes of the profile and the saves they take (the profile record, then
// the hero list), one after another for 5 ms of every frame, so that a kill at a random moment
// mostly lands in a save.
void saveEveryFrame(Services& services) {
    static bool told = false;
    if (!told) {
        told = true;
        engine::logInfo("save loop: the profile is saved at every frame");
    }
    UserManager& user = services.profile();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
    do {
        user.increaseGold(1);
        user.saveLocalData();
        user.updateUserHero();
    } while (std::chrono::steady_clock::now() < until);
}

} // namespace

int runApp(const Options& options) {
    // Everything of the game this run keeps (profile, catalogue, settings, bridge, store, ...):
    // built here, current until the run ends, and ended after everything below that uses it.
    InstalledServices installed;
    Services& services = installed.services();
    std::string error;
    const std::optional<InstallPaths> paths = findInstallPaths(options.resourcesDir, error);
    if (!paths) {
        engine::logError("vexbolt: " + error);
        return 1;
    }
    std::optional<TemporaryDataDir> temporary;
    setUpFiles(options, *paths, temporary);
    // What a first start that reaches no server enters with.
    setBuiltInPackages(paths->packages);
    DataFolderLock lock;
    const bool ownFolder = lock.acquire();
    // Another copy plays on this folder. Headless (or told to) this copy plays as a guest only with
    // --allow-second; in a window the player chooses, before anything touches the profile.
    const bool askPlayer = !ownFolder && !options.headless && !options.allowSecond;
    if (!ownFolder && !askPlayer) {
        if (!options.allowSecond) {
            std::fprintf(stderr,
                         "vexbolt: %s (%s); give --allow-second to play as a guest on a temporary profile\n",
                         SecondCopyDialog::kMessage, engine::Files::instance().writablePath().c_str());
            return kExitSecondCopy;
        }
        if (!lock.useTemporaryFolder()) {
            return 1;
        }
    }
    if (PlaySession::isPlayScene(options.scene)) {
        // The atlas pages decode while the server starts and the display opens.
        prefetchGameContent(paths->packages);
    }
    traceStartup("data folder");
    // The game server starts on a thread of its own while the display opens, and is waited for
    // before the first scene asks anything of it (its database lives in the data folder: a copy
    // that asks the player first starts it once the folder is chosen).
    EmbeddedServer gameServer;
    auto serverStarted = [&] {
        gameServer.finish();
        traceStartup("embedded server");
        // The profile and the leaderboard talk to the chosen server; with none they stay offline.
        ProfileEnvironment::useGameServer(gameServer.baseUrl());
    };
    if (!askPlayer) {
        gameServer.begin(options, paths->packages);
    }
    // Answers the game's native bridge messages for the whole run.
    DesktopHost host(HostOptions{.noVideo = options.noVideo, .desktopNotifications = !options.headless});
    host.setPlayerName(options.playerName);
    host.install();
    // The sandbox in-app store sells the gem packs, verified on the game server.
    DesktopStore store;
    store.install();
    traceStartup("host and store");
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
    loop.fitScreen = !options.windowSizeGiven;
    loop.seconds = options.seconds;
    loop.fps = options.fps;
    loop.screenshots = options.screenshots;
    loop.renderEveryFrame = options.renderEveryFrame;
    // The window's focus and minimising are the application's trips to the background and back.
    loop.onBackground = [&services] { AppShell::applicationDidEnterBackground(services); };
    loop.onForeground = [&services] { AppShell::applicationWillEnterForeground(services); };
    // In a window the player hears once that progress will not be kept: a save failed (a
    // read-only folder, a full disk).
    bool told = false;
    // Until a second copy's player has chosen, nothing may open the settings (of the folder the
    // other copy holds).
    bool folderChosen = !askPlayer;
    auto tellSaveTrouble = [&told, &folderChosen] {
        if (told || !folderChosen || engine::Stage::instance().getRunningScene() == nullptr) {
            return;
        }
        if (engine::SettingsStore::instance().saveFailed()) {
            told = true;
            tellPlayer("Your progress cannot be saved: the data folder cannot be written.");
        }
    };
    if (options.seed) {
        GameRandom::shared().seed(*options.seed);
    }
    PlaySession play(paths->packages);
    play.setAutoplayHabits(
        {options.autoplayReadSeconds, options.autoplaySlipEvery, options.seed ? *options.seed + 1 : 1});
    if (!options.difficulty.empty()) {
        storeDifficulty(options.difficulty == "adaptive" ? Difficulty::Adaptive : Difficulty::Standard);
    }
    // The physical keyboard types on the play screen and drives the menus of every screen.
    KeyboardMapping keys(&PlaySession::runningTyping);
    // The run's wall time, split at the frame where the game ended.
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> firstFrame, gameEnded;
    double gameEndedAt = -1;
    loop.onFrame = [&] {
        keys.update();
        tellSaveTrouble();
        if (options.saveLoop && stage.getRunningScene() != nullptr) {
            saveEveryFrame(services);
        }
        const Clock::time_point now = Clock::now();
        if (!firstFrame) {
            firstFrame = now;
        }
        const GameLayer* screen = PlaySession::runningScreen();
        if (!gameEnded && screen != nullptr && screen->isGameEnded()) {
            gameEnded = now;
            gameEndedAt = stage.getTotalTime();
        }
    };
    auto firstScene = [&]() -> engine::Scene* {
        // `--player NAME`: sign in as NAME unless somebody already is (a restart keeps the login).
        auto signIn = [&options, &services] {
            if (!options.playerName.empty() && !services.profile().getIsLogin()) {
                services.profile().loginFacebook();
            }
        };
        if (options.scene == "splash") {
            // The profile exists once the loading screen has entered the game: sign in on the home screen.
            return play.createStartUp(services, options.autoplayLpm, signIn);
        }
        if (PlaySession::isPlayScene(options.scene)) {
            engine::Scene* scene = play.createScene(options.scene, options.autoplayLpm);
            signIn();
            if (options.scene == "daily") {
                play.startDaily(!options.playerName.empty());
            }
            return scene;
        }
        if (options.scene == "widgets") {
            return createWidgetGallery();
        }
        if (options.scene == "gallery") {
            return createArtGallery(paths->packages);
        }
        return engine::Scene::create();
    };
    bool quitAsSecond = false;
    int code = runDisplayLoop(loop, [&]() -> engine::Scene* {
        if (!askPlayer) {
            serverStarted();
            return firstScene();
        }
        return SecondCopyDialog::createScene([&](SecondCopyChoice choice) {
            if (choice == SecondCopyChoice::Quit || !lock.useTemporaryFolder()) {
                quitAsSecond = true;
                // After the dialog's own handler has returned: ending the scene destroys the dialog.
                stage.performInMainThread([&stage] { stage.end(); });
                return;
            }
            folderChosen = true;
            gameServer.begin(options, paths->packages);
            serverStarted();
            engine::AutoreleasePool::Scope pool;
            stage.replaceScene(firstScene());
        });
    });
    if (quitAsSecond) {
        // Nothing of this run touched the profile: nothing to save or report.
        return kExitSecondCopy;
    }
    if (options.headless && firstFrame && PlaySession::runningScreen() != nullptr) {
        // For whole-run benchmarks, which weigh play and the game-over screen apart (the report
        // itself stays the same for the same seed).
        const Clock::time_point end = Clock::now();
        const Clock::time_point split = gameEnded ? *gameEnded : end;
        char line[200];
        std::snprintf(line, sizeof line, "run: wall %.3f s in play until %.3f s, %.3f s after the game ended",
                      std::chrono::duration<double>(split - *firstFrame).count(),
                      gameEnded ? gameEndedAt : stage.getTotalTime(),
                      std::chrono::duration<double>(end - split).count());
        engine::logInfo(line);
    }
    if (!options.reportFile.empty()) {
        RunReport report;
        report.scene = options.scene;
        report.seed = options.seed ? static_cast<long long>(*options.seed) : -1;
        report.seconds = stage.getTotalTime();
        collectReport(report, PlaySession::runningScreen());

        if (AutoPlayer* autoplayer = play.autoplayer()) {
            report.autoplayLetters = autoplayer->getLettersPressed();
            report.autoplayBombs = autoplayer->getBombsTapped();
            report.autoplaySlips = autoplayer->getSlips();
        }
        if (!writeReport(options.reportFile, report) && code == 0) {
            code = 1;
        }
    }
    // Requests still in flight get a last moment; a score that could not be sent stays pending.
    engine::HttpClient::instance().shutdown(kExitGraceSeconds);
    // An install that has swapped its package in records its version once the content is on disk.
    engine::PackageDownloader::waitForIdle(kExitGraceSeconds * 5);
    engine::SettingsStore& saves = engine::SettingsStore::instance();
    if (!saves.flush() || saves.saveFailed()) {
        engine::logError("progress could not be saved in " + saves.filePath());
        if (code == 0) {
            code = 1;
        }
    }
    stage.end();
    gameServer.stop();
    traceStartup("ended");
    return code;
}

} // namespace vexbolt::desktop
