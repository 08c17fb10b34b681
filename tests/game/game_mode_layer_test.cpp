/*
 * Drives the mode selection screen the way a player would: taps go in, time is moved on with
 * run(), and the outcome is read from the profile, the labels and the scene tree. open() puts a
 * GameModeLayer on the running scene, and the language picker, the energy dialog and the shop are
 * then looked up from that layer. Starting a game replaces the scene, so a test that carries on
 * afterwards has to point scene_ at the new one before it calls open() again.
 */
#include "screens/GameModeLayer.h"

#include <gtest/gtest.h>

#include "engine/nine_slice.h"
#include "home_screens_fixture.h"
#include "reset_world.h"
#include "screens/HubLayer.h"
#include "screens/Language.h"
#include "screens/ShopItemLayer.h"

namespace vexbolt::test {
namespace {

class GameModeLayerTest : public HomeScreenTest {
protected:
    // The mode selection on the running scene, with its entrance finished.
    GameModeLayer* open() {
        GameModeLayer* modes = GameModeLayer::create();
        EXPECT_NE(modes, nullptr);
        scene()->addChild(modes, GameModeLayer::kZOrder);
        run(0.5);
        return modes;
    }
    // A missing picker is reported but null still reaches the caller, since the ASSERT macros work
    // only in functions that return void.
    Language* openPicker(GameModeLayer* modes) {
        pressModeButton(modes, GameModeLayer::kTagLanguage);
        Language* picker = childOf<Language>(modes);
        EXPECT_NE(picker, nullptr);
        return picker;
    }
    // The panel's own buttons share tags with the status bar's frames: press the panel's.
    void pressModeButton(GameModeLayer* modes, int tag) {
        // The ASSERT leaves only this helper, not the test that called it; the test goes on as if
        // the button had been pressed.
        engine::Button* button = childOf<engine::Button>(modes->getPanel(), tag);
        ASSERT_NE(button, nullptr) << tag;
        tap(button);
    }
    engine::TableViewCell* row(Language* picker, size_t i) { return picker->getTableView()->cellAtIndex(i); }
};

TEST_F(GameModeLayerTest, BuildsTheStatusBarAndTheCurrentLanguage) {
    GameModeLayer* modes = open();
    EXPECT_TRUE(trackedScreen("GameModeLayer"));
    ASSERT_NE(modes->getHubLayer(), nullptr);
    EXPECT_FLOAT_EQ(modes->getHubLayer()->getPositionY(), 0.88f * stage().getVisibleSize().height);
    EXPECT_EQ(labelText(modes->getLanguageLabel()), "English");
    for (int tag : {1, 2, 3, 4}) {
        EXPECT_NE(childOf<engine::Button>(modes->getPanel(), tag), nullptr) << tag;
    }
}

TEST_F(GameModeLayerTest, WithoutEnergyAModeOffersTheEnergyTab) {
    setLife(0);
    GameModeLayer* modes = open();
    // The order of the two modes matters. The first pass cancels and must leave no shop behind;
    // the second confirms, and the shop it opens is the one checked after the loop.
    for (int tag : {GameModeLayer::kTagNormal, GameModeLayer::kTagTimeAttack}) {
        pressModeButton(modes, tag);
        PopupLayer* dialog = childOf<PopupLayer>(modes, GameModeLayer::kTagEnergyDialog);
        ASSERT_NE(dialog, nullptr) << tag;
        EXPECT_EQ(dialog->getMessageLabel()->getString(),
                  "You dont have enough energy to play game. Do you want to buy more?");
        if (tag == GameModeLayer::kTagNormal) {
            closeDialog(dialog, PopupLayer::kTagCancel); // cancel does nothing
            EXPECT_EQ(childOf<ShopItemLayer>(modes), nullptr);
        } else {
            closeDialog(dialog, PopupLayer::kTagOK);
        }
    }
    ShopItemLayer* shop = childOf<ShopItemLayer>(modes);
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->getCurrentTab(), ShopItemLayer::kTabEnergy);
    EXPECT_EQ(shop->getLocalZOrder(), 99);
    // Confirming only opens the shop: no game was asked for, the energy did not drop below 0 and
    // the scene is not changing.
    EXPECT_TRUE(playModes_.empty());
    EXPECT_EQ(user()->getCurrentLife(), 0);
    EXPECT_FALSE(stage().isInTransition());
}

TEST_F(GameModeLayerTest, AModeSpendsOneEnergyAndStartsThatGame) {
    struct Case {
        int tag;
        KGameMode mode;
    };
    for (const Case& c : {Case{GameModeLayer::kTagNormal, kGameModeNormal},
                          Case{GameModeLayer::kTagTimeAttack, kGameModeTimeAttack}}) {
        // Each pass gets exactly one unit, because the pass before has spent its own; a game that
        // cost two could not start, and one that cost none would leave 1.
        setLife(1);
        playModes_.clear();
        GameModeLayer* modes = open();
        pressModeButton(modes, c.tag);
        EXPECT_EQ(playModes_, std::vector<KGameMode>{c.mode});
        EXPECT_TRUE(stage().isInTransition());
        // The energy is already gone while the fade is still running, so it is spent when the game
        // starts, not when the play scene appears.
        EXPECT_EQ(user()->getCurrentLife(), 0);
        run(0.6); // the fade ends on the stand-in play scene
        EXPECT_FALSE(stage().isInTransition());
        // open() adds its layer to scene(), so the next pass needs the scene that is running now
        // instead of the one that was faded out.
        scene_ = stage().getRunningScene();
    }
    // Spent energy was saved at once.
    test::restartProfile();
    EXPECT_EQ(user()->getCurrentLife(), 0);
}

TEST_F(GameModeLayerTest, WithoutAPlayScreenNothingIsSpent) {
    // With two units in hand, a lack of energy cannot be what stops the game here; the check for a
    // play screen has to come before the spending.
    router_.playable = false;
    setLife(2);
    GameModeLayer* modes = open();
    pressModeButton(modes, GameModeLayer::kTagNormal);
    EXPECT_EQ(user()->getCurrentLife(), 2);
    EXPECT_FALSE(stage().isInTransition());
}

TEST_F(GameModeLayerTest, BackPopsThePanelOutAndRemovesTheOverlay) {
    GameModeLayer* modes = open();
    // Removal from the scene drops the scene's reference, so the test holds its own to be able to
    // ask for the parent afterwards.
    engine::RefPtr<GameModeLayer> keep(modes);
    pressModeButton(modes, GameModeLayer::kTagBack);
    run(0.3);
    // The panel is still on its way out after 0.3 s; the layer has left the scene by 0.5 s.
    EXPECT_EQ(modes->getParent(), scene());
    run(0.2);
    EXPECT_EQ(modes->getParent(), nullptr);
}

TEST_F(GameModeLayerTest, LanguageRowsChoiceAndTheDelayedClose) {
    GameModeLayer* modes = open();
    Language* picker = openPicker(modes);
    engine::RefPtr<Language> keep(picker);
    ASSERT_EQ(picker->getTableView()->getCellCount(), 3u);
    // English is the current language at first, so row 0 carries the green label and the other two
    // the plain one.
    const char* expected[] = {"green_label.png", "label.png", "label.png"};
    const char* names[] = {"English", "French", "German"};
    for (size_t i = 0; i < 3; ++i) {
        engine::Node* background = row(picker, i)->getChildByTag(Language::kTagRowBackground);
        EXPECT_TRUE(shows(background, expected[i])) << i;
        auto* name = dynamic_cast<engine::Label*>(background->getChildByTag(Language::kTagRowLabel));
        EXPECT_EQ(labelText(name), names[i]);
    }

    tap(row(picker, 2));
    EXPECT_EQ(labelText(modes->getLanguageLabel()), "German"); // at once
    EXPECT_EQ(user()->getCurrentLanguageModel()->getID(), "de");
    // A second row tapped before the picker goes is not a second choice.
    tap(row(picker, 1));
    EXPECT_EQ(user()->getCurrentLanguageModel()->getID(), "de");
    // The close is bracketed: the picker is still attached after 0.15 s of run() time and is gone
    // after 0.15 + 0.1 = 0.25 s.
    run(0.15);
    EXPECT_EQ(picker->getParent(), modes);
    // The rows are not redrawn before the picker goes.
    EXPECT_TRUE(shows(row(picker, 0)->getChildByTag(Language::kTagRowBackground), "green_label.png"));
    run(0.1);
    EXPECT_EQ(picker->getParent(), nullptr);

    // Opened again, the chosen language is the green one.
    Language* again = openPicker(modes);
    EXPECT_TRUE(shows(row(again, 2)->getChildByTag(Language::kTagRowBackground), "green_label.png"));
    EXPECT_TRUE(shows(row(again, 0)->getChildByTag(Language::kTagRowBackground), "label.png"));
}

TEST_F(GameModeLayerTest, ATouchOutsideThePickerClosesItWithoutAChoice) {
    GameModeLayer* modes = open();
    Language* picker = openPicker(modes);
    engine::RefPtr<Language> keep(picker);
    // Inside the panel but off the rows: stays open.
    engine::Node* panel = picker->getPanel();
    // The point lies 8 units in from two edges of the panel, converted to world space because the
    // input works in stage coordinates.
    stage().getInput().tap(panel->convertToWorldSpace({8, panel->getContentSize().height - 8}));
    EXPECT_EQ(picker->getParent(), modes);
    stage().getInput().tap({4, 4});
    // There is no run() since the tap: a touch outside closes the picker at once, unlike a choice,
    // which closes it after a delay.
    EXPECT_EQ(picker->getParent(), nullptr);
    EXPECT_EQ(labelText(modes->getLanguageLabel()), "English");
    EXPECT_EQ(user()->getCurrentLanguageModel()->getID(), "en");
}

TEST_F(GameModeLayerTest, APickerWithoutDelegateIgnoresTaps) {
    // Made here directly and not through the mode screen, so there is nobody to receive a choice.
    // The tap must then neither change the language nor begin the delayed close; 0.3 s is longer
    // than a normal choice needs to remove the picker.
    Language* picker = Language::create();
    scene()->addChild(picker);
    engine::RefPtr<Language> keep(picker);
    tap(row(picker, 1));
    run(0.3);
    EXPECT_EQ(picker->getParent(), scene());
    EXPECT_EQ(user()->getCurrentLanguageModel()->getID(), "en");
}

TEST_F(GameModeLayerTest, StatusBarFramesOpenTheirShopTab) {
    GameModeLayer* modes = open();
    // The tap lands on the status bar, but the shop is looked up from the mode screen.
    tapButton(modes->getHubLayer(), HubLayer::kTagGem);
    ShopItemLayer* shop = childOf<ShopItemLayer>(modes);
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->getCurrentTab(), ShopItemLayer::kTabGem);
}

} // namespace
} // namespace vexbolt::test
