/*
 * Builds the first scene a host shows, either a named play scene or the shell's own launch, and
 * returns it for the caller to run. Both entry points store the autoplay speed and then install
 * the screen router, whose callbacks add an autoplayer to a new play scene and report a new home
 * scene. The daily challenge takes two steps: createScene builds and holds the home scene, then
 * startDaily queues the fetch whose answer replaces it with the game. The stage, notification bus,
 * profile and daily challenge are shared singletons, so the session takes its observers off the
 * bus when it ends.
 */
#include "play_scene.h"

#include <optional>
#include <utility>

#include "Notifications.h"
#include "content/LanguageModel.h"
#include "display_loop.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/notification.h"
#include "engine/stage.h"
#include "gameplay/GameLayer.h"
#include "install_paths.h"
#include "model/GameModes.h"
#include "profile/DailyChallenge.h"
#include "profile/UserManager.h"
#include "shell/AppShell.h"
#include "shell/ContentSetup.h"
#include "startup_trace.h"

namespace vexbolt::desktop {

namespace {
// How long `--scene daily --player NAME` waits for the login before it plays without it.
constexpr float kLoginWaitSeconds = 5;
} // namespace

PlaySession::PlaySession(std::string packagesDir) : packagesDir_(std::move(packagesDir)) {
    if (packagesDir_.empty()) {
        std::string error;
        if (std::optional<InstallPaths> paths = findInstallPaths("", error)) {
            packagesDir_ = paths->packages;
        } else {
            engine::logError("play: " + error);
        }
    }
}

bool PlaySession::isPlayScene(const std::string& name) {
    return name == "home" || name == "normal" || name == "timeattack" || name == "daily";
}

PlayTyping* PlaySession::runningTyping() {
    return runningScreen();
}

GameLayer* PlaySession::runningScreen() {
    engine::Scene* scene = engine::Stage::instance().getRunningScene();
    if (scene == nullptr) {
        return nullptr;
    }
    // Only direct children of the scene are searched and the first match wins; a play screen
    // nested deeper would not be found.
    for (engine::Node* child : scene->getChildren()) {
        if (auto* screen = dynamic_cast<GameLayer*>(child)) {
            return screen;
        }
    }
    return nullptr;
}

engine::Scene* PlaySession::createScene(const std::string& name, int lettersPerMinute) {
    if (!isPlayScene(name)) {
        return nullptr;
    }
    enterGameContent(packagesDir_);
    traceStartup("game content");
    UserManager::getInstance(); // the profile of the data folder, created on its first start
    traceStartup("profile");
    // Stored before a scene is built, because attachToPlayScene reads it when the router reports
    // the new play scene.
    lettersPerMinute_ = lettersPerMinute;
    installFlow();
    if (name == "home") {
        return flow_->createHomeScene();
    }
    if (name == "daily") {
        dailyHome_ = flow_->createHomeScene(); // the caller starts the game: startDaily
        return dailyHome_.get();
    }
    // Only "normal" and "timeattack" get this far; a name without rules falls back to time attack.
    const GameModeRules* rules = gameModeNamed(name);
    return flow_->createPlayScene(rules != nullptr ? rules->mode : kGameModeTimeAttack);
}

engine::Scene* PlaySession::createStartUp(Services& services, int lettersPerMinute,
                                          std::function<void()> homeShown) {
    lettersPerMinute_ = lettersPerMinute;
    // The router's callback reads this member when a home scene is built, so a new value takes
    // effect even if the router already exists.
    homeShown_ = std::move(homeShown);
    installFlow();
    return AppShell::applicationDidFinishLaunching(services);
}

void PlaySession::startDaily(bool afterLogin) {
    // From the main-thread queue: the home scene is running by then, and a server that answers at
    // once (none at all) cannot start the game before it.
    engine::Stage::instance().performInMainThread([this, afterLogin] { runDaily(afterLogin); });
}

void PlaySession::runDaily(bool afterLogin) {
    if (afterLogin && !UserManager::getInstance()->getIsLogin() && dailyHome_) {
        // The login answers on a later frame; the game counts only for a player who is logged in.
        // A login that never completes (no server) starts it as practice a little later.
        auto start = [this] {
            // The login notification and the timer both lead here. Whichever comes first removes
            // the other, so the game starts once, and passing false keeps the next run from
            // waiting for the login again.
            engine::NotificationBus::instance().removeObserver(this, notify::kLoginToGame);
            dailyHome_->unschedule("daily-start");
            startDaily(false);
        };
        engine::NotificationBus::instance().addObserver(this, notify::kLoginToGame,
                                                        [start](engine::RefCounted*) { start(); });
        dailyHome_->scheduleOnce([start](float) { start(); }, kLoginWaitSeconds, "daily-start");
        return;
    }
    LanguageModel* current = UserManager::getInstance()->getCurrentLanguageModel();
    const std::string language = current != nullptr ? current->getID() : "en";
    DailyChallenge::shared().fetch(
        language, [this, language](const std::optional<DailyChallenge::Board>& board) {
            DailyChallenge& daily = DailyChallenge::shared();
            // A server answer supplies the challenge; without one, the last challenge known for
            // the same language stands in.
            const std::optional<DailyChallenge::Challenge> challenge =
                board ? std::optional(board->challenge) : daily.lastKnown(language);
            if (!challenge) {
                engine::logError("daily: the game server cannot be reached and no challenge is known");
                return;
            }
            // Armed before the play scene is created. The second argument is true when the server
            // gave no board; whether the game counts is read back from the result.
            const DailyChallenge::Game game = daily.arm(*challenge, !board);
            engine::logInfo("daily: the challenge of " + game.day + " (" + language + "), " +
                            (game.counted ? "counted" : "practice"));
            if (engine::Scene* scene = flow_->createPlayScene(gameModeRules(PlayKind::Daily).mode)) {
                engine::Stage::instance().replaceScene(scene);
            } else {
                daily.playScreenStarted(); // nothing started: nothing stays armed
            }
        });
}

void PlaySession::installFlow() {
    // Built once per session: later calls keep the same router, and its callbacks see the current
    // member values.
    if (!flow_) {
        flow_ = std::make_unique<ScreenFlow>(ScreenFlow::Platform{
            .playSceneCreated = [this](engine::Scene* scene) { attachToPlayScene(scene); },
            .homeSceneCreated =
                [this](engine::Scene*) {
                    if (homeShown_) {
                        homeShown_();
                    }
                },
            .captureScreen = &captureScreen,
        });
    }
}

PlaySession::~PlaySession() {
    // The login observer captures this session, so it must not stay on the bus after it.
    engine::NotificationBus::instance().removeAllObservers(this);
}

void PlaySession::attachToPlayScene(engine::Scene* scene) {
    if (lettersPerMinute_ > 0) {
        // Each play scene gets a new autoplayer, so autoplayer() returns the latest one, and the
        // reference held here keeps it readable after its scene is gone. Habits are passed at
        // creation, so a change reaches the next game, not the current one.
        autoplayer_ = AutoPlayer::create(&PlaySession::runningScreen, lettersPerMinute_, habits_);
        scene->addChild(autoplayer_.get());
    }
}

} // namespace vexbolt::desktop
