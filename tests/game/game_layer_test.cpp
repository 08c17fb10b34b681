/*
 * Plays whole games on the play screen and checks waves, words, rewards, lives, pause, lessons and
 * records. A test writes content files, opens the screen, places enemies with known words and
 * types through the on-screen keys; it then moves time on and reads the screen, the saved profile,
 * the recorded sounds or the results that reached the router. Content and stored settings have to
 * be written before open, which drops the loaded catalogue and restarts the profile so that they
 * are read again. The random generator, the profile and the settings are shared by the whole
 * process, so tests that depend on a draw seed the generator just before the key that causes it.
 */
#include "gameplay/GameLayer.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Notifications.h"
#include "Services.h"
#include "codec/Cryptor.h"
#include "content/GameSettings.h"
#include "content/ModelManager.h"
#include "engine/notification.h"
#include "gameplay/TextUtils.h"
#include "gameplay_fixture.h"
#include "model/GameRandom.h"
#include "profile/DailyChallenge.h"
#include "profile/DifficultySetting.h"
#include "profile/GameScoreManager.h"
#include "profile/ProfileEnvironment.h"
#include "profile/TypingHistory.h"
#include "profile/UserManager.h"
#include "recording_router.h"
#include "reset_world.h"
#include "screens/PauseLayer.h"

namespace vexbolt {
namespace {

using engine::RefPtr;
using test::fixturePath;
using test::readFile;
using test::writeFile;

// Used both for the installed settings and for encrypting the files in content; the two must agree
// or the catalogue could not read what a test writes.
constexpr const char* kContentKey = "c0ntentkey12";
constexpr float kFrame = 1.0f / 60.0f;

// A running play screen over the small fixture catalogue (tests/fixtures/gameplay/layer): hero
// "Tester" with 3 lives and 2 bombs, words cat, car, house, keyboard, spaceshipyard, and a level
// table that gives every extra kind its 1 percent.
class GameLayerTest : public test::GameplayTest {
protected:
    void SetUp() override {
        GameplayTest::SetUp();
        GameSettings settings;
        settings.contentKey = kContentKey;
        settings.saveKey = "s4vekey0test";
        GameSettings::install(settings);
        for (const char* name :
             {"GameConfig.json", "HeroModel.json", "LanguageModel.json", "LevelModel.json", "words_en.txt"}) {
            content(name, readFile(fixturePath(std::string("gameplay/layer/") + name)));
        }
        // Empty files are enough: the tests look at which sounds were started and stopped, not at
        // what they contain. The odd spelling of mfx_mormal_mode.mp3 is the name under which the
        // game asks for it.
        for (const char* sound :
             {"appear.mp3", "click.mp3", "sfx_dead_sound.mp3", "mfx_mormal_mode.mp3",
              "mfx_timeattack_mode.mp3", "sfx_passive_skill_active.mp3", "sfx_passive_skill2_active.mp3",
              "sfx_attacks_super_boss.mp3", "sfx_keyboard_typing.mp3", "sfx_gunshot.mp3", "sfx_get_coin.mp3",
              "sfx_card_open.mp3", "sfx_clearall.mp3", "sfx_items_bonus.mp3", "sfx_key_miss.mp3"}) {
            writeFile(files_.file(sound), "");
        }
        // A fixed clock keeps anything that depends on the date the same on each run.
        ProfileEnvironment::setClock([] { return int64_t{1700000000}; });
        // The pause overlay's art.
        ASSERT_TRUE(engine::Atlases::instance().addFile(fixturePath("screens/screens.plist")));
    }
    void TearDown() override {
        // Lets go of the screen first, so that the fixture does not hold it beyond the teardown of
        // the base class.
        screen_ = nullptr;
        GameplayTest::TearDown();
    }

    // Puts a content file where the catalogue reads it, encrypted as it ships (the language list
    // stays plain).
    void content(const std::string& name, const std::string& text) {
        writeFile(files_.file(name),
                  name == "LanguageModel.json" ? text : Cryptor::encryptAES128(kContentKey, text, false));
    }

    // Resetting the catalogue makes files written since the last open count, and the profile is
    // restarted before the tutorial flag is set so that the restart cannot undo it. The flag reads
    // as "already taught": true means a game without lessons. The screen is returned with its
    // entrance still to run.
    GameLayer* open(KGameMode mode, bool tutorialDone = true) {
        Services::current().slots.catalogue.reset();
        test::restartProfile();
        UserManager::getInstance()->setIsTutorial(tutorialDone);
        screen_ = GameLayer::createWithMode(mode);
        EXPECT_NE(screen_.get(), nullptr);
        scene()->addChild(screen_.get());
        return screen_.get();
    }
    // Opens the screen and lets the entrance run until play has started.
    GameLayer* play(KGameMode mode) {
        // The entrance lasts 1.8 s and the extra frame starts play, so on return the first wave is
        // normally on the board. That is why most tests go on with clearBoard.
        open(mode);
        run(1.8);
        step(kFrame);
        EXPECT_TRUE(screen_->isPlaying());
        return screen_.get();
    }

    // Presses and releases the on-screen key of `c` the way the physical keyboard does; a key
    // that cannot be pressed now (covered, disabled) is not touched.
    void press(char c) {
        const std::string text(1, c);
        // The key must exist, but it need not be pressable. The fatal check leaves this helper and
        // not the calling test.
        ASSERT_NE(screen_->keyForCharacter(text), nullptr) << "no key " << text;
        if (engine::Button* key = screen_->pressableKeyFor(text)) {
            // touchDownKey begins the touch and gives back its point, where the touch is then
            // ended, so press and release hit the same place.
            stage().getInput().touchEnded(screen_->touchDownKey(key));
        }
    }
    void type(const std::string& text) {
        for (char c : text) {
            press(c);
        }
    }
    // Goes through the stage's input at the node's centre instead of calling its handler. A button
    // that is disabled or covered by an overlay therefore does not react, which several tests rely
    // on.
    void tapNode(const engine::Node* node) {
        engine::Size size = node->getContentSize();
        stage().getInput().tap(node->convertToWorldSpace({size.width / 2, size.height / 2}));
    }
    // The app loses focus: the shell tells the play screen to pause.
    void loseFocus() { engine::NotificationBus::instance().post(notify::kPauseToGame); }
    PauseLayer* pauseOverlay() const { return screen_->getChildByTag<PauseLayer>(GameLayer::kTagPause); }
    // Taps the pause overlay's resume button and lets the overlay close.
    void resumeFromPause() {
        // The checks here end the helper alone, so a test that must not go on after a failure
        // wraps the call in ASSERT_NO_FATAL_FAILURE. It spends 0.5 s while the game is still
        // paused and another 0.5 s after the tap.
        PauseLayer* overlay = pauseOverlay();
        ASSERT_NE(overlay, nullptr);
        engine::Node* resume = overlay->getPanel()->getChildByTag(PauseLayer::kTagResume);
        ASSERT_NE(resume, nullptr);
        run(0.5); // the panel has popped in
        tapNode(resume);
        run(0.5);
        ASSERT_EQ(pauseOverlay(), nullptr);
    }
    // Types out every enemy in play.
    void clearBoard() {
        // Looks for a target afresh after each word, since typing removes enemies from the list
        // being walked and reaches all the others too. An enemy standing at "ca" of "cat" loses
        // its progress to the c, misses a and t, and falls on the next pass. The keys must be
        // live: with dead keys no word would ever fall and the loop would not end.
        for (;;) {
            Enemy* target = nullptr;
            for (const RefPtr<Enemy>& enemy : screen_->getEnemies()) {
                // The super boss has no word that can be finished, so it is left standing.
                if (!enemy->getIsBoss()) {
                    target = enemy;
                    break;
                }
            }
            if (target == nullptr) {
                return;
            }
            type(target->getLetters());
        }
    }
    // The list handed to addEnemy holds a single word, which leaves the screen no choice. A
    // mini-boss takes its words from its own list, so that is filled before it is added, twice
    // with the same word.
    Enemy* spawn(kEnemyKind kind, const std::string& word) {
        Enemy* enemy = Enemy::createWithFile(kind);
        if (kind == kEnemyKindMiniBoss) {
            enemy->setListText({word, word});
        }
        screen_->addEnemy(enemy, {word});
        return enemy;
    }
    // Lets the score count up.
    void settle() { run(1.0); }
    // Seeds the game's generator so that its next draws reduced modulo 10 satisfy `wanted`.
    template <typename Wanted> static void seedFor(Wanted wanted) {
        // Tries seeds 1, 2, 3 and so on with a private generator, and gives the first that fits to
        // the shared one. The predicate must call next in the order in which the game will draw.
        // It also has to be satisfiable, as the search has no upper bound. Call this right before
        // the key that earns the reward, because any draw in between would shift the sequence.
        for (uint64_t seed = 1;; ++seed) {
            GameRandom probe(seed);
            if (wanted(probe)) {
                GameRandom::shared().seed(seed);
                return;
            }
        }
    }
    std::string lastMusic() const {
        auto calls = audio_->callsNamed("playBackgroundMusic");
        return calls.empty() ? std::string() : calls.back().file;
    }
    size_t started(const std::string& effect) const {
        size_t n = 0;
        for (const std::string& file : effectsStarted()) {
            // The comparison adds 1 for a match and 0 otherwise.
            n += file == effect;
        }
        return n;
    }

    // A counted reference, so the screen can still be examined after it has left the scene.
    RefPtr<GameLayer> screen_;
    test::RecordingRouter router_;
    // A short name for the router's list. Members are initialised in the order of their
    // declaration, so it has to stand after router_.
    std::vector<GameResult>& results_ = router_.results;
};

TEST_F(GameLayerTest, EntranceHoldsPlayForOnePointEightSecondsThenTheFirstWaveComes) {
    open(kGameModeNormal);
    EXPECT_FALSE(screen_->getPauseButton()->isEnabled());
    EXPECT_EQ(screen_->getLives(), 3);
    // The life icons carry consecutive tags from kTagLifeIcon on. Three lives fill offsets 0 to 2,
    // and offset 3 must be empty.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(screen_->getChildByTag(GameLayer::kTagLifeIcon + i), nullptr);
    }
    EXPECT_EQ(screen_->getChildByTag(GameLayer::kTagLifeIcon + 3), nullptr);
    EXPECT_EQ(screen_->getBombLabel()->getString(), "2");
    // Still 0.1 s before the end of the entrance, so the tap below meets a button that is not
    // enabled yet.
    run(1.7);
    tapNode(screen_->getPauseButton());
    EXPECT_EQ(screen_->getChildByTag(GameLayer::kTagPause), nullptr) << "the pause button waits for play";
    EXPECT_TRUE(screen_->getEnemies().empty());
    EXPECT_FLOAT_EQ(screen_->getPlayTime(), 0);

    run(0.1);
    step(kFrame);
    ASSERT_GE(screen_->getEnemies().size(), 1u);
    Enemy* first = screen_->getEnemies().front();
    EXPECT_EQ(first->getKind(), kEnemyKindSingle);
    // These are the two words of the fixture short enough for a first single.
    EXPECT_TRUE(first->getLetters() == "cat" || first->getLetters() == "car");
    EXPECT_TRUE(screen_->getPauseButton()->isEnabled());
    EXPECT_EQ(lastMusic(), "mfx_mormal_mode.mp3");
    // The hero stands on the keyboard.
    const float panelTop =
        screen_->getLetterPanel()->getPositionY() + screen_->getLetterPanel()->getContentSize().height;
    // The same line, 30 points above the keyboard, is where the tests below place enemies to make
    // them land.
    EXPECT_FLOAT_EQ(screen_->getHero()->getPositionY(), panelTop + 30);
}

// Four enemies land in one frame with three lives left. The frame is played to its end, so the
// count goes to 3 - 4 = -1, yet the game must be ended and reported once.
TEST_F(GameLayerTest, LandingsCostLivesAndTheLastOneEndsTheGameOnce) {
    play(kGameModeNormal);
    clearBoard();
    // The board has just been cleared, so these keys reach no word and add nothing: the score
    // stays at the first wave's 3 + 100 = 103 and the letter count at 3.
    type("cat");
    const float panelTop =
        screen_->getLetterPanel()->getPositionY() + screen_->getLetterPanel()->getContentSize().height;
    std::vector<Enemy*> falling;
    for (int i = 0; i < 4; ++i) {
        Enemy* enemy = spawn(kEnemyKindSingle, "car");
        // Puts the enemy's lower edge on the hero's line, 30 points above the keyboard, so that it
        // lands in the next frame.
        enemy->setPositionY(panelTop + enemy->getContentSize().height * 0.5f + 30);
        falling.push_back(enemy);
    }
    step(kFrame);
    EXPECT_EQ(screen_->getLives(), -1) << "landings in the frame of the last life still count";
    EXPECT_EQ(started("sfx_dead_sound.mp3"), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(screen_->getChildByTag(GameLayer::kTagLifeIcon + i)->isVisible());
    }
    EXPECT_TRUE(screen_->isGameEnded());
    EXPECT_FALSE(screen_->isPlaying());
    for (Enemy* enemy : falling) {
        EXPECT_TRUE(enemy->getIsLanded());
    }
    // The result is held back for about 2.5 s after the last life: nothing at 2.4 s, one result at
    // 2.6 s.
    run(2.4);
    EXPECT_TRUE(results_.empty());
    run(0.2);
    ASSERT_EQ(results_.size(), 1u);
    EXPECT_EQ(results_[0].mode, kGameModeNormal);
    EXPECT_EQ(results_[0].score, 103);
    EXPECT_EQ(results_[0].goldEarned, screen_->getGoldEarned());
    // Three letters over the play time in minutes. The wait before the result must not count, or
    // the speed would fall below this.
    EXPECT_NEAR(results_[0].typingSpeed, 3 / (screen_->getPlayTime() / 60.0), 1e-3);
    // Input is ignored once the game has ended.
    press('c');
    run(5);
    EXPECT_EQ(results_.size(), 1u);
}

TEST_F(GameLayerTest, AGameOverWhoseScreenIsNeverBuiltStillBooksScoreGoldAndHistory) {
    // The router of this test builds no game over screen at all, as when the board fails to build.
    UserManager* user = UserManager::getInstance();
    // Read before the game so that the check after the restart covers just what this game earned.
    const int goldBefore = user->getCurrentGold();
    play(kGameModeNormal);
    clearBoard();
    run(1); // typed at a human speed, so the history keeps the game
    clearBoard();
    type("cat");
    const float panelTop =
        screen_->getLetterPanel()->getPositionY() + screen_->getLetterPanel()->getContentSize().height;
    for (int i = 0; i < 3; ++i) {
        Enemy* enemy = spawn(kEnemyKindSingle, "car");
        enemy->setPositionY(panelTop + enemy->getContentSize().height * 0.5f + 30);
    }
    // The three enemies land in the first frame and the result follows about 2.5 s later.
    run(3);
    ASSERT_EQ(results_.size(), 1u);
    const int score = results_[0].score;
    const int gold = results_[0].goldEarned;
    // Score and gold above zero make the comparisons after the restart mean something; a profile
    // that lost everything would otherwise pass with zeros.
    ASSERT_GT(score, 0);
    ASSERT_GT(gold, 0);

    // A restart reads all of it back from the data folder.
    screen_ = nullptr;
    test::restartProfile();
    engine::SettingsStore::resetForTesting();
    user = UserManager::getInstance();
    EXPECT_EQ(user->getBestScoreForGame(kTypeRankingSurvey), score);
    EXPECT_EQ(user->getCurrentGold(), goldBefore + gold);
    EXPECT_EQ(GameScoreManager::sharedManager("Survey")->loadScoreToPush(), score)
        << "nobody is logged in: the score waits for the server";
    ASSERT_EQ(TypingHistory::load().size(), 1u);
    EXPECT_EQ(TypingHistory::load()[0].score, score);
    EXPECT_TRUE(TypingHistory::isPending());
}

TEST_F(GameLayerTest, TimeAttackClockCountsDownAndLandingsCostNothing) {
    open(kGameModeTimeAttack);
    ASSERT_NE(screen_->getCountdownLabel(), nullptr);
    EXPECT_EQ(screen_->getCountdownLabel()->getString(), "60");
    EXPECT_EQ(screen_->getChildByTag(GameLayer::kTagLifeIcon), nullptr);
    run(1.8);
    // Waits on the screen's own clock and not on stage time, because addMoreTime moves that clock
    // back and the entrance does not run it.
    auto runUntilElapsed = [&](float seconds) {
        while (screen_->getElapsedTime() < seconds) {
            step(kFrame);
        }
    };
    runUntilElapsed(50.5f);
    // The label rounds up: 60 - 50.5 leaves 9.5 s and shows 10. Five seconds more leave 14.5 and
    // show 15, and the last half second shows 01 with its leading zero.
    EXPECT_EQ(screen_->getCountdownLabel()->getString(), "10");
    EXPECT_FALSE(screen_->isGameEnded()) << "landed enemies cost nothing";
    EXPECT_EQ(started("sfx_dead_sound.mp3"), 0u);
    screen_->addMoreTime(5);
    step(kFrame);
    EXPECT_EQ(screen_->getCountdownLabel()->getString(), "15");
    runUntilElapsed(59.5f);
    EXPECT_EQ(screen_->getCountdownLabel()->getString(), "01");
    runUntilElapsed(60.0f);
    EXPECT_EQ(screen_->getCountdownLabel()->getString(), "00");
    EXPECT_TRUE(screen_->isGameEnded());
    // Time Attack reports about 1.5 s after its end, sooner than the 2.5 s of a game lost by
    // lives.
    run(1.4);
    EXPECT_TRUE(results_.empty());
    run(0.2);
    ASSERT_EQ(results_.size(), 1u);
    EXPECT_EQ(results_[0].mode, kGameModeTimeAttack);
}

TEST_F(GameLayerTest, FreezeHoldsAllButMiniBossesAndSlowCutsSpeedToThreeTenths) {
    play(kGameModeNormal);
    clearBoard();
    Enemy* single = spawn(kEnemyKindSingle, "cat");
    Enemy* twin = spawn(kEnemyKindDouble, "house");
    Enemy* mini = spawn(kEnemyKindMiniBoss, "spaceshipyard");
    for (Enemy* enemy : {single, twin, mini}) {
        // Tag 0 takes away the spawn mark, so these enemies do not call in others that would
        // disturb the board.
        enemy->setTag(0); // no waves from these
        enemy->setPosition(320, 800);
    }
    screen_->freezeEffect();
    step(kFrame);
    EXPECT_FLOAT_EQ(single->getPositionY(), 800);
    EXPECT_FLOAT_EQ(twin->getPositionY(), 800);
    // The mini-boss keeps falling at 50 points per second while the others are frozen.
    EXPECT_NEAR(mini->getPositionY(), 800 - 50 * kFrame, 1e-3);
    run(0.8);
    EXPECT_NE(single->getChildByTag(GameLayer::kTagPreview), nullptr) << "ice on the frozen";
    EXPECT_EQ(mini->getChildByTag(GameLayer::kTagPreview), nullptr);
    // Adds up to about 2.92 s since the freeze began, inside its 3 s; the 0.3 s that follow go
    // past the end.
    run(2.1);
    EXPECT_FLOAT_EQ(single->getPositionY(), 800) << "still frozen within the 3 seconds";
    run(0.3);
    EXPECT_LT(single->getPositionY(), 800);
    EXPECT_EQ(screen_->getFreezeTimer(), 0);
    EXPECT_EQ(audio_->callsNamed("stopEffect").empty(), false);

    // Slow: a third of a tenth... three tenths of the speed, mini-bosses included.
    screen_->slowEffect();
    const float singleY = single->getPositionY();
    const float miniY = mini->getPositionY();
    // At three tenths of 50 points per second, one frame moves an enemy by 0.25 points.
    step(kFrame);
    EXPECT_NEAR(single->getPositionY(), singleY - 50 * 0.3f * kFrame, 1e-3);
    EXPECT_NEAR(mini->getPositionY(), miniY - 50 * 0.3f * kFrame, 1e-3);
}

// One key is offered to all enemies on the board, so two words can advance together until they
// part.
TEST_F(GameLayerTest, EveryCharacterGoesToEveryEnemy) {
    play(kGameModeNormal);
    clearBoard();
    Enemy* cat = spawn(kEnemyKindSingle, "cat");
    Enemy* car = spawn(kEnemyKindSingle, "car");
    type("ca");
    EXPECT_EQ(cat->getTypedCount(), 2);
    EXPECT_EQ(car->getTypedCount(), 2);
    const int typedBefore = screen_->getLettersTyped();
    press('t');
    // Letters are booked when a word falls, all three at once. The c and a that car took and then
    // lost are not counted.
    EXPECT_EQ(screen_->getLettersTyped(), typedBefore + 3);
    EXPECT_EQ(car->getTypedCount(), 0) << "the other enemy starts over";
    ASSERT_EQ(screen_->getEnemies().size(), 1u);
    EXPECT_EQ(screen_->getEnemies().front().get(), car);
    press('r');
    EXPECT_EQ(car->getTypedCount(), 0);
    EXPECT_EQ(screen_->getLettersTyped(), typedBefore + 3);
}

// A miss is seen and heard: the key and the words it undid shake and a dull knock plays; a hit
// only clicks, and outlines the word it started.
TEST_F(GameLayerTest, AMissShakesTheKeyAndTheUndoneWordsWithADullKnock) {
    play(kGameModeNormal);
    clearBoard();
    Enemy* cat = spawn(kEnemyKindSingle, "cat");
    Enemy* dog = spawn(kEnemyKindSingle, "dog");
    auto knocks = [&] {
        // Holds a copy of the list, because both iterators must come from the same one.
        const auto started = effectsStarted();
        return std::count(started.begin(), started.end(), "sfx_key_miss.mp3");
    };
    press('c');
    EXPECT_TRUE(cat->isTargeted());
    EXPECT_FALSE(dog->isTargeted());
    EXPECT_EQ(knocks(), 0) << "a hit only clicks";
    // The x fits neither word. It undoes the c of cat, while dog had no progress to lose and so
    // has no reason to shake.
    press('x');
    EXPECT_EQ(knocks(), 1);
    EXPECT_GT(screen_->keyForCharacter("x")->getNumberOfRunningActions(), 0u) << "the key shakes";
    EXPECT_GT(cat->getTextBar()->getNumberOfRunningActions(), 0u) << "the undone word shakes";
    EXPECT_EQ(dog->getTextBar()->getNumberOfRunningActions(), 0u) << "a word not started stays still";
    EXPECT_FALSE(cat->isTargeted());
}

TEST_F(GameLayerTest, ShiftAnd123SwitchPanelsAndOneTypedCharacterReturnsToLetters) {
    play(kGameModeNormal);
    EXPECT_TRUE(screen_->getLetterPanel()->isVisible());
    EXPECT_FALSE(screen_->getCapitalsPanel()->isVisible());
    EXPECT_EQ(screen_->getLetterPanel()->getChildrenCount(), 26u);
    EXPECT_EQ(screen_->getSymbolsPanel()->getChildrenCount(), 27u);

    tapNode(screen_->getShiftKey());
    EXPECT_TRUE(screen_->getCapitalsPanel()->isVisible());
    // The tint shows that capitals are on. One typed capital clears it and brings the small
    // letters back.
    EXPECT_NE(screen_->getShiftKey()->getColor(), engine::Color3B::white());
    tapNode(screen_->keyForCharacter("Q"));
    EXPECT_TRUE(screen_->getLetterPanel()->isVisible());
    EXPECT_EQ(screen_->getShiftKey()->getColor(), engine::Color3B::white());

    // The caption of the 123 key is its child with tag 1. It names the panel the key leads to, so
    // it changes with the panel.
    auto* label = screen_->getNumberKey()->getChildByTag<engine::Label>(1);
    tapNode(screen_->getNumberKey());
    EXPECT_TRUE(screen_->getSymbolsPanel()->isVisible());
    EXPECT_EQ(label->getString(), "abc");
    tapNode(screen_->getNumberKey());
    EXPECT_TRUE(screen_->getLetterPanel()->isVisible());
    EXPECT_EQ(label->getString(), "123");
    // Shift on the symbols panel leads back to letters too, and the 123 key reads "123" again.
    tapNode(screen_->getNumberKey());
    tapNode(screen_->getShiftKey());
    EXPECT_TRUE(screen_->getLetterPanel()->isVisible());
    EXPECT_EQ(label->getString(), "123");

    // The preview stands on a key while it is held.
    engine::Button* key = screen_->keyForCharacter("m");
    engine::Size size = key->getContentSize();
    // Touch began and touch ended are sent separately here, because a tap would remove the preview
    // before it could be looked at.
    stage().getInput().touchBegan(key->convertToWorldSpace({size.width / 2, size.height / 2}));
    EXPECT_NE(key->getChildByTag(GameLayer::kTagPreview), nullptr);
    stage().getInput().touchEnded(key->convertToWorldSpace({size.width / 2, size.height / 2}));
    EXPECT_EQ(key->getChildByTag(GameLayer::kTagPreview), nullptr);
}

// Each word is typed up to its last letter before the generator is seeded, so the draws seeded for
// are those made when the word falls. Settling first lets the displayed score finish counting, so
// that the next difference belongs to one enemy.
TEST_F(GameLayerTest, RewardsFollowTheGeneratorsDraws) {
    play(kGameModeNormal);
    clearBoard();
    settle();
    // A single: letters + 100, and the configured gold unless the draw is 9.
    int score = screen_->getScore();
    int gold = screen_->getGoldEarned();
    spawn(kEnemyKindSingle, "dog");
    type("do");
    // Anything but 9 pays the 2 gold configured for a single; the score is 3 letters + 100.
    seedFor([](GameRandom& g) { return g.next() % 10 != 9; });
    press('g');
    settle();
    EXPECT_EQ(screen_->getScore(), score + 103);
    EXPECT_EQ(screen_->getGoldEarned(), gold + 2);

    gold = screen_->getGoldEarned();
    score = screen_->getScore();
    screen_->x2ScoreWithTime(10);
    spawn(kEnemyKindSingle, "dogs");
    type("dog");
    seedFor([](GameRandom& g) { return g.next() % 10 == 9; });
    press('s');
    settle();
    // Four letters + 100, doubled. The seeded draw is 9, so no gold comes with it.
    EXPECT_EQ(screen_->getScore(), score + 208) << "double score";
    EXPECT_EQ(screen_->getGoldEarned(), gold);

    // A double with every life left gives no life, whatever the draw.
    score = screen_->getScore();
    spawn(kEnemyKindDouble, "mouse");
    type("mous");
    // These draws would be low enough for a life, but with all three lives present the double pays
    // 250 gold and the bonus sound stays silent.
    seedFor([](GameRandom& g) { return g.next() % 10 <= 2 && g.next() % 10 <= 3; });
    press('e');
    settle();
    EXPECT_EQ(screen_->getLives(), 3);
    EXPECT_EQ(started("sfx_items_bonus.mp3"), 0u);
    EXPECT_EQ(screen_->getGoldEarned(), gold + 250);

    // A triple: slow on the first draw, 500 gold on the second.
    gold = screen_->getGoldEarned();
    spawn(kEnemyKindTriple, "trumpets");
    type("trumpet");
    // The first draw, 0 to 2, turns on the slow skill. The second, above 2, withholds the 500
    // gold, so both outcomes are told apart in one fall.
    seedFor([](GameRandom& g) { return g.next() % 10 <= 2 && g.next() % 10 > 2; });
    press('s');
    // Just below the full length, as no time has passed since the skill began.
    EXPECT_GT(screen_->getSlowTimer(), 4.9f);
    EXPECT_EQ(screen_->getGoldEarned(), gold);
    EXPECT_EQ(started("sfx_passive_skill_active.mp3"), 1u);
}

TEST_F(GameLayerTest, EachSkillPlaysOneLoopThatEndsWithTheSkillOrTheScreen) {
    struct Case {
        kEnemyKind kind;
        const char* word;
        const char* loop;
    };
    for (const Case& c : {Case{kEnemyKindTriple, "keyboard", GameLayer::kSlowLoop},
                          Case{kEnemyKindMiniBoss, "spaceshipyard", GameLayer::kFreezeLoop}}) {
        SCOPED_TRACE(c.loop);
        if (screen_) {
            screen_->removeFromParent();
        }
        play(kGameModeNormal);
        clearBoard();
        auto loops = [&] {
            size_t n = 0;
            // Counts the loops sounding at this moment, not those ever started, so a second reward
            // that left the first loop running beside its own would show as 2.
            for (const std::string& file : audio_->playingEffects()) {
                n += file == c.loop;
            }
            return n;
        };
        // Two rewards of the skill, the second while the first runs.
        auto reward = [&] {
            Enemy* enemy = spawn(c.kind, c.word);
            enemy->setTag(0);
            enemy->setPosition(320, 800);
            const std::string word = c.word;
            // The last letter is kept back so that the seed is set immediately before the key that
            // lets the enemy fall.
            type(word.substr(0, word.size() - 1));
            seedFor([](GameRandom& g) { return g.next() % 10 <= 2; });
            press(word.back());
        };
        reward();
        // The second reward comes while the first skill still runs. By the check for silence 6.5 s
        // have passed since that second reward, and both skills are over.
        run(1.0);
        reward();
        run(0.5);
        EXPECT_EQ(loops(), 1u);
        run(6.0);
        EXPECT_EQ(loops(), 0u) << "the skill has ended";

        reward();
        run(0.5);
        ASSERT_EQ(loops(), 1u);
        // The fixture still holds the screen at this point, so the loop has to stop because the
        // screen leaves the stage, not because it is destroyed.
        screen_->removeFromParent(); // the scene is replaced
        EXPECT_EQ(loops(), 0u) << "the screen has gone";
        screen_ = nullptr;
    }
}

// The displayed score climbs towards what was earned. The bomb makes a large sum shortly before
// the game ends, so the result would fall short if it took the number on display.
TEST_F(GameLayerTest, GameOverBooksPointsTheScoreIsStillCountingUp) {
    play(kGameModeNormal);
    clearBoard();
    settle();
    int paid = screen_->getScore();
    for (const RefPtr<Enemy>& enemy : screen_->getEnemies()) {
        // Indexed by the enemy's kind: single, double, triple, mini-boss, super boss. The enemies
        // already in play are added since the bomb takes them too.
        static constexpr int kBonus[] = {100, 200, 300, 500, 0};
        paid += enemy->getLetterCount() + kBonus[enemy->getKind()];
    }
    for (int i = 0; i < 8; ++i) {
        spawn(kEnemyKindMiniBoss, "spaceshipyard");
    }
    // Each of the eight mini-bosses is worth 13 letters + 500 = 513, together 4104.
    paid += 8 * 513;
    tapNode(screen_->getBombButton());
    // The last three lives go as soon as the bomb's second is over.
    const float panelTop =
        screen_->getLetterPanel()->getPositionY() + screen_->getLetterPanel()->getContentSize().height;
    // Placed after the bomb, so they are not among its victims. Play is held for the bomb's
    // second, and they land as soon as it goes on, without adding to the score.
    for (int i = 0; i < 3; ++i) {
        Enemy* lander = spawn(kEnemyKindSingle, "cat");
        lander->setTag(0);
        lander->setPositionY(panelTop + lander->getContentSize().height * 0.5f + 30);
    }
    run(1.1);
    ASSERT_TRUE(screen_->isGameEnded());
    run(2.5);
    ASSERT_EQ(results_.size(), 1u);
    // The reported score and the one on the screen must both have reached the full sum.
    EXPECT_EQ(results_[0].score, paid);
    EXPECT_EQ(screen_->getScore(), paid);
}

TEST_F(GameLayerTest, MiniBossGivesFiveSecondsInTimeAttackOnly) {
    // The same fall is played in both modes; the gift of time is the one difference looked for.
    for (KGameMode mode : {kGameModeTimeAttack, kGameModeNormal}) {
        SCOPED_TRACE(mode);
        if (screen_) {
            screen_->removeFromParent();
        }
        play(mode);
        clearBoard();
        const float elapsed = screen_->getElapsedTime();
        spawn(kEnemyKindMiniBoss, "spaceshipyard");
        // A draw above 2 keeps the freeze away, so the freeze timer can be checked to be 0.
        seedFor([](GameRandom& g) { return g.next() % 10 > 2; });
        type("spaceshipyard");
        // The five seconds are given by moving the elapsed time back. No frame runs between the
        // two readings, so they can be compared directly.
        EXPECT_FLOAT_EQ(screen_->getElapsedTime(), mode == kGameModeTimeAttack ? elapsed - 5 : elapsed);
        EXPECT_EQ(screen_->getFreezeTimer(), 0);
    }
}

TEST_F(GameLayerTest, BombScoresEveryEnemyWithoutGoldAndHoldsPlayForOneSecond) {
    play(kGameModeNormal);
    clearBoard();
    settle();
    // Whatever wave came meanwhile is bombed too.
    int expected = 0;
    for (const RefPtr<Enemy>& enemy : screen_->getEnemies()) {
        static constexpr int kBonus[] = {100, 200, 300, 500, 0};
        // Letters plus the bonus of the kind, for enemies that came with a wave while the score
        // settled; they are bombed along with the two below.
        expected += enemy->getLetterCount() + kBonus[enemy->getKind()];
    }
    const int score = screen_->getScore();
    const int gold = screen_->getGoldEarned();
    // Words cleared by the bomb must not count as typed, or the bomb would raise the typing speed.
    const int typed = screen_->getLettersTyped();
    spawn(kEnemyKindSingle, "cat");
    spawn(kEnemyKindTriple, "keyboard");
    tapNode(screen_->getBombButton());
    EXPECT_TRUE(screen_->getEnemies().empty());
    EXPECT_FALSE(screen_->isPlaying());
    EXPECT_EQ(screen_->getBombLabel()->getString(), "1");
    EXPECT_EQ(UserManager::getInstance()->getUserCurrentHero()->getSkill(), 1)
        << "the stock is saved at once";
    const float playTime = screen_->getPlayTime();
    // Together with the 0.05 s below this gives 1.03 s: play is still held at 0.98 s and has gone
    // on once the second is over.
    run(0.98);
    EXPECT_FLOAT_EQ(screen_->getPlayTime(), playTime);
    run(0.05);
    EXPECT_TRUE(screen_->isPlaying());
    // 411 is 3 + 100 for cat and 8 + 300 for keyboard.
    EXPECT_EQ(screen_->getScore(), score + 411 + expected);
    EXPECT_EQ(screen_->getGoldEarned(), gold);
    EXPECT_EQ(screen_->getLettersTyped(), typed);

    // The last bomb hides the button; an empty stock does nothing.
    tapNode(screen_->getBombButton());
    run(1.1);
    EXPECT_FALSE(screen_->getBombButton()->isVisible());
    EXPECT_EQ(screen_->getBombLabel()->getString(), "0");
}

// Calls createNewEnemy by hand with no time passing, so each wave can be looked at on its own.
// With this level table each extra kind comes once in a level: mini-boss, triple, double, then a
// plain single. The fifth call opens level 2 and begins the series again.
TEST_F(GameLayerTest, WavesFollowTheLevelTableAndLevelsRollEveryFiveWaves) {
    content("LevelModel.json", R"({"double": [5,5,5,5,5,5,5,5,5,5], "triple": [5,5,5,5,5,5,5,5,5,5],
                                   "miniboss": [5,5,5,5,5,5,5,5,5,5]})");
    open(kGameModeNormal);
    auto kindsOfNewWave = [&] {
        // New enemies are appended, so those from the old size on are the ones this call made.
        const size_t before = screen_->getEnemies().size();
        screen_->createNewEnemy();
        std::vector<kEnemyKind> kinds;
        for (size_t i = before; i < screen_->getEnemies().size(); ++i) {
            kinds.push_back(screen_->getEnemies()[i]->getKind());
        }
        return kinds;
    };
    using K = std::vector<kEnemyKind>;
    EXPECT_EQ(kindsOfNewWave(), (K{kEnemyKindSingle, kEnemyKindMiniBoss}));
    EXPECT_EQ(kindsOfNewWave(), (K{kEnemyKindSingle, kEnemyKindTriple}));
    EXPECT_EQ(kindsOfNewWave(), (K{kEnemyKindSingle, kEnemyKindDouble}));
    EXPECT_EQ(kindsOfNewWave(), (K{kEnemyKindSingle}));
    EXPECT_EQ(screen_->getLevel(), 1);
    EXPECT_EQ(kindsOfNewWave(), (K{kEnemyKindSingle, kEnemyKindMiniBoss})) << "level 2 restores the kinds";
    EXPECT_EQ(screen_->getLevel(), 2);
    // Singles fell at 50 at level 1, as the freeze and slow test shows; a level adds 5.
    EXPECT_FLOAT_EQ(screen_->getSmallSpeed(), 55);
    EXPECT_FLOAT_EQ(screen_->getBigSpeed(), 52.5f);
    // The mini-boss shows the first of its two level-4 words; singles carry level-1 words.
    Enemy* mini = screen_->getEnemies()[1];
    ASSERT_EQ(mini->getListText().size(), 2u);
    // The length is compared and not the text, because letters of long words may be exchanged for
    // symbols, which leaves the length as it is.
    EXPECT_EQ(mini->getListText()[0].size(), 13u);
    for (const RefPtr<Enemy>& enemy : screen_->getEnemies()) {
        const float half = enemy->getContentSize().width * 0.5f;
        // The enemy stays 80 points clear of both sides of the 640 wide screen. For one 80 wide
        // that allows centres from 120 to 520; the extra point allows for rounding.
        EXPECT_GE(enemy->getPositionX(), 80 + half - 1);
        EXPECT_LE(enemy->getPositionX(), 640 - half - 80 + 1);
        // Just above the top edge, or higher when another word was in the way.
        EXPECT_GE(enemy->getPositionY(), 1136 + enemy->getContentSize().height * 0.5f);
    }

    // Level 10 brings the super boss and holds the waves.
    while (screen_->getLevel() < 10) {
        screen_->createNewEnemy();
    }
    Enemy* boss = screen_->getCurrentSuperBoss();
    ASSERT_NE(boss, nullptr);
    EXPECT_EQ(boss->getChildrenTotal(), 21);
    EXPECT_FLOAT_EQ(boss->getPositionX(), 320);
    EXPECT_FALSE(screen_->isWavesEnabled());
    const size_t count = screen_->getEnemies().size();
    // While the super boss is there, even a direct call makes no enemy.
    EXPECT_TRUE(kindsOfNewWave().empty());
    EXPECT_EQ(screen_->getEnemies().size(), count);
    EXPECT_EQ(lastMusic(), "sfx_attacks_super_boss.mp3");
}

// Runs many waves and examines each enemy in the frame it arrives. Later overlaps are not looked
// at, since enemies fall at different speeds.
TEST_F(GameLayerTest, NoWordArrivesOnAnotherAndSinglesSpreadAcrossTheScreen) {
    content("LevelModel.json", R"({"double": [5,5,5,5,5,5,5,5,5,5], "triple": [5,5,5,5,5,5,5,5,5,5],
                                   "miniboss": [5,5,5,5,5,5,5,5,5,5]})");
    content(
        "HeroModel.json",
        R"([{"id": "1", "name": "Tank", "anim": "Hero_test", "skill": "0", "health": "40", "price": "0"}])");
    play(kGameModeNormal);
    auto plate = [](const Enemy* enemy) {
        // The plate's box is in the enemy's space; the enemy's transform brings it into world
        // space, where two plates can be compared.
        return enemy->nodeToWorldTransform().applyToRect(enemy->getTextBar()->getBoundingBox());
    };
    std::vector<const Enemy*> seen;
    int singles = 0;
    int atAnEdge = 0;
    // A minute and a half of waves, with a burst of four waves at once every 30 s to crowd the top;
    // the player types the board clear every 12 s.
    for (int frame = 0; frame < 90 * 60; ++frame) {
        // With 60 frames per second the bursts come at frames 0, 1800 and 3600.
        if (frame % (30 * 60) == 0) {
            for (int i = 0; i < 4; ++i) {
                screen_->createNewEnemy();
            }
        }
        // The last frame of each 12 s, for example 719 and 1439.
        if (frame % (12 * 60) == 12 * 60 - 1) {
            clearBoard();
        }
        step(kFrame);
        const auto& enemies = screen_->getEnemies();
        for (const RefPtr<Enemy>& enemy : enemies) {
            // An enemy already looked at is passed over, so that its arrival is judged once.
            if (std::find(seen.begin(), seen.end(), enemy.get()) != seen.end()) {
                continue;
            }
            seen.push_back(enemy.get());
            for (const RefPtr<Enemy>& other : enemies) {
                // A hidden plate, as on an enemy that has landed or exploded, cannot hide a word
                // and is left out.
                if (other != enemy && other->getTextBar()->isVisible()) {
                    ASSERT_FALSE(plate(enemy).intersects(plate(other)))
                        << enemy->getLetters() << " arrived on " << other->getLetters();
                }
            }
            if (enemy->getKind() == kEnemyKindSingle) {
                const float half = enemy->getContentSize().width * 0.5f;
                ++singles;
                // A single counts as at an edge when it sits on the outermost allowed position.
                // Words pushed against the limits would pile up there.
                atAnEdge += enemy->getPositionX() <= static_cast<int>(80 + half) ||
                            enemy->getPositionX() >= static_cast<int>(640 - half - 80);
            }
        }
    }
    // Makes sure there were enough singles for the share to mean anything. The next line asks that
    // fewer than one in five stand at an edge, written as a multiplication to avoid integer
    // division.
    ASSERT_GE(singles, 12);
    EXPECT_LT(atAnEdge * 5, singles) << atAnEdge << " of " << singles << " singles at an edge";
}

// In a Normal game the same level brings the super boss and stops the waves; here it must do
// neither.
TEST_F(GameLayerTest, TimeAttackLevelTenIsAnOrdinarySingle) {
    open(kGameModeTimeAttack);
    while (screen_->getLevel() < 10) {
        screen_->createNewEnemy();
    }
    EXPECT_EQ(screen_->getCurrentSuperBoss(), nullptr);
    EXPECT_EQ(screen_->getEnemies().back()->getKind(), kEnemyKindSingle);
    EXPECT_FLOAT_EQ(screen_->getSmallSpeed(), 60) << "Time Attack keeps its speed";
}

// Lets all 21 children reach the ground. The boss then leaves, the next level starts and the waves
// come back, just as if it had been beaten, but each child has cost a life.
TEST_F(GameLayerTest, SuperBossChildrenThatLandLetTheBossEscape) {
    content(
        "HeroModel.json",
        R"([{"id": "1", "name": "Tank", "anim": "Hero_test", "skill": "0", "health": "40", "price": "0"}])");
    play(kGameModeNormal);
    ASSERT_EQ(screen_->getLives(), 40);
    clearBoard();
    while (screen_->getLevel() < 10) {
        screen_->createNewEnemy();
    }
    // Type out the waves made on the way, leaving the boss.
    clearBoard();
    RefPtr<Enemy> boss = screen_->getCurrentSuperBoss(); // kept to check it left the screen
    ASSERT_NE(boss, nullptr);
    run(1.5 + 4 * 6 + 0.1); // entrance, then six releases: 4, 4, 4, 4, 4, 1
    int children = 0;
    for (const RefPtr<Enemy>& enemy : screen_->getEnemies()) {
        children += enemy->getChildBoss();
    }
    // Some children may already have landed by now, each for one life, so those in play and the
    // lives lost have to be added to reach 21.
    EXPECT_EQ(children + (40 - screen_->getLives()), 21);
    EXPECT_FALSE(boss->getIsStillReleasing());
    // The children land, the boss flies off.
    for (int i = 0; i < 60 * 60 && screen_->getCurrentSuperBoss() != nullptr; ++i) {
        step(kFrame);
    }
    EXPECT_EQ(screen_->getCurrentSuperBoss(), nullptr);
    EXPECT_EQ(screen_->getLevel(), 11);
    EXPECT_TRUE(screen_->isWavesEnabled());
    EXPECT_EQ(screen_->getLives(), 40 - 21);
    EXPECT_EQ(boss->getParent(), nullptr);
}

TEST_F(GameLayerTest, SuperBossDiesWhenEveryChildIsTyped) {
    play(kGameModeNormal);
    clearBoard();
    while (screen_->getLevel() < 10) {
        screen_->createNewEnemy();
    }
    clearBoard();
    Enemy* boss = screen_->getCurrentSuperBoss();
    ASSERT_NE(boss, nullptr);
    // The limit is 6 * 4 * 60 + 100 = 1540 frames, about 25.7 s, which covers the last release at
    // 1.5 + 6 * 4 = 25.5 s. Typing the board clear after each frame keeps any child from landing.
    for (int i = 0; i < 6 * 4 * 60 + 100 && boss->getChildrenKilled() < 21; ++i) {
        step(kFrame);
        clearBoard();
    }
    EXPECT_EQ(boss->getChildrenKilled(), 21);
    // Time for the boss to die and leave before the screen is asked about it.
    run(1.7);
    EXPECT_EQ(screen_->getCurrentSuperBoss(), nullptr);
    EXPECT_EQ(screen_->getLevel(), 11);
    EXPECT_TRUE(screen_->isWavesEnabled());
    EXPECT_EQ(screen_->getLives(), 3);
}

TEST_F(GameLayerTest, WordFileLinesGoToGroupsByLength) {
    open(kGameModeNormal);
    // The lines end up in four groups: up to 4 characters, then 5, then 7 to 10, then longer ones,
    // while a single letter goes to the second group. Blank lines are dropped. The closing "tail"
    // has no newline after it and appears in none of the lists.
    screen_->parseLang("ab\nabcd\nabcde\nx\n\n \nabcdefg\nabcdefghij\ncat\r\nabcdefghijklmnop\ntail");
    EXPECT_EQ(screen_->getWords("level1"), (std::vector<std::string>{"ab", "abcd", "cat\r"}));
    EXPECT_EQ(screen_->getWords("level2"), (std::vector<std::string>{"abcde", "x"}));
    EXPECT_EQ(screen_->getWords("level3"), (std::vector<std::string>{"abcdefg", "abcdefghij"}));
    ASSERT_EQ(screen_->getWords("level4").size(), 1u);

    // Long lines get at most the allowed number of symbols, never in place of a space.
    const std::string symbols = ".,*!#-/:;()&<>@^~1234567890";
    const std::string text = "a b c d e f g h i j k l m n o p q r s t u v w x y z\n";
    for (int limit : {0, 1, 3}) {
        // Which letters are exchanged is left to chance, so each limit is tried fifty times. With
        // limit 0 the text has to come back unchanged.
        for (int round = 0; round < 50; ++round) {
            std::string out = screen_->getSpecialStringFromString(text, limit);
            // The newline at the end is dropped; all else keeps its place, which lets the loop
            // compare position by position.
            ASSERT_EQ(out.size(), text.size() - 1);
            int replaced = 0;
            for (size_t i = 0; i < out.size(); ++i) {
                if (text[i] == ' ') {
                    ASSERT_EQ(out[i], ' ');
                } else if (out[i] != text[i]) {
                    ASSERT_NE(symbols.find(out[i]), std::string::npos);
                    ++replaced;
                }
            }
            ASSERT_LE(replaced, limit);
        }
    }
}

TEST_F(GameLayerTest, TextUtilitiesFoldAccentsAndStripSpaces) {
    EXPECT_EQ(TextUtils::change_alias("Đường"), "Duong");
    EXPECT_EQ(TextUtils::change_alias("Tiếng Việt ỹ"), "Tieng Viet y");
    EXPECT_EQ(TextUtils::getSupportString("c a t s"), "cats");
    // The replacement contains the pattern. Each a is replaced once and the inserted text is not
    // searched again, or this would not end.
    EXPECT_EQ(TextUtils::ReplaceString("aaa", "a", "aa"), "aaaaaa");
    // An empty pattern has no match to replace, so the text comes back as it was.
    EXPECT_EQ(TextUtils::ReplaceString("abc", "", "x"), "abc");
    ASSERT_TRUE(TextUtils::writeToFile("kept words"));
    // The folder and file names are spelled this way on disk.
    EXPECT_EQ(readFile(data_.file("supported/suppoted.txt")), "kept words");
    EXPECT_EQ(TextUtils::contentFromFileName("words_en.txt"), readFile(files_.file("words_en.txt")));
    EXPECT_EQ(TextUtils::contentFromFileName("missing.txt"), "");
}

// Follows the steps of the lessons: 0 before the first, 1 while typing is taught, 2 until the bomb
// is used, -1 when all is done. A lesson holds play but still lets the one thing it teaches
// through.
TEST_F(GameLayerTest, TutorialTeachesTypingThenTheBomb) {
    open(kGameModeNormal, false);
    EXPECT_TRUE(screen_->isTutorialActive());
    EXPECT_EQ(screen_->getTutorialStep(), 0);
    run(2.9);
    press('c'); // ignored before the lesson
    // The lesson comes at 3 s, or once its enemy has come whole into view under the top bar.
    for (int i = 0; i < 4 * 60 && screen_->getTutorialStep() != 1; ++i) {
        step(kFrame);
    }
    ASSERT_EQ(screen_->getTutorialStep(), 1);
    Enemy* pupil = screen_->getEnemies().front();
    // The upper edge of the enemy must lie below the top bar, or the lesson would point at a word
    // the player cannot fully see.
    EXPECT_LE(pupil->getPositionY() + pupil->getContentSize().height * 0.5f, 1136 - GameLayer::kTopBarHeight);
    EXPECT_NE(screen_->getChildByTag(GameLayer::kTagTutorial), nullptr);
    EXPECT_FALSE(screen_->isPlaying());
    ASSERT_FALSE(screen_->getEnemies().empty());
    // The c pressed at 2.9 s must have left no trace.
    EXPECT_EQ(screen_->getEnemies().front()->getTypedCount(), 0);
    // The pause still opens during a lesson, and resuming keeps the lesson holding play.
    tapNode(screen_->getPauseButton());
    ASSERT_NE(pauseOverlay(), nullptr) << "a lesson can be paused";
    ASSERT_NO_FATAL_FAILURE(resumeFromPause());
    EXPECT_EQ(screen_->getTutorialStep(), 1);
    EXPECT_FALSE(screen_->isPlaying());

    // isPlaying is false here, yet the keys reach the enemy, because typing is what this lesson
    // asks for.
    type(screen_->getEnemies().front()->getLetters());
    run(1.05);
    EXPECT_EQ(screen_->getTutorialStep(), 2);
    EXPECT_EQ(screen_->getChildByTag(GameLayer::kTagTutorial), nullptr);
    EXPECT_TRUE(screen_->isPlaying());
    run(3.0);
    EXPECT_NE(screen_->getChildByTag(GameLayer::kTagTutorial), nullptr);
    EXPECT_FALSE(screen_->isPlaying());
    tapNode(screen_->getPauseButton());
    ASSERT_NO_FATAL_FAILURE(resumeFromPause());
    EXPECT_EQ(screen_->getTutorialStep(), 2);
    EXPECT_FALSE(screen_->isPlaying()) << "the bomb lesson still holds play";

    // Using the bomb ends the lessons, saves that they were taught and costs one of the two bombs.
    // Play then waits for the bomb's usual second.
    tapNode(screen_->getBombButton());
    EXPECT_FALSE(screen_->isTutorialActive());
    EXPECT_EQ(screen_->getTutorialStep(), -1);
    EXPECT_EQ(screen_->getChildByTag(GameLayer::kTagTutorial), nullptr);
    EXPECT_TRUE(UserManager::getInstance()->getIsTutorial());
    EXPECT_EQ(screen_->getBombLabel()->getString(), "1");
    run(1.1);
    EXPECT_TRUE(screen_->isPlaying());
}

// Without word text no enemy carries anything to type: the lessons are skipped for this game (and
// left for a game with words), so play goes on instead of waiting for ever.
TEST_F(GameLayerTest, WithoutWordsTheTutorialIsSkippedAndPlayGoesOn) {
    content("words_en.txt", "");
    open(kGameModeNormal, false);
    EXPECT_TRUE(screen_->isTutorialActive());
    // Longer than the time in which the first lesson would have come, 3 s plus the wait for its
    // enemy to come into view.
    run(8);
    EXPECT_FALSE(screen_->isTutorialActive());
    EXPECT_EQ(screen_->getChildByTag(GameLayer::kTagTutorial), nullptr);
    EXPECT_TRUE(screen_->isPlaying());
    EXPECT_FALSE(UserManager::getInstance()->getIsTutorial()) << "taught in a later game with words";
}

TEST_F(GameLayerTest, PauseOpensOnceAndPausedTimeDoesNotLowerTheTypingSpeed) {
    play(kGameModeNormal);
    clearBoard();
    run(2);
    const float playTime = screen_->getPlayTime();
    const float speed = screen_->getTypingSpeed();
    tapNode(screen_->getPauseButton());
    ASSERT_NE(screen_->getChildByTag(GameLayer::kTagPause), nullptr);
    // A second request, as from a loss of focus, while the overlay is already open. The loop below
    // counts the overlays by tag, since a lookup by tag could not tell one from two.
    engine::NotificationBus::instance().post(notify::kPauseToGame);
    size_t overlays = 0;
    for (engine::Node* child : screen_->getChildren()) {
        overlays += child->getTag() == GameLayer::kTagPause;
    }
    EXPECT_EQ(overlays, 1u);
    run(60);
    EXPECT_FLOAT_EQ(screen_->getPlayTime(), playTime);
    // The speed is letters over play time, so if the 60 s behind the overlay counted it would
    // drop.
    EXPECT_FLOAT_EQ(screen_->getTypingSpeed(), speed);
    // Tells the screen directly that the overlay has closed, without tapping through it.
    screen_->pauseLayerDidExit(nullptr);
    step(kFrame);
    EXPECT_GT(screen_->getPlayTime(), playTime);
}

TEST_F(GameLayerTest, FocusLostDuringTheEntranceKeepsTheGamePausedUntilResumed) {
    // Uses open and not play, because the focus has to be lost 1.0 s into the 1.8 s entrance.
    open(kGameModeNormal);
    run(1.0);
    loseFocus();
    ASSERT_NE(pauseOverlay(), nullptr);
    run(60);
    EXPECT_FALSE(screen_->isPlaying());
    EXPECT_TRUE(screen_->getEnemies().empty()) << "no wave behind the overlay";
    EXPECT_EQ(screen_->getLives(), 3);
    EXPECT_FLOAT_EQ(screen_->getPlayTime(), 0);

    resumeFromPause();
    // The entrance has 0.8 s left when it is paused, and this second covers it. Had the entrance
    // gone on behind the overlay, a wave would have shown up in the check above.
    run(1.0);
    step(kFrame);
    EXPECT_TRUE(screen_->isPlaying());
    EXPECT_FALSE(screen_->getEnemies().empty());
    EXPECT_EQ(screen_->getLives(), 3);
}

// A super boss in the middle of its releases and a running double score put movement, timers and
// actions under one pause. All of them have to stop together and go on with the time they had
// left.
TEST_F(GameLayerTest, PauseHoldsTheWholeGameWorldAndResumesWhereItStood) {
    content(
        "HeroModel.json",
        R"([{"id": "1", "name": "Tank", "anim": "Hero_test", "skill": "0", "health": "40", "price": "0"}])");
    play(kGameModeNormal);
    clearBoard();
    while (screen_->getLevel() < 10) {
        screen_->createNewEnemy();
    }
    clearBoard();
    Enemy* boss = screen_->getCurrentSuperBoss();
    ASSERT_NE(boss, nullptr);
    // 5.6 s in all, just after the first release at 5.5 s. With the second below the clock stands
    // at 6.6 s, so the next release, due at 9.5 s, is 2.9 s away.
    run(1.5 + 4 + 0.1); // the entrance and the first four children
    screen_->x2ScoreWithTime(10);
    run(1.0);
    ASSERT_EQ(boss->getChildrenToRelease(), 17);

    // What must not change behind the overlay. The positions are compared exactly, because nothing
    // may move even slightly.
    struct Seen {
        std::vector<engine::Vec2> enemies;
        engine::Vec2 hero;
        int toRelease;
        int lives;
        bool doubleScore;
        bool operator==(const Seen&) const = default;
    };
    auto look = [&] {
        Seen seen{{},
                  screen_->getHero()->getPosition(),
                  boss->getChildrenToRelease(),
                  screen_->getLives(),
                  screen_->isDoubleScore()};
        for (const RefPtr<Enemy>& enemy : screen_->getEnemies()) {
            seen.enemies.push_back(enemy->getPosition());
        }
        return seen;
    };
    const Seen before = look();
    loseFocus();
    run(30);
    EXPECT_TRUE(look() == before) << "30 s behind the overlay change nothing";

    resumeFromPause();
    // Enough for the 2.9 s still missing, so four more children leave 17 - 4 = 13.
    run(3.0);
    EXPECT_EQ(boss->getChildrenToRelease(), 13) << "the release due 2.9 s after the pause came";
    EXPECT_TRUE(screen_->isDoubleScore());
    // The double score had used 1.0 s before the pause. The 3.0 s and 6.5 s after it bring that to
    // at least 10.5 s, past its 10 s.
    run(6.5);
    EXPECT_FALSE(screen_->isDoubleScore()) << "double score ran its 10 s of play";
}

TEST_F(GameLayerTest, NoPauseAfterTheGameHasEnded) {
    play(kGameModeTimeAttack);
    // One second past the clock of 60 s, while the result is still being held back.
    run(61);
    ASSERT_TRUE(screen_->isGameEnded());
    engine::NotificationBus::instance().post(notify::kPauseToGame);
    tapNode(screen_->getPauseButton());
    EXPECT_EQ(screen_->getChildByTag(GameLayer::kTagPause), nullptr);
}

// The record of a scripted game: a word's time runs from the first key of the attempt that
// completed it, a miss is booked against the word being typed (or the nearest one) with the key
// that should have been pressed, and a word that lands is kept for practice.
TEST_F(GameLayerTest, TypingRecordCountsHitsMissesAndWordTimesOfAScriptedGame) {
    play(kGameModeNormal);
    clearBoard();
    // The words typed by clearBoard are in the record as well, so the checks count from these
    // sizes on.
    const size_t pressesBefore = screen_->getTypingRecord().presses().size();
    const size_t wordsBefore = screen_->getTypingRecord().words().size();
    Enemy* kit = spawn(kEnemyKindSingle, "kit");
    Enemy* kin = spawn(kEnemyKindSingle, "kin");
    // Lower on the screen means nearer to landing. The miss below has to be booked against this
    // word.
    kin->setPositionY(kit->getPositionY() - 200); // the nearer of the two
    press('k');
    run(0.5);
    press('x'); // a miss: both start over; booked against the nearer, where "i" was next
    press('k');
    press('i');
    run(1.0);
    // The t is a hit because one word took it, although it undid kin, which was waiting for n.
    press('t'); // "kit" falls; "kin" starts over
    press('z'); // a miss on the first letter of the only word left
    type("kin");

    const TypingRecord& record = screen_->getTypingRecord();
    // The keys are k, x, k, i, t, z, k, i and n.
    ASSERT_EQ(record.presses().size() - pressesBefore, 9u);
    std::string typed;
    std::string expected;
    for (size_t i = pressesBefore; i < record.presses().size(); ++i) {
        const TypingRecord::Press& p = record.presses()[i];
        typed += p.character;
        expected += p.hit ? "." : p.expected;
    }
    EXPECT_EQ(typed, "kxkitzkin");
    // A dot stands for a hit. The x came when kin was waiting for i, and the z when it was waiting
    // for k.
    EXPECT_EQ(expected, ".i...k...") << "a miss keeps the key that should have been pressed";
    ASSERT_EQ(record.words().size() - wordsBefore, 2u) << record.words().back().word;
    const TypingRecord::Word& kitWord = record.words()[wordsBefore];
    EXPECT_EQ(kitWord.word, "kit");
    EXPECT_NEAR(kitWord.seconds, 1.0, 0.05) << "from the first key of the attempt that completed it";
    // The x undid kit too, but one miss is booked against one word, the nearer kin.
    EXPECT_EQ(kitWord.misses, 0);
    const TypingRecord::Word& kinWord = record.words()[wordsBefore + 1];
    EXPECT_EQ(kinWord.word, "kin");
    EXPECT_EQ(kinWord.misses, 2) << "the miss while it was nearest and the miss on its first letter";
    // The attempt that completed kin was typed without any time passing; the earlier attempts that
    // were undone do not count.
    EXPECT_NEAR(kinWord.seconds, 0, 0.05);

    // A word that lands is recorded as landed and comes first in practice.
    const float panelTop =
        screen_->getLetterPanel()->getPositionY() + screen_->getLetterPanel()->getContentSize().height;
    Enemy* dog = spawn(kEnemyKindSingle, "dog");
    dog->setPositionY(panelTop + dog->getContentSize().height * 0.5f + 30);
    step(kFrame);
    // The record was taken by reference, so it shows the word that has just landed.
    ASSERT_EQ(record.words().size() - wordsBefore, 3u);
    EXPECT_EQ(record.words().back().word, "dog");
    EXPECT_TRUE(record.words().back().landed);
    const std::vector<std::string> practice = record.practiceWords();
    ASSERT_GE(practice.size(), 2u);
    // The landed word goes before the one that was finished with misses.
    EXPECT_EQ(practice[0], "dog");
    EXPECT_EQ(practice[1], "kin");
    EXPECT_LE(record.typingSeconds(), screen_->getPlayTime());
}

// With the adaptive setting a Normal game is tuned to the player's speed: from the recent games
// at first, and a lost life eases it at once.
TEST_F(GameLayerTest, AnAdaptiveGameTunesItsSpeedToThePlayerAndEasesAfterALostLife) {
    // Standard, the default: the config's normal speed at level 1.
    play(kGameModeNormal);
    ASSERT_EQ(screen_->getDifficulty(), Difficulty::Standard);
    // Kept as the measure for the adaptive game below, which is opened at the same level.
    const float normal = screen_->getSmallSpeed();
    EXPECT_FLOAT_EQ(screen_->getWaveLine(), 0.86f);

    // Four games of which two should count: the Time Attack game at 5 and the Normal game with no
    // typing are passed over, which leaves 60 and 60, an average of 60. If either of the others
    // were included the average would be lower.
    TypingHistory::save({{1, kGameModeNormal, 10, 0.9, 60},
                         {2, kGameModeTimeAttack, 10, 0.9, 5},
                         {3, kGameModeNormal, 0, 0, 0},
                         {4, kGameModeNormal, 10, 0.9, 60}});
    // Stored before the screen is opened, as the screen picks its difficulty when it is made.
    storeDifficulty(Difficulty::Adaptive);
    play(kGameModeNormal);
    ASSERT_EQ(screen_->getDifficulty(), Difficulty::Adaptive);
    EXPECT_NEAR(screen_->getAdaptiveSpeed(), 60, 1e-9) << "the Normal games with typing count";
    EXPECT_FLOAT_EQ(screen_->getSmallSpeed(), adaptive::smallSpeed(60, 1, normal));
    EXPECT_FLOAT_EQ(screen_->getWaveLine(), adaptive::waveLine(60, 1));
    EXPECT_GT(screen_->getSmallSpeed(), normal) << "a 60-WPM player gets faster enemies than Standard's";

    const float before = screen_->getSmallSpeed();
    clearBoard();
    const float panelTop =
        screen_->getLetterPanel()->getPositionY() + screen_->getLetterPanel()->getContentSize().height;
    Enemy* enemy = spawn(kEnemyKindSingle, "owl");
    // Lands the enemy in the next frame, which costs the first life.
    enemy->setPositionY(panelTop + enemy->getContentSize().height * 0.5f + 30);
    step(kFrame);
    ASSERT_GT(screen_->getFirstLifeLostAt(), 0);
    EXPECT_LT(screen_->getSmallSpeed(), before) << "a lost life eases the game at once";
}

TEST_F(GameLayerTest, APracticeGameServesItsWordsToEveryWaveThenTheLists) {
    open(kGameModeNormal);
    // The x is too short to practise, and the phrase waits for a mini-boss. The other four are
    // served in this order, whatever kind of enemy asks.
    screen_->setPracticeWords({"dog", "banana", "x", "keyboards", "a long phrase", "ox"});
    auto next = [&](kEnemyKind kind, const char* group) {
        Enemy* enemy = Enemy::createWithFile(kind);
        // Passes the screen's own list, not a copy: the groups are recognised by the list object
        // itself, and a copy would get no practice word.
        screen_->addEnemy(enemy, screen_->getWords(group));
        return enemy->getLetters();
    };
    EXPECT_EQ(next(kEnemyKindSingle, "level1"), "dog");
    EXPECT_EQ(next(kEnemyKindSingle, "level1"), "banana") << "longer words need no double wave";
    EXPECT_EQ(next(kEnemyKindTriple, "level3"), "keyboards");
    EXPECT_EQ(next(kEnemyKindDouble, "level2"), "ox");
    const std::string listed = next(kEnemyKindSingle, "level1");
    EXPECT_TRUE(listed == "cat" || listed == "car") << listed << ": then the normal list";
}

// The phrase waits for a mini-boss, which the practice game calls in the first level that allows
// one, whatever the draw.
TEST_F(GameLayerTest, APracticeGameServesLongWordsAndPhrasesOnAMiniBoss) {
    open(kGameModeNormal);
    screen_->setPracticeWords({"a long phrase"});
    run(8);
    Enemy* miniBoss = nullptr;
    // At most 60 rounds of 0.5 s, 30 s of play. Clearing the board in each round brings the next
    // waves on and keeps enemies from landing.
    for (int i = 0; i < 60 && miniBoss == nullptr; ++i) {
        for (const RefPtr<Enemy>& enemy : screen_->getEnemies()) {
            if (enemy->getKind() == kEnemyKindMiniBoss) {
                miniBoss = enemy;
            }
        }
        if (miniBoss == nullptr) {
            clearBoard();
            run(0.5);
        }
    }
    ASSERT_NE(miniBoss, nullptr);
    ASSERT_FALSE(miniBoss->getListText().empty());
    // The first entry is the one a mini-boss shows, so this is what the player has to type.
    EXPECT_EQ(miniBoss->getListText().front(), "a long phrase");
}

// The screen finds its kind in the mode table: the words it is handed make a practice game, an
// armed daily challenge a daily one, and each plays by its row (the daily game's clock).
TEST_F(GameLayerTest, TheScreenPlaysByTheRulesOfItsKind) {
    EXPECT_EQ(open(kGameModeNormal)->getRules().kind, PlayKind::Normal);
    screen_->setPracticeWords({"dog"});
    EXPECT_EQ(screen_->getRules().kind, PlayKind::Practice);
    // Taking the words away turns the screen back into a Normal game, so the kind follows the list
    // and is not fixed when the screen is opened.
    screen_->setPracticeWords({});
    EXPECT_EQ(screen_->getRules().kind, PlayKind::Normal);
    screen_->removeFromParent();

    // Arms the challenge for the next Time Attack screen. Opening one uses it up, which the second
    // open below shows.
    DailyChallenge::shared().arm({"2027-01-02", "en", 7, 0}, true);
    EXPECT_EQ(open(kGameModeTimeAttack)->getRules().kind, PlayKind::Daily);
    ASSERT_NE(screen_->getCountdownLabel(), nullptr);
    EXPECT_EQ(screen_->getCountdownLabel()->getString(), "60");
    EXPECT_EQ(screen_->getChildByTag(GameLayer::kTagLifeIcon), nullptr);
    screen_->removeFromParent();

    EXPECT_EQ(open(kGameModeTimeAttack)->getRules().kind, PlayKind::TimeAttack) << "the daily game was used";
    // Drops the daily challenge from the shared services, so that nothing of it reaches the tests
    // that follow.
    Services::current().slots.daily.reset();
}

// The hosts' keyboards type through the screen's typing interface: a held press reaches the
// enemies while the keys are live, nothing does under the pause overlay, and a screen that leaves
// the stage lets go of the key still held.
TEST_F(GameLayerTest, HostsTypeThroughTheTypingInterfaceWhileItsKeysAreLive) {
    play(kGameModeNormal);
    clearBoard();
    Enemy* cat = spawn(kEnemyKindSingle, "cat");
    // The interface is part of the screen object. The reference stays good after removeFromParent
    // because the fixture still holds the screen.
    PlayTyping& typing = *screen_;
    EXPECT_TRUE(typing.keysLive());
    // Asked with a capital although the small letters are showing: the case does not matter here.
    // No key carries the percent sign, so it is neither live nor pressed.
    EXPECT_TRUE(typing.isKeyLive('Q'));
    EXPECT_FALSE(typing.isKeyLive('%'));
    EXPECT_FALSE(typing.pressCharacter('%'));
    ASSERT_TRUE(typing.pressCharacter('c'));
    EXPECT_TRUE(typing.isHoldingKey());
    EXPECT_EQ(cat->getTypedCount(), 1) << "the character goes round on touch began";
    // One key can be held at a time. Pressing a while c is down ends the first touch and begins
    // another, and both letters have reached the enemy.
    ASSERT_TRUE(typing.pressCharacter('a')) << "the held c is lifted first";
    typing.releaseCharacter();
    EXPECT_FALSE(typing.isHoldingKey());
    EXPECT_EQ(cat->getTypedCount(), 2);

    ASSERT_TRUE(typing.pauseGame());
    ASSERT_NE(pauseOverlay(), nullptr);
    EXPECT_FALSE(typing.keysLive());
    EXPECT_FALSE(typing.isKeyLive('t'));
    EXPECT_FALSE(typing.pressCharacter('t'));
    EXPECT_FALSE(typing.useBomb()) << "the overlay covers the bomb";
    resumeFromPause();
    EXPECT_TRUE(typing.keysLive());

    ASSERT_TRUE(typing.pressCharacter('t'));
    // The t is still held. Leaving the stage must also end the touch in the stage's input, or
    // later touches would find one already active.
    screen_->removeFromParent();
    EXPECT_FALSE(typing.isHoldingKey());
    EXPECT_FALSE(stage().getInput().isTouchActive());
}

} // namespace
} // namespace vexbolt
