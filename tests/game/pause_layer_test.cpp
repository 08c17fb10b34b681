/*
 * Runs the pause and settings overlays on a test scene, with taps on their real buttons and a
 * clock moved by hand. The pause layer is the delegate of the finish dialog and of the settings it
 * opens as its own children, while a small recorder stands in for the play screen that opened the
 * pause. Many checks stop the clock just before and just after an animation should end, so the
 * run() lengths are tied to the overlays' durations. The settings tests also rebuild the sound
 * manager from the store to show that a choice was saved and not just held in memory.
 */
#include "screens/PauseLayer.h"

#include <string>
#include <vector>

#include "Services.h"
#include "SettingsKeys.h"
#include "engine/menu.h"
#include "recording_router.h"
#include "screens/PopupLayer.h"
#include "screens/SettingLayer.h"
#include "screens_test_support.h"

namespace vexbolt {
namespace {

// Notes whether the layer was still attached at the moment of the call, because the pause must
// report its exit before it is removed from the scene.
struct PlayScreen : PauseLayerDelegate {
    void pauseLayerDidExit(PauseLayer* layer) override {
        ++resumed;
        attachedWhenTold = layer->getParent() != nullptr;
    }
    int resumed = 0;
    bool attachedWhenTold = false;
};

class PauseLayerTest : public test::ScreenTest {
protected:
    PauseLayer* open() {
        PauseLayer* layer = PauseLayer::openOn(scene(), &play_);
        run(0.5); // the pop-in
        return layer;
    }
    // Looks for the settings by type among the pause layer's direct children. It gives null when
    // none is open, which the tests use to check that the settings have gone.
    SettingLayer* settingsOf(PauseLayer* pause) {
        for (engine::Node* child : pause->getChildren()) {
            if (auto* settings = dynamic_cast<SettingLayer*>(child)) {
                return settings;
            }
        }
        return nullptr;
    }
    PopupLayer* dialogOf(PauseLayer* pause) {
        return pause->getChildByTag<PopupLayer>(PauseLayer::kTagFinishDialog);
    }
    PlayScreen play_;
};

TEST_F(PauseLayerTest, OpensOnceAndPopsIn) {
    PauseLayer* layer = PauseLayer::openOn(scene(), &play_);
    ASSERT_NE(layer, nullptr);
    // While one pause overlay is on the scene a second request gives null and adds nothing, so the
    // scene still has a single child below.
    EXPECT_EQ(PauseLayer::openOn(scene(), &play_), nullptr);
    EXPECT_EQ(layer->getTag(), PauseLayer::kTag);
    EXPECT_EQ(layer->getLocalZOrder(), 99);
    EXPECT_EQ(layer->getDelegate(), &play_);
    EXPECT_EQ(scene()->getChildrenCount(), 1u);

    // The pop-in starts at a tenth of full size, overshoots to 1.1 at 0.25 s and has settled at
    // 1.0 by 0.45 s. The 0.5 s run in open() therefore leaves the panel at rest before any button
    // is tapped.
    EXPECT_FLOAT_EQ(layer->getPanel()->getScale(), 0.1f);
    run(0.25);
    EXPECT_NEAR(layer->getPanel()->getScale(), 1.1f, 1e-3);
    run(0.2);
    EXPECT_NEAR(layer->getPanel()->getScale(), 1.0f, 1e-3);
}

TEST_F(PauseLayerTest, ResumeTellsThePlayScreenAfterTheAnimationThenLeaves) {
    PauseLayer* layer = open();
    tapButton(layer, PauseLayer::kTagResume);
    tapButton(layer, PauseLayer::kTagResume); // a second tap while it closes changes nothing
    EXPECT_EQ(clicks(), 1u);
    // Brackets the end of the closing animation: no report at 0.35 s, one report by 0.45 s.
    // Changing the animation's length means moving both of these steps.
    run(0.35);
    EXPECT_EQ(play_.resumed, 0);
    run(0.1);
    EXPECT_EQ(play_.resumed, 1);
    EXPECT_TRUE(play_.attachedWhenTold);
    EXPECT_EQ(scene()->getChildByTag(PauseLayer::kTag), nullptr);

    // Paused again later, it opens again.
    EXPECT_NE(PauseLayer::openOn(scene(), &play_), nullptr);
}

TEST_F(PauseLayerTest, ResumeWithoutDelegateStillCloses) {
    // Keeps the layer alive after it leaves the scene, so that its parent can still be read at the
    // end.
    engine::RefPtr<PauseLayer> layer(PauseLayer::create());
    ASSERT_NE(layer.get(), nullptr);
    scene()->addChild(layer.get(), 99);
    run(0.5);
    tapButton(layer.get(), PauseLayer::kTagResume);
    run(0.5);
    EXPECT_EQ(layer->getParent(), nullptr);
}

TEST_F(PauseLayerTest, SwallowsTouchesMeantForThePlayScreen) {
    int pressed = 0;
    engine::Button* pauseButton = engine::Button::create("bt_back.png");
    pauseButton->setPosition(60, 1076);
    pauseButton->setTouchHandler(
        [&](engine::Button*, engine::TouchPhase phase) { pressed += phase == engine::TouchPhase::Ended; });
    scene()->addChild(pauseButton);
    open();
    tap(pauseButton);
    EXPECT_EQ(pressed, 0);
    // The tap landed on the pause backdrop, and that must not count as a resume either.
    EXPECT_EQ(play_.resumed, 0);
}

TEST_F(PauseLayerTest, MainMenuCancelKeepsThePause) {
    PauseLayer* layer = open();
    tapButton(layer, PauseLayer::kTagMainMenu);
    PopupLayer* dialog = dialogOf(layer);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getDelegate(), layer);
    EXPECT_EQ(dialog->getLocalZOrder(), 99);
    run(0.5);
    tapButton(dialog, PopupLayer::kTagCancel);
    run(0.5);
    EXPECT_EQ(dialogOf(layer), nullptr);
    EXPECT_EQ(scene()->getChildByTag(PauseLayer::kTag), layer);
    EXPECT_EQ(stage().getRunningScene(), scene());
    EXPECT_EQ(play_.resumed, 0);
}

TEST_F(PauseLayerTest, MainMenuOkFadesToTheHomeSceneWithoutGivingEnergyBack) {
    UserManager* user = UserManager::getInstance();
    user->decreaseLife(1); // the energy the game cost
    // Taken after the deduction, so the comparison at the end fails if leaving the game returns
    // the spent energy.
    const int life = user->getCurrentLife();
    engine::RefPtr<engine::Scene> home(engine::Scene::create());
    test::RecordingRouter router;
    // Gives the router a scene to lead to. The next test sets none, and there the same OK button
    // leaves the pause in place.
    router.home = home.get();

    PauseLayer* layer = open();
    tapButton(layer, PauseLayer::kTagMainMenu);
    run(0.5);
    tapButton(dialogOf(layer), PopupLayer::kTagOK);
    // At 0.45 s after OK the fade is running, and 0.5 s later it is over and the home scene has
    // taken its place.
    run(0.45);
    EXPECT_TRUE(stage().isInTransition());
    run(0.5);
    EXPECT_FALSE(stage().isInTransition());
    EXPECT_EQ(stage().getRunningScene(), home.get());
    EXPECT_EQ(user->getCurrentLife(), life);
    EXPECT_EQ(play_.resumed, 0);
}

TEST_F(PauseLayerTest, MainMenuOkWithoutAHomeScreenStaysPaused) {
    PauseLayer* layer = open();
    tapButton(layer, PauseLayer::kTagMainMenu);
    run(0.5);
    tapButton(dialogOf(layer), PopupLayer::kTagOK);
    // Longer than the 0.95 s in which the successful exit above completes, so a late scene change
    // would show up here.
    run(1.0);
    EXPECT_EQ(stage().getRunningScene(), scene());
    EXPECT_EQ(scene()->getChildByTag(PauseLayer::kTag), layer);
    // The pause overlay still answers.
    tapButton(layer, PauseLayer::kTagResume);
    run(0.5);
    EXPECT_EQ(play_.resumed, 1);
}

TEST_F(PauseLayerTest, SettingsOpenOnTopAndGoingBackLeavesTheGamePaused) {
    PauseLayer* layer = open();
    tapButton(layer, PauseLayer::kTagSetting);
    SettingLayer* settings = settingsOf(layer);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->getDelegate(), layer);
    EXPECT_EQ(settings->getLocalZOrder(), 99);

    // The settings panel drops in from above.
    const float height = stage().getVisibleSize().height;
    // Measured before any frame has run: the panel starts above the visible area and reaches the
    // middle of the screen within 0.4 s.
    EXPECT_GT(settings->getPanel()->getPositionY(), height);
    run(0.4);
    EXPECT_NEAR(settings->getPanel()->getPositionY(), 0.5f * height, 0.5f);

    // While the settings are shown the pause buttons beneath do not react.
    stage().getInput().tap(centreOf(find<engine::Button>(layer->getPanel(), PauseLayer::kTagResume)));
    tapButton(settings, SettingLayer::kTagBack);
    run(0.35);
    EXPECT_EQ(settings->getParent(), layer);
    run(0.1);
    EXPECT_EQ(settingsOf(layer), nullptr);
    EXPECT_EQ(scene()->getChildByTag(PauseLayer::kTag), layer);
    EXPECT_EQ(play_.resumed, 0);
}

// The settings overlay on its own, as the home screen shows it.
class SettingLayerTest : public test::ScreenTest {
protected:
    SettingLayer* show() {
        SettingLayer* layer = SettingLayer::create();
        EXPECT_NE(layer, nullptr);
        layer->setDelegate(&delegate_);
        scene()->addChild(layer, 99);
        run(0.5);
        return layer;
    }
    void tapToggle(SettingLayer* layer, int tag) { tap(find<engine::ToggleItem>(layer, tag)); }
    // A fresh SoundManager reading the store again, as after a restart.
    static SoundManager* restartSound() {
        // Emptying the slot makes the next sharedManager() call build a new manager. For that
        // reason the tests ask for the manager again each time and keep no pointer to it across
        // this call.
        Services::current().slots.sound.reset();
        return SoundManager::sharedManager();
    }

    struct Recorder : SettingLayerDelegate {
        void settingLayerDidExit(SettingLayer* layer) override {
            ++exits;
            // True only if the layer was already closing and still attached when it told the
            // delegate, so both conditions are checked by one flag.
            closingWhenTold = layer->isClosing() && layer->getParent() != nullptr;
        }
        int exits = 0;
        bool closingWhenTold = false;
    } delegate_;
};

TEST_F(SettingLayerTest, SoundToggleStoresTheChoiceStopsEffectsAndClicksOnlyWhenOn) {
    // Gives the toggle a playing effect to stop; with nothing playing, the check for an empty list
    // below would prove nothing.
    SoundManager::sharedManager()->playSound("sfx_passive_skill_active.mp3", true);
    SettingLayer* layer = show();
    engine::ToggleItem* toggle = layer->getSoundToggle();
    // Index 0 is the on state and index 1 the off state, for both toggles.
    EXPECT_EQ(toggle->getSelectedIndex(), 0);

    tapToggle(layer, SettingLayer::kTagSound);
    EXPECT_EQ(toggle->getSelectedIndex(), 1);
    EXPECT_TRUE(SoundManager::sharedManager()->isSoundOff());
    EXPECT_TRUE(audio_->playingEffects().empty());
    // Turning the sound off makes no click, since the sound is already off when the click would
    // play. Turning it on again at the end of the test does click, which makes the total 1.
    EXPECT_EQ(clicks(), 0u);
    // The stored flag means "off": true silences the sound and false lets it play. The music key
    // follows the same rule.
    EXPECT_TRUE(ProfileEnvironment::store().getBool(settings_key::kSoundState));

    // Off survives a restart, and the toggle then starts on its off state.
    EXPECT_TRUE(restartSound()->isSoundOff());
    layer->removeFromParent();
    layer = show();
    EXPECT_EQ(layer->getSoundToggle()->getSelectedIndex(), 1);

    tapToggle(layer, SettingLayer::kTagSound);
    EXPECT_FALSE(SoundManager::sharedManager()->isSoundOff());
    EXPECT_FALSE(ProfileEnvironment::store().getBool(settings_key::kSoundState));
    EXPECT_EQ(clicks(), 1u);
}

TEST_F(SettingLayerTest, MusicToggleStartsOffWhenStoredOffAndTurningOnResumesTheMusic) {
    ProfileEnvironment::store().setBool(settings_key::kMusicState, true);
    // The manager has to be rebuilt after the store is written directly, so that it takes up the
    // new value before the settings read it.
    restartSound();
    SettingLayer* layer = show();
    EXPECT_EQ(layer->getMusicToggle()->getSelectedIndex(), 1);
    EXPECT_EQ(layer->getSoundToggle()->getSelectedIndex(), 0);

    tapToggle(layer, SettingLayer::kTagMusic);
    EXPECT_EQ(layer->getMusicToggle()->getSelectedIndex(), 0);
    EXPECT_FALSE(SoundManager::sharedManager()->isMusicOff());
    EXPECT_FALSE(restartSound()->isMusicOff());
    EXPECT_FALSE(audio_->callsNamed("resumeBackgroundMusic").empty());
    EXPECT_EQ(clicks(), 1u);

    // Off again: the playing track pauses and the choice is stored.
    SoundManager::sharedManager()->playBackgroundMusic("mfx_main_menu.mp3");
    tapToggle(layer, SettingLayer::kTagMusic);
    EXPECT_TRUE(SoundManager::sharedManager()->isMusicOff());
    EXPECT_FALSE(audio_->isBackgroundMusicPlaying());
    EXPECT_TRUE(restartSound()->isMusicOff());
}

TEST_F(SettingLayerTest, BackTellsTheDelegateAtOnceThenSlidesOutAndLeaves) {
    // The last check reads the layer's parent after its removal, so the test needs a reference of
    // its own.
    engine::RefPtr<SettingLayer> keep(show());
    SettingLayer* layer = keep.get();
    tapButton(layer, SettingLayer::kTagBack);
    EXPECT_EQ(delegate_.exits, 1);
    EXPECT_TRUE(delegate_.closingWhenTold);
    EXPECT_EQ(clicks(), 1u);
    // The layer is already closing, so this tap neither tells the delegate a second time nor
    // restarts the slide.
    tapButton(layer, SettingLayer::kTagBack);
    EXPECT_EQ(delegate_.exits, 1);
    run(0.15);
    // The panel first dips below its resting place before it leaves. With a visible height of 1000
    // it goes from 500 down to 400 at 0.15 s.
    EXPECT_NEAR(layer->getPanel()->getPositionY(), 0.4f * stage().getVisibleSize().height, 0.5f);
    run(0.3);
    EXPECT_EQ(layer->getParent(), nullptr);
}

class OverlaysWithoutArtTest : public test::ScreenTest {
protected:
    // Set in the constructor because gtest runs it before SetUp, so the choice is in place when
    // the fixture is prepared.
    OverlaysWithoutArtTest() { withAtlas_ = false; }
};

TEST_F(OverlaysWithoutArtTest, OverlaysThatCouldNotBeClosedAreNotShown) {
    PlayScreen play;
    EXPECT_EQ(PauseLayer::create(), nullptr);
    // Without art there are no buttons, and an overlay without them would block the screen with no
    // way to close it. The request gives null and leaves the scene untouched.
    EXPECT_EQ(PauseLayer::openOn(scene(), &play), nullptr);
    EXPECT_EQ(scene()->getChildrenCount(), 0u);
    EXPECT_EQ(SettingLayer::create(), nullptr);
}

} // namespace
} // namespace vexbolt
