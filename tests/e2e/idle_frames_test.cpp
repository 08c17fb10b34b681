#include <gtest/gtest.h>

#include "desktop_fixture.h"
#include "screens/PauseLayer.h"
#include "screens/ShopLayer.h"

// Frames drawn by the program's rule (draw only when something changed) over ten seconds of
// screens that show nothing new: a handful, where every frame used to be drawn.

namespace vexbolt::desktop {
namespace {

using IdleFramesTest = DesktopGameTest;

// Frames drawn over `seconds` of virtual time.
uint64_t framesDrawnOver(DesktopGameTest& test, double seconds) {
    engine::Stage& stage = engine::Stage::instance();
    stage.setRenderCallback([&stage] {
        if (stage.needsRedraw()) {
            stage.markDrawn();
        }
    });
    const uint64_t before = stage.getFramesDrawn();
    test.run(seconds);
    return stage.getFramesDrawn() - before;
}

TEST_F(IdleFramesTest, StaticScreensDrawAFrameOnlyWhenSomethingChanges) {
    ASSERT_NO_FATAL_FAILURE(start("home"));
    ASSERT_NO_FATAL_FAILURE(dismissLoginPrompt());
    run(1);
    // The status bar's energy clock ticks once a second; nothing else moves.
    EXPECT_LE(framesDrawnOver(*this, 10), 12u) << "the home screen";

    // The hangar: its heroes fire, take a step, then stand; an idle hangar draws under a tenth
    // of the frames of a running game.
    for (int i = 0; i < 10 && (keys_->getFocusedButton() == nullptr ||
                               keys_->getFocusedButton()->getTag() != HomeLayer::kTagHangar);
         ++i) {
        press(engine::KeyCode::Tab, 0); // the ring from Play to the hangar button
    }
    press(engine::KeyCode::Enter, 3);
    ASSERT_NE(findNode<ShopLayer>(scene()), nullptr);
    EXPECT_LE(framesDrawnOver(*this, 10), 12u) << "the hangar";
    press(engine::KeyCode::Right, 3);
    EXPECT_LE(framesDrawnOver(*this, 10), 12u) << "the hangar, another hero";

    ASSERT_NO_FATAL_FAILURE(start("timeattack"));
    ASSERT_TRUE(runUntil([&] { return play() != nullptr && play()->isPlaying(); }, 5));
    EXPECT_GT(framesDrawnOver(*this, 1), 50u) << "a running game draws every frame";
    press(engine::KeyCode::Back);
    ASSERT_NE(play()->getChildByTag(GameLayer::kTagPause), nullptr);
    EXPECT_LE(framesDrawnOver(*this, 10), 12u) << "the pause overlay";
}

} // namespace
} // namespace vexbolt::desktop
