/*
 * Loads the game's catalogue of heroes, shop packs, tuning values, languages and levels once, in
 * the constructor, and answers lookups from memory afterwards. Each loader reads its file through
 * parseFile, which finds, decrypts and parses it, then checks the records against the schema
 * before building models. Bad records are skipped with a warning and a bad file leaves only its
 * own part unfilled, so the lookups accept missing tables. The manager's own files and settings
 * are used when given, the shared ones otherwise.
 */
#include "content/ModelManager.h"
#include "engine/json_depth.h"

#include <memory>
#include <optional>

#include "Services.h"
#include "codec/Cryptor.h"
#include "content/ContentSchema.h"
#include "content/GameSettings.h"
#include "content/JSONLoad.h"
#include "engine/files.h"
#include "engine/log.h"

namespace vexbolt {

namespace {

// The largest content file a package may bring; a larger one is damaged (the largest is tens of KB).
constexpr size_t kMaxContentFileBytes = 4u << 20;

// The path is already resolved, so the shared Files does the reading even when another Files
// object found the name.
std::optional<std::string> readWholeFile(const std::string& path) {
    return engine::Files::instance().readText(path, kMaxContentFileBytes);
}

// Reports a record left out of the catalogue, for example: ShopModel.json: gold[2]: key "price":
// missing; record skipped. An empty group stands for an element of the root array.
void logSkipped(std::string_view file, std::string_view group, size_t index, const FieldProblem& problem) {
    ContentProblem p{std::string(file), std::string(group), static_cast<long>(index), problem.key,
                     problem.message + "; record skipped"};
    engine::logWarning(p.describe());
}

} // namespace

ModelManager& Services::catalogue() {
    return slots.catalogue.orEmplace();
}

// The catalogue belongs to the current Services object rather than to the process.
ModelManager* ModelManager::getInstance() {
    return &Services::current().catalogue();
}

// The pack arrays exist before any loading starts, so a missing shop file leaves them empty rather
// than null. Null files or settings select the shared ones at each read.
ModelManager::ModelManager(const engine::Files* files, const GameSettings* settings)
    : files_(files), settings_(settings), goldPacks_(engine::Array::create()),
      gemPacks_(engine::Array::create()), energyPacks_(engine::Array::create()) {
    // Loading creates many autoreleased containers and boxes. This scope drops them when the
    // constructor ends; what must survive has to be held by a member by then.
    engine::AutoreleasePool::Scope pool;
    loadHeroes();
    loadShop();
    loadGameConfig();
    loadLanguages();
    loadLevels();
}

ModelManager::~ModelManager() = default;

namespace {

// An empty result covers each failure alike: name not found, file unreadable, or no settings to
// take the key from. Plain files need no settings.
std::string readContent(const engine::Files& files, const GameSettings* settings, std::string_view name,
                        bool decrypt) {
    const std::string path = files.fullPathForFilename(name);
    if (path.empty()) {
        return {};
    }
    std::optional<std::string> text = readWholeFile(path);
    if (!text) {
        return {};
    }
    if (!decrypt) {
        return std::move(*text);
    }
    if (settings == nullptr) {
        return {};
    }
    return ModelManager::decryptContentText(settings->contentKey, *text);
}

// Empty text returns false without a log line, so a missing file is silent here, while text that
// is present but unusable gets a warning. The depth check must stay ahead of Parse, which recurses
// into nested values.
bool parseContent(std::string_view name, const std::string& text, rapidjson::Document& document) {
    if (text.empty()) {
        return false;
    }
    if (!engine::jsonDepthWithin(text)) {
        engine::logWarning(std::string(name) + ": nested too deeply; file ignored");
        return false;
    }
    document.Parse(text.data(), text.size());
    if (document.HasParseError()) {
        engine::logWarning(std::string(name) + ": not valid JSON (offset " +
                           std::to_string(document.GetErrorOffset()) + "); file ignored");
        return false;
    }
    return true;
}

} // namespace

std::string ModelManager::contentFromFileName(std::string_view name, bool decrypt) {
    return readContent(engine::Files::instance(), GameSettings::shared(), name, decrypt);
}

// The fallback is evaluated even for plain files, so the first such read may trigger the loading
// of the shared settings.
std::string ModelManager::readFile(std::string_view name, bool decrypt) const {
    return readContent(files_ != nullptr ? *files_ : engine::Files::instance(),
                       settings_ != nullptr ? settings_ : GameSettings::shared(), name, decrypt);
}

// Trailing blanks must go before decryption, which reads any two characters as one byte. With 32
// digits followed by "\r\n" there would be 17 pairs, and the extra one would start a second block
// of unrelated output. Text made only of blanks becomes empty.
std::string ModelManager::decryptContentText(std::string_view key, std::string_view fileText) {
    const size_t end = fileText.find_last_not_of(" \t\r\n");
    return Cryptor::decryptAES128(key, fileText.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

// Works with the shared files and settings, where parseFile uses those the manager was given.
bool ModelManager::loadFileAndParse(std::string_view name, bool decrypt, rapidjson::Document& document) {
    return parseContent(name, contentFromFileName(name, decrypt), document);
}

bool ModelManager::parseFile(std::string_view name, bool decrypt, rapidjson::Document& document) const {
    return parseContent(name, readFile(name, decrypt), document);
}

// Writes the encrypted form of a plain content file under the same name in the "encrypted" folder
// of the writable path, as hex that decryptContentText can read back. False when there are no
// settings, the source is missing or empty, or writing fails.
bool ModelManager::encryptFile(std::string_view name) {
    const GameSettings* settings = GameSettings::shared();
    const std::string text = contentFromFileName(name, false);
    if (settings == nullptr || text.empty()) {
        return false;
    }
    const std::string folder = engine::Files::instance().writablePath() + "encrypted";
    if (!engine::Files::createDirectories(folder)) {
        return false;
    }
    return engine::Files::writeFileAtomically(folder + "/" + std::string(name),
                                              Cryptor::encryptAES128(settings->contentKey, text, false));
}

namespace {

// The records of a content file whose root must be an array; null, with one log line, otherwise.
engine::Array* recordArray(std::string_view file, const rapidjson::Document& doc) {
    engine::Array* root = JSONLoad::toArray(doc);
    if (root == nullptr) {
        engine::logWarning(std::string(file) + ": the root is not an array; file ignored");
    }
    return root;
}

} // namespace

void ModelManager::loadHeroes() {
    static constexpr std::string_view kFile = "HeroModel.json";
    rapidjson::Document doc;
    if (!parseFile(kFile, true, doc)) {
        return;
    }
    // Created only after parsing succeeds: heroes_ stays null for an unusable file but is an empty
    // dictionary when the root is not an array.
    heroes_ = engine::Dictionary::create();
    engine::Array* root = recordArray(kFile, doc);
    if (root == nullptr) {
        return;
    }
    for (size_t i = 0; i < root->count(); ++i) {
        auto* dict = root->objectAt<engine::Dictionary>(i);
        // This check has to come before the model is built: createFromDictionary returns null for
        // a missing required key or a wrong type, and the hero is used below without a null test.
        if (auto problem = firstFieldProblem(dict, schema::kCatalogueHero)) {
            logSkipped(kFile, "", i, *problem);
            continue;
        }
        HeroModel* hero = HeroModel::createFromDictionary(dict);
        // The first record with an id wins; later ones are dropped.
        if (heroes_->contains(hero->getID())) {
            logSkipped(kFile, "", i, {"id", "repeats an earlier id"});
            continue;
        }
        heroes_->setObject(hero->getID(), hero);
    }
}

void ModelManager::loadShop() {
    static constexpr std::string_view kFile = "ShopModel.json";
    rapidjson::Document doc;
    if (!parseFile(kFile, true, doc)) {
        return;
    }
    engine::Dictionary* root = JSONLoad::toDictionary(doc);
    if (root == nullptr) {
        engine::logWarning(engine::joinText(kFile, ": the root is not an object; file ignored"));
        return;
    }
    // Group names must match the file's keys letter for letter, "enegy" included. They also appear
    // in the warnings.
    const std::pair<const char*, engine::Array*> groups[] = {
        {"gold", goldPacks_.get()}, {"gem", gemPacks_.get()}, {"enegy", energyPacks_.get()}};
    for (const auto& [group, packs] : groups) {
        auto* elements = root->objectForKey<engine::Array>(group);
        // An absent group is accepted without a warning and leaves its array empty.
        if (elements == nullptr) {
            continue;
        }
        for (size_t i = 0; i < elements->count(); ++i) {
            auto* dict = elements->objectAt<engine::Dictionary>(i);
            if (auto problem = firstFieldProblem(dict, schema::kShopPack)) {
                logSkipped(kFile, group, i, *problem);
                continue;
            }
            packs->add(ShopModel::createFromDictionary(dict));
        }
    }
}

void ModelManager::loadGameConfig() {
    static constexpr std::string_view kFile = "GameConfig.json";
    rapidjson::Document doc;
    if (!parseFile(kFile, true, doc)) {
        return;
    }
    engine::Dictionary* root = JSONLoad::toDictionary(doc);
    // Only types are checked here, since GameConfig has defaults for absent keys. One wrongly
    // typed value rejects the whole file and leaves gameConfig_ unset.
    if (auto problem = firstFieldProblem(root, schema::kGameConfig, true)) {
        engine::logWarning(
            engine::joinText(kFile, ": key \"", problem->key, "\": ", problem->message, "; file ignored"));
        return;
    }
    // Absent keys only cause a warning, and optional ones such as "show_ads_per_day" not even
    // that.
    for (const FieldRule& rule : schema::kGameConfig) {
        if (rule.required && !root->contains(rule.key)) {
            engine::logWarning(engine::joinText(kFile, ": key \"", rule.key, "\": missing; default used"));
        }
    }
    gameConfig_ = GameConfig::createFromDictionary(root);
}

void ModelManager::loadLanguages() {
    static constexpr std::string_view kFile = "LanguageModel.json";
    // Created before the file is read, so it is an empty dictionary rather than null when the list
    // cannot be loaded.
    languageTexts_ = engine::Dictionary::create();
    rapidjson::Document doc;
    // The list itself is plain JSON; the word files it names are encrypted, hence the different
    // flags.
    if (!parseFile(kFile, false, doc)) {
        return;
    }
    engine::Array* root = recordArray(kFile, doc);
    if (root == nullptr) {
        return;
    }
    for (size_t i = 0; i < root->count(); ++i) {
        auto* dict = root->objectAt<engine::Dictionary>(i);
        if (auto problem = firstFieldProblem(dict, schema::kLanguage)) {
            logSkipped(kFile, "", i, *problem);
            continue;
        }
        LanguageModel* language = LanguageModel::createFromDictionary(dict);
        std::string text = readFile(language->getFile(), true);
        // A language without words is still registered, with empty text, so one lost word file
        // does not stop the rest.
        if (text.empty()) {
            engine::logWarning(engine::joinText(kFile, ": [", std::to_string(i), "]: word file \"",
                                                language->getFile(), "\" missing or empty"));
        }
        languageTexts_->setObject(language->getID(), engine::StringBox::create(std::move(text)));
    }
}

void ModelManager::loadLevels() {
    static constexpr std::string_view kFile = "LevelModel.json";
    rapidjson::Document doc;
    if (!parseFile(kFile, true, doc)) {
        return;
    }
    // The table is kept as generic containers without a schema check; getLevelModelByKindAndIdx
    // tests each entry when it is read.
    levels_ = JSONLoad::toDictionary(doc);
    if (!levels_) {
        engine::logWarning(engine::joinText(kFile, ": the root is not an object; file ignored"));
    }
}

HeroModel* ModelManager::modelForHero(std::string_view id) const {
    return heroes_ ? heroes_->objectForKey<HeroModel>(id) : nullptr;
}

// Builds a new array on each call, empty when no heroes were loaded. Its elements are the
// catalogue's own heroes, so upgrading one through this array changes what modelForHero returns.
engine::Array* ModelManager::getModelArray() const {
    engine::Array* array = engine::Array::create();
    if (heroes_) {
        for (const auto& entry : *heroes_) {
            array->add(entry.second.get());
        }
    }
    return array;
}

float ModelManager::getLevelModelByKindAndIdx(std::string_view kind, int index) const {
    engine::Array* row = levels_ ? levels_->objectForKey<engine::Array>(kind) : nullptr;
    // Negative indexes are stopped before the cast, which would turn -1 into the largest size_t.
    engine::RefCounted* entry =
        (row != nullptr && index >= 0) ? row->objectAt(static_cast<size_t>(index)) : nullptr;
    if (auto* f = dynamic_cast<engine::FloatBox*>(entry)) {
        return f->value();
    }
    // JSONLoad turns 5 into an IntegerBox and 5.0 into a FloatBox, so both spellings are accepted.
    if (auto* i = dynamic_cast<engine::IntegerBox*>(entry)) {
        return static_cast<float>(i->value());
    }
    // Callers get 0 for a missing entry as well as for a stored 0; only this warning tells them
    // apart.
    engine::logWarning("LevelModel.json: no number at " + std::string(kind) + "[" + std::to_string(index) +
                       "]");
    return 0.0f;
}

// Returns a copy of the decrypted words. An unknown id and a language whose word file was missing
// both give an empty string.
std::string ModelManager::getStringFromLanguageModel(std::string_view id) const {
    auto* text = languageTexts_ ? languageTexts_->objectForKey<engine::StringBox>(id) : nullptr;
    return text != nullptr ? text->value() : std::string();
}

} // namespace vexbolt
