#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "engine/image.h"
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;
using vexbolt::test::countOf;
using vexbolt::test::readFile;
using vexbolt::test::runVexbolt;
using vexbolt::test::TempDir;

// How many distinct colours a screenshot holds (a blank or failed frame has one).
size_t colours(const std::string& png) {
    // An unreadable picture counts as 0 colours, so the caller's check fails instead of crashing.
    engine::RefPtr<engine::Image> image = engine::Image::createFromFile(png);
    if (!image) {
        return 0;
    }
    std::set<uint32_t> seen;
    const std::vector<uint8_t>& p = image->pixels();
    // Looks at one pixel in 97, at 4 bytes a pixel, which is about 3,700 samples for a 450 by 800
    // picture. The result is therefore a lower bound on the colours present.
    for (size_t i = 0; i + 3 < p.size(); i += 4 * 97) {
        // Packs red, green and blue into one number and leaves alpha out: 1, 2, 3 becomes 1 + 512
        // + 196608 = 197121.
        seen.insert(p[i] | p[i + 1] << 8 | p[i + 2] << 16);
    }
    return seen.size();
}

// The program as a player first starts it: splash, loading with both downloads from the embedded
// server, then home, all on the virtual clock; a second start finds the packages current.
TEST(StartUp, AFreshDataFolderDownloadsBothPackagesAndEndsOnTheHomeScreen) {
    TempDir dir;
    const std::string data = dir.file("data");
    const std::string log = dir.file("first.log");
    // Each screenshot is given as file@seconds; all three moments, 1, 3.5 and 14, fall before the
    // run ends at 15.
    ASSERT_EQ(runVexbolt("--headless --seconds 15 --data-dir " + data + " --screenshot " +
                             dir.file("splash.png") + "@1 --screenshot " + dir.file("loading.png") +
                             "@3.5 --screenshot " + dir.file("home.png") + "@14",
                         log),
              0)
        << readFile(log);
    const std::string first = readFile(log);
    EXPECT_EQ(countOf(first, "GET /packages/model.zip 200"), 1u) << first;
    EXPECT_EQ(countOf(first, "GET /packages/resource.zip 200"), 1u) << first;
    for (const char* file : {".packages/pkg_packages_model_version.txt.version",
                             ".packages/pkg_packages_resource_version.txt.version", "models/GameConfig.json",
                             "res/vexbolt_texture_1.plist", "sound/click.mp3", "objects"}) {
        EXPECT_TRUE(fs::exists(data + "/" + file)) << file;
    }
    // The stored version has no final newline while the built file has one, so it is added before
    // comparing.
    EXPECT_EQ(readFile(data + "/.packages/pkg_packages_model_version.txt.version") + "\n",
              readFile(std::string(VEXBOLT_BINARY_DIR) + "/packages/model_version.txt"));
    const std::string host = readFile(data + "/host.log");
    EXPECT_NE(host.find("VersionSelector"), std::string::npos);
    EXPECT_NE(host.find(R"(trackScreen {"screenName":"HomeLayer"})"), std::string::npos) << host;
    for (const char* shot : {"splash.png", "loading.png", "home.png"}) {
        EXPECT_GT(colours(dir.file(shot)), 10u) << shot;
    }

    // The second start checks the versions and downloads nothing.
    const std::string again = dir.file("second.log");
    // Uses the same data folder but a log of its own, so the request counts below cover this run
    // alone.
    ASSERT_EQ(runVexbolt("--headless --seconds 8 --data-dir " + data, again), 0);
    const std::string second = readFile(again);
    EXPECT_EQ(countOf(second, "GET /packages/model_version.txt 200"), 1u) << second;
    EXPECT_EQ(countOf(second, ".zip"), 0u) << second;
    // The host log carries on across runs, so two home screens mean one from each start.
    EXPECT_EQ(countOf(readFile(data + "/host.log"), R"(trackScreen {"screenName":"HomeLayer"})"), 2u);
}

} // namespace
