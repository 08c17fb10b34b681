/*
 * Drives a two-state toggle inside a menu through the stage's input dispatcher and records the
 * index its callback sees. The scene is running and the menu placed before the first tap, as taps
 * are given in stage positions.
 */
#include "engine/menu.h"

#include <gtest/gtest.h>

#include "draw_fixture.h"
#include "engine/sprite.h"

using namespace engine;

namespace {

TEST(MenuTest, ToggleSwitchesThenCallsBack) {
    vexbolt::test::loadDrawAtlas();
    RefPtr<Scene> scene = Scene::create();
    Stage::instance().runWithScene(scene.get());

    std::vector<int> seen;
    ToggleItem* toggle = ToggleItem::create(
        Sprite::createWithFrameName("red.png"), Sprite::createWithFrameName("green.png"),
        [&](MenuItem* sender) { seen.push_back(static_cast<ToggleItem*>(sender)->getSelectedIndex()); });
    ASSERT_NE(toggle, nullptr);
    Menu* menu = Menu::create({toggle});
    menu->setPosition(100, 100);
    scene->addChild(menu);

    InputDispatcher& input = Stage::instance().getInput();
    input.tap({100, 100});
    input.tap({105, 95});
    input.tap({130, 100}); // off the 16x16 item
    // The index switches before the callback runs: 0 becomes 1 on the first tap and returns to 0
    // on the second.
    EXPECT_EQ(seen, (std::vector{1, 0}));

    toggle->setSelectedIndex(1); // no callback
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(toggle->getSelectedIndex(), 1);
    // With two items, index 5 is out of range and leaves the selection alone.
    toggle->setSelectedIndex(5);
    EXPECT_EQ(toggle->getSelectedIndex(), 1);

    // Lifted elsewhere: nothing happens.
    input.touchBegan({100, 100});
    input.touchEnded({300, 300});
    toggle->setEnabled(false);
    input.tap({100, 100});
    EXPECT_EQ(seen.size(), 2u);
}

} // namespace
