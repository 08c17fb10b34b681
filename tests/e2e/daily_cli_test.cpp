/*
 * Starts a game server inside the test process with a fixed clock, then lets the real program play
 * against it, once for each player and one after the other. The runs meet the test again through
 * their JSON reports, and the server's own view is fetched over HTTP once both games are booked. A
 * last run without the server reuses the first player's data folder, so it depends on what the
 * earlier online run stored there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <httplib.h>
#include <rapidjson/document.h>

#include "server/game_server.h"
#include "test_paths.h"

// The daily challenge through the program itself: two players on one game server, each a headless
// run with a data folder of its own, play the day's challenge at very different speeds; their
// reports list the same enemy words in the same order, and the day's board ranks them.

namespace vexbolt {
namespace {

// Text that is not valid JSON leaves the new document null, so callers check IsObject() before
// they read members of a report.
rapidjson::Document parse(const std::string& text) {
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    return doc;
}

// Keeps the report's order, which the comparisons rely on. The report must hold an enemyWords
// array of strings.
std::vector<std::string> enemyWords(const rapidjson::Document& report) {
    std::vector<std::string> words;
    for (const auto& word : report["enemyWords"].GetArray()) {
        words.emplace_back(word.GetString());
    }
    return words;
}

TEST(DailyChallengeProgram, TwoPlayersReportTheSameWordsInTheSameOrder) {
    test::TempDir dir;
    server::ServerConfig config;
    std::string error;
    // The shared keys are loaded into the config first; the assignments after it then set what
    // this test needs for itself.
    ASSERT_TRUE(server::ServerConfig::loadGameKeys(std::string(VEXBOLT_RESOURCE_DIR) + "/config/game.json",
                                                   &config, &error))
        << error;
    // Port 0 lets the system pick a free one, so parallel test runs do not collide. The real port
    // is known only after start(), which is why the runs and the HTTP client ask the server for
    // it.
    config.port = 0;
    config.workers = 4;
    config.dataDir = dir.file("server");
    config.packagesDir = std::string(VEXBOLT_BINARY_DIR) + "/packages";
    config.dailySecret = "program-secret";
    // A standing clock keeps both games and the later query on one challenge day, whatever the
    // real date is and even if midnight passes during the test.
    config.clock = [] { return int64_t{1798884000}; }; // 2027-01-02 10:00 UTC
    config.log = [](const std::string&) {};
    server::GameServer server;
    ASSERT_GT(server.start(config, &error), 0) << error;

    // The player's name also names the data folder and the report, which keeps the two players
    // apart and lets the offline run find Ann's folder again.
    auto play = [&](const std::string& player, int lettersPerMinute) {
        const std::string report = dir.file(player + ".json");
        EXPECT_EQ(test::runVexbolt("--headless --scene daily --player " + player +
                                   " --autoplay=" + std::to_string(lettersPerMinute) +
                                   " --seconds 200 --server " + server.baseUrl() + " --data-dir " +
                                   dir.file(player) + " --report " + report),
                  0);
        return parse(test::readFile(report));
    };
    const rapidjson::Document ann = play("Ann", 60);
    const rapidjson::Document bob = play("Bob", 20);
    ASSERT_TRUE(ann.IsObject() && bob.IsObject());
    for (const rapidjson::Document* report : {&ann, &bob}) {
        EXPECT_STREQ((*report)["mode"].GetString(), "timeattack");
        EXPECT_TRUE((*report)["gameOverShown"].GetBool());
        ASSERT_TRUE(report->HasMember("daily"));
        EXPECT_STREQ((*report)["daily"]["day"].GetString(), "2027-01-02");
        EXPECT_TRUE((*report)["daily"]["counted"].GetBool());
    }
    // With equal scores the board would have no clear first place, and the test would not show
    // that different play still gets the same words.
    ASSERT_NE(ann["score"].GetInt(), bob["score"].GetInt()) << "the games must differ";

    httplib::Client client("127.0.0.1", server.port());
    auto challenge = client.Get("/gamevexbolt/daily?language=en");
    ASSERT_TRUE(challenge);
    const rapidjson::Document today = parse(challenge->body);
    // The server sends the seed as a string and the report holds it as a number, so the number is
    // turned into text for the comparison.
    EXPECT_EQ(std::to_string(ann["daily"]["seed"].GetUint64()), today["seed"].GetString());
    EXPECT_EQ(ann["daily"]["seed"].GetUint64(), bob["daily"]["seed"].GetUint64());

    const std::vector<std::string> a = enemyWords(ann);
    const std::vector<std::string> b = enemyWords(bob);
    // The players need not get through equally many words, so only the shared beginning is
    // compared: with 40 and 15 words, the first 15. The minimum of 10 keeps a nearly empty list
    // from passing.
    const size_t common = std::min(a.size(), b.size());
    ASSERT_GE(common, 10u);
    EXPECT_EQ(std::vector<std::string>(a.begin(), a.begin() + common),
              std::vector<std::string>(b.begin(), b.begin() + common));

    // Both counted, the faster first.
    EXPECT_EQ(today["total"].GetInt(), 2);
    // Which player scores more is not assumed; the expected leader is taken from the two reports.
    EXPECT_STREQ(today["board"][0]["username"].GetString(),
                 ann["score"].GetInt() > bob["score"].GetInt() ? "Ann" : "Bob");

    // Without the server Ann practises the challenge her device knows: the same words again.
    const std::string offline = dir.file("offline.json");
    EXPECT_EQ(
        test::runVexbolt("--headless --scene daily --player Ann --autoplay=60 --seconds 200 --no-server "
                         "--data-dir " +
                         dir.file("Ann") + " --report " + offline),
        0);
    const rapidjson::Document practice = parse(test::readFile(offline));
    ASSERT_TRUE(practice.IsObject() && practice.HasMember("daily"));
    EXPECT_FALSE(practice["daily"]["counted"].GetBool());
    EXPECT_EQ(practice["daily"]["seed"].GetUint64(), ann["daily"]["seed"].GetUint64());
    // Here the whole lists must match, not just a shared beginning, because the practice run has
    // the same seed and the same typing speed of 60 as Ann's first run.
    EXPECT_EQ(enemyWords(practice), a);
}

} // namespace
} // namespace vexbolt
