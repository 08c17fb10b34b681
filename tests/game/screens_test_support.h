#pragma once

// Shared set-up of the screen tests: a running scene on a fresh stage, the screens' fixture atlas,
// a profile on a temporary settings store with a fixed wall clock, and recorded audio.

#include <string>
#include <vector>

#include "content/GameSettings.h"
#include "content/ModelManager.h"
#include "engine/atlas.h"
#include "engine/audio.h"
#include "engine/button.h"
#include "engine/files.h"
#include "engine/notification.h"
#include "engine/settings.h"
#include "profile/ProfileEnvironment.h"
#include "profile/UserManager.h"
#include "services/SoundManager.h"
#include "stage_fixture.h"
#include "test_paths.h"

namespace vexbolt::test {

class ScreenTest : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        engine::Files::instance().setSearchPaths({});
        engine::Files::instance().setWritablePath(dir_.file("data"));
        engine::SettingsStore::resetInstance();
        GameSettings settings;
        settings.contentKey = "c0ntentkey12";
        settings.saveKey = "s4vekey0test";
        GameSettings::install(settings);
        ModelManager::resetForTesting();
        UserManager::resetForTesting();
        ProfileEnvironment::setClock([this] { return now_; });
        SoundManager::resetForTesting();
        auto audio =
            std::make_unique<engine::RecordingAudio>([] { return engine::Stage::instance().getTotalTime(); });
        audio_ = audio.get();
        engine::Audio::setShared(std::move(audio));
        if (withAtlas_) {
            ASSERT_TRUE(engine::Atlases::instance().addFile(fixturePath("screens/screens.plist")));
        }
    }
    void TearDown() override {
        StageTest::TearDown();
        engine::Atlases::instance().removeAll();
        engine::Audio::setShared(nullptr);
        SoundManager::resetForTesting();
        UserManager::resetForTesting();
        ModelManager::resetForTesting();
        ProfileEnvironment::resetForTesting();
        GameSettings::resetForTesting();
        engine::SettingsStore::resetInstance();
        engine::Files::instance().setWritablePath("");
    }

    // The first visible node with `tag` under `root`, depth first; null when none.
    template <typename T = engine::Node> static T* find(engine::Node* root, int tag) {
        for (engine::Node* child : root->getChildren()) {
            if (child->getTag() == tag && child->isVisible()) {
                if (auto* hit = dynamic_cast<T*>(child)) {
                    return hit;
                }
            }
            if (T* hit = find<T>(child, tag)) {
                return hit;
            }
        }
        return nullptr;
    }
    // World-space centre of a node's content.
    static engine::Vec2 centreOf(const engine::Node* node) {
        engine::Size size = node->getContentSize();
        return node->convertToWorldSpace({size.width / 2, size.height / 2});
    }
    // Taps the centre of `node` the way a finger would.
    void tap(const engine::Node* node) {
        ASSERT_NE(node, nullptr);
        stage().getInput().tap(centreOf(node));
    }
    // Taps the button with `tag` under `root`.
    void tapButton(engine::Node* root, int tag) {
        engine::Button* button = find<engine::Button>(root, tag);
        ASSERT_NE(button, nullptr) << "no button with tag " << tag;
        tap(button);
    }
    // How many times "click.mp3" was started.
    size_t clicks() const {
        size_t n = 0;
        for (const auto& call : audio_->callsNamed("playEffect")) {
            n += call.file == "click.mp3";
        }
        return n;
    }

    TempDir dir_;
    int64_t now_ = 1700000000;
    bool withAtlas_ = true;
    engine::RecordingAudio* audio_ = nullptr;
};

} // namespace vexbolt::test
