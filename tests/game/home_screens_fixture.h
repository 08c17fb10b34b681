#pragma once

// Set-up shared by the home, mode selection, status bar and game over tests: the screens' real
// atlases and the shipped fonts from the build output, a language catalogue of our own, the native
// host bridge captured so the tests see every message sent, and a recording stand-in for the play
// scene (the recording router) so a started game can be observed without building one.

#include <string>
#include <vector>

#include "draw_fixture.h"
#include "engine/label.h"
#include "engine/sprite.h"
#include "recording_router.h"
#include "screens/GameModeLayer.h"
#include "screens/GameOverLayer.h"
#include "screens_test_support.h"

namespace vexbolt::test {

inline const char* kTestLanguages = R"([
  {"id": "en", "name": "English", "file": "words_en.txt"},
  {"id": "fr", "name": "French", "file": "words_fr.txt"},
  {"id": "de", "name": "German", "file": "words_de.txt"}
])";

class HomeScreenTest : public ShippedScreenTest {
protected:
    void SetUp() override {
        ShippedScreenTest::SetUp();
        writeFile(content_ + "/LanguageModel.json", kTestLanguages);
        ASSERT_NO_FATAL_FAILURE(
            loadAtlases({"vexbolt_texture_0.plist", "vexbolt_texture_1.plist", "vexbolt_texture_3.plist"}));
    }

    // Sets the energy through the profile's own operations.
    void setLife(int life) {
        const int now = user()->getCurrentLife();
        if (life > now) {
            user()->increaseLife(life - now);
        } else if (life < now) {
            user()->decreaseLife(now - life);
        }
    }

    bool trackedScreen(const std::string& name) const {
        for (const BridgeMessage& message : sentNamed("trackScreen")) {
            if (message.params["screenName"].asString() == name) {
                return true;
            }
        }
        return false;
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

    RecordingRouter router_;
    std::vector<KGameMode>& playModes_ = router_.playModes;
};

} // namespace vexbolt::test
