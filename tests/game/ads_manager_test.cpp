/*
 * Checks when the ad manager asks the host for an ad, what it sends, and how the host's answer
 * finds its way back. Outgoing messages pass through NativeBridge to a receiver that decodes them
 * into sent_, so a test reads there what the host would get. Answers go the other way through
 * receiveMessage() and reach the callback once a frame has been stepped. Tracking sends over the
 * same bridge and is checked the same way.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Services.h"
#include "content/AdsModel.h"
#include "engine/value.h"
#include "services/AdsManager.h"
#include "services/NativeBridge.h"
#include "services/Tracking.h"
#include "stage_fixture.h"

namespace vexbolt {
namespace {

using engine::Variant;

// Builds a rule through the dictionary parser, with the numbers passed as strings. Only the id,
// the time and the frequency matter to these tests; the other fields are fixed. A rule that fails
// to parse is reported here but still returned, as null.
AdsModel* makeRule(const std::string& id, int time, int freq) {
    auto* dict = engine::Dictionary::create();
    dict->setObject("id", engine::StringBox::create(id));
    dict->setObject("name", engine::StringBox::create("rule " + id));
    dict->setObject("freq", engine::StringBox::create(std::to_string(freq)));
    dict->setObject("pos", engine::StringBox::create("0"));
    dict->setObject("time", engine::StringBox::create(std::to_string(time)));
    dict->setObject("kind", engine::StringBox::create("1"));
    AdsModel* rule = AdsModel::createFromDictionary(dict);
    EXPECT_NE(rule, nullptr);
    return rule;
}

// A fresh ad manager whose host side records the decoded messages.
class AdsManagerTest : public test::StageTest {
protected:
    void SetUp() override {
        // The base set-up comes first, then the receiver is installed. The ASSERT inside it leaves
        // only the lambda, so an envelope that cannot be decoded is reported and not recorded, and
        // the test goes on.
        StageTest::SetUp();
        NativeBridge::getInstance().setReceiver([this](const std::string& envelope) {
            auto message = NativeBridge::decodeEnvelope(envelope);
            ASSERT_TRUE(message) << envelope;
            sent_.push_back(*message);
        });
    }
    AdsManager& ads() { return *AdsManager::getInstance(); }

    engine::AutoreleasePool::Scope pool_;
    std::vector<BridgeMessage> sent_;
};

TEST_F(AdsManagerTest, GameOverAdOnEveryFreqthGameOverOfTheLaunch) {
    struct Case {
        int freq;
        std::vector<int> expected; // game overs (1-based) that request the ad
    };
    const std::vector<Case> cases = {
        {3, {3, 6, 9}}, {1, {1, 2, 3, 4, 5, 6, 7, 8, 9}}, {4, {4, 8}}, {0, {}}, {-2, {}}};
    for (const Case& c : cases) {
        // Dropping the manager starts the game-over count at zero for each case. ads() fetches the
        // instance anew on each call, so no pointer to the dropped one is kept.
        Services::current().slots.ads.reset();
        sent_.clear();
        ads().addAdsDict(makeRule("unit-go", AdsManager::kTimeGameOver, c.freq));
        std::vector<int> requested;
        // Nine game overs with frequency 4 ask for an ad at 4 and 8. Frequencies of 0 and below
        // never ask, yet their game overs are still counted, so the count is 9 in each case.
        for (int n = 1; n <= 9; ++n) {
            if (ads().showFullScreenAdsOnGameOver()) {
                requested.push_back(n);
            }
        }
        EXPECT_EQ(requested, c.expected) << "freq " << c.freq;
        EXPECT_EQ(ads().getGameOverCount(), 9);
        ASSERT_EQ(sent_.size(), c.expected.size());
        for (const BridgeMessage& message : sent_) {
            EXPECT_EQ(message.name, "setupFANFullScreenAds");
            EXPECT_EQ(message.params, Variant(Variant::Map{{"ID", "unit-go"}}));
        }
    }
}

TEST_F(AdsManagerTest, HomeAdOnlyWithATimeOneRule) {
    EXPECT_FALSE(ads().showFullScreenAdsOnHome());
    ads().addAdsDict(makeRule("unit-go", AdsManager::kTimeGameOver, 1));
    EXPECT_FALSE(ads().showFullScreenAdsOnHome());
    EXPECT_TRUE(sent_.empty());

    // Frequency 5 has no effect here: both calls in a row succeed and each sends its own message.
    ads().addAdsDict(makeRule("unit-home", AdsManager::kTimeHome, 5));
    EXPECT_TRUE(ads().showFullScreenAdsOnHome());
    EXPECT_TRUE(ads().showFullScreenAdsOnHome());
    ASSERT_EQ(sent_.size(), 2u);
    EXPECT_EQ(sent_[1].params["ID"].asString(), "unit-home");
    EXPECT_EQ(ads().getGameOverCount(), 0) << "the home screen does not count game overs";
}

TEST_F(AdsManagerTest, ALaterRuleForTheSameTimeReplacesTheEarlier) {
    ads().addAdsDict(makeRule("old", AdsManager::kTimeGameOver, 1));
    ads().addAdsDict(makeRule("new", AdsManager::kTimeGameOver, 2));
    // A null rule is ignored: the count stays at 1 and the "new" rule stays in place.
    ads().addAdsDict(nullptr);
    EXPECT_EQ(ads().getAdsCount(), 1u);
    ASSERT_NE(ads().getAdsByTimeAppear(3), nullptr);
    EXPECT_EQ(ads().getAdsByTimeAppear(3)->getID(), "new");
    EXPECT_EQ(ads().getAdsByTimeAppear(1), nullptr);
}

TEST_F(AdsManagerTest, ASecondRewardRequestReplacesTheFirst) {
    std::vector<std::string> answered;
    engine::Node* shop = engine::Node::create();
    engine::Node* bonus = engine::Node::create();
    scene()->addChild(shop);
    scene()->addChild(bonus);
    // Both requests go out to the host, but they wait for an answer under the same name, so the
    // second callback takes the place of the first and just one is left registered.
    ads().showVideoAdsReward([&](engine::Node*, const Variant&) { answered.push_back("shop"); }, shop);
    ads().showVideoAdsReward(
        [&](engine::Node* target, const Variant& value) {
            EXPECT_EQ(target, bonus);
            answered.push_back(value["skiped"].asBool() ? "bonus:reward" : "bonus:nothing");
        },
        bonus);

    ASSERT_EQ(sent_.size(), 2u);
    for (const BridgeMessage& message : sent_) {
        EXPECT_EQ(message.name, "playVideoReward");
        EXPECT_EQ(message.params, Variant(Variant::Map{{"to_be_called", "playVideoReward"}}));
    }
    EXPECT_EQ(NativeBridge::getInstance().callbackCount(), 1u);

    // The method name in the answer matches the "to_be_called" value of the request, which is how
    // the bridge finds the callback; its parameters arrive as `value`. The callback is checked
    // only after a frame, and "shop" must not appear in the list.
    NativeBridge::getInstance().receiveMessage(
        R"({"calling_method_name":"playVideoReward","calling_method_params":{"error":false,"skiped":true}})");
    step(1.0f / 60);
    EXPECT_EQ(answered, (std::vector<std::string>{"bonus:reward"}));
}

TEST_F(AdsManagerTest, TrackingSendsScreensAndEvents) {
    // These calls need no ad rule and no manager; they use the bridge whose receiver the fixture
    // installed.
    Tracking::trackScreenName("HomeLayer");
    Tracking::trackEvent("ADS", "PlayVideoReward", "On Click");
    ASSERT_EQ(sent_.size(), 2u);
    EXPECT_EQ(sent_[0].name, "trackScreen");
    EXPECT_EQ(sent_[0].params, Variant(Variant::Map{{"screenName", "HomeLayer"}}));
    EXPECT_EQ(sent_[1].name, "trackEvent");
    EXPECT_EQ(sent_[1].params,
              Variant(Variant::Map{{"group", "ADS"}, {"action", "PlayVideoReward"}, {"label", "On Click"}}));
}

} // namespace
} // namespace vexbolt
