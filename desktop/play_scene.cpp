#include "play_scene.h"

#include <filesystem>

#include "engine/atlas.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/stage.h"
#include "gameplay/GameLayer.h"
#include "profile/UserManager.h"
#include "screens/HomeLayer.h"
#include "screens/ScreenFlow.h"

namespace vexbolt::desktop {
namespace {

std::string packagesDir() {
#ifdef VEXBOLT_PACKAGES_DIR
    return VEXBOLT_PACKAGES_DIR;
#else
    return (std::filesystem::path(VEXBOLT_RESOURCE_DIR).parent_path() / "packages").string();
#endif
}

} // namespace

bool PlaySession::isPlayScene(const std::string& name) {
    return name == "home" || name == "normal" || name == "timeattack";
}

void PlaySession::setUpContent() {
    const std::string packages = packagesDir();
    engine::Files::instance().setSearchPaths({"img", "fonts", packages + "/res", packages + "/models",
                                              packages + "/sound", packages + "/objects"});
    engine::Atlases& atlases = engine::Atlases::instance();
    for (const char* atlas : {"vexbolt_texture_0.plist", "vexbolt_texture_1.plist", "vexbolt_texture_2.plist",
                              "vexbolt_texture_3.plist", "effect.plist"}) {
        if (!atlases.isLoaded(atlas) && !atlases.addFile(atlas)) {
            engine::logWarning(std::string("play: atlas ") + atlas + " did not load");
        }
    }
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
    setUpContent();
    UserManager::getInstance(); // the profile of the data folder, created on its first start
    lettersPerMinute_ = lettersPerMinute;
    installScreenFlow([this](engine::Scene* scene) { attachToPlayScene(scene); });
    if (name == "home") {
        return HomeLayer::createScene();
    }
    engine::Scene* scene =
        GameLayer::createSceneWithMode(name == "normal" ? kGameModeNormal : kGameModeTimeAttack);
    if (scene != nullptr) {
        attachToPlayScene(scene);
    }
    return scene;
}

void PlaySession::attachToPlayScene(engine::Scene* scene) {
    if (!keys_) {
        keys_ = std::make_unique<KeyboardMapping>(&PlaySession::runningScreen);
    }
    keys_->install(scene);
    if (lettersPerMinute_ > 0) {
        autoplayer_ = AutoPlayer::create(&PlaySession::runningScreen, lettersPerMinute_);
        scene->addChild(autoplayer_.get());
    }
}

} // namespace vexbolt::desktop
