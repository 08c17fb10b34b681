/*
 * Tests the content catalogue, the record factories behind it and the settings parser. The fixture
 * installs test settings, encrypts fixture files into a temporary folder, points the process-wide
 * search paths there and then asks for the shared catalogue. A test that changes the files
 * afterwards resets the catalogue slot before asking again, so that the new bytes are read. The
 * record tests build dictionaries by hand and need no files, and the settings tests feed edited
 * JSON text to the parser and compare its messages. The last test runs the shipped content through
 * the same path.
 */
#include <algorithm>
#include <bit>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Services.h"
#include "codec/Cryptor.h"
#include "content/AdsModel.h"
#include "content/ContentSchema.h"
#include "content/GameSettings.h"
#include "content/ModelManager.h"
#include "engine/files.h"
#include "engine/log.h"
#include "log_capture.h"
#include "test_paths.h"

namespace fs = std::filesystem;
using namespace vexbolt;

namespace {

// Goes through the real parser, so the test values must have the shapes it demands: 12 lower-case
// letters and digits for the content key, 32 lower-case hex digits for the user key.
GameSettings testSettings() {
    std::string error;
    auto settings = GameSettings::parse(R"({
        "keys": {"content": "q3k9z0m2x7ab", "save": "a1b2c3d4e5f6", "server": "AbCdEfGhIjKlMnOpQrStUvWxYz012345",
                 "user": "0123456789abcdef0123456789abcdef"},
        "hosts": {"server_base_url": "http://h/", "probe_url": "http://h/p", "social_login_host": "http://g/",
                  "avatar_host": "http://a/"},
        "store": {"verification_key": "v", "custom_secret": "s"}})",
                                        "test", &error);
    EXPECT_TRUE(settings) << error;
    return *settings;
}

// Loads the catalogue from copies of fixture folders: every file but the language list is
// encrypted with the test content key, as the build does. Captures the log lines.
class ModelManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings_ = testSettings();
        // The shared catalogue is fetched without arguments, so the settings have to be installed
        // process-wide before the first load.
        GameSettings::install(settings_);
        log_.emplace();
    }
    // The log capture belongs to this fixture, so it goes with it.
    void TearDown() override { log_.reset(); }

    // Copies `folder` of the fixtures (encrypting) into the temp dir and loads the catalogue.
    ModelManager* load(const std::string& folder, const std::vector<std::string>& skip = {}) {
        const fs::path dir = test::fixturePath("content/" + folder);
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            // A skipped name is never written to the temp dir, which is how a test stages a
            // missing content file.
            if (std::find(skip.begin(), skip.end(), name) != skip.end()) {
                continue;
            }
            const std::string text = test::readFile(entry.path().string());
            test::writeFile(tmp_.file(name), name == "LanguageModel.json"
                                                 ? text
                                                 : Cryptor::encryptAES128(settings_.contentKey, text, false));
        }
        // The paths are set once every file is written, so a catalogue built by the next call
        // finds the complete set.
        engine::Files::instance().setSearchPaths({tmp_.path() + "/"});
        return ModelManager::getInstance();
    }
    // Matches any part of a line, so a test can name the file and key it cares about without
    // fixing the rest of the text.
    bool logged(const std::string& part) const {
        for (const auto& line : log_->lines) {
            if (line.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // Members are destroyed in reverse order, so the pool, declared first, goes last: autoreleased
    // objects a test holds stay valid until the fixture itself is gone.
    engine::AutoreleasePool::Scope pool_;
    test::TempDir tmp_;
    // load() encrypts with this copy, while the shared catalogue decrypts with the installed
    // settings. Changing one and not the other produces a key mismatch.
    GameSettings settings_;
    // Optional so that capturing starts in SetUp and ends in TearDown, rather than lasting as long
    // as the fixture object.
    std::optional<test::LogCapture> log_;
};

} // namespace

TEST_F(ModelManagerTest, LoadsEveryPartOfTheCatalogue) {
    ModelManager* m = load("base");

    GameConfig* config = m->getGameConfig();
    // ASSERT rather than EXPECT: the checks that follow dereference the pointer, and a null would
    // crash the whole test program instead of failing one test.
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->getGameSpeedNormal(), 45);
    EXPECT_EQ(config->getGameSpeedTime(), 60);
    EXPECT_EQ(config->getAddGoldNormal(), 2);
    EXPECT_EQ(config->getBombLoading(), 10);
    EXPECT_EQ(config->getShowAdsDay(), 3); // absent from the file
    EXPECT_FLOAT_EQ(config->getGameSpeedRate(), 0.08f);
    EXPECT_FLOAT_EQ(config->getGameSpeedRateBoss(), 0.05f);
    EXPECT_FLOAT_EQ(config->getMiniBossSpeedMove(), 60.0f);
    EXPECT_FLOAT_EQ(config->getTimeDownSpeed(), 5.0f);
    EXPECT_FLOAT_EQ(config->getTimeFreezeSpeed(), 3.5f);

    HeroModel* first = m->modelForHero("1");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getName(), "First");
    EXPECT_EQ(first->getAnim(), "Hero_1");
    EXPECT_EQ(first->getSkill(), 1);
    EXPECT_EQ(first->getHealth(), 3);
    // The count is asserted before index 1 is read, since the step is dereferenced on the
    // following lines.
    ASSERT_EQ(first->getUpgrade()->count(), 2u);
    auto* step = first->getUpgrade()->objectAt<engine::Dictionary>(1);
    EXPECT_EQ(step->objectForKey<engine::IntegerBox>("health")->value(), 20);
    HeroModel* second = m->modelForHero("2");
    ASSERT_NE(second, nullptr);
    // An empty animation name and an empty upgrade list are valid results: the list is an object
    // with no steps, not a null pointer, so callers can loop over it directly.
    EXPECT_EQ(second->getAnim(), "");
    EXPECT_EQ(second->getPrice(), 500);
    EXPECT_TRUE(second->getUpgrade()->empty());
    // An unknown id gives null, which callers have to check.
    EXPECT_EQ(m->modelForHero("9"), nullptr);

    ASSERT_EQ(m->getShopGoldModelArray()->count(), 2u);
    ASSERT_EQ(m->getShopGemModelArray()->count(), 1u);
    ASSERT_EQ(m->getShopEnegyModelArray()->count(), 3u);
    auto* gem = m->getShopGemModelArray()->objectAt<ShopModel>(0);
    EXPECT_EQ(gem->getRealValue(), 100);
    // Compared with EXPECT_EQ, not EXPECT_FLOAT_EQ: the price has to come back as exactly the same
    // float, with no rounding on the way.
    EXPECT_EQ(gem->getRealPrice(), 0.99f);
    EXPECT_EQ(gem->getItemID(), "gem_100");
    EXPECT_EQ(gem->getProductID(), "store.gem.100");
    auto* energy = m->getShopEnegyModelArray()->objectAt<ShopModel>(2);
    EXPECT_EQ(energy->getRealValue(), 12);
    EXPECT_EQ(energy->getItemID(), "");

    // Indexes 0 to 9 hold values. Index 9 of "miniboss" still reads 1.5, while index 10 of
    // "triple" falls outside and gives 0, the same answer as an unknown kind.
    EXPECT_FLOAT_EQ(m->getLevelModelByKindAndIdx("double", 0), 0.5f);
    EXPECT_FLOAT_EQ(m->getLevelModelByKindAndIdx("miniboss", 9), 1.5f);
    EXPECT_FLOAT_EQ(m->getLevelModelByKindAndIdx("triple", 10), 0.0f);
    EXPECT_FLOAT_EQ(m->getLevelModelByKindAndIdx("nothing", 0), 0.0f);

    // The language list is plain, its word files are decrypted; a missing word file gives "".
    EXPECT_EQ(m->getStringFromLanguageModel("en"), "cat\nhouse\nkeyboard\nspaceshipyard\n");
    EXPECT_EQ(m->getStringFromLanguageModel("xx"), "");
    // Checked before "zz" is asked for, so the line about the missing word file cannot be put down
    // to that later request.
    EXPECT_TRUE(logged("words_missing.txt"));
    EXPECT_EQ(m->getStringFromLanguageModel("zz"), "");
}

// A catalogue built over its own files and settings reads only those: the process-wide search
// paths find nothing here and the process-wide content key is wrong.
TEST_F(ModelManagerTest, ACatalogueOverItsOwnFilesAndSettingsReadsOnlyThose) {
    // Used here to fill the temp dir. The shared catalogue it returns is dropped at once, so that
    // the request at the end of the test has to build one under the emptied paths and the other
    // key.
    load("base");
    Services::current().slots.catalogue.reset();
    engine::Files::instance().setSearchPaths({});
    GameSettings wrongKey = settings_;
    // Still 12 lower-case letters and digits, so it has the shape of a content key and differs
    // only in value.
    wrongKey.contentKey = "wr0ngkey0000";
    GameSettings::install(wrongKey);

    engine::Files files;
    files.setSearchPaths({tmp_.path() + "/"});
    // Both arguments are declared before the catalogue and so outlive it, which keeps the pointers
    // valid for as long as it can use them.
    const ModelManager own(&files, &settings_);
    EXPECT_NE(own.getGameConfig(), nullptr);
    EXPECT_EQ(own.getModelArray()->count(), 3u);
    EXPECT_FALSE(own.getStringFromLanguageModel("en").empty());

    // The counterpart of the checks above: the shared catalogue gets neither files nor the right
    // key, so content appearing here would mean that the two catalogues share a source.
    EXPECT_EQ(ModelManager::getInstance()->getGameConfig(), nullptr);
    EXPECT_TRUE(ModelManager::getInstance()->getModelArray()->empty());
}

TEST_F(ModelManagerTest, ModelArrayKeepsFileOrderAndIsNewEachTime) {
    ModelManager* m = load("base");
    engine::Array* a = m->getModelArray();
    engine::Array* b = m->getModelArray();
    ASSERT_EQ(a->count(), 3u);
    // Two calls give two containers, but the loop below finds the same hero objects in both.
    // Changing a hero through one array therefore shows in the other, while adding or removing
    // entries does not.
    EXPECT_NE(a, b);
    std::vector<std::string> ids;
    for (size_t i = 0; i < a->count(); ++i) {
        ids.push_back(a->objectAt<HeroModel>(i)->getID());
        EXPECT_EQ(a->objectAt(i), b->objectAt(i));
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3"}));
    // Removing from a returned array must not shorten the catalogue's own list, so a third call
    // still gives 3 heroes.
    a->removeAt(0);
    EXPECT_EQ(m->getModelArray()->count(), 3u);
}

TEST_F(ModelManagerTest, MissingFilesLeaveTheirPartEmpty) {
    // The word files are still copied, so the empty text for "en" below comes from the missing
    // language list and not from missing words.
    ModelManager* m = load("base", {"GameConfig.json", "HeroModel.json", "ShopModel.json", "LevelModel.json",
                                    "LanguageModel.json"});
    // The fallback depends on the kind of part: null for the configuration and the level table, an
    // empty array for heroes and shop tabs, 0 for a level value, empty text for words. Callers
    // need a null check only for the first two and for a single hero.
    EXPECT_EQ(m->getGameConfig(), nullptr);
    EXPECT_TRUE(m->getModelArray()->empty());
    EXPECT_EQ(m->modelForHero("1"), nullptr);
    EXPECT_TRUE(m->getShopGoldModelArray()->empty());
    EXPECT_TRUE(m->getShopGemModelArray()->empty());
    EXPECT_TRUE(m->getShopEnegyModelArray()->empty());
    EXPECT_EQ(m->getLevelTable(), nullptr);
    EXPECT_FLOAT_EQ(m->getLevelModelByKindAndIdx("double", 0), 0.0f);
    EXPECT_EQ(m->getStringFromLanguageModel("en"), "");
}

TEST_F(ModelManagerTest, ParseErrorDiscardsTheWholeFile) {
    ModelManager* m = load("broken");
    EXPECT_TRUE(m->getShopGoldModelArray()->empty());
    // The array itself is complete here, yet no hero is kept: a file counts only if its whole text
    // parses.
    EXPECT_TRUE(m->getModelArray()->empty()); // trailing text after the array
    EXPECT_EQ(m->getStringFromLanguageModel("en"), "");
    EXPECT_TRUE(logged("ShopModel.json: not valid JSON"));
}

TEST_F(ModelManagerTest, WrongKeyReadsAsNoContent) {
    // Set before load(), which encrypts with this copy. The test relies on the settings installed
    // in SetUp keeping the other key, so the catalogue decrypts with a key the files were not
    // written with.
    settings_.contentKey = "wrongwrongwr";
    ModelManager* m = load("base");
    GameSettings::install(testSettings());
    EXPECT_EQ(m->getGameConfig(), nullptr);
    EXPECT_TRUE(m->getModelArray()->empty());
}

// Content files cut to every length up to 100 hex digits, odd and even: no part of the catalogue
// is built from a cut model file, and a cut word file keeps only the words of its whole blocks.
TEST_F(ModelManagerTest, FilesCutToAnyLengthLeaveTheirPartEmpty) {
    // The list is 61 bytes long, which takes four 16-byte blocks or 128 hex digits. Even the
    // longest cut of 100 digits is therefore a real cut, and it leaves three whole blocks to
    // compare.
    const std::string words = "apple\nbanana\ncherry\ndate\nelder\nfig\ngrape\nhoneydew\nkiwi\nlemon\n";
    std::map<std::string, std::string> whole;
    for (const char* name : {"GameConfig.json", "HeroModel.json", "ShopModel.json", "LevelModel.json"}) {
        // Encrypted once, ahead of the loop, so that every round cuts the same text and only the
        // length differs.
        whole[name] = Cryptor::encryptAES128(
            settings_.contentKey, test::readFile(test::fixturePath("content/base/") + name), false);
    }
    whole["words_en.txt"] = Cryptor::encryptAES128(settings_.contentKey, words, false);
    // Supplies the plain language list, which is not cut, and sets the search paths. The encrypted
    // files it writes are overwritten in each round.
    load("base");
    for (size_t n = 0; n <= 100; ++n) {
        // Adds the current length to any failure message, since the same checks run 101 times.
        SCOPED_TRACE(n);
        for (const auto& [name, hex] : whole) {
            test::writeFile(tmp_.file(name), hex.substr(0, n));
        }
        // Without the reset the catalogue from the previous round would be examined again and the
        // newly cut files would go unread.
        Services::current().slots.catalogue.reset();
        ModelManager* m = ModelManager::getInstance();
        EXPECT_EQ(m->getGameConfig(), nullptr);
        EXPECT_TRUE(m->getModelArray()->empty());
        EXPECT_TRUE(m->getShopGoldModelArray()->empty());
        EXPECT_EQ(m->getLevelTable(), nullptr);
        // Two hex digits make a byte and 16 bytes a block, so 32 digits are one block. For 70
        // digits, 70 / 32 gives 2 blocks and 32 bytes. The division has to come first to round
        // down: 70 * 16 / 32 would give 35.
        const size_t wholeBytes = n / 32 * 16;
        // Only the whole blocks are compared; what follows them is left open. Below 32 digits the
        // compared part is empty, and the round then shows just that the call copes with such a
        // short file.
        EXPECT_EQ(m->getStringFromLanguageModel("en").substr(0, wholeBytes), words.substr(0, wholeBytes));
    }
}

// Trailing whitespace after the hex text is not data: the files still load whole.
TEST_F(ModelManagerTest, TrailingWhitespaceAfterTheCipherTextIsIgnored) {
    for (const char* tail : {"\n", "\r\n", " \t\r\n\n"}) {
        SCOPED_TRACE(testing::PrintToString(tail));
        // Writes the files afresh for each tail, so the tails do not pile up from one round to the
        // next.
        load("base");
        for (const char* name : {"GameConfig.json", "HeroModel.json", "ShopModel.json", "words_en.txt"}) {
            test::writeFile(tmp_.file(name), test::readFile(tmp_.file(name)) + tail);
        }
        Services::current().slots.catalogue.reset();
        ModelManager* m = ModelManager::getInstance();
        EXPECT_NE(m->getGameConfig(), nullptr);
        EXPECT_EQ(m->getModelArray()->count(), 3u);
        EXPECT_EQ(m->getShopGoldModelArray()->count(), 2u);
        // Compared with the plain fixture text in full, so a tail that damaged the last block
        // would show as well as one that stopped the file from loading.
        EXPECT_EQ(m->getStringFromLanguageModel("en"),
                  test::readFile(test::fixturePath("content/base/words_en.txt")));
    }
}

TEST_F(ModelManagerTest, MistypedRecordsAreSkippedWithOneLineEach) {
    ModelManager* m = load("mistyped");

    engine::Array* heroes = m->getModelArray();
    // The elements at 1 and 2 are rejected, which leaves ids "1" and "4". Positions in the array
    // then no longer match those in the file, while the log messages keep counting by the file,
    // from 0.
    ASSERT_EQ(heroes->count(), 2u);
    EXPECT_EQ(heroes->objectAt<HeroModel>(0)->getID(), "1");
    EXPECT_EQ(heroes->objectAt<HeroModel>(1)->getID(), "4");
    EXPECT_TRUE(logged("HeroModel.json: element 1: key \"skill\": must be a decimal string; record skipped"));
    EXPECT_TRUE(logged("HeroModel.json: element 2: key \"price\": missing; record skipped"));

    // The first gold pack is dropped and the one worth 200 moves up to index 0. Each tab is judged
    // on its own: the gem and energy tabs end up empty without costing the gold tab its good pack.
    ASSERT_EQ(m->getShopGoldModelArray()->count(), 1u);
    EXPECT_EQ(m->getShopGoldModelArray()->objectAt<ShopModel>(0)->getRealValue(), 200);
    EXPECT_TRUE(logged("ShopModel.json: gold[0]: key \"price\": must be a float"));
    EXPECT_TRUE(m->getShopGemModelArray()->empty());
    EXPECT_TRUE(logged("ShopModel.json: gem[0]: key \"value\": missing"));
    EXPECT_TRUE(m->getShopEnegyModelArray()->empty());
    EXPECT_TRUE(logged("ShopModel.json: enegy[0]: key \"item_id\": must be a string"));

    // A mistyped configuration value rejects the configuration rather than reading it wrongly.
    EXPECT_EQ(m->getGameConfig(), nullptr);
    EXPECT_TRUE(logged("GameConfig.json: key \"game_speed_normal\": must be an integer"));

    // The faulty first entry of the language list does not stop a later language from being found.
    EXPECT_EQ(m->getStringFromLanguageModel("de"), "Hund\n");
    EXPECT_TRUE(logged("LanguageModel.json: element 0: key \"file\": missing"));
}

// A pack's amount and price read back exactly, but neither sits in the object's memory as the
// plain number a memory scanner would look for.
TEST(ModelRecords, AShopPackKeepsItsAmountAndPriceMasked) {
    engine::AutoreleasePool::Scope pool;
    // The first element fixes the type as a pair of int and float, which the bare braces after it
    // then take on.
    for (const auto& [value, price] : {std::pair{1234567, 1500.0f}, {100, 0.99f}}) {
        SCOPED_TRACE(value);
        engine::Dictionary* d = engine::Dictionary::create();
        d->setObject("value", engine::IntegerBox::create(value));
        d->setObject("price", engine::FloatBox::create(price));
        const ShopModel* pack = ShopModel::createFromDictionary(d);
        ASSERT_NE(pack, nullptr);
        EXPECT_EQ(pack->getRealValue(), value);
        EXPECT_EQ(pack->getRealPrice(), price);
        const auto* bytes = reinterpret_cast<const unsigned char*>(pack);
        // Copies the raw bytes of the object itself. Anything it might point to elsewhere in
        // memory is outside this check.
        const std::vector<unsigned char> memory(bytes, bytes + sizeof(ShopModel));
        // The price is searched for by its bit pattern, since that is how a plain float lies in
        // memory: 1500.0f has the bits 0x44BB8000.
        for (uint32_t plain : {static_cast<uint32_t>(value), std::bit_cast<uint32_t>(price)}) {
            if (plain == 0) {
                continue; // zero bytes are everywhere in an object
            }
            const auto* pattern = reinterpret_cast<const unsigned char*>(&plain);
            // The search goes byte by byte, so it finds the number at any offset, aligned or not.
            // Getting the end iterator back means that it is not there.
            EXPECT_EQ(std::search(memory.begin(), memory.end(), pattern, pattern + sizeof plain),
                      memory.end())
                << "the plain number " << plain << " is in memory";
        }
    }
}

TEST(ModelRecords, FactoriesRejectHalfBuiltRecords) {
    engine::AutoreleasePool::Scope pool;
    // Builds an autoreleased dictionary in one expression, so the pool above must be open before
    // the first call and outlive every use of the result.
    auto dict = [](std::initializer_list<std::pair<const char*, engine::RefCounted*>> entries) {
        engine::Dictionary* d = engine::Dictionary::create();
        for (const auto& [k, v] : entries) {
            d->setObject(k, v);
        }
        return d;
    };
    auto s = [](const char* text) { return engine::StringBox::create(text); };
    EXPECT_EQ(HeroModel::createFromDictionary(nullptr), nullptr);
    // The first dictionary has no health. The next one has all the keys, but its skill "x" is not
    // a decimal number. Either way the result is null and not a hero with a value filled in.
    EXPECT_EQ(HeroModel::createFromDictionary(dict({{"id", s("1")}, {"name", s("A")}, {"skill", s("1")}})),
              nullptr);
    EXPECT_EQ(HeroModel::createFromDictionary(
                  dict({{"id", s("1")}, {"name", s("A")}, {"skill", s("x")}, {"health", s("2")}})),
              nullptr);
    // The entry is complete and well typed; it is refused because the file name would lead out of
    // the content folder.
    EXPECT_EQ(LanguageModel::createFromDictionary(
                  dict({{"id", s("en")}, {"name", s("E")}, {"file", s("../../etc/passwd")}})),
              nullptr);
    EXPECT_EQ(ShopModel::createFromDictionary(dict({{"value", engine::IntegerBox::create(1)}})), nullptr);
    // The configuration wants a boxed integer, so the text "4" is refused even though it reads as
    // a number. Hero and ad records are the other way round and carry their numbers as decimal
    // strings.
    EXPECT_EQ(GameConfig::createFromDictionary(dict({{"show_ads_per_day", s("4")}})), nullptr);
    // One key is enough for a configuration: absent keys do not reject it, only a value of the
    // wrong type does.
    GameConfig* config =
        GameConfig::createFromDictionary(dict({{"show_ads_per_day", engine::IntegerBox::create(4)}}));
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->getShowAdsDay(), 4);

    AdsModel* ad = AdsModel::createFromDictionary(dict({{"id", s("7")},
                                                        {"name", s("full")},
                                                        {"freq", s("3")},
                                                        {"pos", s("1")},
                                                        {"time", s("120")},
                                                        {"kind", s("2")}}));
    ASSERT_NE(ad, nullptr);
    EXPECT_EQ(ad->getID(), "7");
    EXPECT_EQ(ad->getFreq(), 3);
    EXPECT_EQ(ad->getPos(), 1);
    EXPECT_EQ(ad->getTime(), 120);
    EXPECT_EQ(ad->getKind(), 2);
    // Unlike the configuration, an ad needs its full set of keys; here the position, time and kind
    // are absent.
    EXPECT_EQ(AdsModel::createFromDictionary(dict({{"id", s("7")}, {"name", s("full")}, {"freq", s("3")}})),
              nullptr);
}

TEST(ModelRecords, OwnedHeroSpendsAndSaves) {
    engine::AutoreleasePool::Scope pool;
    engine::Dictionary* saved = engine::Dictionary::create();
    saved->setObject("id", engine::StringBox::create("2"));
    saved->setObject("name", engine::StringBox::create("Nova"));
    saved->setObject("skill", engine::StringBox::create("2"));
    saved->setObject("health", engine::StringBox::create("2"));
    HeroModel* hero = HeroModel::createFromDictionary(saved); // owned heroes carry no price
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->getPrice(), 0);

    // Skill goes from 2 to 1 to 0, and the third call is refused with the value left at 0.
    EXPECT_TRUE(hero->useSkill(1));
    EXPECT_EQ(hero->getSkill(), 1);
    EXPECT_TRUE(hero->useSkill(1));
    EXPECT_FALSE(hero->useSkill(1));
    EXPECT_EQ(hero->getSkill(), 0);
    // Spending is all or nothing: asking for 3 with 2 left takes none, so health stays 2 instead
    // of dropping to 0.
    EXPECT_FALSE(hero->useHealth(3));
    EXPECT_EQ(hero->getHealth(), 2);
    // Skill rises from 0 to 3, and an upgrade by 0 leaves health at 2, as the saved dictionary
    // shows next.
    hero->upgradeSkill(3);
    hero->upgradeHealth(0);

    engine::Dictionary* out = hero->getDictionaryFromModel();
    // A saved hero holds just these four keys, in this order, with its numbers written as text.
    // That is the form the factory accepts, so the output can be fed straight back in.
    EXPECT_EQ(out->allKeys(), (std::vector<std::string>{"id", "name", "skill", "health"}));
    EXPECT_EQ(out->objectForKey<engine::StringBox>("skill")->value(), "3");
    EXPECT_EQ(out->objectForKey<engine::StringBox>("health")->value(), "2");
    HeroModel* again = HeroModel::createFromDictionary(out);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getSkill(), 3);
    EXPECT_EQ(again->getName(), "Nova");
}

TEST(GameSettingsTest, ErrorsNameTheFileAndTheKey) {
    const std::string good = R"({"keys": {"content": "q3k9z0m2x7ab", "save": "a1b2c3d4e5f6",
        "server": "AbCdEfGhIjKlMnOpQrStUvWxYz012345", "user": "0123456789abcdef0123456789abcdef"},
        "hosts": {"server_base_url": "u", "probe_url": "p", "social_login_host": "g", "avatar_host": "a"},
        "store": {"verification_key": "v", "custom_secret": "s"}})";
    std::string error;
    auto settings = GameSettings::parse(good, "config/game.json", &error);
    ASSERT_TRUE(settings) << error;
    EXPECT_EQ(settings->contentKey, "q3k9z0m2x7ab");
    EXPECT_EQ(settings->userKey, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(settings->avatarHost, "a");
    EXPECT_EQ(settings->startupCheckSeconds, 8) << "the start-up check's time when none is set";
    std::string timed = good;
    // Replaces the 10 characters that open the store object with a start-up object followed by the
    // same 10 characters, so the text stays valid JSON.
    timed.replace(timed.find("\"store\": {"), 10, "\"startup\": {\"check_seconds\": 2.5}, \"store\": {");
    ASSERT_TRUE(GameSettings::parse(timed, "config/game.json", &error)) << error;
    EXPECT_EQ(GameSettings::parse(timed, "config/game.json", &error)->startupCheckSeconds, 2.5);

    struct Case {
        std::string from, to, message;
    };
    // Every row makes a single edit to the good text, so the expected message can only come from
    // that edit.
    for (const Case& c : std::vector<Case>{
             {"\"content\": \"q3k9z0m2x7ab\",", "", "config/game.json: key \"keys.content\" missing"},
             {"q3k9z0m2x7ab", "Q3K9Z0M2X7AB",
              "key \"keys.content\" must be 12 lower-case letters and digits"},
             {"0123456789abcdef0123456789abcdef", "0123",
              "key \"keys.user\" must be 32 lower-case hex digits"},
             {"\"probe_url\": \"p\"", "\"probe_url\": 5", "key \"hosts.probe_url\" must be a string"},
             {"\"custom_secret\": \"s\"", "\"custom_secret\": \"\"", "key \"store.custom_secret\" is empty"},
             {"\"store\": {", "\"startup\": 3, \"store\": {", "key \"startup\" must be an object"},
             {"\"store\": {", "\"startup\": {\"check_seconds\": 0}, \"store\": {",
              "key \"startup.check_seconds\" must be a number of seconds from 0 to 600"},
             {"\"store\": {", "\"startup\": {\"check_seconds\": \"8\"}, \"store\": {",
              "key \"startup.check_seconds\" must be a number"},
             {"\"s\"}}", "\"s\"}", "config/game.json: not valid JSON"}}) {
        std::string text = good;
        // Changes the first occurrence only. The text searched for must exist in the good
        // settings: a failed find would make replace throw.
        text.replace(text.find(c.from), c.from.size(), c.to);
        // Cleared for each case, so a message left by the one before cannot satisfy the check.
        error.clear();
        EXPECT_FALSE(GameSettings::parse(text, "config/game.json", &error)) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    EXPECT_FALSE(GameSettings::loadFile("/nonexistent/game.json", &error));
    EXPECT_EQ(error, "/nonexistent/game.json: cannot be read");
}

TEST(GameSettingsTest, CommittedSettingsAreValid) {
    std::string error;
    // Reads the settings file from the source tree, so a bad edit to it fails here with the
    // parser's own message.
    EXPECT_TRUE(GameSettings::loadFile(std::string(VEXBOLT_SOURCE_DIR) + "/config/game.json", &error))
        << error;
}

// The shipped content: what a player meets must pass the schema checks and load whole.
TEST_F(ModelManagerTest, ShippedContentLoadsWhole) {
    const fs::path content = fs::path(VEXBOLT_SOURCE_DIR) / "assets/content";
    const fs::path words = fs::path(VEXBOLT_SOURCE_DIR) / "assets/words";
    for (const char* name : contentFileNames()) {
        // The schema checks run on the plain text, before encryption, and each problem is a
        // failure of its own that does not stop the test, so one run lists them all.
        for (const auto& p : checkContentText(name, test::readFile((content / name).string()))) {
            ADD_FAILURE() << p.describe();
        }
    }
    for (const char* dir : {"assets/content", "assets/words"}) {
        for (const auto& entry : fs::directory_iterator(fs::path(VEXBOLT_SOURCE_DIR) / dir)) {
            const std::string name = entry.path().filename().string();
            // Both folders are flattened into one temp dir, which the single search path covers.
            // Other kinds of file in them are left out.
            if (name.starts_with("words_") || name.ends_with(".json")) {
                const std::string text = test::readFile(entry.path().string());
                test::writeFile(tmp_.file(name),
                                name == "LanguageModel.json"
                                    ? text
                                    : Cryptor::encryptAES128(settings_.contentKey, text, false));
            }
        }
    }
    engine::Files::instance().setSearchPaths({tmp_.path() + "/"});
    ModelManager* m = ModelManager::getInstance();
    // The streamed text is evaluated only if the check fails, that is when there is at least one
    // line, so front() is never called on an empty list.
    EXPECT_TRUE(log_->lines.empty()) << log_->lines.front();

    ASSERT_NE(m->getGameConfig(), nullptr);
    engine::Array* heroes = m->getModelArray();
    ASSERT_GE(heroes->count(), 3u);
    EXPECT_EQ(heroes->objectAt<HeroModel>(0)->getID(), "1");
    // Rules the shipped heroes must keep: five upgrade steps, an animation named after the id, and
    // a price above 0 for all but the first.
    for (size_t i = 0; i < heroes->count(); ++i) {
        auto* hero = heroes->objectAt<HeroModel>(i);
        EXPECT_EQ(hero->getUpgrade()->count(), 5u) << hero->getID();
        EXPECT_EQ(hero->getAnim(), "Hero_" + hero->getID());
        if (i > 0) {
            EXPECT_GT(hero->getPrice(), 0) << hero->getID();
        }
    }
    for (engine::Array* tab :
         {m->getShopGoldModelArray(), m->getShopGemModelArray(), m->getShopEnegyModelArray()}) {
        int free = 0;
        for (size_t i = 0; i < tab->count(); ++i) {
            free += tab->objectAt<ShopModel>(i)->getRealPrice() == 0.0f ? 1 : 0;
        }
        // Exactly one pack in each tab costs nothing; none or two would fail.
        EXPECT_EQ(free, 1);
    }
    for (const char* kind : {"double", "triple", "miniboss"}) {
        for (int i = 1; i < 10; ++i) {
            // Neighbouring levels may be equal but never fall, so 0.5, 0.5, 0.6 would pass. The
            // check after the loop adds that the last level is above the first, which rules out a
            // flat table.
            EXPECT_GE(m->getLevelModelByKindAndIdx(kind, i), m->getLevelModelByKindAndIdx(kind, i - 1))
                << kind;
        }
        EXPECT_GT(m->getLevelModelByKindAndIdx(kind, 9), m->getLevelModelByKindAndIdx(kind, 0)) << kind;
    }
    for (const char* lang : {"en", "fr", "es", "de", "vi"}) {
        const std::string text = m->getStringFromLanguageModel(lang);
        EXPECT_TRUE(checkWordText(lang, text).empty()) << lang;
        // Counts line ends, so each language needs more than 1000 lines of words.
        EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 1000) << lang;
    }
}
