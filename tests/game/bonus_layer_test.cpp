/*
 * Drives the bonus bar through a fake scene, with helpers that stand in for the player's tap and
 * for the answer to the video request. In each test show() puts a bar on the scene, a tap sends
 * the request, and an answer is then fed back where its effects matter. The checks read the shared
 * user profile, the sent messages, the tracked labels and the recorded audio calls.
 */
#include "screens/BonusLayer.h"

#include <gtest/gtest.h>

#include "reset_world.h"
#include "shop_screens_fixture.h"

namespace vexbolt {
namespace {

class BonusLayerTest : public test::ShopScreenTest {
protected:
    // Runs one frame after adding the bar, so the tests look at it after its first update.
    BonusLayer* show() {
        BonusLayer* bonus = BonusLayer::create();
        EXPECT_NE(bonus, nullptr);
        scene()->addChild(bonus, BonusLayer::kZOrder);
        step(1.0f / 60);
        return bonus;
    }
};

TEST_F(BonusLayerTest, SitsAtTheBottomCentreAndAsksForAVideo) {
    BonusLayer* bonus = show();
    engine::Button* button = bonus->getButton();
    const engine::Rect box = button->getBoundingBox();
    EXPECT_FLOAT_EQ(box.origin.y, 60);
    EXPECT_FLOAT_EQ(box.origin.x + 0.5f * box.size.width, 0.5f * stage().getVisibleSize().width);

    tapButton(bonus, BonusLayer::kTagItem);
    EXPECT_EQ(clicks(), 1u);
    // Stops the test unless there is exactly one request, because the next line indexes it.
    ASSERT_EQ(sentNamed("playVideoReward").size(), 1u);
    EXPECT_EQ(sentNamed("playVideoReward")[0].params["to_be_called"].asString(), "playVideoReward");
    EXPECT_EQ(trackedLabels(), std::vector<std::string>{"On Click"});
    EXPECT_EQ(audio_->callsNamed("pauseAllEffects").size(), 1u);
}

TEST_F(BonusLayerTest, VideoAnswerGrantsExactlyOneGemAndConfirmingHidesTheBar) {
    struct Case {
        const char* name;
        engine::Variant answer;
        int gems;
        const char* text; // empty: no dialog
    };
    const Case cases[] = {
        {"reward", videoResult(false, true), 1, "Congratulations! You earned 1 GEM!"},
        {"error", videoResult(true, false), 0, "Sorry! Please come back later."},
        {"nothing", videoResult(false, false), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::restartProfile();
        sent_.clear();
        // Read after the restart, since saved gems survive one; the case then checks only the
        // change.
        const int gems = user()->getCurrentGem();
        BonusLayer* bonus = show();
        tapButton(bonus, BonusLayer::kTagItem);
        // Taken between tap and answer, so the difference is due to the answer alone. c.gems
        // serves for both counters: a reward raises each by 1.
        const int videos = user()->getVideoCounter();
        answerVideo(c.answer);
        EXPECT_EQ(user()->getCurrentGem(), gems + c.gems);
        EXPECT_EQ(user()->getVideoCounter(), videos + c.gems);
        PopupLayer* popup = dialog(bonus, BonusLayer::kDialogVideo);
        // In the "nothing" case the popup is null here, so dialogText has to turn null into an
        // empty text.
        EXPECT_EQ(dialogText(popup), c.text);
        if (popup != nullptr) {
            closeDialog(popup, PopupLayer::kTagOK);
            EXPECT_FALSE(bonus->isVisible());
        } else {
            // Waits a second so that a delayed hide would be noticed too.
            run(1.0);
            EXPECT_TRUE(bonus->isVisible());
        }
        bonus->removeFromParent();
        step(1.0f / 60);
    }
}

TEST_F(BonusLayerTest, RewardIsSavedAndRingsASecondLater) {
    BonusLayer* bonus = show();
    const int gems = user()->getCurrentGem();
    tapButton(bonus, BonusLayer::kTagItem);
    answerVideo(videoResult(false, true));
    EXPECT_EQ(trackedLabels(), (std::vector<std::string>{"On Click", "On Success"}));
    EXPECT_EQ(audio_->callsNamed("resumeAllEffects").size(), 1u);
    // 0.9 s and then 0.2 s put the two checks on either side of the one-second mark.
    run(0.9);
    EXPECT_TRUE(audio_->callsNamed("playEffect").back().file != "collect_score.mp3");
    run(0.2);
    EXPECT_EQ(audio_->callsNamed("playEffect").back().file, "collect_score.mp3");
    test::restartProfile();
    EXPECT_EQ(user()->getCurrentGem(), gems + 1);
}

} // namespace
} // namespace vexbolt
