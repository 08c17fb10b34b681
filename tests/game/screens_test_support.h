#pragma once

// Shared set-up of the screen tests: a running scene on a fresh stage, the screens' fixture atlas,
// a profile on a temporary settings store with a fixed wall clock, and recorded audio. ShippedScreenTest
// runs the screens on the build output's art instead, with the native host bridge captured.

#include <filesystem>
#include <initializer_list>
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
#include "screens/PopupLayer.h"
#include "services/AdsManager.h"
#include "services/NativeBridge.h"
#include "services/SoundManager.h"
#include "stage_fixture.h"
#include "test_paths.h"

namespace vexbolt::test {

class ScreenTest : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        engine::Files::instance().setWritablePath(dir_.file("data"));
        GameSettings settings;
        settings.contentKey = "c0ntentkey12";
        settings.saveKey = "s4vekey0test";
        GameSettings::install(settings);
        ProfileEnvironment::setClock([this] { return now_; });
        auto audio =
            std::make_unique<engine::RecordingAudio>([] { return engine::Stage::instance().getTotalTime(); });
        audio_ = audio.get();
        engine::Audio::setShared(std::move(audio));
        if (withAtlas_) {
            ASSERT_TRUE(engine::Atlases::instance().addFile(fixturePath("screens/screens.plist")));
        }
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
    // The first direct child of `root` of type T (optionally with `tag`), or null.
    template <typename T> static T* childOf(engine::Node* root, int tag = engine::Node::kInvalidTag) {
        for (engine::Node* child : root->getChildren()) {
            if (auto* hit = dynamic_cast<T*>(child);
                hit != nullptr && (tag == engine::Node::kInvalidTag || child->getTag() == tag)) {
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

// The screens on the real art: the build output's atlases, fonts and sounds, content files the test
// writes into `content_`, and the native host bridge captured, so the tests see every message the
// game sends and can answer as the host.
class ShippedScreenTest : public ScreenTest {
protected:
    ShippedScreenTest() { withAtlas_ = false; }

    void SetUp() override {
        ScreenTest::SetUp();
        engine::Files& files = engine::Files::instance();
        files.setResourceRoot(VEXBOLT_RESOURCE_DIR);
        content_ = dir_.file("content");
        std::filesystem::create_directories(content_);
        const std::string packages = std::string(VEXBOLT_BINARY_DIR) + "/packages";
        files.setSearchPaths({content_, "img", "fonts", packages + "/res", packages + "/sound"});
        NativeBridge::getInstance().setReceiver([this](const std::string& text) {
            if (auto message = NativeBridge::decodeEnvelope(text)) {
                sent_.push_back(*message);
            }
        });
    }

    // Loads the shipped atlases by name; a missing one fails the test.
    static void loadAtlases(std::initializer_list<const char*> atlases) {
        for (const char* atlas : atlases) {
            ASSERT_TRUE(engine::Atlases::instance().addFile(atlas)) << atlas;
        }
    }

    UserManager* user() { return UserManager::getInstance(); }

    // Messages sent to the host under `name`.
    std::vector<BridgeMessage> sentNamed(const std::string& name) const {
        std::vector<BridgeMessage> out;
        for (const BridgeMessage& message : sent_) {
            if (message.name == name) {
                out.push_back(message);
            }
        }
        return out;
    }
    // Lets a dialog drop in, taps one of its buttons and lets it close.
    void closeDialog(PopupLayer* popup, int button) {
        ASSERT_NE(popup, nullptr);
        run(0.5);
        tapButton(popup, button);
        run(0.5);
    }

    std::string content_;
    std::vector<BridgeMessage> sent_;
};

} // namespace vexbolt::test
