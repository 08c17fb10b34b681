/*
 * Runs unpackPackage and removeTree against real files in a temporary folder and judges them by
 * what is left on disk. The fixture gives each test a fresh folder, in which writeZip builds p.zip
 * and the unpacker is pointed at storage/pkg. A good archive must give the same tree as the unzip
 * tool. A hostile, damaged or cancelled one must report failure and leave no destination folder,
 * and a destination that already exists must stay as it was. listTree turns a folder into a sorted
 * list, so two trees can be compared with a plain equality.
 */
#include "engine/package_unpack.h"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>

#include "test_paths.h"
#include "zip_fixture.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using vexbolt::test::readFile;
using vexbolt::test::TempDir;
using vexbolt::test::writeZip;
using vexbolt::test::ZipEntry;
using vexbolt::test::zipSymlink;

// Every path below `root`, relative and sorted, folders ending in '/'.
std::vector<std::string> listTree(const std::string& root) {
    std::vector<std::string> out;
    std::error_code ec;
    // The error code makes a root that does not exist yield an empty list instead of an exception.
    for (const auto& e : fs::recursive_directory_iterator(root, ec)) {
        std::string rel = fs::relative(e.path(), root).generic_string();
        // is_directory() follows links, so the link test is needed to list a link to a folder as a
        // plain entry, without the slash.
        out.push_back(e.is_directory() && !e.is_symlink() ? rel + "/" : rel);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Data that does not compress, so the archive holds more than one read buffer of it.
std::string noise(size_t size) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string out(size, '\0');
    for (char& c : out) {
        c = static_cast<char>(random());
    }
    return out;
}

class PackageUnpackTest : public ::testing::Test {
protected:
    // storage/ is the folder a package may fill; storage/pkg the unpack destination.
    std::string zip() const { return dir_.file("p.zip"); }
    std::string destination() const { return dir_.file("storage/pkg"); }
    // Allows two top-level folders, which is what the "unknown folder" case for images/ relies on.
    UnpackLimits limits() const {
        UnpackLimits l;
        l.allowedFolders = {"res", "sound"};
        return l;
    }

    TempDir dir_;
};

TEST_F(PackageUnpackTest, WritesEveryFileAsUnzipDoes) {
    // 700 KiB that cannot shrink followed by 300 KiB that shrinks to almost nothing, so one entry
    // covers both kinds of deflate data.
    const std::string big = noise(700 * 1024) + std::string(300 * 1024, 'a');
    ASSERT_TRUE(writeZip(zip(), {{"res/", ""},
                                 {"res/a.plist", "<plist/>"},
                                 {"res/deep/er/big.bin", big},
                                 {"res/empty/", ""},
                                 {"sound/click.mp3", "ID3", 0100755},
                                 {"sound/zero.txt", "", 0}}));

    UnpackResult result = unpackPackage(zip(), destination(), limits());
    ASSERT_TRUE(result.ok) << result.error;
    // Folder entries are not counted: six entries, two of them folders, leave four files. The byte
    // count is big.bin plus 8 for "<plist/>" and 3 for "ID3"; zero.txt adds nothing.
    EXPECT_EQ(result.filesWritten, 4u);
    EXPECT_EQ(result.bytesWritten, big.size() + 8 + 3);
    EXPECT_EQ(result.topLevel, (std::vector<std::string>{"res", "sound"}));

    // The outside tool unpacks the same archive to the same tree and bytes.
    const std::string reference = dir_.file("unzip");
    // Needs an unzip program on the PATH of the machine that runs the tests.
    ASSERT_EQ(std::system(("unzip -qq " + zip() + " -d " + reference).c_str()), 0);
    const std::vector<std::string> tree = listTree(destination());
    EXPECT_EQ(tree, listTree(reference));
    for (const std::string& path : tree) {
        if (path.back() != '/') {
            EXPECT_EQ(readFile(destination() + "/" + path), readFile(reference + "/" + path)) << path;
        }
    }
    // No executable bit, whatever the archive asked for.
    struct stat info {};
    ASSERT_EQ(::stat((destination() + "/sound/click.mp3").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(PackageUnpackTest, RefusesTheWholePackageAndWritesNothing) {
    struct Case {
        const char* what;
        std::vector<ZipEntry> entries;
        UnpackLimits limits;
    };
    // Each 6-byte file of the "too many bytes" case fits in 10 by itself; their sum of 12 does
    // not, so the limit has to be applied to the running total.
    UnpackLimits small;
    small.maxTotalBytes = 10;
    UnpackLimits few;
    few.maxEntries = 2;
    // Several cases put a good res/ok.txt before the bad entry, so an unpacker that stops at the
    // bad one without undoing the earlier file is caught.
    const std::vector<Case> cases = {
        {"parent folder", {{"res/ok.txt", "ok"}, {"res/../../escaped.txt", "x"}}, limits()},
        {"leading parent", {{"../escaped.txt", "x"}}, {}},
        {"absolute path", {{"res/ok.txt", "ok"}, {dir_.file("escaped.txt"), "x"}}, {}},
        {"symbolic link", {{"res/ok.txt", "ok"}, zipSymlink("res/link", "../../escaped.txt")}, limits()},
        {"link to a folder", {zipSymlink("res", "/tmp"), {"res/x.txt", "x"}}, {}},
        {"fifo", {{"res/pipe", "", 0010644}}, {}},
        {"top-level file", {{"res/ok.txt", "ok"}, {"settings.json", "{}"}}, limits()},
        {"unknown folder", {{"images/a.png", "x"}}, limits()},
        {"too many bytes", {{"res/a.txt", "123456"}, {"res/b.txt", "123456"}}, small},
        {"too many entries", {{"res/a", "1"}, {"res/b", "2"}, {"res/c", "3"}}, few},
        {"file where a folder is", {{"res/a", "1"}, {"res/a/b", "2"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeZip(zip(), c.entries));
        // Taken after the archive is written, so p.zip is in both lists.
        const std::vector<std::string> before = listTree(dir_.path());
        UnpackResult result = unpackPackage(zip(), destination(), c.limits);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.empty());
        // symlink_status does not follow links, so even a dangling link left at the destination
        // counts as existing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(destination())));
        // The absolute path aims here. From storage/pkg, "../escaped.txt" would land in storage/
        // instead, which the tree comparison below catches.
        EXPECT_FALSE(fs::exists(dir_.file("escaped.txt")));
        // At most the (empty) parent folder of the destination appeared.
        std::vector<std::string> after = listTree(dir_.path());
        std::erase(after, "storage/");
        EXPECT_EQ(after, before);
    }
}

TEST_F(PackageUnpackTest, DamagedArchivesFailAndLeaveNoFolder) {
    ASSERT_TRUE(writeZip(zip(), {{"res/big.bin", noise(200 * 1024)}, {"res/b.txt", std::string(5000, 'b')}}));
    const std::string whole = readFile(zip());
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string flipped = whole;
    // The second entry is at most about 5000 bytes against 200 KiB of noise, so a third of the way
    // in is well within the first. XOR with a nonzero value is sure to change the byte.
    flipped[flipped.size() / 3] ^= 0x55; // inside the first entry's data: a checksum error
    // A zip's end record is at least 22 bytes long, so dropping the last 10 leaves it incomplete.
    const std::vector<Case> cases = {
        {"cut in half", whole.substr(0, whole.size() / 2)},
        {"cut before the end record", whole.substr(0, whole.size() - 10)},
        {"flipped byte", flipped},
        {"not a zip", "hello"},
        {"empty file", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vexbolt::test::writeFile(zip(), c.bytes);
        UnpackResult result = unpackPackage(zip(), destination(), {});
        EXPECT_FALSE(result.ok);
        // A folder left behind would also spoil the next case, which would then be refused for its
        // existing destination and not for its damage.
        EXPECT_FALSE(fs::exists(destination()));
    }
    UnpackResult missing = unpackPackage(dir_.file("none.zip"), destination(), {});
    EXPECT_FALSE(missing.ok);
}

TEST_F(PackageUnpackTest, AnExistingDestinationIsLeftAlone) {
    ASSERT_TRUE(writeZip(zip(), {{"res/a.txt", "new"}}));
    ASSERT_TRUE(fs::create_directories(destination() + "/res"));
    vexbolt::test::writeFile(destination() + "/res/a.txt", "old");
    EXPECT_FALSE(unpackPackage(zip(), destination(), {}).ok);
    EXPECT_EQ(readFile(destination() + "/res/a.txt"), "old");
}

TEST_F(PackageUnpackTest, CancellingStopsAndCleansUp) {
    ASSERT_TRUE(writeZip(zip(), {{"res/a.bin", noise(1 << 20)}}));
    // Set before the call, so the result does not depend on the timing of a second thread.
    std::atomic<bool> cancel{true};
    UnpackResult result = unpackPackage(zip(), destination(), {}, &cancel);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(fs::exists(destination()));
}

TEST(RemoveTree, RemovesLinksNotWhatTheyPointAt) {
    TempDir dir;
    fs::create_directories(dir.file("keep"));
    vexbolt::test::writeFile(dir.file("keep/precious.txt"), "x");
    fs::create_directories(dir.file("gone/sub"));
    // The link sits one level down, so the removal meets it while recursing and must delete the
    // link without entering keep/.
    fs::create_directory_symlink(dir.file("keep"), dir.file("gone/sub/link"));
    EXPECT_TRUE(removeTree(dir.file("gone")));
    EXPECT_FALSE(fs::exists(dir.file("gone")));
    EXPECT_EQ(readFile(dir.file("keep/precious.txt")), "x");
    // A path that does not exist counts as removed.
    EXPECT_TRUE(removeTree(dir.file("never-was")));
}

} // namespace
} // namespace engine
