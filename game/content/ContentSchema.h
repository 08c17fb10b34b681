#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/value.h"

namespace vexbolt {

// The exact JSON type each key of the content files must have, checked on the converted
// dictionaries (an IntegerBox is a JSON integer, a FloatBox a number written with a fraction).
enum class FieldType {
    Integer,       // number without fraction or exponent
    Float,         // number with a decimal point: 1.0, never 1
    String,        // any string
    DecimalString, // string holding a decimal integer: "3"
    UpgradeSteps,  // array of objects {"health": integer, "skill": integer}
    LevelRow,      // array of exactly 10 floats
    FileName,      // string naming a file in the same folder: no '/', '\\' or leading '.'
};

struct FieldRule {
    const char* key;
    FieldType type;
    bool required;
};

// One problem found in a content file. `index` is the element index in the root array or in a
// named group ("gold"), -1 for the root itself. `key` is empty when the problem is not about a key.
struct ContentProblem {
    std::string file;
    std::string group;
    long index = -1;
    std::string key;
    std::string message;

    // One line: "ShopModel.json: gold[2]: key \"price\": must be a float (written with a decimal
    // point)", "HeroModel.json: element 1: key \"skill\": missing".
    std::string describe() const;
};

namespace schema {

// A hero as saved by the profile: no price.
extern const std::span<const FieldRule> kHero;
// A hero of the catalogue: price required.
extern const std::span<const FieldRule> kCatalogueHero;
extern const std::span<const FieldRule> kShopPack;
extern const std::span<const FieldRule> kLanguage;
extern const std::span<const FieldRule> kAdsRule;
// Every key of the game configuration; all but "show_ads_per_day" are expected in the file.
extern const std::span<const FieldRule> kGameConfig;
// The enemy kinds the play screen reads from the level table.
extern const std::span<const FieldRule> kLevelTable;

} // namespace schema

// The first rule the dictionary breaks: the key and what is wrong with it; nothing when the
// dictionary follows every rule. With `typesOnly`, absent keys are not problems.
struct FieldProblem {
    std::string key;
    std::string message;
};
std::optional<FieldProblem> firstFieldProblem(const engine::Dictionary* dict,
                                              std::span<const FieldRule> rules, bool typesOnly = false);

// Every problem of one content file, known by its file name ("HeroModel.json", ...), given its
// plain JSON text. An unknown name is a problem of its own.
std::vector<ContentProblem> checkContentText(std::string_view fileName, std::string_view json);

// Problems of one word file's plain text: only printable ASCII, every line ended by a newline,
// and each length group of the play screen (2-4, 5-6, 7-10 and 11+ bytes) holding lines.
std::vector<ContentProblem> checkWordText(std::string_view name, std::string_view text);

// Names of the content files that `checkContentText` knows, in loading order.
std::span<const char* const> contentFileNames();

} // namespace vexbolt
