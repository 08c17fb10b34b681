#include <gtest/gtest.h>

#include <httplib.h>

#include <optional>
#include <string>
#include <thread>

#include "online_fixture.h"
#include "profile/DailyChallenge.h"

// The game's side of the daily challenge over real HTTP: a counted score that could not be sent
// waits on the device and goes with the next request, and answers that are not the server's are
// refused without a crash and without touching what the device keeps.

namespace vexbolt::test {
namespace {

using Board = DailyChallenge::Board;
using Placement = DailyChallenge::Placement;

class DailyChallengeClientTest : public OnlineTest {
protected:
    std::optional<Board> fetch() {
        std::optional<Board> got;
        bool answered = false;
        DailyChallenge::shared().fetch("en", [&](const std::optional<Board>& board) {
            got = board;
            answered = true;
        });
        settle();
        EXPECT_TRUE(answered);
        return got;
    }
    DailyChallenge& daily() { return DailyChallenge::shared(); }
};

TEST_F(DailyChallengeClientTest, AScoreThatCouldNotBeSentGoesWithTheNextRequest) {
    logIn("d-1", "Ann");
    const std::optional<Board> board = fetch();
    ASSERT_TRUE(board);
    EXPECT_EQ(board->total, 0);
    EXPECT_EQ(board->ownRank, 0);
    EXPECT_EQ(daily().lastKnown("en")->seed, board->challenge.seed);

    ASSERT_TRUE(daily().arm(board->challenge, false).counted);
    daily().playScreenStarted();
    EXPECT_TRUE(daily().attemptUsed(board->challenge.day));
    server_.stop();
    bool answered = false;
    std::optional<Placement> placed;
    // The letters and seconds of a game that could score 420, for the server's check.
    daily().submit(420, 60, 60.0);
    daily().whenPlaced([&](const std::optional<Placement>& p) {
        placed = p;
        answered = true;
    });
    settle();
    ASSERT_TRUE(answered);
    EXPECT_FALSE(placed) << "not reached";

    server_.start();
    connect();
    const std::optional<Board> later = fetch();
    ASSERT_TRUE(later);
    EXPECT_EQ(later->challenge.seed, board->challenge.seed) << "the server keeps its secret across restarts";
    EXPECT_EQ(later->total, 1);
    EXPECT_EQ(later->ownRank, 1);
    EXPECT_EQ(later->ownPoint, 420);
    ASSERT_EQ(later->rows.size(), 1u);
    EXPECT_EQ(later->rows[0].name, "Ann");

    // Sent once: the next request finds nothing waiting.
    EXPECT_EQ(fetch()->total, 1);
    EXPECT_EQ(server_.requestsTo("/minigame/user/insertpoint", 1), 1u);

    // A second counted game of the day is practice on this device, and sends nothing.
    EXPECT_FALSE(daily().arm(board->challenge, false).counted);
}

TEST_F(DailyChallengeClientTest, AnswersThatAreNotTheServersAreRefusedAndTheKnownChallengeStays) {
    logIn("d-2", "Bob");
    const std::optional<Board> good = fetch();
    ASSERT_TRUE(good);
    const int64_t reached = daily().lastReached();

    // Nesting deeper than any answer of ours, to show the reader's depth limit holds.
    const std::string kDeepNesting(122, '[');
    const char* const bodies[] = {
        "",
        "not json",
        "[]",
        R"({"status":false,"error":"x"})",
        R"({"status":true})",
        R"({"status":true,"day":"2027-01-02","language":"fr","seed":"5","seconds_left":10,"total":0,"board":[]})",
        R"({"status":true,"day":"2027-01-02","language":"en","seed":"-5","seconds_left":10,"total":0,"board":[]})",
        R"({"status":true,"day":"2027-01-02","language":"en","seed":"99999999999999999","seconds_left":10,"total":0,"board":[]})",
        R"({"status":true,"day":"../../x","language":"en","seed":"5","seconds_left":10,"total":0,"board":[]})",
        R"({"status":true,"day":"2027-01-02","language":"en","seed":"5","seconds_left":10,"total":0,"board":[7]})",
        R"({"status":true,"day":"2027-01-02","language":"en","seed":"5","seconds_left":10,"total":0,"board":[{"rank":1,"point":"1e9"}]})",
        kDeepNesting.c_str(),
    };
    httplib::Server hostile;
    std::string body;
    hostile.Post(".*", [&](const httplib::Request&, httplib::Response& res) {
        res.set_header("Connection", "close");
        res.set_content(body, "application/json");
    });
    const int port = hostile.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { hostile.listen_after_bind(); });
    while (!hostile.is_running()) {
        std::this_thread::yield();
    }
    ProfileEnvironment::useGameServer("http://127.0.0.1:" + std::to_string(port));
    for (const char* text : bodies) {
        body = text;
        EXPECT_FALSE(fetch()) << text;
    }
    // A score answered with nonsense is refused, not counted.
    ASSERT_TRUE(daily().arm(good->challenge, false).counted);
    daily().playScreenStarted();
    body = "{\"status\":true,\"counted\":true,\"rank\":\"x\"";
    std::optional<Placement> placed;
    daily().submit(10, 5, 10.0);
    daily().whenPlaced([&](const std::optional<Placement>& p) { placed = p; });
    settle();
    ASSERT_TRUE(placed);
    EXPECT_FALSE(placed->refusal.empty());
    hostile.stop();
    serving.join();

    EXPECT_EQ(daily().lastKnown("en")->seed, good->challenge.seed);
    EXPECT_EQ(daily().lastKnown("en")->day, good->challenge.day);
    EXPECT_EQ(daily().lastReached(), reached);
}

} // namespace
} // namespace vexbolt::test
