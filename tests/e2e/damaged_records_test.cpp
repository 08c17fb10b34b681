/*
 * Each test follows one pattern: a first run of the program creates real data, the test damages it
 * on disk, and a later run has to recover. What happened is read from the program's log, from the
 * saved settings and from the copies kept aside. The fixture serves the tests of single records,
 * as it can open the settings file, change values and decrypt scores; the tests of whole files
 * work on the disk directly. The order matters throughout, since the damage needs files that an
 * earlier run has written.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "SettingsKeys.h"
#include "codec/Cryptor.h"
#include "content/GameSettings.h"
#include "test_paths.h"

// Saved records damaged between two runs of the real program, headless, with its embedded game
// server: nothing is lost for good, and what the server keeps comes back.

namespace vexbolt {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::runVexbolt;
using test::TempDir;

// Counts places where the part begins. The search goes on one character further, so overlapping
// matches count too: "aa" is found twice in "aaa".
size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// Holds one data folder and an in-memory copy of its settings file. Changes made with setValue
// reach the program only after saveSettings, and what a run has written is seen only after
// loadSettings. The records stay encrypted in the copy; best() decrypts one when asked.
class DamagedRecordsTest : public ::testing::Test {
protected:
    // The save key is read from the game's own config, so records written by the program can be
    // decrypted here. If loading fails, the fatal assertion keeps the test body from running.
    void SetUp() override {
        std::string error;
        auto settings = GameSettings::loadFile(std::string(VEXBOLT_SOURCE_DIR) + "/config/game.json", &error);
        ASSERT_TRUE(settings) << error;
        saveKey_ = settings->saveKey;
        data_ = dir_.file("data");
    }
    std::string settingsPath() const { return data_ + "/settings.json"; }
    void loadSettings() {
        doc_.Parse(readFile(settingsPath()).c_str());
        ASSERT_TRUE(doc_.IsObject()) << readFile(settingsPath());
    }
    void saveSettings() {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
        doc_.Accept(w);
        test::writeFile(settingsPath(), std::string(buffer.GetString(), buffer.GetSize()));
    }
    // A key that is absent or holds something other than a string gives an empty string, so a lost
    // record shows up as a failed comparison and not as a crash.
    std::string value(const std::string& key) const {
        auto it = doc_.FindMember(key.c_str());
        return it != doc_.MemberEnd() && it->value.IsString() ? it->value.GetString() : std::string();
    }
    // The key must already be in the document, because operator[] does not add members. The text
    // is copied into the document through its allocator, so a temporary string may be passed.
    void setValue(const std::string& key, const std::string& text) {
        doc_[key.c_str()].SetString(text.c_str(), static_cast<rapidjson::SizeType>(text.size()),
                                    doc_.GetAllocator());
    }
    // A score is encrypted with the save key followed by the name of its book, so a record
    // decrypts properly only under its own book. The hero record further down uses the save key
    // alone.
    std::string best(const char* book) const {
        return Cryptor::decryptAES128(saveKey_ + book, value(settings_key::bestScore(book)));
    }

    TempDir dir_;
    std::string data_;
    std::string saveKey_;
    rapidjson::Document doc_;
};

TEST_F(DamagedRecordsTest, AChangedDigitInEachRecordIsKeptAsideAndTheServersCopyComesBack) {
    // A logged-in player's Time Attack game, booked on the device and on the embedded server.
    const std::string first = dir_.file("first.log");
    ASSERT_EQ(
        runVexbolt("--headless --scene timeattack --seed 7 --autoplay --seconds 90 --player Ada --data-dir " +
                       data_,
                   first),
        0)
        << readFile(first);
    loadSettings();
    const std::string bestTimeAttack = best("TimeAttack");
    // The score must differ from an empty record, or its return after the damage would prove
    // nothing. The check on the typing history below does the same for that record.
    ASSERT_GT(std::stoi(bestTimeAttack), 0);
    const std::string history = value(settings_key::kTypingHistory);
    ASSERT_NE(history, "[]");

    // One hex digit changed in each encrypted record, one character in the plain typing history.
    const std::string keys[] = {settings_key::kGameLocalData, settings_key::kGameHero,
                                settings_key::bestScore("TimeAttack"), settings_key::bestScore("Speed")};
    for (const std::string& key : keys) {
        std::string text = value(key);
        // Position 5 is changed next, so the record must be long enough. This also catches a
        // record that the first run did not save.
        ASSERT_GT(text.size(), 8u) << key;
        // The replacement always differs from what was there: 'a' becomes 'b' and any other digit
        // becomes 'a'. The length stays the same and the text is still hex.
        text[5] = text[5] == 'a' ? 'b' : 'a';
        setValue(key, text);
    }
    // Only the first character is replaced, so the text no longer starts as a JSON array while the
    // rest stays as it was.
    setValue(settings_key::kTypingHistory, "7" + history.substr(1));
    saveSettings();
    // The next run rewrites the settings file, so its damaged text is held here for comparison
    // with the copies kept aside.
    const std::string damaged = readFile(settingsPath());

    // The next start goes through the loading screen to home, with the server.
    const std::string second = dir_.file("second.log");
    ASSERT_EQ(runVexbolt("--headless --seconds 20 --data-dir " + data_ + " --screenshot " +
                             dir_.file("home.png") + "@19",
                         second),
              0)
        << readFile(second);
    const std::string log = readFile(second);
    loadSettings();
    rapidjson::Document before;
    before.Parse(damaged.c_str());
    for (const std::string& key : keys) {
        // The damaged text must sit unchanged under the same key with the suffix added, even
        // though a usable record has taken its place.
        EXPECT_EQ(value(key + settings_key::kUnreadableSuffix), before[key.c_str()].GetString()) << key;
    }
    EXPECT_EQ(value(std::string(settings_key::kTypingHistory) + settings_key::kUnreadableSuffix),
              "7" + history.substr(1));
    // Four encrypted records and the typing history make five messages, one for each damaged
    // record.
    EXPECT_EQ(countOf(log, "kept as"), 5u) << log;

    EXPECT_EQ(best("TimeAttack"), bestTimeAttack) << "the best score came back from the server";
    EXPECT_EQ(value(settings_key::kTypingHistory), history) << "and the typing history";
    // For the hero it is enough that the record decrypts again and holds one with id 1; it is not
    // compared with the record from before.
    EXPECT_NE(Cryptor::decryptAES128(saveKey_, value(settings_key::kGameHero)).find(R"("id":"1")"),
              std::string::npos)
        << "a hero to play with";
    EXPECT_TRUE(fs::exists(dir_.file("home.png")));
}

} // namespace
} // namespace vexbolt

namespace vexbolt {
namespace {

// A sparse file of two gigabytes in place of the settings and of a package's version file: each
// counts as damaged without being read, and the start goes on to the home screen.
TEST(OversizedFiles, AHugeSettingsOrVersionFileCountsAsDamagedAndTheStartGoesOn) {
    TempDir dir;
    const std::string data = dir.file("data");
    // This run creates both the settings and the version file, and it also writes the first of the
    // two home screen entries counted at the end.
    ASSERT_EQ(runVexbolt("--headless --seconds 15 --data-dir " + data), 0);
    for (const char* file : {"/settings.json", "/.packages/pkg_packages_model_version.txt.version"}) {
        ASSERT_TRUE(fs::exists(data + file)) << file;
        // Growing a file this way fills it with zeros, and file systems with sparse files store
        // almost nothing for it. The size is 2 << 30 = 2147483648 bytes, too large for a 32-bit
        // int, hence the uintmax_t.
        fs::resize_file(data + file, uintmax_t{2} << 30);
    }
    const std::string log = dir.file("second.log");
    ASSERT_EQ(runVexbolt("--headless --seconds 15 --data-dir " + data, log), 0) << readFile(log);
    const std::string text = readFile(log);
    EXPECT_NE(text.find("larger than 1048576 bytes"), std::string::npos) << text;
    EXPECT_NE(text.find("more than the 128 a file of its kind may"), std::string::npos) << text;
    // Only the model package lost its version, so it is fetched once more. The resource package
    // still has a readable one and must not be fetched.
    EXPECT_EQ(countOf(text, "GET /packages/model.zip 200"), 1u) << "no version: the package comes again";
    EXPECT_EQ(countOf(text, "GET /packages/resource.zip 200"), 0u);
    // The full size shows that the oversized file itself was put aside, not a shortened copy.
    EXPECT_EQ(fs::file_size(data + "/settings.json.corrupt"), uintmax_t{2} << 30) << "kept aside";
    // The host log carries on from run to run: one entry from the first start and one from the
    // damaged start make two.
    EXPECT_EQ(countOf(readFile(data + "/host.log"), R"(trackScreen {"screenName":"HomeLayer"})"), 2u);
}

} // namespace
} // namespace vexbolt

namespace vexbolt {
namespace {

// Three runs share one data folder: the first creates the database, the second finds it damaged
// and replaces it, and the third must find the replacement in order and say nothing more.
TEST(EmbeddedServerDatabase, ADamagedOneIsMovedAsideAFreshOneStartedAndThatSaidOnce) {
    TempDir dir;
    const std::string data = dir.file("data");
    ASSERT_EQ(runVexbolt("--headless --seconds 1 --scene home --data-dir " + data), 0);
    const std::string database = data + "/server/vexbolt.sqlite";
    ASSERT_TRUE(fs::exists(database));
    std::string bytes = readFile(database);
    // An SQLite file begins with a 16-byte signature. Overwriting exactly those bytes with 16
    // others keeps the file's length but makes it unrecognisable as a database.
    bytes.replace(0, 16, "not a database!!");
    test::writeFile(database, bytes);

    const std::string second = dir.file("second.log");
    ASSERT_EQ(runVexbolt("--headless --seconds 15 --data-dir " + data, second), 0) << readFile(second);
    const std::string log = readFile(second);
    EXPECT_EQ(countOf(log, "its database is damaged"), 1u) << log;
    // The copy is compared with the bytes the test wrote, so the server may not have changed the
    // damaged file before moving it.
    EXPECT_EQ(readFile(database + ".corrupt"), bytes) << "kept byte for byte";
    // Not offline: the packages came from the fresh server.
    EXPECT_EQ(countOf(log, "GET /packages/model.zip 200"), 1u) << log;
    EXPECT_EQ(countOf(log, "did not start"), 0u) << log;

    const std::string third = dir.file("third.log");
    ASSERT_EQ(runVexbolt("--headless --seconds 8 --data-dir " + data, third), 0);
    // Any mention of damage here would mean that the fresh database was not kept, or that the old
    // copy was taken for a new problem.
    EXPECT_EQ(countOf(readFile(third), "damaged"), 0u) << "said once";
    // A second copy under a numbered name would show that a database had been put aside again.
    EXPECT_FALSE(fs::exists(database + ".corrupt.2"));
}

} // namespace
} // namespace vexbolt
