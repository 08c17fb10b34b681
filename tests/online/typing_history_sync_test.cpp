#include <gtest/gtest.h>

#include "online_fixture.h"
#include "profile/TypingHistory.h"

// The typing history of a logged-in player kept on the game server, through real HTTP: a new
// device gets it at login, and what each device played alone ends up on both.

namespace vexbolt::test {
namespace {

using Game = TypingHistory::Game;

class TypingHistorySyncTest : public OnlineTest {};

TEST_F(TypingHistorySyncTest, ANewDeviceGetsTheHistoryAtLoginAndBothKeepEveryGame) {
    logIn("typist-1", "Ada");
    TypingHistory::add({1700000100, 1, 300, 0.9, 31.5});
    TypingHistory::add({1700000200, 0, 120, 0.8, 28.0});
    TypingHistory::pushToServer();
    settle();
    const std::string secret = user()->getSecret();

    // A second device played one game before logging in with the first one's code.
    newDevice();
    TypingHistory::add({1700000150, 1, 90, 0.5, 12.0});
    logIn("typist-1", "", secret);
    const std::vector<Game> merged = TypingHistory::load();
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0].score, 300);
    EXPECT_EQ(merged[1].score, 90) << "in the order the games were played";
    EXPECT_EQ(merged[2].score, 120);
    EXPECT_NEAR(merged[0].wordsPerMinute, 31.5, 1e-9);

    // The merge went back to the server: a third device sees all three.
    newDevice();
    logIn("typist-1", "", secret);
    EXPECT_EQ(TypingHistory::load(), merged);
}

TEST_F(TypingHistorySyncTest, ServerRefusesHistoriesThatAreNotOneAndKeepsTheStoredOne) {
    logIn("typist-2", "Bo");
    TypingHistory::add({1700000100, 1, 300, 0.9, 31.5});
    TypingHistory::pushToServer();
    settle();
    struct Case {
        std::string body;
        const char* what;
    };
    const std::string player = R"({"userid":"typist-2","secret":")" + user()->getSecret() + R"(",)";
    const Case cases[] = {
        {player + R"("history":{}})", "not an array"},
        {player + R"("history":[{"date":1,"mode":1,"score":5,"accuracy":2,"wpm":1}]})",
         "accuracy out of range"},
        {player + R"("history":[{"date":1,"mode":1,"score":"5","accuracy":0.5,"wpm":1}]})",
         "a score as text"},
        {R"({"history":[]})", "no player"},
    };
    for (const Case& c : cases) {
        ServerResponse answer;
        ProfileEnvironment::server()->post("/gamevexbolt/typing/update", PayloadKey::User, c.body,
                                           [&](const ServerResponse& r) { answer = r; });
        settle();
        EXPECT_EQ(answer.status, 400) << c.what << ": " << answer.body;
    }
    std::string more = player + R"("history":[)";
    for (int i = 0; i < 51; ++i) {
        more += std::string(i ? "," : "") + R"({"date":1,"mode":1,"score":5,"accuracy":0.5,"wpm":1})";
    }
    ServerResponse answer;
    ProfileEnvironment::server()->post("/gamevexbolt/typing/update", PayloadKey::User, more + "]}",
                                       [&](const ServerResponse& r) { answer = r; });
    settle();
    EXPECT_EQ(answer.status, 400) << "more than 50 games";

    newDevice();
    logIn("typist-2", "Bo");
    ASSERT_EQ(TypingHistory::load().size(), 1u);
    EXPECT_EQ(TypingHistory::load()[0].score, 300);
}

} // namespace
} // namespace vexbolt::test
