/*
 * Follows a finished game through its game over screen, from the booked result to the score
 * counting up and the buttons for another game, the home screen and sharing. show() books the
 * result first, then creates the screen, hands it the game's data and adds it to the scene, so the
 * best score on the board already includes the game just played. The tests stop the clock at
 * chosen moments of the count and compare the labels with what the books and the profile hold.
 */
#include "screens/GameOverLayer.h"

#include <gtest/gtest.h>

#include <fstream>

#include "content/AdsModel.h"
#include "engine/action.h"
#include "engine/files.h"
#include "home_screens_fixture.h"
#include "profile/GameResultBook.h"
#include "profile/GameScoreManager.h"
#include "reset_world.h"
#include "screens/HomeLayer.h"
#include "screens/ShopItemLayer.h"
#include "screens/ShopLayer.h"

namespace vexbolt::test {
namespace {

// Builds an ad rule from a dictionary in which the numbers are passed as text. The time says at
// which moment the rule applies, and freq how often: with 3, it takes effect at every third such
// moment.
AdsModel* makeRule(const std::string& id, int time, int freq) {
    auto* dict = engine::Dictionary::create();
    dict->setObject("id", engine::StringBox::create(id));
    dict->setObject("name", engine::StringBox::create("rule " + id));
    dict->setObject("freq", engine::StringBox::create(std::to_string(freq)));
    dict->setObject("pos", engine::StringBox::create("0"));
    dict->setObject("time", engine::StringBox::create(std::to_string(time)));
    dict->setObject("kind", engine::StringBox::create("1"));
    return AdsModel::createFromDictionary(dict);
}

class GameOverLayerTest : public HomeScreenTest {
protected:
    // A game ended and was booked, then its game over screen over the running scene, as the play
    // screen adds it.
    GameOverLayer* show(KGameMode mode, int score, float speed, int gold,
                        Difficulty difficulty = Difficulty::Standard) {
        GameResult result;
        result.mode = mode;
        result.difficulty = difficulty;
        result.score = score;
        result.typingSpeed = speed;
        result.goldEarned = gold;
        bookGameResult(result);
        GameOverLayer* over = GameOverLayer::create();
        EXPECT_NE(over, nullptr);
        // The screen has the difficulty and the game's data before it enters the scene, so its
        // animations start with the right numbers.
        over->setDifficulty(difficulty);
        over->setGameInfo(mode, score, speed, gold);
        scene()->addChild(over, GameOverLayer::kZOrder);
        return over;
    }
    // The "newhs.png" badge on the board, or null.
    engine::Node* newBestBadge(GameOverLayer* over) {
        // Only direct children of the panel are searched, and nodes that are not sprites are
        // passed over. Null is an expected answer: the badge is missing until the count has ended,
        // and for good when the score is below the best.
        for (engine::Node* child : over->getPanel()->getChildren()) {
            if (dynamic_cast<engine::Sprite*>(child) != nullptr && shows(child, "newhs.png")) {
                return child;
            }
        }
        return nullptr;
    }
    // Reads the stored record itself, so a test can tell what was booked from what a label shows.
    int best(const char* book) { return GameScoreManager::sharedManager(book)->getBestScore(); }
};

TEST_F(GameOverLayerTest, ZeroScoreRecordsTheBooksButCountsNothingAndCreditsNoGold) {
    // An earlier best, which a score of 0 must leave as it is.
    user()->updateScore(120, kTypeRankingSurvey);
    const int gold = user()->getCurrentGold();
    GameOverLayer* over = show(kGameModeNormal, 0, 41.9f, 50);
    EXPECT_TRUE(trackedScreen("GameOverLayer"));
    run(3);
    EXPECT_EQ(labelText(over->getScoreLabel()), "0");
    EXPECT_EQ(over->getCountValue(), 0);
    EXPECT_EQ(labelText(over->getBestLabel()), "120");
    // The label shows the 50 gold of the game even though none of it is credited, as the unchanged
    // profile below confirms.
    EXPECT_EQ(labelText(over->getGoldLabel()), "50");
    EXPECT_EQ(newBestBadge(over), nullptr);
    EXPECT_EQ(user()->getCurrentGold(), gold);
    EXPECT_EQ(best("Survey"), 120);
    EXPECT_EQ(best("Speed"), 42); // rounded, as the STATS page shows it
}

// An adaptive Normal game books its score on the adaptive board, so the Normal board stays
// comparable; its typing speed still goes to the speed board.
TEST_F(GameOverLayerTest, AnAdaptiveGameBooksItsScoreOnItsOwnBoard) {
    user()->updateScore(120, kTypeRankingSurvey);
    GameOverLayer* over = show(kGameModeNormal, 300, 62.98f, 10, Difficulty::Adaptive);
    run(3);
    EXPECT_EQ(best("Adaptive"), 300);
    // 300 would beat the 120 held here, so an unchanged value proves that the score went to the
    // adaptive board alone.
    EXPECT_EQ(best("Survey"), 120);
    EXPECT_EQ(best("Speed"), 63);
    // The best shown belongs to the board of the game's own difficulty; from the Normal board it
    // would be 120.
    EXPECT_EQ(labelText(over->getBestLabel()), "300");
}

TEST_F(GameOverLayerTest, ATieWithTheBestCountsUpInSteadyStepsAndShowsTheBadge) {
    // The coming score equals this best exactly, because a tie has to earn the badge too.
    user()->updateScore(37, kTypeRankingTimeAttack);
    const int gold = user()->getCurrentGold();
    GameOverLayer* over = show(kGameModeTimeAttack, 37, 12.0f, 25);
    EXPECT_EQ(labelText(over->getBestLabel()), "37");
    // The label grows for 0.1 s, then counts one point every 0.02 s.
    run(0.1 + 10 * 0.02 + 0.01, 0.001f);
    // The first point comes when the growing ends at 0.1 s and ten more follow by 0.3 s, so the
    // label stands at 1 + 10 = 11.
    EXPECT_EQ(over->getCountValue(), 11);
    EXPECT_EQ(labelText(over->getScoreLabel()), "11");
    EXPECT_EQ(newBestBadge(over), nullptr);
    // The 37th point falls at 0.1 + 36 × 0.02 = 0.82 s. This run ends at 0.96 s, when the badge
    // has appeared but has not yet shrunk to its final size.
    run(27 * 0.02 + 0.1 + 0.01, 0.001f);
    EXPECT_EQ(over->getCountValue(), 37);
    engine::Node* badge = newBestBadge(over);
    ASSERT_NE(badge, nullptr);
    EXPECT_GT(badge->getScale(), 1.0f);
    run(0.3);
    EXPECT_FLOAT_EQ(badge->getScale(), 1.0f);
    EXPECT_EQ(best("TimeAttack"), 37);
    // Gold is credited and saved with the result.
    EXPECT_EQ(user()->getCurrentGold(), gold + 25);
    test::restartProfile();
    EXPECT_EQ(user()->getCurrentGold(), gold + 25);
}

TEST_F(GameOverLayerTest, ThePlayScreenUnderTheBoardStandsStillAndItsDrawingIsKept) {
    // A moving actor of the finished game, with a moving part of its own.
    engine::Node* actor = engine::Node::create();
    // The part sits inside the actor to show that the standstill reaches nested nodes too. Both
    // repeat forever, so neither could come to rest by itself.
    engine::Node* part = engine::Node::create();
    actor->addChild(part);
    scene()->addChild(actor, 1);
    actor->runAction(engine::RepeatForever::create(engine::MoveBy::create(1.0f, {100, 0})));
    part->runAction(engine::RepeatForever::create(engine::MoveBy::create(1.0f, {0, 100})));
    GameOverLayer* over = show(kGameModeNormal, 500, 30.0f, 10);
    run(0.1);
    EXPECT_GT(actor->getPositionX(), 0); // still moving while the board pops in
    run(0.6);                            // the board is in
    // Taken at 0.7 s and compared 3 s later; at 100 units per second, an action still running
    // would have moved its node far from here.
    const engine::Vec2 actorAt = actor->getPosition(), partAt = part->getPosition();
    run(3);
    EXPECT_EQ(actor->getPosition(), actorAt);
    EXPECT_EQ(part->getPosition(), partAt);
    // The board goes on: the score has counted up.
    EXPECT_EQ(over->getCountValue(), 500);
    // The drawing is kept below the board, or below the bonus bar when it is offered.
    std::vector<engine::Node*> open{over};
    size_t keeping = 0;
    // Walks the whole tree under the board, itself included, with the vector as a stack: a node is
    // taken off the end and its children are put on.
    while (!open.empty()) {
        engine::Node* node = open.back();
        open.pop_back();
        keeping += node->keepsDrawingBelow() ? 1 : 0;
        open.insert(open.end(), node->getChildren().begin(), node->getChildren().end());
    }
    // Exactly one node may do this: with none the drawing would not be kept, and with two both the
    // board and the bonus bar would claim it.
    EXPECT_EQ(keeping, 1u);
}

TEST_F(GameOverLayerTest, LargeScoresCountUpInAboutTwoSeconds) {
    user()->updateScore(900, kTypeRankingSurvey);
    GameOverLayer* over = show(kGameModeNormal, 500, 80.0f, 0);
    // 500 points in about 2 s make 0.004 s a point, where a small score such as 37 takes 0.02 s.
    // After 250 steps the count is halfway; the tolerance of 1 allows for the step that falls on
    // the edge.
    run(0.1 + 250 * 0.004 + 0.002, 0.001f);
    EXPECT_NEAR(over->getCountValue(), 250, 1);
    // Brings the clock to about 2.3 s, past the end of the count at 0.1 + 500 × 0.004 = 2.1 s.
    run(1.2);
    EXPECT_EQ(over->getCountValue(), 500);
    EXPECT_EQ(labelText(over->getScoreLabel()), "500");
    EXPECT_EQ(labelText(over->getBestLabel()), "900");
    EXPECT_EQ(newBestBadge(over), nullptr); // below the best
}

TEST_F(GameOverLayerTest, TheFullScreenAdComesOnEveryFreqthGameOver) {
    AdsManager::getInstance()->addAdsDict(makeRule("over-unit", AdsManager::kTimeGameOver, 3));
    std::vector<int> requested;
    for (int game = 1; game <= 7; ++game) {
        // Creating the screen is enough to count as a game over, as it is never added to a scene
        // here. The number of messages before and after shows whether this one asked for an ad.
        const size_t before = sentNamed("setupFANFullScreenAds").size();
        GameOverLayer* over = GameOverLayer::create();
        ASSERT_NE(over, nullptr);
        if (sentNamed("setupFANFullScreenAds").size() > before) {
            requested.push_back(game);
        }
    }
    // With a freq of 3, seven screens give two requests, at the third and the sixth.
    EXPECT_EQ(requested, (std::vector<int>{3, 6}));
    EXPECT_EQ(sentNamed("setupFANFullScreenAds")[0].params["ID"].asString(), "over-unit");
}

TEST_F(GameOverLayerTest, PlayAgainSpendsEnergyOrOffersTheHangarsEnergyTab) {
    setLife(1);
    GameOverLayer* over = show(kGameModeTimeAttack, 5, 10, 1);
    run(0.5);
    tapButton(over->getPanel(), GameOverLayer::kTagPlayAgain);
    EXPECT_EQ(playModes_, std::vector<KGameMode>{kGameModeTimeAttack}); // the same mode again
    EXPECT_EQ(user()->getCurrentLife(), 0);
    EXPECT_TRUE(stage().isInTransition());
    run(0.6);

    // The first game has faded to a new scene and taken the last unit of energy, so the second
    // screen must go there and finds 0.
    scene_ = stage().getRunningScene();
    over = show(kGameModeNormal, 5, 10, 1);
    run(0.5);
    tapButton(over->getPanel(), GameOverLayer::kTagPlayAgain);
    PopupLayer* dialog = childOf<PopupLayer>(over, GameOverLayer::kTagEnergyDialog);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getMessageLabel()->getString(),
              "You dont have enought energy to play game. Do you want to buy more?");
    // Still the one entry from the first game: the second tap asked for energy and started
    // nothing.
    EXPECT_EQ(playModes_.size(), 1u);
    closeDialog(dialog, PopupLayer::kTagOK);
    // The way to the energy tab has two steps: the hangar opens on the game over screen, and the
    // item shop opens on the hangar.
    ShopLayer* hangar = childOf<ShopLayer>(over);
    ASSERT_NE(hangar, nullptr);
    ShopItemLayer* shop = childOf<ShopItemLayer>(hangar);
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->getCurrentTab(), ShopItemLayer::kTabEnergy);
    EXPECT_EQ(user()->getCurrentLife(), 0);
}

TEST_F(GameOverLayerTest, HomeReplacesThePlaySceneWithTheHomeScreen) {
    GameOverLayer* over = show(kGameModeNormal, 0, 0, 0);
    run(0.5);
    tapButton(over->getPanel(), GameOverLayer::kTagHome);
    EXPECT_TRUE(stage().isInTransition());
    run(0.6);
    engine::Scene* running = stage().getRunningScene();
    // Must stop the test if it fails, since finding a HomeLayer means something only once the fade
    // has ended on another scene.
    ASSERT_NE(running, scene());
    EXPECT_NE(childOf<HomeLayer>(running), nullptr);
    EXPECT_EQ(clicks(), 1u);
}

TEST_F(GameOverLayerTest, ShareSendsTheCapturedPictureOnlyWhenTheCaptureWorked) {
    std::vector<std::string> captured;
    // Stands in for the screen capture: it notes the path, writes a file there and reports
    // success.
    router_.capture = [&](const std::string& path) {
        captured.push_back(path);
        std::ofstream(path) << "png";
        return true;
    };
    GameOverLayer* over = show(kGameModeNormal, 0, 0, 0);
    run(0.5);
    tapButton(over->getPanel(), GameOverLayer::kTagShare);
    const std::string expected = engine::Files::instance().writablePath() + "image_1.png";
    EXPECT_EQ(captured, std::vector<std::string>{expected});
    auto shared = sentNamed("ShareImageFBSelector");
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0].params["img_to_share"].asString(), expected);

    // Two ways to have no picture: a capture that reports failure, and no capture function at all.
    // Neither may send a message, so the count stays at the 1 from the first tap.
    router_.capture = [](const std::string&) { return false; };
    tapButton(over->getPanel(), GameOverLayer::kTagShare);
    router_.capture = nullptr;
    tapButton(over->getPanel(), GameOverLayer::kTagShare);
    EXPECT_EQ(sentNamed("ShareImageFBSelector").size(), 1u);
}

} // namespace
} // namespace vexbolt::test
