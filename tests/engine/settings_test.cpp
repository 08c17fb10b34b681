/*
 * Drives a settings store through real files in temporary folders and checks what reaches the disk
 * and what comes back. The store reads settings.json while it is being constructed and writes it
 * on flush(), so a second SettingsStore on the same folder plays the part of a restart. Input it
 * cannot accept is expected to be set aside under a .corrupt name with a log line, which is why a
 * LogCapture has to exist before the store whose loading it observes. The last test goes through
 * the process-wide instances of Files and SettingsStore instead of a local store.
 */
#include "engine/settings.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/files.h"
#include "engine/log.h"
#include "log_capture.h"
#include "test_paths.h"

namespace engine {
namespace {

using vexbolt::test::readFile;
using vexbolt::test::TempDir;
using vexbolt::test::writeFile;

// Directory iteration has no defined order, so the names are sorted before they are compared with
// a literal list. Comparing the whole folder also catches a stray temporary file that a check for
// one name would miss.
std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SettingsTest, ValuesSurviveARestart) {
    TempDir dir;
    {
        // The inner scope ends the first store before the second one is built, so the values can
        // reach the second store only through the file.
        SettingsStore store(dir.path());
        store.setBool("sound", true);
        // This number needs more than 32 bits, so a narrowing on the way to the file or back would
        // change it.
        store.setInt("coins", -1234567890123LL);
        // The two escaped bytes are one letter in UTF-8. The quotes, the newline and the backslash
        // must be escaped in JSON and restored on reading.
        store.setString("name", std::string("Zo\xc3\xab \"q\"\n\\"));
        // The explicit length of 3 is needed: built from the literal alone, the string would end
        // at the zero byte and hold just "a".
        store.setString("nul", std::string("a\0b", 3));
        store.setString("empty", "");
        store.setInt("gone", 1);
        store.remove("gone");
        ASSERT_TRUE(store.flush());
    }
    SettingsStore reloaded(dir.path());
    EXPECT_TRUE(reloaded.getBool("sound"));
    EXPECT_EQ(reloaded.getInt("coins"), -1234567890123LL);
    EXPECT_EQ(reloaded.getString("name"), std::string("Zo\xc3\xab \"q\"\n\\"));
    EXPECT_EQ(reloaded.getString("nul"), std::string("a\0b", 3));
    EXPECT_TRUE(reloaded.contains("empty"));
    EXPECT_FALSE(reloaded.contains("gone"));
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"settings.json"}))
        << "the temp file is renamed over the target";
}

TEST(SettingsTest, DefaultsForMissingKeysAndOtherTypes) {
    TempDir dir;
    SettingsStore store(dir.path());
    store.setInt("n", 3);
    store.setString("s", "x");
    // The caller's default comes back both for an absent key and for a value of another type: "n"
    // holds the integer 3, so getString gives "dflt" and does not convert it to "3".
    EXPECT_EQ(store.getInt("missing", 9), 9);
    EXPECT_EQ(store.getString("n", "dflt"), "dflt");
    EXPECT_TRUE(store.getBool("s", true));
    EXPECT_EQ(store.getInt("s", -1), -1);
    // Setting a key replaces its type along with its value, so getInt on "n" now falls back to 0
    // and no longer finds the old 3.
    store.setString("n", "now a string");
    EXPECT_EQ(store.getInt("n", 0), 0);
    EXPECT_EQ(store.getString("n"), "now a string");
}

TEST(SettingsTest, MissingFileStartsEmptyAndFlushCreatesTheFolder) {
    TempDir dir;
    std::string folder = dir.file("nested/deeper");
    SettingsStore store(folder);
    EXPECT_FALSE(store.contains("anything"));
    store.setBool("b", false);
    ASSERT_TRUE(store.flush());
    // The stored value is false and the default is true, so a false result can only have come from
    // the file.
    EXPECT_FALSE(SettingsStore(folder).getBool("b", true));
}

TEST(SettingsTest, DamagedFileIsMovedAsideAndTheStoreStartsEmpty) {
    // Besides broken JSON, the cases hold valid JSON whose root is an array or a string, and a
    // complete object followed by extra text. The store accepts nothing but a single object.
    const char* cases[] = {
        "", "{\"coins\": 12", "not json at all", "[1, 2, 3]", "\"just a string\"", "{\"a\": 1} trailing",
    };
    std::vector<std::string> texts(std::begin(cases), std::end(cases));
    texts.push_back("{\"coins\": " + std::string(200000, '[')); // would exhaust a recursive parser's stack
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        // A new folder for each text keeps the .corrupt name free, so the moved file gets the
        // plain name without a number.
        TempDir dir;
        writeFile(dir.file("settings.json"), text);
        vexbolt::test::LogCapture log;
        SettingsStore store(dir.path());
        EXPECT_FALSE(store.contains("coins"));
        EXPECT_EQ(readFile(dir.file("settings.json.corrupt")), text) << "kept byte for byte";
        EXPECT_FALSE(Files::fileExists(dir.file("settings.json")));
        // An assertion rather than an expectation, because the next line indexes the first
        // element.
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find("settings.json.corrupt"), std::string::npos) << log.lines[0];

        // The next flush writes a fresh file and leaves the damaged copy alone.
        store.setInt("coins", 5);
        ASSERT_TRUE(store.flush());
        EXPECT_EQ(SettingsStore(dir.path()).getInt("coins"), 5);
        EXPECT_EQ(readFile(dir.file("settings.json.corrupt")), text);
    }
}

TEST(SettingsTest, AFileLargerThanAnySettingsIsDamagedWithoutBeingRead) {
    // Sparse: two gigabytes on paper, nothing on disk; read whole it would cost that much memory.
    TempDir dir;
    const std::string path = dir.file("settings.json");
    writeFile(path, "{\"coins\": 12}");
    // Here truncate makes the file longer: the 13 written bytes are followed by a hole up to
    // 2147483648. The shift is done in off_t because 2 << 30 overflows a 32-bit int.
    ASSERT_EQ(::truncate(path.c_str(), off_t{2} << 30), 0);
    vexbolt::test::LogCapture log;
    SettingsStore store(dir.path());
    EXPECT_FALSE(store.contains("coins"));
    // The size is enough to recognise the moved file; comparing contents would read the two
    // gigabytes into memory.
    EXPECT_EQ(std::filesystem::file_size(dir.file("settings.json.corrupt")), uintmax_t{2} << 30);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("larger than 1048576 bytes"), std::string::npos) << log.lines[0];

    // Exactly at the limit still reads.
    TempDir limit;
    std::string text = "{\"coins\": 12}";
    // The object takes 13 characters, so kMaxFileBytes - 13 spaces bring the file to exactly
    // kMaxFileBytes. JSON permits white space after the root value, so the padding leaves it
    // valid.
    text.append(SettingsStore::kMaxFileBytes - text.size(), ' ');
    writeFile(limit.file("settings.json"), text);
    EXPECT_EQ(SettingsStore(limit.path()).getInt("coins"), 12);
}

// One value of a type the store does not hold costs that value only: the others are kept and
// written back, and the file as it was is kept aside.
TEST(SettingsTest, UnreadableValuesAreDroppedOneByOne) {
    // A fraction, an integer too large for a signed 64-bit value (2^64 - 1), an array, an object
    // and null.
    const char* cases[] = {
        R"({"a": 1.5})",  R"({"a": 18446744073709551615})", R"({"a": []})", R"({"a": {"b": 1}})",
        R"({"a": null})",
    };
    for (const char* bad : cases) {
        SCOPED_TRACE(bad);
        TempDir dir;
        std::string text = bad;
        // Position 1 is just after the opening brace and size() - 1 just before the closing one,
        // so {"a": 1.5} becomes {"coins": 12, "name": "Ann", "a": 1.5, "sound": true}. With good
        // values on both sides, a loader that stopped at the bad one would lose "sound".
        text.insert(1, R"("coins": 12, "name": "Ann", )");
        text.insert(text.size() - 1, R"(, "sound": true)");
        writeFile(dir.file("settings.json"), text);
        vexbolt::test::LogCapture log;
        {
            SettingsStore store(dir.path());
            EXPECT_FALSE(store.contains("a"));
            EXPECT_EQ(store.getInt("coins"), 12);
            EXPECT_EQ(store.getString("name"), "Ann");
            EXPECT_TRUE(store.getBool("sound"));
            // The cleaned settings are written during loading, so this flag already reports on
            // that save although the test has not called flush().
            EXPECT_FALSE(store.saveFailed());
        }
        EXPECT_EQ(readFile(dir.file("settings.json.corrupt")), text);
        ASSERT_EQ(log.lines.size(), 2u);
        EXPECT_NE(log.lines[0].find("\"a\""), std::string::npos) << log.lines[0];
        // Written back at once: the next start reads the good values without loss or a new copy.
        SettingsStore again(dir.path());
        EXPECT_EQ(again.getInt("coins"), 12);
        EXPECT_EQ(log.lines.size(), 2u);
        EXPECT_FALSE(Files::fileExists(dir.file("settings.json.corrupt.2")));
    }
}

TEST(SettingsTest, AFileThatIsNotARegularFileIsRefusedWithoutWaiting) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("settings.json").c_str(), 0600), 0);
    vexbolt::test::LogCapture log;
    SettingsStore store(dir.path()); // a blocking open would wait here for a writer for ever
    EXPECT_FALSE(store.contains("coins"));
    store.setInt("coins", 1);
    // Saving must fail too, since renaming a temporary file over the pipe would replace it.
    EXPECT_FALSE(store.flush());
    EXPECT_TRUE(store.saveFailed());
    struct stat info {};
    ASSERT_EQ(::lstat(dir.file("settings.json").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "left as it is";
}

TEST(SettingsTest, TemporaryFilesOfKilledSavesAreRemovedAtLoad) {
    TempDir dir;
    writeFile(dir.file("settings.json"), R"({"coins": 3})");
    // One leftover is cut off in the middle and the other is empty. Reading 3 rather than 4 shows
    // that the content of a temporary file is not taken over, and other.tmp-a1B2c3 shows that the
    // clean-up goes by the full settings.json prefix.
    writeFile(dir.file("settings.json.tmp-a1B2c3"), R"({"coins": 4)");
    writeFile(dir.file("settings.json.tmp-Zz9yY8"), "");
    writeFile(dir.file("other.tmp-a1B2c3"), "not ours");
    SettingsStore store(dir.path());
    EXPECT_EQ(store.getInt("coins"), 3);
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"other.tmp-a1B2c3", "settings.json"}));
}

TEST(SettingsTest, AnOlderDamagedCopyIsNotOverwritten) {
    TempDir dir;
    writeFile(dir.file("settings.json.corrupt"), "first");
    writeFile(dir.file("settings.json"), "second");
    // The text "second" is not JSON, so loading moves it aside; with .corrupt taken, the copy goes
    // to .corrupt.2.
    SettingsStore store(dir.path());
    EXPECT_EQ(readFile(dir.file("settings.json.corrupt")), "first");
    EXPECT_EQ(readFile(dir.file("settings.json.corrupt.2")), "second");
}

TEST(SettingsTest, WellFormedFileOfMixedTypesLoads) {
    TempDir dir;
    writeFile(dir.file("settings.json"), R"({"a": true, "b": -7, "c": "text", "d": 9223372036854775807})");
    SettingsStore store(dir.path());
    EXPECT_TRUE(store.getBool("a"));
    EXPECT_EQ(store.getInt("b"), -7);
    EXPECT_EQ(store.getString("c"), "text");
    // This is the largest signed 64-bit value. Passing it through a double would round it to 2^63,
    // so integers have to be parsed as integers.
    EXPECT_EQ(store.getInt("d"), INT64_MAX);
    EXPECT_FALSE(Files::fileExists(dir.file("settings.json.corrupt")));
}

// A failing write (the file-size limit stops it part-way) must leave the last good file untouched.
TEST(SettingsTest, FailedFlushKeepsThePreviousFile) {
    TempDir dir;
    SettingsStore store(dir.path());
    store.setString("name", "good");
    ASSERT_TRUE(store.flush());
    const std::string good = readFile(dir.file("settings.json"));

    store.setString("name", std::string(4096, 'x'));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 64;
    // Writing past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored the write returns an error instead, so this has to come before the limit is lowered.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    vexbolt::test::LogCapture log;
    bool flushed = store.flush();
    // The limit covers the whole process, so it is lifted before the checks below run. Only the
    // soft limit was lowered, and raising that again needs no privilege.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(flushed);
    EXPECT_TRUE(store.saveFailed());
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(readFile(dir.file("settings.json")), good);
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"settings.json"})) << "temp file removed";
    EXPECT_EQ(SettingsStore(dir.path()).getString("name"), "good");
}

TEST(SettingsTest, FlushIntoAReadOnlyFolderFailsAndKeepsThePreviousFile) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root ignores folder permissions";
    }
    TempDir dir;
    SettingsStore store(dir.path());
    store.setInt("level", 1);
    ASSERT_TRUE(store.flush());
    // Without write permission on the folder no file can be created or renamed in it, though
    // settings.json itself stays writable. A save that overwrote the file in place would therefore
    // succeed here and lose the old value.
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    store.setInt("level", 2);
    vexbolt::test::LogCapture log;
    EXPECT_FALSE(store.flush());
    chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(SettingsStore(dir.path()).getInt("level"), 1);
}

TEST(SettingsTest, InstanceLivesInTheWritableFolderAndResetReloads) {
    TempDir dir;
    // The path is set before instance() is used, because the instance's file lies in that folder.
    Files::instance().setWritablePath(dir.file("data"));
    SettingsStore::instance().setInt("coins", 40);
    EXPECT_EQ(SettingsStore::instance().filePath(), dir.file("data/settings.json"));
    ASSERT_TRUE(SettingsStore::instance().flush());
    SettingsStore::instance().setInt("coins", 41); // not flushed: lost on restart
    // Dropping the instance must not save the pending 41, or the next line would not see the
    // flushed 40.
    SettingsStore::resetForTesting();
    EXPECT_EQ(SettingsStore::instance().getInt("coins"), 40);
}

} // namespace
} // namespace engine
