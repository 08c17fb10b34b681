#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <typeinfo>

#include "desktop_fixture.h"
#include "engine/button.h"
#include "engine/label.h"
#include "engine/menu.h"
#include "engine/scroll_view.h"
#include "screens/GameModeLayer.h"
#include "screens/GameOverLayer.h"
#include "screens/HubLayer.h"
#include "screens/PauseLayer.h"
#include "screens/PopupLayer.h"
#include "screens/RankingLayer.h"
#include "screens/ShopItemLayer.h"
#include "screens/ShopLayer.h"
#include "sign_in.h"

// The physical keyboard in the desktop program's own set-up: letters type only into a live,
// uncovered keyboard, and Escape, Enter and the arrows drive every overlay.

namespace vexbolt::desktop {
namespace {

using engine::KeyCode;
using KeyboardMappingTest = DesktopGameTest;

TEST(KeyboardMappingCharacters, UsLayoutWithAndWithoutShift) {
    struct Case {
        KeyCode key;
        bool shift;
        std::optional<char> expected;
    };
    const Case cases[] = {
        {engine::keyForChar('a'), false, 'a'}, {engine::keyForChar('a'), true, 'A'},
        {engine::keyForChar('z'), true, 'Z'},  {engine::keyForChar('1'), false, '1'},
        {engine::keyForChar('1'), true, '!'},  {engine::keyForChar('/'), true, '?'},
        {engine::keyForChar('\''), true, '"'}, {engine::keyForChar('`'), true, '~'},
        {engine::keyForChar(' '), true, ' '},  {KeyCode::Back, false, std::nullopt},
        {KeyCode::Enter, true, std::nullopt},  {KeyCode::Shift, false, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyboardMapping::characterFor(c.key, c.shift), c.expected)
            << static_cast<int>(c.key) << (c.shift ? " with shift" : "");
    }
}

// A letter types while the game runs; under the pause overlay, its settings, its quit dialog and
// after the game ended it presses nothing, and the game over screen's buttons (SHARE on `r`, the
// free video on `v`) stay untouched by a player still typing.
TEST_F(KeyboardMappingTest, LettersTypeOnlyIntoALiveUncoveredKeyboard) {
    ASSERT_NO_FATAL_FAILURE(start("timeattack"));
    ASSERT_TRUE(runUntil([&] { return play()->isPlaying(); }, 5));
    const int typed = keysPressed();
    type('a');
    EXPECT_EQ(keysPressed(), typed + 1);
    EXPECT_TRUE(keys_->lettersLive());

    press(KeyCode::Back);
    auto* pause = dynamic_cast<PauseLayer*>(play()->getChildByTag(GameLayer::kTagPause));
    ASSERT_NE(pause, nullptr) << "Escape pauses";
    EXPECT_FALSE(keys_->lettersLive());
    type('r');
    EXPECT_EQ(keysPressed(), typed + 1);
    EXPECT_FALSE(keys_->isHolding());

    // Settings over the pause, then the quit dialog: letters still reach nothing.
    ASSERT_NE(KeyboardMapping::menuButtonFor(KeyCode::Enter), nullptr);
    for (int tag : {PauseLayer::kTagSetting, PauseLayer::kTagMainMenu}) {
        engine::Button* button = nullptr;
        std::function<void(engine::Node*)> find = [&](engine::Node* node) {
            for (engine::Node* child : node->getChildren()) {
                if (auto* b = dynamic_cast<engine::Button*>(child); b != nullptr && b->getTag() == tag) {
                    button = b;
                }
                find(child);
            }
        };
        find(pause);
        ASSERT_NE(button, nullptr) << tag;
        keys_->tapButton(button);
        run(0.6);
        type('s');
        EXPECT_EQ(keysPressed(), typed + 1) << "covered by the overlay of " << tag;
        press(KeyCode::Back); // closes the settings / cancels the quit dialog
        EXPECT_EQ(play()->getChildByTag(GameLayer::kTagPause), pause) << "only the top overlay closes";
    }
    press(KeyCode::Back);
    EXPECT_TRUE(runUntil([&] { return play()->getChildByTag(GameLayer::kTagPause) == nullptr; }, 1))
        << "a second Escape resumes";
    type('b');
    EXPECT_EQ(keysPressed(), typed + 2);

    const int gems = UserManager::getInstance()->getCurrentGem();
    ASSERT_TRUE(runUntil([&] { return play()->isGameEnded(); }, 70)) << "Time Attack lasts 60 s";
    type('e');
    EXPECT_EQ(keysPressed(), typed + 2) << "the game has ended";
    ASSERT_TRUE(runUntil([&] { return findNode<GameOverLayer>(play()) != nullptr; }, 5));
    run(3);
    for (char c : std::string("rvshare")) {
        type(c);
    }
    run(2);
    EXPECT_FALSE(host_->isVideoPlaying());
    EXPECT_TRUE(host_->lastSharedPath().empty());
    EXPECT_EQ(UserManager::getInstance()->getCurrentGem(), gems);
    EXPECT_NE(findNode<GameOverLayer>(play()), nullptr) << "nothing on the game over screen was pressed";
}

// A first game played by keys alone: letters type the lesson's word, Escape pauses and resumes
// during both lessons, and Space uses the bomb the second lesson names.
TEST_F(KeyboardMappingTest, TheTutorialIsFinishedByKeysAlone) {
    ASSERT_NO_FATAL_FAILURE(start("normal", false));
    ASSERT_TRUE(runUntil([&] { return play()->getTutorialStep() == 1; }, 10));
    auto pauseAndResume = [&] {
        press(KeyCode::Back);
        ASSERT_NE(play()->getChildByTag(GameLayer::kTagPause), nullptr) << "Escape pauses a lesson";
        press(KeyCode::Back);
        ASSERT_EQ(play()->getChildByTag(GameLayer::kTagPause), nullptr) << "and Escape resumes it";
        EXPECT_FALSE(play()->isPlaying()) << "the lesson still holds play";
    };
    ASSERT_NO_FATAL_FAILURE(pauseAndResume());
    for (char c : play()->getEnemies().front()->getLetters()) {
        type(c);
    }
    ASSERT_TRUE(runUntil([&] { return play()->getTutorialStep() == 2 && !play()->isPlaying(); }, 6));
    auto* lesson = play()->getChildByTag(GameLayer::kTagTutorial);
    ASSERT_NE(lesson, nullptr);
    EXPECT_NE(findNode<engine::Label>(lesson)->getString().find("press Space"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(pauseAndResume());
    press(engine::keyForChar(' '));
    EXPECT_FALSE(play()->isTutorialActive()) << "Space used the bomb";
    EXPECT_TRUE(UserManager::getInstance()->getIsTutorial());
    EXPECT_TRUE(runUntil([&] { return play()->isPlaying(); }, 3));
}

// A key held down presses once, and a letter held while another is pressed is let go first.
TEST_F(KeyboardMappingTest, HeldKeysDoNotRepeat) {
    ASSERT_NO_FATAL_FAILURE(start("timeattack"));
    ASSERT_TRUE(runUntil([&] { return play()->isPlaying(); }, 5));
    const int typed = keysPressed();
    engine::InputDispatcher& input = stage().getInput();
    input.keyPressed(engine::keyForChar('q'));
    input.keyPressed(engine::keyForChar('q'));
    EXPECT_TRUE(keys_->isHolding());
    input.keyPressed(engine::keyForChar('w'));
    input.keyReleased(engine::keyForChar('q'));
    EXPECT_TRUE(keys_->isHolding()) << "releasing q does not let go of w";
    input.keyReleased(engine::keyForChar('w'));
    EXPECT_FALSE(keys_->isHolding());
    EXPECT_EQ(keysPressed(), typed + 2);
}

// The ring is drawn only once a menu key was used and goes again at a touch: a player who taps, as
// on a phone, never sees it. The keys find the same buttons either way.
TEST_F(KeyboardMappingTest, TheRingShowsOnceAKeyIsUsedAndGoesAtATouch) {
    ASSERT_NO_FATAL_FAILURE(start("home"));
    HomeLayer* home = findNode<HomeLayer>(scene());
    auto* prompt = dynamic_cast<PopupLayer*>(home->getChildByTag(HomeLayer::kTagLoginDialog));
    ASSERT_NE(prompt, nullptr);
    frame();
    ASSERT_NE(keys_->getFocusedButton(), nullptr);
    EXPECT_FALSE(keys_->getFocusedButton()->isFocused()) << "a ring before any key";

    // The prompt's cancel, tapped: still no ring on the home screen under it.
    stage().getInput().tap(centreOf(prompt->getPanel()->getChildByTag(PopupLayer::kTagCancel)));
    run(0.6);
    ASSERT_EQ(home->getChildByTag(HomeLayer::kTagLoginDialog), nullptr);
    ASSERT_NE(keys_->getFocusedButton(), nullptr);
    EXPECT_EQ(keys_->getFocusedButton()->getTag(), HomeLayer::kTagPlay);
    EXPECT_FALSE(keys_->getFocusedButton()->isFocused());

    press(KeyCode::Tab);
    ASSERT_NE(keys_->getFocusedButton(), nullptr);
    engine::Button* ringed = keys_->getFocusedButton();
    EXPECT_NE(ringed->getTag(), HomeLayer::kTagPlay) << "Tab moves on from Play";
    EXPECT_TRUE(ringed->isFocused()) << "a key shows the ring";

    // A touch on the background hides it; the focus stays where Tab put it.
    stage().getInput().tap({5, 0.6f * stage().getVisibleSize().height});
    frame();
    EXPECT_EQ(keys_->getFocusedButton(), ringed);
    EXPECT_FALSE(ringed->isFocused()) << "the ring stays after a touch";
    press(KeyCode::Tab);
    ASSERT_NE(keys_->getFocusedButton(), nullptr);
    EXPECT_TRUE(keys_->getFocusedButton()->isFocused()) << "the next key shows it again";
}

// Home: Enter opens the mode selection (Play has the focus ring), Escape closes it; the hangar
// turns heroes with the arrows, its item shop moves between tabs, and Escape backs out of both;
// Enter in the mode selection starts a Normal game.
TEST_F(KeyboardMappingTest, MenusAreDrivenFromTheKeyboard) {
    ASSERT_NO_FATAL_FAILURE(start("home"));
    ASSERT_NO_FATAL_FAILURE(dismissLoginPrompt());
    HomeLayer* home = findNode<HomeLayer>(scene());
    frame();
    ASSERT_NE(keys_->getFocusedButton(), nullptr);
    EXPECT_EQ(keys_->getFocusedButton()->getTag(), HomeLayer::kTagPlay);
    EXPECT_TRUE(keys_->getFocusedButton()->isFocused());

    press(KeyCode::Enter);
    GameModeLayer* modes = findNode<GameModeLayer>(home);
    ASSERT_NE(modes, nullptr) << "Enter presses Play";
    EXPECT_EQ(keys_->getFocusedButton()->getTag(), GameModeLayer::kTagNormal) << "the ring moves on";
    press(KeyCode::Back);
    EXPECT_EQ(findNode<GameModeLayer>(home), nullptr) << "Escape is Back";

    // The hangar, opened by its button: arrows turn the heroes, Escape closes it.
    engine::Button* hangar = nullptr;
    for (engine::Node* bar : home->getChildren()) {
        if (auto* b = bar->getChildByTag<engine::Button>(HomeLayer::kTagHangar)) {
            hangar = b;
        }
    }
    ASSERT_NE(hangar, nullptr);
    keys_->tapButton(hangar);
    run(0.6);
    ShopLayer* shop = findNode<ShopLayer>(home);
    ASSERT_NE(shop, nullptr);
    const int page = shop->getCurrentPageIndex();
    press(KeyCode::Right);
    EXPECT_EQ(shop->getCurrentPageIndex(), page + 1);
    press(KeyCode::Left);
    EXPECT_EQ(shop->getCurrentPageIndex(), page);

    ShopItemLayer* items = shop->openShopTab(ShopItemLayer::kTabGold);
    ASSERT_NE(items, nullptr);
    run(0.6);
    for (auto [key, tab] : {std::pair{KeyCode::Right, ShopItemLayer::kTabEnergy},
                            {KeyCode::Right, ShopItemLayer::kTabGem},
                            {KeyCode::Right, ShopItemLayer::kTabGem},
                            {KeyCode::Left, ShopItemLayer::kTabEnergy}}) {
        press(key, 0.1);
        EXPECT_EQ(items->getCurrentTab(), tab);
    }
    EXPECT_EQ(shop->getCurrentPageIndex(), page) << "the hangar under the shop did not turn";
    press(KeyCode::Back);
    EXPECT_EQ(findNode<ShopItemLayer>(home), nullptr);
    EXPECT_NE(findNode<ShopLayer>(home), nullptr) << "only the shop closed";
    press(KeyCode::Back);
    EXPECT_EQ(findNode<ShopLayer>(home), nullptr);

    press(KeyCode::Enter);
    press(KeyCode::Enter);
    EXPECT_TRUE(runUntil([&] { return play() != nullptr; }, 2)) << "Enter, Enter: a Normal game";
    EXPECT_EQ(play()->getMode(), kGameModeNormal);
}

// The login prompt's OK (Enter) opens the sign-in dialog, whose OK has the ring and whose cancel
// Escape presses. The leaderboard: its offline message closes with Escape, Right and Left move
// between its tabs, and Escape closes the board itself.
TEST_F(KeyboardMappingTest, TheSignInDialogAndTheLeaderboardAnswerEnterEscapeAndArrows) {
    ASSERT_NO_FATAL_FAILURE(start("home"));
    HomeLayer* home = findNode<HomeLayer>(scene());
    ASSERT_NE(home->getChildByTag(HomeLayer::kTagLoginDialog), nullptr);
    press(KeyCode::Enter);
    SignInDialog* dialog = findNode<SignInDialog>(scene());
    ASSERT_NE(dialog, nullptr) << "Enter is the prompt's OK: the login starts";
    frame();
    ASSERT_NE(keys_->getFocusedButton(), nullptr);
    EXPECT_EQ(keys_->getFocusedButton()->getTag(), SignInDialog::kTagOK);
    press(KeyCode::Back);
    EXPECT_EQ(findNode<SignInDialog>(scene()), nullptr) << "Escape cancels the sign-in";
    EXPECT_FALSE(UserManager::getInstance()->getIsLogin());

    RankingLayer* board = RankingLayer::create();
    home->addChild(board, RankingLayer::kZOrder);
    board->setGameMode(kGameModeNormal);
    auto offlineMessage = [&] { return findNode<PopupLayer>(board); };
    ASSERT_TRUE(runUntil([&] { return offlineMessage() != nullptr; }, 5)) << "no server: the board says so";
    press(KeyCode::Back);
    EXPECT_EQ(offlineMessage(), nullptr) << "Escape closes the message, not the board";
    ASSERT_EQ(findNode<RankingLayer>(home), board);
    for (auto [key, mode] : {std::pair{KeyCode::Right, int{kGameModeTimeAttack}},
                             {KeyCode::Right, RankingLayer::kModeSpeed},
                             {KeyCode::Right, RankingLayer::kModeSpeed},
                             {KeyCode::Left, int{kGameModeTimeAttack}}}) {
        const int before = board->getGameMode();
        press(key, 0.1);
        EXPECT_EQ(board->getGameMode(), mode);
        if (mode != before) { // a tab that opens probes again, and is offline again
            ASSERT_TRUE(runUntil([&] { return offlineMessage() != nullptr; }, 5));
            press(KeyCode::Back);
        }
    }
    press(KeyCode::Back);
    EXPECT_EQ(findNode<RankingLayer>(home), nullptr) << "Escape closes the leaderboard";
}

} // namespace
} // namespace vexbolt::desktop

namespace vexbolt::desktop {
namespace {

using engine::Button;
using engine::KeyCode;

// Every button of every screen and overlay, by keys alone. Each screen is reached from a fresh
// start through Tab and Enter; there Tab goes once round every button a finger could press, in
// reading order, and each of them pressed with Enter (from a fresh start again) does something a
// player sees or hears.
class KeyboardFocusWalk : public DesktopGameTest {
public:
    struct Screen {
        const char* name;
        const char* scene;
        // After the start: how to reach the screen, by keys.
        std::function<void(KeyboardFocusWalk&)> reach;
    };

    // Tabs round until the ring stands on a button `wanted` takes, then presses Enter.
    void pressByKeys(const std::function<bool(engine::Node*)>& wanted, const std::string& what) {
        frame();
        for (int i = 0; i < 80; ++i) {
            if (engine::Node* focused = keys_->getFocused(); focused != nullptr && wanted(focused)) {
                press(KeyCode::Enter, 1.0);
                return;
            }
            press(KeyCode::Tab, 0);
        }
        FAIL() << "no Tab reaches " << what;
    }
    template <typename Owner> void pressByKeys(int tag) {
        pressByKeys(
            [tag](engine::Node* b) {
                if (b->getTag() != tag) {
                    return false;
                }
                for (engine::Node* up = b->getParent(); up != nullptr; up = up->getParent()) {
                    if (dynamic_cast<Owner*>(up) != nullptr) {
                        return true;
                    }
                }
                return false;
            },
            std::string(typeid(Owner).name()) + " tag " + std::to_string(tag));
    }

    engine::Node* menuScope() {
        engine::Node* modal = stage().getInput().topModalNode();
        return modal != nullptr ? modal : scene();
    }
    // The buttons a Tab round visits, from the ring's first place back to it.
    std::vector<engine::Node*> tabRound() {
        frame();
        std::vector<engine::Node*> seen;
        if (keys_->getFocused() == nullptr) {
            return seen;
        }
        seen.push_back(keys_->getFocused());
        for (int i = 0; i < 100; ++i) {
            press(KeyCode::Tab, 0);
            frame();
            if (keys_->getFocused() == seen.front()) {
                return seen;
            }
            seen.push_back(keys_->getFocused());
        }
        ADD_FAILURE() << "Tab never came back round";
        return seen;
    }
    // Buttons a finger could press in the scope, outside scroll views (whose hidden rows a round
    // reaches by scrolling).
    void tappable(engine::Node* node, std::vector<engine::Node*>& out) {
        for (engine::Node* child : node->getChildren()) {
            if (!child->isVisible() || dynamic_cast<engine::ScrollView*>(child) != nullptr) {
                continue;
            }
            auto* b = dynamic_cast<Button*>(child);
            auto* item = dynamic_cast<engine::MenuItem*>(child);
            if ((b != nullptr && b->isEnabled() && b->isFocusable()) ||
                (item != nullptr && item->isEnabled())) {
                const engine::Vec2 c = centreOf(child);
                const engine::Size screen = stage().getVisibleSize();
                if (c.x >= 0 && c.y >= 0 && c.x <= screen.width && c.y <= screen.height) {
                    out.push_back(child);
                }
            }
            tappable(child, out);
        }
    }
    // What a player could notice: every shown node and text, the sounds and the scene.
    std::string looks() {
        std::string out = std::to_string(reinterpret_cast<uintptr_t>(scene()));
        std::function<void(engine::Node*)> walk = [&](engine::Node* node) {
            for (engine::Node* child : node->getChildren()) {
                if (!child->isVisible()) {
                    continue;
                }
                out += '|';
                if (auto* label = dynamic_cast<engine::Label*>(child)) {
                    out += label->getString();
                }
                walk(child);
            }
        };
        walk(scene());
        out += "#" +
               std::to_string(dynamic_cast<engine::RecordingAudio&>(engine::Audio::shared()).calls().size());
        return out;
    }
    void open(const Screen& s) {
        // "home_prompt": the home screen with the login prompt a logged-out player meets.
        const std::string scene = s.scene;
        ASSERT_NO_FATAL_FAILURE(start(scene == "home_prompt" ? "home" : s.scene));
        if (scene == "home") {
            ASSERT_NO_FATAL_FAILURE(dismissLoginPrompt());
        }
        ASSERT_NO_FATAL_FAILURE(s.reach(*this));
        run(1.0);
    }
    // A fresh world and an empty data folder, as at the test's start.
    void restart() {
        TearDown();
        std::filesystem::remove_all(dir_.file("data"));
        SetUp();
    }
    void pauseTheGame() {
        ASSERT_TRUE(runUntil([&] { return play() != nullptr && play()->isPlaying(); }, 5));
        press(KeyCode::Back, 1.0);
        ASSERT_NE(play()->getChildByTag(GameLayer::kTagPause), nullptr);
    }
    // Types a word, so the game has statistics, and lets the clock run out.
    void endTheGame() {
        ASSERT_TRUE(runUntil([&] { return play() != nullptr && !play()->getEnemies().empty(); }, 5));
        for (char c : play()->getEnemies().front()->getLetters()) {
            type(c);
        }
        ASSERT_TRUE(runUntil([&] { return play() != nullptr && play()->isGameEnded(); }, 70));
        ASSERT_TRUE(runUntil([&] { return findNode<GameOverLayer>(play()) != nullptr; }, 5));
        run(4);
    }
};

TEST_F(KeyboardFocusWalk, EveryButtonOfEveryScreenIsReachedAndPressedByKeys) {
    using W = KeyboardFocusWalk;
    const Screen screens[] = {
        {"home", "home", [](W&) {}},
        {"login prompt", "home_prompt", [](W&) {}},
        {"sign-in dialog", "home", [](W& w) { w.pressByKeys<HomeLayer>(HomeLayer::kTagRanking); }},
        {"mode selection", "home", [](W& w) { w.pressByKeys<HomeLayer>(HomeLayer::kTagPlay); }},
        {"settings", "home", [](W& w) { w.pressByKeys<HomeLayer>(HomeLayer::kTagSetting); }},
        {"language", "home",
         [](W& w) {
             w.pressByKeys<HomeLayer>(HomeLayer::kTagPlay);
             w.pressByKeys<GameModeLayer>(GameModeLayer::kTagLanguage);
         }},
        {"hangar", "home", [](W& w) { w.pressByKeys<HomeLayer>(HomeLayer::kTagHangar); }},
        {"item shop", "home",
         [](W& w) {
             w.pressByKeys<HomeLayer>(HomeLayer::kTagHangar);
             w.pressByKeys<HubLayer>(HubLayer::kTagGold);
         }},
        {"pause", "normal", [](W& w) { w.pauseTheGame(); }},
        {"pause settings", "normal",
         [](W& w) {
             w.pauseTheGame();
             w.pressByKeys<PauseLayer>(PauseLayer::kTagSetting);
         }},
        {"game over", "timeattack", [](W& w) { w.endTheGame(); }},
        {"typing statistics", "timeattack",
         [](W& w) {
             w.endTheGame();
             w.pressByKeys<GameOverLayer>(GameOverLayer::kTagStats);
         }},
        {"leaderboard", "timeattack",
         [](W& w) {
             w.endTheGame();
             w.pressByKeys<GameOverLayer>(GameOverLayer::kTagRanking);
         }},
    };
    for (const Screen& s : screens) {
        SCOPED_TRACE(s.name);
        ASSERT_NO_FATAL_FAILURE(open(s));
        const std::vector<engine::Node*> round = tabRound();
        ASSERT_FALSE(round.empty()) << "a ring on " << s.name;
        std::vector<engine::Node*> expected;
        tappable(menuScope(), expected);
        for (engine::Node* b : expected) {
            EXPECT_NE(std::find(round.begin(), round.end(), b), round.end())
                << "Tab misses the button tagged " << b->getTag() << " at " << centreOf(b).x << ","
                << centreOf(b).y;
        }
        // Reading order: each button stands level with or below the one before, or right of it,
        // but once, where the round goes back to the top.
        int wraps = 0;
        for (size_t i = 0; i < round.size(); ++i) {
            const engine::Vec2 a = centreOf(round[i]), b = centreOf(round[(i + 1) % round.size()]);
            wraps += !(b.y < a.y + 1 || b.x > a.x);
        }
        EXPECT_LE(wraps, 1) << "the round goes up and down";
        std::vector<int> tags;
        for (engine::Node* b : round) {
            tags.push_back(b->getTag());
        }
        restart();
        for (size_t i = 0; i < tags.size(); ++i) {
            SCOPED_TRACE("button " + std::to_string(i) + " tagged " + std::to_string(tags[i]));
            ASSERT_NO_FATAL_FAILURE(open(s));
            frame();
            for (size_t t = 0; t < i; ++t) {
                press(KeyCode::Tab, 0);
            }
            frame();
            ASSERT_NE(keys_->getFocused(), nullptr);
            ASSERT_EQ(keys_->getFocused()->getTag(), tags[i]);
            const std::string before = looks();
            press(KeyCode::Enter, 1.5);
            EXPECT_NE(looks(), before) << "Enter on it did nothing to see or hear";
            restart();
        }
    }
}

} // namespace
} // namespace vexbolt::desktop
