/*
 * Runs a player's profile, scores and top lists through real requests to a game server that a test
 * can stop and start again. The usual path is newDevice() for a fresh local state, logIn(), a
 * change through user(), then settle() so that the answers are in before the checks. What the
 * server kept shows either in a top list or in what a further new device receives at login. Two
 * notifications report back to the fixture: one counts accepted logins, the other hands over the
 * rows of a top list.
 */
#include <gtest/gtest.h>

#include "Notifications.h"
#include "SettingsKeys.h"
#include "engine/notification.h"
#include "online_fixture.h"
#include "profile/GameResultBook.h"
#include "profile/GameScoreManager.h"
#include "profile/TypingHistory.h"

namespace vexbolt {
namespace {

class ProfileProtocolTest : public test::OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        newDevice();
        // Both observers are registered once, after the first newDevice(), and go on working
        // across later ones: the second-device test counts its two logins in the same counter.
        engine::NotificationBus::instance().addObserver(this, notify::kLoginToGame,
                                                        [this](engine::RefCounted*) { ++logins_; });
        // A payload that is not an array leaves rows_ null, which topList() reports just like a
        // list that was never posted.
        engine::NotificationBus::instance().addObserver(
            this, notify::kGetTopRanking,
            [this](engine::RefCounted* rows) { rows_ = dynamic_cast<engine::Array*>(rows); });
    }
    void TearDown() override {
        // The callbacks capture this fixture, so they are removed before it goes away; a later
        // notification would otherwise call into a destroyed object.
        engine::NotificationBus::instance().removeAllObservers(this);
        rows_ = nullptr;
        OnlineTest::TearDown();
    }
    // The top list of a type, as the leaderboard receives it: (name, score) in the order received.
    std::vector<std::pair<std::string, int>> topList(kTypeRanking type) {
        // Cleared first, so that rows from an earlier call cannot pass for the answer to this one.
        rows_ = nullptr;
        user()->getTopRanking(type);
        settle();
        std::vector<std::pair<std::string, int>> out;
        // EXPECT rather than ASSERT, because a gtest ASSERT can only return from a void function.
        // The check below then keeps a missing list from being read, and the caller gets an empty
        // one.
        EXPECT_NE(rows_, nullptr) << "the top list was posted";
        if (rows_) {
            for (const auto& object : *rows_) {
                auto* row = static_cast<engine::Dictionary*>(object.get());
                out.emplace_back(row->objectForKey<engine::StringBox>("name")->value(),
                                 static_cast<int>(row->objectForKey<engine::IntegerBox>("score")->value()));
            }
        }
        return out;
    }

    int logins_ = 0;
    engine::RefPtr<engine::Array> rows_;
};

TEST_F(ProfileProtocolTest, ASecondDeviceGetsTheServersScoresAndTheNewerProfile) {
    logIn("p1", "Ann Lee");
    EXPECT_EQ(logins_, 1);
    EXPECT_EQ(engine::SettingsStore::instance().getString(settings_key::kUserID), "p1")
        << "the identity is saved once the server accepted it";
    // The name is kept percent-encoded: the space typed in "Ann Lee" becomes %20, and the lists
    // carry it in that form too.
    EXPECT_EQ(engine::SettingsStore::instance().getString(settings_key::kUserName), "Ann%20Lee");
    user()->updateScore(300, kTypeRankingSurvey, playFor(300));
    user()->increaseGold(77);
    user()->saveLocalData();
    user()->pushUserDataToServer();
    settle();
    // Version and secret are read now, because newDevice() leaves the user without the first
    // device's data.
    const float firstVersion = user()->getDataVersion();
    const std::string secret = user()->getSecret();
    ASSERT_EQ(secret.size(), 32u) << "the registration's secret is kept";

    // The second device signs in with the first one's code, under whatever name it typed.
    newDevice();
    // Score and gold start from zero here, so the 300 and 77 checked after the login can only have
    // come from the server.
    ASSERT_EQ(user()->getBestScoreForGame(kTypeRankingSurvey), 0);
    ASSERT_EQ(user()->getCurrentGold(), 0);
    logIn("p1", "", secret);
    EXPECT_EQ(user()->getUserName(), "Ann%20Lee") << "the player's stored name";
    EXPECT_EQ(logins_, 2);
    EXPECT_EQ(user()->getBestScoreForGame(kTypeRankingSurvey), 300) << "the server's best is merged in";
    EXPECT_EQ(user()->getCurrentGold(), 77) << "the server's newer profile is adopted";
    EXPECT_GT(user()->getDataVersion(), firstVersion) << "and the local version ends above the server's";
    EXPECT_EQ(topList(kTypeRankingSurvey), (std::vector<std::pair<std::string, int>>{{"Ann%20Lee", 300}}));
}

TEST_F(ProfileProtocolTest, AnOlderServerProfileIsReplacedAndAnEqualOneLeftAlone) {
    logIn("p2", "Bo");
    // The server had no profile for the new player: the local one was pushed.
    EXPECT_EQ(server_.requestsTo("/gamevexbolt/log/update", 1), 1u);
    // Fetching also decides the direction: a newer server profile is adopted, an older one is
    // replaced by a push, and equal versions send nothing. The number of update requests, 1 and
    // later 2, tells these cases apart.
    user()->getUserDataFromServer();
    settle();
    EXPECT_EQ(server_.requestsTo("/gamevexbolt/log/update", 1), 1u) << "equal versions: nothing is sent";

    user()->increaseGem(5);
    user()->saveLocalData();
    user()->getUserDataFromServer();
    settle();
    EXPECT_EQ(server_.requestsTo("/gamevexbolt/log/update", 2), 2u) << "the local profile is newer: pushed";

    const std::string secret = user()->getSecret();
    newDevice();
    logIn("p2", "Bo", secret);
    EXPECT_EQ(user()->getCurrentGem(), 5) << "what was pushed is what a new device gets";
}

TEST_F(ProfileProtocolTest, WhatWaitedWhileTheServerWasDownGoesWithTheFirstRequestThatReachesItAgain) {
    logIn("p3", "Cy");
    server_.stop();
    // A game played while the server is away: score, gold and typing history all fail to go.
    GameResult result;
    // 150 points in time attack, with the letters and seconds that playFor() gives for them; the
    // server refuses a new best that comes without plausible play data.
    result.mode = kGameModeTimeAttack;
    result.score = 150;
    result.goldEarned = 40;
    const ScorePlay play = playFor(150);
    result.lettersDestroyed = play.letters;
    result.playSeconds = static_cast<float>(play.seconds);
    result.typing.recordPress(0.5, "a", true);
    bookGameResult(result);
    settle();
    GameScoreManager* book = GameScoreManager::sharedManager("TimeAttack");
    EXPECT_EQ(book->loadScoreToPush(), 150);
    EXPECT_TRUE(TypingHistory::isPending());

    // Back in the same run: the first answer of any request sends all three, without a restart.
    server_.start();
    connect();
    // The speed list is asked for on purpose: it has nothing to do with the time attack score that
    // waits, so the push that follows is set off by the answer alone. It is empty because nobody
    // has a speed score.
    EXPECT_TRUE(topList(kTypeRankingSpeed).empty());
    settle();
    EXPECT_EQ(server_.requestsTo("/minigame/user/insertpoint", 1), 1u);
    EXPECT_EQ(topList(kTypeRankingTimeAttack), (std::vector<std::pair<std::string, int>>{{"Cy", 150}}));
    EXPECT_EQ(book->loadScoreToPush(), 0) << "taken by the server: no longer pending";
    EXPECT_FALSE(TypingHistory::isPending());

    // A request that reaches the server while nothing failed sends nothing more.
    topList(kTypeRankingSpeed);
    EXPECT_EQ(server_.requestsTo("/minigame/user/insertpoint", 1), 1u);

    newDevice();
    logIn("p3", "Cy");
    EXPECT_EQ(user()->getCurrentGold(), 40) << "the profile went too";
    ASSERT_EQ(TypingHistory::load().size(), 1u) << "and the typing history";
    EXPECT_EQ(TypingHistory::load()[0].score, 150);
}

TEST_F(ProfileProtocolTest, AScoreTheServerRefusesStaysPending) {
    // Logged in on this device only: the server does not know the player and answers 400.
    user()->setUserInfo("never-registered", "Zed", "", "", "");
    // No play data is passed either; what counts here is that a refusal, unlike an accepted score,
    // leaves the 70 waiting to be pushed.
    user()->updateScore(70, kTypeRankingSurvey);
    settle();
    EXPECT_EQ(GameScoreManager::sharedManager("Survey")->loadScoreToPush(), 70);
}

TEST_F(ProfileProtocolTest, TheTopListComesBestFirst) {
    // The scores are in neither rising nor falling order, so the expected b, c, a cannot come from
    // the order of registration or its reverse.
    const std::pair<const char*, int> players[] = {{"a", 50}, {"b", 200}, {"c", 120}};
    for (const auto& [id, score] : players) {
        newDevice();
        logIn(id, std::string("Player ") + id);
        user()->updateScore(score, kTypeRankingSurvey, playFor(score));
        settle();
    }
    EXPECT_EQ(topList(kTypeRankingSurvey),
              (std::vector<std::pair<std::string, int>>{
                  {"Player%20b", 200}, {"Player%20c", 120}, {"Player%20a", 50}}));
    // Scores of one type do not show up in the list of another.
    EXPECT_TRUE(topList(kTypeRankingSpeed).empty());
}

TEST_F(ProfileProtocolTest, AScorePlayedBeforeTheLoginReachesTheListOnceLoggedIn) {
    // With nobody logged in the score is only noted as pending. No second updateScore() follows
    // the login, so the 80 in the list comes from that note.
    user()->updateScore(80, kTypeRankingSurvey, playFor(80));
    settle();
    EXPECT_EQ(GameScoreManager::sharedManager("Survey")->loadScoreToPush(), 80);
    logIn("p5", "Ed");
    EXPECT_EQ(topList(kTypeRankingSurvey), (std::vector<std::pair<std::string, int>>{{"Ed", 80}}));
}

TEST_F(ProfileProtocolTest, WithTheServerDownNothingChangesAndNobodyIsLoggedInForGood) {
    server_.stop();
    logIn("p4", "Di");
    EXPECT_TRUE(user()->getIsLogin()) << "logged in for this run";
    EXPECT_EQ(logins_, 0);
    EXPECT_EQ(engine::SettingsStore::instance().getString(settings_key::kUserID), "");
    // topList() is not used here because it fails when no rows are posted, which is just what this
    // test expects.
    rows_ = nullptr;
    user()->getTopRanking(kTypeRankingSurvey);
    settle();
    EXPECT_EQ(rows_, nullptr) << "a failed top list posts nothing";
}

} // namespace
} // namespace vexbolt
