#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <string>

#include <rapidjson/document.h>

#include "server_fixture.h"

using vexbolt::test::BackendTest;
using vexbolt::test::ServerUnderTest;

namespace {

constexpr int64_t kJan2 = 1798848000; // 2027-01-02 00:00:00 UTC
constexpr int64_t kDay = 86400;

rapidjson::Document json(const httplib::Result& r) {
    rapidjson::Document doc;
    if (r) {
        doc.Parse(r->body.c_str());
    }
    return doc;
}

// A server whose clock the test sets.
class DailyChallengeTest : public BackendTest {
protected:
    vexbolt::server::ServerConfig configure(vexbolt::server::ServerConfig c) override {
        c.dailySecret = "test-secret";
        c.clock = [now = now_] { return now->load(); };
        return c;
    }

    void setNow(int64_t t) { now_->store(t); }

    // GET of the day's challenge; `query` adds to "language=...".
    rapidjson::Document challenge(const std::string& language, const std::string& query = "") {
        auto r = s().get("/gamevexbolt/daily?language=" + language + query);
        EXPECT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
        return json(r);
    }

    std::string seedOf(const std::string& language) { return challenge(language)["seed"].GetString(); }

    // A daily score as the game sends it: with the player's secret and the letters and seconds
    // of its game (`play` replaces them).
    httplib::Result submit(const std::string& user, const std::string& language, const std::string& day,
                           const std::string& seed, int point, const std::string& play = "") {
        const std::string game = play.empty() ? R"(,"secret":")" + s().secret(user) + R"(","letters":")" +
                                                    std::to_string(point) + R"(","seconds":")" +
                                                    std::to_string(point) + R"(")"
                                              : play;
        return s().post("/minigame/user/insertpoint",
                        R"({"appid":"18","userid":")" + user + R"(","point":")" + std::to_string(point) +
                            R"(","type":"Daily","language":")" + language + R"(","day":")" + day +
                            R"(","seed":")" + seed + R"(")" + game + "}");
    }

    // Submits and expects the score to be taken; its answer.
    rapidjson::Document counted(const std::string& user, const std::string& language, int point) {
        const auto c = challenge(language);
        auto r = submit(user, language, c["day"].GetString(), c["seed"].GetString(), point);
        EXPECT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
        return json(r);
    }

    rapidjson::Document board(const std::string& language, const std::string& user) {
        auto r = s().post("/gamevexbolt/daily/board",
                          R"({"appid":"18","language":")" + language + R"(","userid":")" + user + R"("})");
        EXPECT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
        return json(r);
    }

    std::shared_ptr<std::atomic<int64_t>> now_ = std::make_shared<std::atomic<int64_t>>(kJan2 + 36000);
};
VEXBOLT_ON_EVERY_BACKEND(DailyChallengeTest);

TEST_P(DailyChallengeTest, TheEndpointAnswersTheDaysSeedTheSameOnEveryServerOfTheDeployment) {
    auto c = challenge("en");
    EXPECT_STREQ(c["day"].GetString(), "2027-01-02");
    EXPECT_STREQ(c["language"].GetString(), "en");
    EXPECT_EQ(c["seconds_left"].GetInt64(), kDay - 36000);
    // The first 53 bits of HMAC-SHA256("test-secret", "2027-01-02/en"): servers of one deployment,
    // old and new, agree on it.
    EXPECT_STREQ(c["seed"].GetString(), "565273124402020");
    EXPECT_EQ(c["total"].GetInt(), 0);
    EXPECT_TRUE(c["board"].IsArray());

    // Another server with the same secret (and its own database) answers the same seed.
    ServerUnderTest other("sqlite", configure(ServerUnderTest::baseConfig()));
    auto r = other.get("/gamevexbolt/daily?language=en");
    ASSERT_TRUE(r);
    EXPECT_STREQ(json(r)["seed"].GetString(), "565273124402020");

    // Each language and each day has its own.
    EXPECT_NE(seedOf("fr"), seedOf("en"));
    setNow(kJan2 + kDay);
    EXPECT_NE(seedOf("en"), "565273124402020");
    EXPECT_STREQ(challenge("en")["day"].GetString(), "2027-01-03");
    EXPECT_EQ(challenge("en")["seconds_left"].GetInt64(), kDay);
}

TEST(DailyChallengeSecret, WithoutAConfiguredSecretOneIsMadeOnceAndKeptAcrossRestarts) {
    auto config = ServerUnderTest::baseConfig();
    config.clock = [] { return kJan2; };
    ServerUnderTest own("sqlite", config);
    auto first = json(own.get("/gamevexbolt/daily?language=en"));
    ASSERT_TRUE(first.IsObject());
    const std::string seed = first["seed"].GetString();
    EXPECT_NE(seed, "565273124402020");
    own.restart();
    EXPECT_EQ(json(own.get("/gamevexbolt/daily?language=en"))["seed"].GetString(), seed);
}

TEST_P(DailyChallengeTest, BadRequestsAreRefusedWithAReason) {
    struct Case {
        const char* path;
        const char* why;
    };
    const Case gets[] = {
        {"/gamevexbolt/daily", "missing query parameter"},
        {"/gamevexbolt/daily?language=EN%20x", "language id"},
        {"/gamevexbolt/daily?language=en&day=2027-01-03", "last 30 days"}, // tomorrow: its seed stays unknown
        {"/gamevexbolt/daily?language=en&day=2026-12-03", "last 30 days"},
        {"/gamevexbolt/daily?language=en&day=2027-1-2", "last 30 days"},
    };
    for (const Case& c : gets) {
        auto r = s().get(c.path);
        ASSERT_TRUE(r) << c.path;
        EXPECT_EQ(r->status, 400) << c.path;
        EXPECT_NE(r->body.find(c.why), std::string::npos) << c.path << ": " << r->body;
    }
    // The oldest kept day still answers.
    EXPECT_STREQ(challenge("en", "&day=2026-12-04")["day"].GetString(), "2026-12-04");

    s().registerPlayer("p1", "Ann");
    const std::string seed = seedOf("en");
    const struct {
        const char* language;
        const char* day;
        std::string seed;
        const char* why;
    } scores[] = {
        {"en", "2027-01-02", "1", "not the seed"},   {"fr", "2027-01-02", seed, "not the seed"},
        {"en", "2027-02-29", seed, "YYYY-MM-DD"},    {"en", "02-01-2027", seed, "YYYY-MM-DD"},
        {"../x", "2027-01-02", seed, "language id"}, {"en", "2027-01-02", "abc", "decimal integer"},
    };
    for (const auto& c : scores) {
        auto r = submit("p1", c.language, c.day, c.seed, 10);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400) << c.why;
        EXPECT_NE(r->body.find(c.why), std::string::npos) << r->body;
    }
    auto r = submit("nobody", "en", "2027-01-02", seed, 10);
    EXPECT_EQ(r->status, 403) << "no player, no secret";
    // A daily score passes the checks of every score: the player's secret, and a game that could
    // have made it.
    const std::string secret = R"(,"secret":")" + s().secret("p1") + R"(")";
    const struct {
        std::string play;
        int status;
    } plays[] = {
        {R"(,"letters":"10","seconds":"10")", 403},
        {R"(,"secret":"wrong","letters":"10","seconds":"10")", 403},
        {secret, 400},
        {secret + R"(,"letters":"0","seconds":"10")", 400},
        {secret + R"(,"letters":"1000","seconds":"1")", 400},
    };
    for (const auto& c : plays) {
        r = submit("p1", "en", "2027-01-02", seed, 500, c.play);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status) << c.play << ": " << r->body;
    }
    EXPECT_EQ(board("en", "p1")["total"].GetInt(), 0);
}

TEST_P(DailyChallengeTest, EachDayAndLanguageHasItsBoardWithTiesByTimeReachedAndTheOwnPlaceBeyondTheTop) {
    // 102 players on the English board, the lowest last; equal scores rank by who reached them first.
    for (int i = 0; i < 102; ++i) {
        const std::string id = "p" + std::to_string(i);
        s().registerPlayer(id, "Player" + std::to_string(i));
        EXPECT_TRUE(counted(id, "en", i == 101 ? 1 : 1000 - (i / 2))["counted"].GetBool());
    }
    s().registerPlayer("f1", "Fred");
    counted("f1", "fr", 5000);

    auto b = board("en", "p101");
    EXPECT_EQ(b["total"].GetInt(), 102);
    ASSERT_EQ(b["board"].Size(), 100u);
    EXPECT_STREQ(b["board"][0]["username"].GetString(), "Player0");
    EXPECT_STREQ(b["board"][1]["username"].GetString(), "Player1"); // same 1000, reached later
    EXPECT_EQ(b["board"][1]["rank"].GetInt(), 2);
    EXPECT_STREQ(b["board"][2]["point"].GetString(), "999");
    EXPECT_EQ(b["me"]["rank"].GetInt(), 102);
    EXPECT_STREQ(b["me"]["point"].GetString(), "1");
    // A player with an equal score reached first ranks above; the one reached later below.
    EXPECT_EQ(board("en", "p1")["me"]["rank"].GetInt(), 2);

    auto fr = board("fr", "p3");
    EXPECT_EQ(fr["total"].GetInt(), 1);
    EXPECT_STREQ(fr["board"][0]["username"].GetString(), "Fred");
    EXPECT_FALSE(fr.HasMember("me")); // p3 played English

    // The public page with ?player= shows the player's own place on the day's board, beyond its
    // 100 rows; the boards stand on the first page only.
    auto mine = s().get("/?player=p101");
    ASSERT_TRUE(mine);
    const size_t en = mine->body.find("Daily challenge \u00b7 EN");
    ASSERT_NE(en, std::string::npos);
    const size_t own = mine->body.find("Your place", en);
    ASSERT_NE(own, std::string::npos);
    EXPECT_EQ(mine->body.find("<span class=\"rank\">102</span>", own),
              mine->body.find("<span class=\"rank\">", own));
    EXPECT_EQ(s().get("/?page=2")->body.find("Daily challenge"), std::string::npos);

    // The next day starts with empty boards; yesterday's stays readable.
    setNow(kJan2 + kDay + 60);
    EXPECT_EQ(board("en", "p0")["total"].GetInt(), 0);
    EXPECT_EQ(challenge("en", "&day=2027-01-02")["total"].GetInt(), 102);

    // The public page shows today's boards per language beside the others.
    counted("f1", "de", 777);
    auto page = s().get("/");
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("Daily challenge \u00b7 DE"), std::string::npos);
    EXPECT_NE(page->body.find("Fred"), std::string::npos);
    EXPECT_EQ(page->body.find("Daily challenge \u00b7 EN"), std::string::npos); // nobody played it today
}

TEST_P(DailyChallengeTest, OnlyThePlayersFirstScoreOfTheDayCounts) {
    s().registerPlayer("p1", "Ann");
    auto first = counted("p1", "en", 300);
    EXPECT_TRUE(first["counted"].GetBool());
    EXPECT_EQ(first["rank"].GetInt(), 1);
    EXPECT_EQ(first["total"].GetInt(), 1);
    // Later games of the day are practice, however good, and in any language.
    for (const char* language : {"en", "fr"}) {
        auto again = counted("p1", language, 900);
        EXPECT_FALSE(again["counted"].GetBool()) << language;
    }
    auto b = board("en", "p1");
    EXPECT_STREQ(b["me"]["point"].GetString(), "300");
    EXPECT_EQ(board("fr", "p1")["total"].GetInt(), 0);
    // The best-score lists are untouched by daily games.
    auto top = s().post("/minigame/user/getpoint", R"({"appid":"18","type":"TimeAttack"})");
    EXPECT_EQ(top->body, "[]");
}

TEST_P(DailyChallengeTest, TheDayRollsOverAtMidnightWithAShortGraceForAGameStartedBefore) {
    s().registerPlayer("p1", "Ann");
    s().registerPlayer("p2", "Bob");
    s().registerPlayer("p3", "Cid");
    setNow(kJan2 + kDay - 300); // 23:55
    const std::string seed = seedOf("en");
    EXPECT_EQ(challenge("en")["seconds_left"].GetInt(), 300);

    setNow(kJan2 + kDay + 599); // 00:09:59 the next day: still within the grace
    auto r = submit("p1", "en", "2027-01-02", seed, 100);
    ASSERT_EQ(r->status, 200) << r->body;
    EXPECT_TRUE(json(r)["counted"].GetBool());
    setNow(kJan2 + kDay + 600);
    r = submit("p2", "en", "2027-01-02", seed, 100);
    EXPECT_EQ(r->status, 400);
    EXPECT_NE(r->body.find("is over"), std::string::npos) << r->body;

    // The new day has its own seed, which is no good for the day before.
    const std::string next = seedOf("en");
    EXPECT_NE(next, seed);
    EXPECT_EQ(submit("p3", "en", "2027-01-02", next, 50)->status, 400);
    // p1 played yesterday's challenge and may play today's.
    EXPECT_TRUE(counted("p1", "en", 70)["counted"].GetBool());
    setNow(kJan2 - 1);
    EXPECT_NE(submit("p3", "en", "2027-01-02", seed, 50)->body.find("not begun"), std::string::npos);

    // Thirty days are kept: on the 30th day after, the first day's board is removed.
    setNow(kJan2 + 29 * kDay);
    EXPECT_EQ(challenge("en", "&day=2027-01-02")["total"].GetInt(), 1);
    setNow(kJan2 + 30 * kDay);
    counted("p2", "en", 10);
    if (GetParam() == "sqlite") {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(s().config().effectiveDatabaseUrl().substr(7).c_str(), &db), SQLITE_OK);
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM daily_scores WHERE day < 20821", -1, &q, nullptr);
        ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(q, 0), 0);
        sqlite3_finalize(q);
        sqlite3_close(db);
    }
}

} // namespace
