// Checks the built art against assets/manifest.txt: every frame, skeleton animation, effect animation,
// particle file, sound and font the game names exists where the game looks for it, and the packages unpack to
// the folders the loading screen adds to the search paths.
#include "engine/atlas.h"
#include "engine/files.h"
#include "engine/particles.h"
#include "engine/skeleton_atlas.h"
#include "engine/skeleton_data.h"
#include "test_paths.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vexbolt::test::readFile;

// The directories come from macros set by the build. The packages are looked for in the build
// directory, the shipped resources in a directory of their own. The order of the definitions
// matters, since kPackages is built from kBinary.
const std::string kBinary = VEXBOLT_BINARY_DIR;
const std::string kResources = VEXBOLT_RESOURCE_DIR;
const std::string kPackages = kBinary + "/packages";

// Manifest sections: name -> lines (comments and blank lines dropped).
std::map<std::string, std::vector<std::string>> readManifest() {
    // A manifest that cannot be opened gives an empty map and no error; the test that looks for
    // every section then fails.
    std::ifstream in(std::string(VEXBOLT_SOURCE_DIR) + "/assets/manifest.txt");
    std::map<std::string, std::vector<std::string>> sections;
    std::string line, current;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line[0] == '[') {
            // For "[frames]" the bracket is found at 7, so 6 characters from position 1 are taken:
            // "frames". Lines that follow belong to that name until the next header, and a section
            // that appears twice is joined.
            current = line.substr(1, line.find(']') - 1);
            continue;
        }
        sections[current].push_back(line);
    }
    return sections;
}

// "NAME: a b c" -> {NAME, {a, b, c}}
std::pair<std::string, std::vector<std::string>> splitNamed(const std::string& line) {
    // The name runs up to the first colon and may hold spaces, as "loading screen" does; the words
    // after it may not, since they are split at blanks. A line without a colon gives the whole
    // line as the name, and its words as the list too.
    const size_t colon = line.find(':');
    std::vector<std::string> words;
    std::istringstream rest(line.substr(colon + 1));
    for (std::string w; rest >> w;) {
        words.push_back(w);
    }
    return {line.substr(0, colon), words};
}

bool exists(const std::string& path) {
    return engine::Files::fileExists(path);
}

class AssetsTest : public ::testing::Test {
protected:
    // The manifest is read once for the suite. It is static because each test gets a fixture
    // object of its own.
    static void SetUpTestSuite() { manifest_ = readManifest(); }
    // Every test starts from a fresh world, so the paths and atlases are set up for each.
    void SetUp() override {
        engine::Files& files = engine::Files::instance();
        // The root and the search paths must be in place before the atlases are added, because the
        // plists are named without a folder. An atlas that fails to load ends the set-up, and the
        // test body is then not run.
        files.setResourceRoot(kResources);
        files.setSearchPaths(
            {"img", "fonts", kPackages + "/res", kPackages + "/sound", kPackages + "/objects"});
        for (const std::string& plist : manifest_["atlases"]) {
            ASSERT_TRUE(engine::Atlases::instance().addFile(plist)) << plist;
        }
    }

    static std::map<std::string, std::vector<std::string>> manifest_;
};

std::map<std::string, std::vector<std::string>> AssetsTest::manifest_;

// The other tests look sections up with operator[], which creates an empty one for a missing name,
// and their loops would then pass without checking a thing. This test makes an empty or misspelt
// section fail.
TEST_F(AssetsTest, ManifestListsEveryKind) {
    for (const char* section :
         {"frames", "atlases", "pictures", "skeletons", "objects", "particles", "sounds", "fonts"}) {
        EXPECT_FALSE(manifest_[section].empty()) << section;
    }
}

TEST_F(AssetsTest, EveryNamedFrameIsInAnAtlas) {
    for (const std::string& frame : manifest_["frames"]) {
        EXPECT_TRUE(engine::Atlases::instance().hasFrame(frame)) << frame;
    }
}

// The packer's output read back through the engine's loader: each frame keeps its SVG's size, lies inside its
// page and keeps the 2 px gap to every other frame.
TEST_F(AssetsTest, PackedFramesRoundTripThroughTheLoader) {
    // Takes each key directly followed by a dictionary as a frame name, with "frames" itself left
    // out below. A plist with another key of that kind would fail the lookup of that name.
    const std::regex key("<key>([^<]+)</key>\\s*<dict>");
    // Expects width before height in the svg tag, both as plain numbers without a unit.
    const std::regex svgSize("<svg[^>]*width=\"([0-9.]+)\"[^>]*height=\"([0-9.]+)\"");
    for (const std::string& plist : manifest_["atlases"]) {
        const std::string path = engine::Files::instance().fullPathForFilename(plist);
        ASSERT_FALSE(path.empty()) << plist;
        const std::string xml = readFile(path);
        std::vector<std::pair<std::string, engine::Rect>> rects;
        for (auto it = std::sregex_iterator(xml.begin(), xml.end(), key); it != std::sregex_iterator();
             ++it) {
            const std::string name = (*it)[1];
            if (name == "frames") {
                continue; // the dictionary that holds the frames
            }
            engine::SpriteFrame* frame = engine::Atlases::instance().findFrame(name);
            ASSERT_NE(frame, nullptr) << plist << ": " << name;
            const engine::Rect r = frame->getRect();
            const engine::Size page = frame->getTexture()->size();
            EXPECT_TRUE(r.origin.x >= 0 && r.origin.y >= 0 && r.origin.x + r.size.width <= page.width &&
                        r.origin.y + r.size.height <= page.height)
                << name;
            EXPECT_LE(std::max(page.width, page.height), 2048) << plist;
            // The last four characters, an extension such as ".png", are cut off to find the
            // drawing that the frame was made from.
            const std::string svg = readFile(std::string(VEXBOLT_SOURCE_DIR) + "/assets/art/frames/" +
                                             name.substr(0, name.size() - 4) + ".svg");
            std::smatch m;
            ASSERT_TRUE(std::regex_search(svg, m, svgSize)) << name;
            // Sizes are rounded up to whole pixels: a drawing 40.2 wide must fill a frame of 41.
            EXPECT_EQ(r.size.width, std::ceil(std::stod(m[1]))) << name;
            EXPECT_EQ(r.size.height, std::ceil(std::stod(m[2]))) << name;
            rects.push_back({name, r});
        }
        ASSERT_FALSE(rects.empty()) << plist;
        // Compares each pair of frames once. Only frames of the same plist are compared, as frames
        // of different atlases may have equal coordinates.
        for (size_t i = 0; i < rects.size(); ++i) {
            for (size_t j = i + 1; j < rects.size(); ++j) {
                const engine::Rect& a = rects[i].second;
                const engine::Rect& b = rects[j].second;
                // One free direction is enough. With a at x = 0 and 30 wide, b may start at x =
                // 32, since 0 + 30 + 2 <= 32; at 31 the two must be apart vertically or be 2 px
                // clear on the other side.
                const bool apart = a.origin.x + a.size.width + 2 <= b.origin.x ||
                                   b.origin.x + b.size.width + 2 <= a.origin.x ||
                                   a.origin.y + a.size.height + 2 <= b.origin.y ||
                                   b.origin.y + b.size.height + 2 <= a.origin.y;
                EXPECT_TRUE(apart) << plist << ": " << rects[i].first << " and " << rects[j].first;
            }
        }
    }
}

// Looks in the resource folder by full path and not through the search paths, so a file that only
// exists in a package does not count. The size limit turns down a font that exists but is empty or
// a mere stub.
TEST_F(AssetsTest, FirstAtlasAndPicturesShipInImg) {
    EXPECT_TRUE(exists(kResources + "/img/vexbolt_texture_0.plist"));
    EXPECT_TRUE(exists(kResources + "/img/vexbolt_texture_0.png"));
    for (const std::string& picture : manifest_["pictures"]) {
        EXPECT_TRUE(exists(kResources + "/img/" + picture)) << picture;
    }
    for (const std::string& font : manifest_["fonts"]) {
        EXPECT_GT(readFile(kResources + "/fonts/" + font).size(), 10000u) << font;
    }
}

TEST_F(AssetsTest, SkeletonsHaveTheirAnimationsAndAllRegions) {
    for (const std::string& line : manifest_["skeletons"]) {
        const auto [name, animations] = splitNamed(line);
        // The loading figure ships in img/; every other skeleton comes with the resource package.
        const std::string dir = name == "loading screen" ? kResources + "/img/" : kPackages + "/res/";
        const std::string atlasText = readFile(dir + name + ".atlas");
        // The atlas is parsed first because the skeleton's attachments are resolved against it.
        // Exactly one page is required, and so checking the first page's picture is enough.
        auto atlas = engine::SkeletonAtlasData::parse(atlasText, name + ".atlas");
        ASSERT_TRUE(atlas.has_value()) << name;
        ASSERT_EQ(atlas->pages().size(), 1u) << name;
        EXPECT_TRUE(exists(dir + atlas->pages()[0].file)) << name;
        auto skeleton =
            engine::SkeletonData::parse(readFile(dir + name + ".json"), *atlas, 1.0f, name + ".json");
        ASSERT_TRUE(skeleton.has_value()) << name;
        for (const std::string& animation : animations) {
            EXPECT_NE(skeleton->findAnimation(animation), nullptr) << name << " " << animation;
        }
        // Every slot's setup attachment resolved against the atlas.
        for (size_t s = 0; s < skeleton->slots().size(); ++s) {
            // An empty name means that the slot shows nothing in the setup pose, so there is
            // nothing to look up.
            const std::string& attachment = skeleton->slots()[s].attachment;
            if (!attachment.empty()) {
                EXPECT_NE(skeleton->findAttachment(static_cast<int>(s), attachment), nullptr)
                    << name << " " << attachment;
            }
        }
    }
}

TEST_F(AssetsTest, EffectAnimationsUseFramesOfTheEffectAtlas) {
    for (const std::string& line : manifest_["objects"]) {
        const auto [name, animations] = splitNamed(line);
        rapidjson::Document doc;
        doc.Parse(readFile(kPackages + "/objects/" + name + ".json").c_str());
        // Also catches text that is not valid JSON: the document is then left null, which is no
        // object.
        ASSERT_TRUE(doc.IsObject()) << name;
        ASSERT_TRUE(doc.HasMember("startFrame") && doc["startFrame"].IsString()) << name;
        EXPECT_TRUE(engine::Atlases::instance().hasFrame(doc["startFrame"].GetString())) << name;
        std::set<std::string> defined;
        for (const auto& anim : doc["animate"].GetArray()) {
            // Gathers the names the file defines, to be compared with the manifest's. A file may
            // define more animations than the manifest lists, but not fewer, and each needs at
            // least one frame.
            defined.insert(anim["name"].GetString());
            ASSERT_FALSE(anim["frames"].Empty()) << name;
            for (const auto& frame : anim["frames"].GetArray()) {
                EXPECT_TRUE(engine::Atlases::instance().hasFrame(frame.GetString()))
                    << name << " " << frame.GetString();
            }
        }
        for (const std::string& animation : animations) {
            EXPECT_TRUE(defined.count(animation)) << name << " " << animation;
        }
    }
}

TEST_F(AssetsTest, ParticleFilesParseAndDrawFramesOfTheEffectAtlas) {
    for (const std::string& file : manifest_["particles"]) {
        const std::string xml = readFile(kPackages + "/res/" + file);
        // A new config for each file, so that no value from the file before can stand in for a
        // missing one.
        engine::ParticleConfig config;
        ASSERT_TRUE(engine::parseParticleConfig(xml, file, config)) << file;
        EXPECT_TRUE(engine::Atlases::instance().hasFrame(config.frameName)) << file;
        EXPECT_GT(config.duration, 0) << file << ": an effect burst must end so the emitter removes itself";
    }
}

TEST_F(AssetsTest, SoundsAreMp3Files) {
    for (const std::string& sound : manifest_["sounds"]) {
        const std::string data = readFile(kPackages + "/sound/" + sound);
        // The size check also makes the reads of the first two bytes below valid. A sync word is
        // eleven set bits: 0xff and then the top three bits of the next byte, so 0xfb passes, as
        // 0xfb & 0xe0 = 0xe0. The casts matter where char is signed, since 0xff would otherwise
        // compare as -1.
        ASSERT_GT(data.size(), 500u) << sound;
        // An ID3 tag or an MPEG frame sync word opens the file.
        const bool mp3 = data.compare(0, 3, "ID3") == 0 || (static_cast<uint8_t>(data[0]) == 0xff &&
                                                            (static_cast<uint8_t>(data[1]) & 0xe0) == 0xe0);
        EXPECT_TRUE(mp3) << sound;
    }
}

// Entry names from a zip's central directory.
std::vector<std::string> zipEntries(const std::string& data) {
    std::vector<std::string> names;
    // The record that ends a zip sits at its end, so the last match is taken. It is at least 22
    // bytes long; without a whole one the result is empty, which the caller treats as a failure.
    const size_t eocd = data.rfind(std::string("PK\x05\x06", 4));
    if (eocd == std::string::npos || eocd + 22 > data.size()) {
        return names;
    }
    auto u16 = [&](size_t at) {
        return static_cast<uint8_t>(data[at]) | (static_cast<uint8_t>(data[at + 1]) << 8);
    };
    // Zip numbers are little-endian. The bytes 50 4b 01 02 give 0x4b50 and 0x0201, joined to
    // 0x02014b50, the mark of a directory entry. The cast comes before the shift so that a high
    // top bit does not overflow an int.
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(u16(at)) | (static_cast<uint32_t>(u16(at + 2)) << 16);
    };
    const size_t count = u16(eocd + 10);
    size_t at = u32(eocd + 16);
    // Stops at the stated count, at the end of the data or at the first entry without the mark,
    // and returns the names found so far. 46 is the size of an entry's fixed part.
    for (size_t i = 0; i < count && at + 46 <= data.size(); ++i) {
        if (u32(at) != 0x02014b50) {
            break;
        }
        const size_t nameLength = u16(at + 28), extra = u16(at + 30), comment = u16(at + 32);
        names.push_back(data.substr(at + 46, nameLength));
        // The name, extra field and comment follow the fixed part, and their lengths vary. An
        // entry for "sound/click.mp3" with neither extra nor comment is 46 + 15 = 61 bytes long.
        at += 46 + nameLength + extra + comment;
    }
    return names;
}

TEST_F(AssetsTest, PackagesUnpackToTheirFolders) {
    struct Case {
        std::string zip, version;
        std::set<std::string> folders;
    };
    const std::vector<Case> cases = {{"resource.zip", "resource_version.txt", {"res", "sound", "objects"}},
                                     {"model.zip", "model_version.txt", {"models"}}};
    for (const Case& c : cases) {
        const std::vector<std::string> entries = zipEntries(readFile(kPackages + "/" + c.zip));
        ASSERT_FALSE(entries.empty()) << c.zip;
        std::set<std::string> seen;
        for (const std::string& entry : entries) {
            // A file at the top level has no slash, so its whole name is taken as the folder and
            // turned down.
            const std::string folder = entry.substr(0, entry.find('/'));
            EXPECT_TRUE(c.folders.count(folder)) << c.zip << ": " << entry;
            EXPECT_EQ(entry.find(".."), std::string::npos) << entry;
            seen.insert(folder);
        }
        // The loop has caught folders that should not be there; this comparison catches those that
        // are missing.
        EXPECT_EQ(seen, c.folders) << c.zip;
        const std::string version = readFile(kPackages + "/" + c.version);
        // The whole file must be a positive number without a leading zero, then one newline:
        // "12\n" passes, while "012\n" and "12" do not.
        EXPECT_TRUE(std::regex_match(version, std::regex("[1-9][0-9]*\n"))) << c.version << ": " << version;
    }
    const std::vector<std::string> resources = zipEntries(readFile(kPackages + "/resource.zip"));
    for (const char* entry :
         {"res/vexbolt_texture_1.plist", "res/Superboss.json", "sound/click.mp3", "objects/Bullet.json"}) {
        EXPECT_NE(std::find(resources.begin(), resources.end(), entry), resources.end()) << entry;
    }
}

// --- the enemy word lists ---

const std::string kWords = std::string(VEXBOLT_SOURCE_DIR) + "/assets/words/";

// "[lang]" sections of a word file under assets/words (comments dropped), lower case.
std::map<std::string, std::set<std::string>> readSections(const std::string& name) {
    // Reads the same layout as the manifest, but into sets, so duplicates vanish. Only the entries
    // are put in lower case, not the section names, which have to match the language codes as
    // written.
    std::map<std::string, std::set<std::string>> sections;
    std::istringstream in(readFile(kWords + name));
    std::string line, current;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line[0] == '[') {
            current = line.substr(1, line.find(']') - 1);
            continue;
        }
        std::transform(line.begin(), line.end(), line.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        sections[current].insert(line);
    }
    return sections;
}

// Why a line of a word list would make a bad enemy, or empty when it is fine.
std::string whyNotAWord(const std::string& line, const std::string& lang) {
    // The three lists are read on the first call and kept, as this function runs for every line of
    // every word list.
    static const auto blocked = readSections("blocklist.txt");
    static const auto notWords = readSections("not_words.txt");
    static const auto names = readSections("names.txt");
    static const std::regex letters("[A-Za-z]+( [A-Za-z]+)*");
    // Fits lower-case numerals up to 4999, for example xcii as xc + ii. It also fits the empty
    // string and a single letter such as i, hence the length check where it is used. An ordinary
    // word that reads as a numeral is turned down too: mix is m + ix.
    static const std::regex roman("m{0,4}(cm|cd|d?c{0,3})(xc|xl|l?x{0,3})(ix|iv|v?i{0,3})");
    static const std::regex vowel("[aeiouy]");
    // Must come first: the later checks split at blanks and rely on plain letters. Accents,
    // apostrophes, digits, double blanks and empty lines all end here.
    if (!std::regex_match(line, letters)) {
        return "not plain letters";
    }
    std::string lower = line;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    auto listed = [&](const auto& sections, const std::string& word) {
        // A language without a section in a list has nothing listed there.
        auto it = sections.find(lang);
        return it != sections.end() && it->second.count(word) > 0;
    };
    if (listed(blocked, lower)) {
        return "blocklisted";
    }
    std::istringstream parts(lower);
    for (std::string word; parts >> word;) {
        // In "vi" a blocked entry counts only when it is the whole line, checked above; in the
        // other languages one blocked word spoils the phrase.
        if (lang != "vi" && listed(blocked, word)) {
            return "blocklisted word " + word;
        }
        if (listed(notWords, word)) {
            return "abbreviation " + word;
        }
        if (listed(names, word)) {
            return "name " + word;
        }
        if (word.size() >= 2 && std::regex_match(word, roman)) {
            return "roman numeral " + word;
        }
        if (!std::regex_search(word, vowel)) {
            return "no vowel in " + word;
        }
    }
    return {};
}

// Holds good words next to bad ones, so a check that turned everything down would fail as well.
TEST(WordListsTest, TheCheckCatchesTheJunkPlayersMet) {
    struct Case {
        const char* line;
        bool fine;
    };
    for (const Case& c :
         {Case{"xxx", false}, Case{"xcii", false}, Case{"hes", false}, Case{"tv", false}, Case{"milf", false},
          Case{"don't", false}, Case{"avg", false}, Case{"ups", false}, Case{"ford", false},
          Case{"google", false}, Case{"cat", true}, Case{"civil", true}, Case{"brass band", true}}) {
        EXPECT_EQ(whyNotAWord(c.line, "en").empty(), c.fine) << c.line << ": " << whyNotAWord(c.line, "en");
    }
}

TEST(WordListsTest, EveryShippedListHoldsOnlyCleanWordsInAllFourLengthGroups) {
    for (const char* lang : {"en", "fr", "es", "de", "vi"}) {
        SCOPED_TRACE(lang);
        const std::string text = readFile(kWords + "words_" + lang + ".txt");
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n') << "the play screen drops bytes after the last newline";
        size_t groups[4] = {0, 0, 0, 0};
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            const std::string why = whyNotAWord(line, lang);
            EXPECT_TRUE(why.empty()) << line << ": " << why;
            const size_t n = line.size();
            // The groups are up to 4, 5 to 6, 7 to 10, and 11 or more characters, blanks included:
            // "brass band" has 10 and goes to the third. The comparison adds 1 or 0, so a
            // one-letter line passes but fills no group.
            groups[n <= 4 ? 0 : n <= 6 ? 1 : n <= 10 ? 2 : 3] += n >= 2;
        }
        for (size_t count : groups) {
            EXPECT_GT(count, 0u);
        }
    }
}

} // namespace
