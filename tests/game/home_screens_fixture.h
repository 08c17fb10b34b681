#pragma once

// Set-up shared by the home, mode selection, status bar and game over tests: the screens' real
// atlases and the shipped fonts from the build output, a language catalogue of our own, the native
// host bridge captured so the tests see every message sent, and a recording stand-in for the play
// scene so a started game can be observed without building one.

#include <filesystem>
#include <string>
#include <vector>

#include "draw_fixture.h"
#include "engine/label.h"
#include "engine/sprite.h"
#include "screens/GameModeLayer.h"
#include "screens/GameOverLayer.h"
#include "screens/PopupLayer.h"
#include "screens_test_support.h"
#include "services/AdsManager.h"
#include "services/NativeBridge.h"

namespace vexbolt::test {

inline const char* kTestLanguages = R"([
  {"id": "en", "name": "English", "file": "words_en.txt"},
  {"id": "fr", "name": "French", "file": "words_fr.txt"},
  {"id": "de", "name": "German", "file": "words_de.txt"}
])";

class HomeScreenTest : public ScreenTest {
protected:
    HomeScreenTest() { withAtlas_ = false; }

    void SetUp() override {
        ScreenTest::SetUp();
        engine::Files& files = engine::Files::instance();
        savedRoot_ = files.resourceRoot();
        files.setResourceRoot(VEXBOLT_RESOURCE_DIR);
        const std::string content = dir_.file("content");
        std::filesystem::create_directories(content);
        writeFile(content + "/LanguageModel.json", kTestLanguages);
        const std::string packages = std::string(VEXBOLT_BINARY_DIR) + "/packages";
        files.setSearchPaths({content, "img", "fonts", packages + "/res", packages + "/sound"});
        for (const char* atlas :
             {"vexbolt_texture_0.plist", "vexbolt_texture_1.plist", "vexbolt_texture_3.plist"}) {
            ASSERT_TRUE(engine::Atlases::instance().addFile(atlas)) << atlas;
        }
        UserManager::resetForTesting();
        AdsManager::resetForTesting();
        NativeBridge::resetForTesting();
        NativeBridge::getInstance().setReceiver([this](const std::string& text) {
            if (auto message = NativeBridge::decodeEnvelope(text)) {
                sent_.push_back(*message);
            }
        });
        GameModeLayer::setPlaySceneFactory([this](int mode) {
            playModes_.push_back(mode);
            return engine::Scene::create();
        });
    }

    void TearDown() override {
        GameModeLayer::setPlaySceneFactory({});
        GameOverLayer::setScreenCapture({});
        NativeBridge::resetForTesting();
        AdsManager::resetForTesting();
        ScreenTest::TearDown();
        engine::Files::instance().setResourceRoot(savedRoot_);
    }

    UserManager* user() { return UserManager::getInstance(); }
    // Sets the energy through the profile's own operations.
    void setLife(int life) {
        const int now = user()->getCurrentLife();
        if (life > now) {
            user()->increaseLife(life - now);
        } else if (life < now) {
            user()->decreaseLife(now - life);
        }
    }

    std::vector<BridgeMessage> sentNamed(const std::string& name) const {
        std::vector<BridgeMessage> out;
        for (const BridgeMessage& message : sent_) {
            if (message.name == name) {
                out.push_back(message);
            }
        }
        return out;
    }
    bool trackedScreen(const std::string& name) const {
        for (const BridgeMessage& message : sentNamed("trackScreen")) {
            if (message.params["screenName"].asString() == name) {
                return true;
            }
        }
        return false;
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
    // Lets a dialog drop in, taps one of its buttons and lets it close.
    void closeDialog(PopupLayer* popup, int button) {
        ASSERT_NE(popup, nullptr);
        run(0.5);
        tapButton(popup, button);
        run(0.5);
    }
    static std::string labelText(const engine::Label* label) {
        return label != nullptr ? label->getString() : std::string("<no label>");
    }

    // The texture coordinates `node` draws with, to tell which frame a sprite, nine-slice or
    // button shows.
    static std::vector<engine::Vec2> drawnUVs(engine::Node* node) {
        RecordingRenderer renderer;
        node->draw(renderer, engine::DrawState{});
        std::vector<engine::Vec2> uvs;
        for (const auto& call : renderer.calls) {
            for (const auto& vertex : call.vertices) {
                uvs.push_back(vertex.uv);
            }
        }
        return uvs;
    }
    // True when `node` draws exactly the pixels of the atlas frame `name`.
    static bool shows(engine::Node* node, const char* name) {
        engine::Sprite* sprite = engine::Sprite::createWithFrameName(name);
        if (sprite == nullptr || node == nullptr) {
            return false;
        }
        const std::vector<engine::Vec2> expected = drawnUVs(sprite);
        const std::vector<engine::Vec2> actual = drawnUVs(node);
        if (actual.empty()) {
            return false;
        }
        // A nine-slice draws pieces of the frame: compare the extent of the coordinates.
        auto extent = [](const std::vector<engine::Vec2>& uvs) {
            engine::Vec2 lo = uvs.front(), hi = uvs.front();
            for (const engine::Vec2& uv : uvs) {
                lo = {std::min(lo.x, uv.x), std::min(lo.y, uv.y)};
                hi = {std::max(hi.x, uv.x), std::max(hi.y, uv.y)};
            }
            return std::vector<float>{lo.x, lo.y, hi.x, hi.y};
        };
        const auto a = extent(actual), e = extent(expected);
        for (size_t i = 0; i < 4; ++i) {
            if (std::abs(a[i] - e[i]) > 1e-4f) {
                return false;
            }
        }
        return true;
    }

    std::vector<BridgeMessage> sent_;
    std::vector<int> playModes_;
    std::string savedRoot_;
};

} // namespace vexbolt::test
