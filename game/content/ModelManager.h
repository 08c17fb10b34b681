#pragma once

#include <string>
#include <string_view>

#include <rapidjson/document.h>

#include "content/GameConfig.h"
#include "content/HeroModel.h"
#include "content/LanguageModel.h"
#include "content/ShopModel.h"
#include "engine/value.h"

namespace engine {
class Files;
}

namespace vexbolt {

struct GameSettings;

// The content catalogue: heroes, shop packs, game configuration, language word texts and the
// level table, read once from the content files found through the engine's search paths.
// Encrypted files are decrypted with the content key of the game settings.
//
// A file that is missing, does not decrypt or does not parse leaves its part of the catalogue
// empty. A record with a missing required key or a mistyped value is skipped with one log line
// naming the file, the element and the key; the rest of the file is kept.
class ModelManager {
public:
    // The catalogue of the current services (Services::catalogue), built over the process-wide
    // files and game settings on the first call.
    static ModelManager* getInstance();

    // A catalogue loaded now from the content files found through `files`, decrypted with the
    // content key of `settings`; null stands for the process-wide files or game settings (looked
    // up once, here). Neither is owned; both are read only while the constructor loads.
    explicit ModelManager(const engine::Files* files = nullptr, const GameSettings* settings = nullptr);

    // Null when "GameConfig.json" was missing, unreadable or mistyped.
    GameConfig* getGameConfig() const { return gameConfig_.get(); }
    // The catalogue hero with that id, or null.
    HeroModel* modelForHero(std::string_view id) const;
    // A new autoreleased array of every catalogue hero, in file order; empty when there are none.
    engine::Array* getModelArray() const;
    // The packs of each shop tab in file order; never null.
    engine::Array* getShopGoldModelArray() const { return goldPacks_.get(); }
    engine::Array* getShopGemModelArray() const { return gemPacks_.get(); }
    engine::Array* getShopEnegyModelArray() const { return energyPacks_.get(); }
    // Entry `index` of the level table's row `kind` ("double", "triple", "miniboss"); 0 (and one
    // log line) when the row or the entry does not exist.
    float getLevelModelByKindAndIdx(std::string_view kind, int index) const;
    // The decrypted word-file text of a language listed in "LanguageModel.json"; empty for an
    // unknown id or a word file that was missing.
    std::string getStringFromLanguageModel(std::string_view id) const;
    // The level table as read (row name -> array of numbers); null when it did not load.
    engine::Dictionary* getLevelTable() const { return levels_.get(); }

    // The plain text of an encrypted content file's whole text. Trailing whitespace (the newline
    // an editor or a transfer adds) is not data and is dropped before decryption; the content
    // tool reads files by the same rule.
    static std::string decryptContentText(std::string_view key, std::string_view fileText);
    // Text of a content file found through the search paths, decrypted with the content key
    // (`decryptContentText`) when `decrypt` is true. Empty when the file cannot be read or
    // decrypts to nothing.
    static std::string contentFromFileName(std::string_view name, bool decrypt);
    // `contentFromFileName`, parsed into `document` when not empty. False when the text was
    // empty (the document is then left untouched) or did not parse.
    static bool loadFileAndParse(std::string_view name, bool decrypt, rapidjson::Document& document);
    // Encrypts a content file with the content key into "encrypted/<name>" of the writable
    // folder. False when the file cannot be read or written.
    static bool encryptFile(std::string_view name);

    ModelManager(const ModelManager&) = delete;
    ModelManager& operator=(const ModelManager&) = delete;
    ~ModelManager();

private:
    std::string readFile(std::string_view name, bool decrypt) const;
    bool parseFile(std::string_view name, bool decrypt, rapidjson::Document& document) const;
    void loadHeroes();
    void loadShop();
    void loadGameConfig();
    void loadLanguages();
    void loadLevels();

    // What the constructor loads from (null: the process-wide ones).
    const engine::Files* files_;
    const GameSettings* settings_;
    engine::RefPtr<engine::Dictionary> heroes_;
    engine::RefPtr<engine::Dictionary> languageTexts_;
    engine::RefPtr<engine::Dictionary> levels_;
    engine::RefPtr<engine::Array> goldPacks_;
    engine::RefPtr<engine::Array> gemPacks_;
    engine::RefPtr<engine::Array> energyPacks_;
    engine::RefPtr<GameConfig> gameConfig_;
};

} // namespace vexbolt
