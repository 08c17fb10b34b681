/*
 * Checks how file names are resolved through search paths and the resource root, and how files and
 * folders are read, written and created. Lookups go through files_, the fixture's own object over
 * a temporary tree, where each file's text names the folder it lies in, so a read shows which
 * folder won. Resolved paths are remembered, and several tests change the tree or the settings to
 * make sure that no stale answer comes back. The environment test has to restore the variables it
 * sets.
 */
#include "engine/files.h"

#include "engine/application.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_paths.h"

namespace engine {
namespace {

using vexbolt::test::readFile;
using vexbolt::test::TempDir;
using vexbolt::test::writeFile;

bool isDir(const std::string& path) {
    struct stat info {};
    // stat() follows links, so a link to a folder counts; a path that cannot be examined gives
    // false.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A resource root with two relative search folders, plus one absolute folder outside it:
//   root/: a.txt b.txt c.txt sub/deep.txt
//   root/pack/: a.txt
//   root/base/: a.txt b.txt
//   outside/: c.txt
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The slash at the end lets names be appended directly.
        root_ = dir_.file("root") + "/";
        outside_ = dir_.file("outside") + "/";
        ASSERT_TRUE(Files::createDirectories(root_ + "sub"));
        ASSERT_TRUE(Files::createDirectories(root_ + "pack"));
        ASSERT_TRUE(Files::createDirectories(root_ + "base"));
        ASSERT_TRUE(Files::createDirectories(outside_));
        for (const char* name : {"a.txt", "b.txt", "c.txt", "sub/deep.txt"}) {
            writeFile(root_ + name, std::string("root:") + name);
        }
        writeFile(root_ + "pack/a.txt", "pack:a.txt");
        writeFile(root_ + "base/a.txt", "base:a.txt");
        writeFile(root_ + "base/b.txt", "base:b.txt");
        writeFile(outside_ + "c.txt", "outside:c.txt");
        files_.setResourceRoot(root_);
    }

    TempDir dir_;
    std::string root_, outside_;
    Files files_;
};

TEST_F(FilesTest, SearchPathsInOrderThenTheResourceRoot) {
    // Entries may come with or without the slash at the end. outside_ is absolute and used as it
    // is, the others are taken from the resource root, and the empty entry stands for the root
    // itself.
    files_.setSearchPaths({"pack", "base/", outside_, ""});
    struct Case {
        const char* name;
        std::string expected;
    };
    const Case cases[] = {
        {"a.txt", "pack:a.txt"},               // first search path wins
        {"b.txt", "base:b.txt"},               // second one
        {"c.txt", "outside:c.txt"},            // absolute search path
        {"sub/deep.txt", "root:sub/deep.txt"}, // only in the root
    };
    for (const Case& c : cases) {
        EXPECT_EQ(files_.readText(c.name).value_or("<none>"), c.expected) << c.name;
    }
    EXPECT_EQ(files_.fullPathForFilename("a.txt"), root_ + "pack/a.txt");
    EXPECT_EQ(files_.fullPathForFilename("c.txt"), outside_ + "c.txt");
}

TEST_F(FilesTest, ResourceRootIsSearchedLastEvenWhenListedFirst) {
    // Both the empty entry and root_ name the resource root and stand before base, yet the base
    // copy of a.txt must win.
    files_.setSearchPaths({"", root_, "base"});
    EXPECT_EQ(files_.readText("a.txt"), "base:a.txt");
}

TEST_F(FilesTest, AddSearchPathFrontBackWithoutDuplicates) {
    files_.addSearchPath("base");
    files_.addSearchPath("pack", true);
    files_.addSearchPath("base/", true); // already listed: stays where it is
    files_.addSearchPath(outside_);
    // The list holds each path with its slash, so base and base/ are the same entry.
    EXPECT_EQ(files_.searchPaths(), (std::vector<std::string>{"pack/", "base/", outside_}));
    EXPECT_EQ(files_.readText("a.txt"), "pack:a.txt");
}

TEST_F(FilesTest, AbsoluteNamesAndOddInput) {
    files_.setSearchPaths({"pack"});
    EXPECT_EQ(files_.fullPathForFilename(outside_ + "c.txt"), outside_ + "c.txt");
    struct Case {
        std::string name;
        bool found;
    };
    // ../root/b.txt fails from pack, where it means root/root/b.txt, and is found from the root
    // itself. The length 10 keeps the zero byte inside the name; a C call would stop there and see
    // the existing a.txt, so such a name has to be refused.
    const Case cases[] = {
        {"", false},
        {"missing.txt", false},
        {"sub", false}, // a folder is not a file
        {"sub/", false},
        {outside_ + "missing.txt", false},
        {"../root/b.txt", true}, // looked up inside each search path as given
        {"../../nowhere/../../x", false},
        {std::string("a.txt\0.png", 10), false},
        {"/", false},
        {"//", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(files_.exists(c.name), c.found) << c.name;
        EXPECT_EQ(files_.readText(c.name).has_value(), c.found) << c.name;
    }
}

TEST_F(FilesTest, ResolvedNamesFollowEveryChangeOfWhatTheyResolveAgainst) {
    files_.setSearchPaths({"base"});
    EXPECT_EQ(files_.fullPathForFilename("a.txt"), root_ + "base/a.txt");
    EXPECT_EQ(files_.fullPathForFilename("b.txt"), root_ + "base/b.txt");

    files_.addSearchPath("pack", true);
    EXPECT_EQ(files_.fullPathForFilename("a.txt"), root_ + "pack/a.txt");
    files_.setSearchPaths({"base"});
    EXPECT_EQ(files_.fullPathForFilename("a.txt"), root_ + "base/a.txt");

    // A file written in front of the one found so far.
    ASSERT_EQ(files_.fullPathForFilename("c.txt"), root_ + "c.txt");
    // This write goes through Files, so the next lookup must see it without a purge.
    ASSERT_TRUE(Files::writeFileAtomically(root_ + "base/c.txt", "base:c.txt"));
    EXPECT_EQ(files_.fullPathForFilename("c.txt"), root_ + "base/c.txt");

    // Folders changed behind the search paths' back, as a package install does, then announced.
    ASSERT_EQ(::rename((root_ + "base").c_str(), (root_ + "gone").c_str()), 0);
    // rename() bypasses Files, so paths remembered from base have to be dropped explicitly.
    Files::purgeCachedPaths();
    EXPECT_EQ(files_.fullPathForFilename("b.txt"), root_ + "b.txt");
    EXPECT_EQ(files_.readText("a.txt"), "root:a.txt");

    // A new root.
    const std::string otherRoot = dir_.file("other") + "/";
    ASSERT_TRUE(Files::createDirectories(otherRoot));
    writeFile(otherRoot + "b.txt", "other:b.txt");
    files_.setResourceRoot(otherRoot);
    EXPECT_EQ(files_.readText("b.txt"), "other:b.txt");
    // An unresolved name gives an empty string; a.txt was left behind under the old root.
    EXPECT_EQ(files_.fullPathForFilename("a.txt"), "");
}

TEST_F(FilesTest, AReadOfAResolvedFileRemovedSinceFindsTheNextOne) {
    files_.setSearchPaths({"pack", "base"});
    ASSERT_EQ(files_.readText("a.txt"), "pack:a.txt");
    // Removed directly and without a purge, so the read itself has to notice that the remembered
    // path is gone and search again.
    ASSERT_EQ(::unlink((root_ + "pack/a.txt").c_str()), 0);
    EXPECT_EQ(files_.readText("a.txt"), "base:a.txt");
    EXPECT_EQ(files_.fullPathForFilename("a.txt"), root_ + "base/a.txt");
    ASSERT_TRUE(files_.readBytes("sub/deep.txt").has_value());
    ASSERT_EQ(::unlink((root_ + "sub/deep.txt").c_str()), 0);
    // No other folder holds this name, so the new search ends with no value.
    EXPECT_FALSE(files_.readBytes("sub/deep.txt").has_value());
}

TEST_F(FilesTest, ReadBytesKeepsBinaryContent) {
    // The explicit length is needed because the first byte is zero; built from a C string alone,
    // data would be empty.
    const std::string data("\x00\xff\x10\n\r", 5);
    writeFile(root_ + "blob.bin", data);
    auto bytes = files_.readBytes("blob.bin");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), data);
    writeFile(root_ + "empty.bin", "");
    // An empty file must give a present but empty result. The fallback has one element, so a
    // failed read would show size 1.
    EXPECT_EQ(files_.readBytes("empty.bin").value_or(std::vector<unsigned char>{1}).size(), 0u);
}

TEST_F(FilesTest, AFileOverItsReadersLimitReadsAsNothing) {
    // The limit is inclusive: 128 bytes pass with a limit of 128, 129 do not.
    writeFile(root_ + "version.txt", std::string(128, '7'));
    EXPECT_EQ(files_.readText("version.txt", 128).value_or("").size(), 128u);
    writeFile(root_ + "version.txt", std::string(129, '7'));
    EXPECT_FALSE(files_.readText("version.txt", 128));
    EXPECT_FALSE(files_.readBytes("version.txt", 128));
    // A sparse file far over the default limit is refused before anything is allocated.
    writeFile(root_ + "huge.png", "");
    // 2 << 30 is 2147483648, one more than a 32-bit int can hold, so the shift is done in off_t.
    ASSERT_EQ(::truncate((root_ + "huge.png").c_str(), off_t{2} << 30), 0);
    EXPECT_FALSE(files_.readBytes("huge.png"));
}

TEST_F(FilesTest, WritablePathDefaultsUnderXdgDataHome) {
    // Copied into a string because the setenv() calls below may invalidate the pointer from
    // getenv(). hadValue keeps an unset variable apart from an empty one when it is restored.
    std::string saved = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    bool hadValue = std::getenv("XDG_DATA_HOME") != nullptr;
    setenv("XDG_DATA_HOME", dir_.file("xdg").c_str(), 1);
    engine::setApplicationName("vexbolt"); // the folder takes the program's name

    Files files;
    EXPECT_EQ(files.writablePath(), dir_.file("xdg") + "/vexbolt/");
    EXPECT_TRUE(isDir(dir_.file("xdg/vexbolt"))) << "created on first use";

    Files fallback;
    // Set after fallback is constructed, as the environment is read when the path is asked for. A
    // relative XDG_DATA_HOME is passed over in favour of .local/share under HOME.
    setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", dir_.file("home").c_str(), 1);
    EXPECT_EQ(fallback.writablePath(), dir_.file("home") + "/.local/share/vexbolt/");
    EXPECT_TRUE(isDir(dir_.file("home/.local/share/vexbolt")));

    files.setWritablePath(dir_.file("explicit"));
    EXPECT_EQ(files.writablePath(), dir_.file("explicit") + "/");
    EXPECT_TRUE(isDir(dir_.file("explicit")));

    setenv("HOME", home.c_str(), 1);
    if (hadValue) {
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

TEST_F(FilesTest, CreateDirectories) {
    const std::string base = dir_.path();
    struct Case {
        std::string path;
        bool ok;
    };
    const Case cases[] = {
        {base + "/one/two/three", true},   {base + "/one/two/three", true}, // exists already
        {base + "/trailing/slash/", true}, {base + "//double//slash", true}, {"", false},
        {root_ + "a.txt/below", false}, // a file stands in the way
        {root_ + "a.txt", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Files::createDirectories(c.path), c.ok) << c.path;
        if (c.ok) {
            EXPECT_TRUE(isDir(c.path)) << c.path;
        }
    }
    // x does not exist yet, so its child cannot be made; once x exists, creating it again counts
    // as success.
    EXPECT_FALSE(Files::createDirectory(base + "/x/y")) << "one level only";
    EXPECT_TRUE(Files::createDirectory(base + "/x"));
    EXPECT_TRUE(Files::createDirectory(base + "/x"));
}

TEST_F(FilesTest, WriteFileAtomicallyReplacesTheWholeFile) {
    const std::string path = dir_.file("out.txt");
    ASSERT_TRUE(Files::writeFileAtomically(path, "a longer first version"));
    // The second text is shorter, so any tail left over from the first would show.
    ASSERT_TRUE(Files::writeFileAtomically(path, "short"));
    EXPECT_EQ(readFile(path), "short");
    EXPECT_FALSE(Files::writeFileAtomically(dir_.file("no/such/folder/f.txt"), "x"));
    // A path ending in a slash names a folder and leaves no file name to write.
    EXPECT_FALSE(Files::writeFileAtomically(dir_.path() + "/", "x"));
    EXPECT_FALSE(Files::writeFileAtomically("", "x"));
}

} // namespace
} // namespace engine
