#include "play_scene.h"

#include <optional>
#include <utility>

#include "display_loop.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/stage.h"
#include "gameplay/GameLayer.h"
#include "install_paths.h"
#include "profile/UserManager.h"
#include "shell/AppShell.h"
#include "shell/ContentSetup.h"
#include "startup_trace.h"

namespace vexbolt::desktop {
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
    return name == "home" || name == "normal" || name == "timeattack";
}

GameLayer* PlaySession::runningScreen() {
    engine::Scene* scene = engine::Stage::instance().getRunningScene();
    if (scene == nullptr) {
        return nullptr;
    }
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
    lettersPerMinute_ = lettersPerMinute;
    installFlow();
    if (name == "home") {
        return flow_->createHomeScene();
    }
    return flow_->createPlayScene(name == "normal" ? kGameModeNormal : kGameModeTimeAttack);
}

engine::Scene* PlaySession::createStartUp(int lettersPerMinute, std::function<void()> homeShown) {
    lettersPerMinute_ = lettersPerMinute;
    homeShown_ = std::move(homeShown);
    installFlow();
    return AppShell::applicationDidFinishLaunching();
}

void PlaySession::installFlow() {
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

void PlaySession::attachToPlayScene(engine::Scene* scene) {
    if (lettersPerMinute_ > 0) {
        autoplayer_ = AutoPlayer::create(&PlaySession::runningScreen, lettersPerMinute_, habits_);
        scene->addChild(autoplayer_.get());
    }
}

} // namespace vexbolt::desktop
