#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include <rapidjson/document.h>

#include "content/GameSettings.h"
#include "content/HeroModel.h"
#include "engine/files.h"
#include "engine/settings.h"
#include "options.h"
#include "profile/UserManager.h"
#include "reset_world.h"
#include "test_paths.h"

namespace vexbolt {
namespace {

TEST(AutoPlay, PlayOptionsParse) {
    auto parsed =
        desktop::parseOptions({"--scene", "normal", "--seed", "42", "--autoplay", "--report", "r.json"});
    ASSERT_TRUE(parsed.options);
    EXPECT_EQ(parsed.options->seed, 42u);
    EXPECT_EQ(parsed.options->autoplayLpm, 200);
    EXPECT_EQ(parsed.options->reportFile, (std::filesystem::current_path() / "r.json").string());
    parsed = desktop::parseOptions({"--autoplay=90"});
    ASSERT_TRUE(parsed.options);
    EXPECT_EQ(parsed.options->autoplayLpm, 90);
    parsed = desktop::parseOptions({"--autoplay=200,read=0.5,slip=20", "--difficulty", "adaptive"});
    ASSERT_TRUE(parsed.options);
    EXPECT_EQ(parsed.options->autoplayLpm, 200);
    EXPECT_DOUBLE_EQ(parsed.options->autoplayReadSeconds, 0.5);
    EXPECT_EQ(parsed.options->autoplaySlipEvery, 20);
    EXPECT_EQ(parsed.options->difficulty, "adaptive");
    for (const char* bad : {"--autoplay=0", "--autoplay=fast", "--seed=-3", "--autoplay=200,read=-1",
                            "--autoplay=200,read=", "--autoplay=200,slip=1", "--autoplay=200,slip=x",
                            "--autoplay=200,fast=1", "--autoplay=200,", "--difficulty=hard"}) {
        EXPECT_FALSE(desktop::parseOptions({bad}).options) << bad;
    }
}

// A slow autoplayed Normal game with a fixed seed climbs a few levels, loses its lives and ends;
// its report agrees with the profile left in the data folder.
TEST(AutoPlay, NormalGameReachesLevelThreeAndEndsAfterTheLastLife) {
    test::TempDir dir;
    const std::string report = dir.file("report.json");
    ASSERT_EQ(test::runVexbolt("--headless --scene normal --seed 7 --autoplay=40 --seconds 400 --data-dir " +
                               dir.file("data") + " --report " + report),
              0);
    rapidjson::Document json;
    json.Parse(test::readFile(report).c_str());
    ASSERT_TRUE(json.IsObject());
    EXPECT_STREQ(json["scene"].GetString(), "normal");
    EXPECT_STREQ(json["mode"].GetString(), "normal");
    EXPECT_TRUE(json["ended"].GetBool());
    EXPECT_TRUE(json["gameOverShown"].GetBool());
    EXPECT_LE(json["lives"].GetInt(), 0);
    EXPECT_GE(json["level"].GetInt(), 3);
    EXPECT_GT(json["score"].GetInt(), 0);
    const int letters = json["lettersTyped"].GetInt();
    const double playTime = json["playTime"].GetDouble();
    EXPECT_GT(letters, 0);
    // Letters a minute of the time with something to type, as the STATS page shows them.
    const double typingSeconds = json["typing"]["typingSeconds"].GetDouble();
    EXPECT_GT(typingSeconds, 0.5 * playTime);
    EXPECT_LE(typingSeconds, playTime);
    EXPECT_NEAR(json["typingSpeed"].GetDouble(), letters / (typingSeconds / 60.0), 0.01);
    EXPECT_NEAR(json["typing"]["lettersPerMinute"].GetDouble(), json["typingSpeed"].GetDouble(), 0.01);
    EXPECT_NEAR(json["typing"]["wordsPerMinute"].GetDouble() * 5, json["typingSpeed"].GetDouble(), 0.01);
    EXPECT_LT(playTime, json["seconds"].GetDouble());

    // The profile as the run saved it: the bombs spent are gone from the hero, and gold stays
    // for the game over screen to credit.
    engine::Files::instance().setResourceRoot(VEXBOLT_RESOURCE_DIR);
    engine::Files::instance().setWritablePath(dir.file("data"));
    engine::SettingsStore::resetForTesting();
    test::forgetGameSettings();
    test::restartProfile();
    UserManager* user = UserManager::getInstance();
    EXPECT_EQ(user->getCurrentGold(), json["profileGold"].GetInt());
    ASSERT_NE(user->getUserCurrentHero(), nullptr);
    EXPECT_EQ(user->getUserCurrentHero()->getSkill(), json["bombsLeft"].GetInt());
    EXPECT_EQ(json["profileBombs"].GetInt(), json["bombsLeft"].GetInt());
    test::restartProfile();
    test::forgetGameSettings();
    engine::SettingsStore::resetForTesting();
    engine::Files::instance().setWritablePath("");

    // The same seed plays the same game.
    const std::string again = dir.file("again.json");
    ASSERT_EQ(test::runVexbolt("--headless --scene normal --seed 7 --autoplay=40 --seconds 400 --data-dir " +
                               dir.file("data2") + " --report " + again),
              0);
    EXPECT_EQ(test::readFile(again), test::readFile(report));
}

// The human model: reading each new word and slipping now and then show in the record (a slip
// is a miss, reading lowers the speed), and the same seed slips the same way.
TEST(AutoPlay, AHumanTypistReadsAndSlipsAndTheAdaptiveSettingIsReported) {
    test::TempDir dir;
    auto runWith = [&](const std::string& name, const std::string& autoplay) {
        const std::string report = dir.file(name + ".json");
        EXPECT_EQ(test::runVexbolt("--headless --no-server --scene normal --seed 3 --autoplay=" + autoplay +
                                   " --difficulty adaptive --seconds 90 --data-dir " + dir.file(name) +
                                   " --report " + report),
                  0);
        rapidjson::Document json;
        json.Parse(test::readFile(report).c_str());
        EXPECT_TRUE(json.IsObject());
        return json;
    };
    const rapidjson::Document robot = runWith("robot", "200");
    const rapidjson::Document human = runWith("human", "200,read=0.5,slip=10");
    ASSERT_TRUE(robot.IsObject() && human.IsObject());
    EXPECT_STREQ(human["difficulty"].GetString(), "adaptive");
    EXPECT_GT(human["adaptiveSpeed"].GetDouble(), 0);
    EXPECT_EQ(robot["autoplaySlips"].GetInt(), 0);
    EXPECT_GT(human["autoplaySlips"].GetInt(), 0);
    EXPECT_LT(human["typing"]["accuracy"].GetDouble(), robot["typing"]["accuracy"].GetDouble());
    EXPECT_LT(human["typing"]["rawWordsPerMinute"].GetDouble(),
              robot["typing"]["rawWordsPerMinute"].GetDouble());
    const rapidjson::Document again = runWith("again", "200,read=0.5,slip=10");
    EXPECT_EQ(again["autoplaySlips"].GetInt(), human["autoplaySlips"].GetInt());
}

} // namespace
} // namespace vexbolt
