#pragma once

// Set-up shared by the hangar, item shop and bonus bar tests: the screens' real atlases and the
// shipped font from the build output, a small hero and shop catalogue of our own (encrypted with
// the test content key), and the native host bridge captured so the tests see every message the
// game sends and can answer as the host.

#include <string>
#include <vector>

#include "codec/Cryptor.h"
#include "engine/label.h"
#include "engine/nine_slice.h"
#include "engine/sprite.h"
#include "screens_test_support.h"

namespace vexbolt::test {

// Three heroes; each upgrade step has its own price, so a wrong step shows.
inline const char* kShopHeroes = R"([
  {"id": "1", "name": "Bolt", "anim": "Hero_1", "skill": "5", "health": "2", "price": "0",
   "upgrade": [{"health": 100, "skill": 50}, {"health": 200, "skill": 60}, {"health": 300, "skill": 70},
               {"health": 400, "skill": 80}, {"health": 500, "skill": 90}]},
  {"id": "2", "name": "Nova", "anim": "Hero_2", "skill": "2", "health": "3", "price": "2500",
   "upgrade": [{"health": 1000, "skill": 10}, {"health": 1100, "skill": 20}, {"health": 1200, "skill": 30},
               {"health": 1300, "skill": 40}, {"health": 1400, "skill": 50}]},
  {"id": "3", "name": "Zed", "anim": "Hero_3", "skill": "0", "health": "5", "price": "4000",
   "upgrade": [{"health": 2000, "skill": 15}, {"health": 2100, "skill": 25}, {"health": 2200, "skill": 35},
               {"health": 2300, "skill": 45}, {"health": 2400, "skill": 55}]}
])";

// Each tab starts with its free row.
inline const char* kShopPacks = R"({
  "gold": [{"value": 100, "price": 0.0}, {"value": 500, "price": 10.0}, {"value": 1234567, "price": 1500.0}],
  "gem": [{"value": 2, "price": 0.0}, {"value": 100, "price": 0.99, "item_id": "gem_100"},
          {"value": 550, "price": 4.5, "item_id": "gem_550"}],
  "enegy": [{"value": 1, "price": 0.0}, {"value": 5, "price": 3.0}]
})";

class ShopScreenTest : public ShippedScreenTest {
protected:
    void SetUp() override {
        ShippedScreenTest::SetUp();
        const std::string& key = GameSettings::shared()->contentKey;
        writeFile(content_ + "/HeroModel.json", Cryptor::encryptAES128(key, heroes_, false));
        writeFile(content_ + "/ShopModel.json", Cryptor::encryptAES128(key, kShopPacks, false));
        ASSERT_NO_FATAL_FAILURE(loadAtlases({"vexbolt_texture_0.plist", "vexbolt_texture_1.plist"}));
    }

    // The "trackEvent" labels sent so far.
    std::vector<std::string> trackedLabels() const {
        std::vector<std::string> labels;
        for (const BridgeMessage& message : sentNamed("trackEvent")) {
            labels.push_back(message.params["label"].asString());
        }
        return labels;
    }
    // Answers the pending reward video as the host does, then lets the answer run.
    void answerVideo(const engine::Variant& params) {
        NativeBridge::getInstance().receiveMessage(NativeBridge::encodeEnvelope("playVideoReward", params));
        step(1.0f / 60);
    }
    static engine::Variant videoResult(bool error, bool skiped) {
        engine::Variant result;
        result.set("error", error);
        result.set("skiped", skiped);
        return result;
    }

    // The message dialog with `tag` shown under `root`, or null.
    static PopupLayer* dialog(engine::Node* root, int tag) { return childOf<PopupLayer>(root, tag); }
    std::string dialogText(PopupLayer* popup) {
        return popup != nullptr ? popup->getMessageLabel()->getString() : std::string();
    }
    static std::string labelText(engine::Node* node) {
        auto* label = dynamic_cast<engine::Label*>(node);
        return label != nullptr ? label->getString() : std::string("<no label>");
    }
    static engine::SpriteFrame* frame(const char* name) { return engine::Atlases::instance().getFrame(name); }

    std::string heroes_ = kShopHeroes;
};

} // namespace vexbolt::test
