/*
 * Checks content records and word lists and words each problem for a reader. The rule tables serve
 * two paths that share matches and typeName: firstFieldProblem stops at the first problem in one
 * dictionary, while checkContentText parses a whole file and gathers its problems in a Checker.
 * checkWordText scans plain lines and uses no rule table. On both table paths a key that no rule
 * names is ignored.
 */
#include "content/ContentSchema.h"
#include "engine/json_depth.h"

#include <algorithm>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "content/JSONLoad.h"

namespace vexbolt {

namespace {

// Differs from kCatalogueHeroRules only in "price", which may be absent here but is required in
// the catalogue file. A change to another hero field normally belongs in both tables.
const FieldRule kHeroRules[] = {
    {"id", FieldType::String, true},
    {"name", FieldType::String, true},
    {"anim", FieldType::String, false},
    {"skill", FieldType::DecimalString, true},
    {"health", FieldType::DecimalString, true},
    {"price", FieldType::DecimalString, false},
    {"upgrade", FieldType::UpgradeSteps, false},
};
const FieldRule kCatalogueHeroRules[] = {
    {"id", FieldType::String, true},
    {"name", FieldType::String, true},
    {"anim", FieldType::String, false},
    {"skill", FieldType::DecimalString, true},
    {"health", FieldType::DecimalString, true},
    {"price", FieldType::DecimalString, true},
    {"upgrade", FieldType::UpgradeSteps, false},
};
const FieldRule kShopPackRules[] = {
    {"value", FieldType::Integer, true},
    {"price", FieldType::Float, true},
    {"item_id", FieldType::String, false},
    {"product_id", FieldType::String, false},
};
const FieldRule kLanguageRules[] = {
    {"id", FieldType::String, true},
    {"name", FieldType::String, true},
    {"file", FieldType::FileName, true},
};
const FieldRule kAdsRules[] = {
    {"id", FieldType::String, true},          {"name", FieldType::String, true},
    {"freq", FieldType::DecimalString, true}, {"pos", FieldType::DecimalString, true},
    {"time", FieldType::DecimalString, true}, {"kind", FieldType::DecimalString, true},
};
const FieldRule kGameConfigRules[] = {
    {"game_speed_normal", FieldType::Integer, true},  {"game_speed_time", FieldType::Integer, true},
    {"add_gold_normal", FieldType::Integer, true},    {"bomb_loading", FieldType::Integer, true},
    {"show_ads_per_day", FieldType::Integer, false},  {"game_speed_rate", FieldType::Float, true},
    {"game_speed_rate_boss", FieldType::Float, true}, {"mini_boss_speed_move", FieldType::Float, true},
    {"time_down_speed", FieldType::Float, true},      {"time_freeze_speed", FieldType::Float, true},
};
const FieldRule kLevelRules[] = {
    {"double", FieldType::LevelRow, true},
    {"triple", FieldType::LevelRow, true},
    {"miniboss", FieldType::LevelRow, true},
};

// Each name here has its own branch in checkContentText. A name added without one would have its
// file reported as not a known content file.
const char* const kFileNames[] = {"HeroModel.json", "ShopModel.json", "GameConfig.json", "LanguageModel.json",
                                  "LevelModel.json"};

// Accepts an optional minus sign and then at least one digit: "-5" and "007" pass, while "", "-",
// "+5" and "1.5" fail.
bool isDecimal(const std::string& text) {
    size_t i = (!text.empty() && text[0] == '-') ? 1 : 0;
    if (i >= text.size()) {
        return false;
    }
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

// The text completes the sentence "must be ...", so each entry starts with its article. With no
// default case, a compiler can warn when a new FieldType has no text here.
const char* typeName(FieldType type) {
    switch (type) {
    case FieldType::Integer:
        return "an integer";
    case FieldType::Float:
        return "a float (written with a decimal point)";
    case FieldType::String:
        return "a string";
    case FieldType::DecimalString:
        return "a decimal string";
    case FieldType::UpgradeSteps:
        return "an array of {\"health\": integer, \"skill\": integer}";
    case FieldType::LevelRow:
        return "an array of 10 floats";
    case FieldType::FileName:
        return "a plain file name (no folders)";
    }
    return "";
}

// Tests the type of the boxed value without converting it, so the number 5 does not pass as a
// DecimalString but the string "5" does. A null value fails for every type, because the casts then
// give null.
bool matches(engine::RefCounted* value, FieldType type) {
    switch (type) {
    case FieldType::Integer:
        return dynamic_cast<engine::IntegerBox*>(value) != nullptr;
    case FieldType::Float:
        return dynamic_cast<engine::FloatBox*>(value) != nullptr;
    case FieldType::String:
        return dynamic_cast<engine::StringBox*>(value) != nullptr;
    case FieldType::DecimalString: {
        auto* s = dynamic_cast<engine::StringBox*>(value);
        return s != nullptr && isDecimal(s->value());
    }
    case FieldType::UpgradeSteps: {
        auto* array = dynamic_cast<engine::Array*>(value);
        if (array == nullptr) {
            return false;
        }
        // An empty array passes, since there is no step to fail. Each step needs both integers;
        // other keys in it are ignored.
        for (const auto& step : *array) {
            auto* dict = dynamic_cast<engine::Dictionary*>(step.get());
            if (dict == nullptr || !dict->objectForKey<engine::IntegerBox>("health") ||
                !dict->objectForKey<engine::IntegerBox>("skill")) {
                return false;
            }
        }
        return true;
    }
    case FieldType::FileName: {
        // The name comes from a downloaded package: it must not reach outside the search paths.
        auto* s = dynamic_cast<engine::StringBox*>(value);
        // The leading-dot test also refuses "." and "..". So "words_en.txt" passes, while
        // ".hidden" and "a/b.txt" fail.
        return s != nullptr && !s->value().empty() && s->value()[0] != '.' &&
               s->value().find_first_of("/\\") == std::string::npos;
    }
    case FieldType::LevelRow: {
        auto* array = dynamic_cast<engine::Array*>(value);
        // The length is exact: 9 or 11 floats fail just as a wrong element type does.
        if (array == nullptr || array->count() != 10) {
            return false;
        }
        for (const auto& item : *array) {
            if (dynamic_cast<engine::FloatBox*>(item.get()) == nullptr) {
                return false;
            }
        }
        return true;
    }
    }
    // Reached only by a value outside the enumerators above, which then matches nothing.
    return false;
}

// Collects the problems of one file, so a single pass can report them all. It keeps its own copy
// of the file name and stamps it on each problem.
class Checker {
public:
    Checker(std::string_view file) : file_(file) {}

    void add(std::string group, long index, std::string key, std::string message) {
        problems_.push_back({file_, std::move(group), index, std::move(key), std::move(message)});
    }
    // An element that is not an object gives one problem and no field checks. Otherwise each rule
    // is tried, so one record can add several problems. The index is -1 when the record is the
    // file's root.
    void checkRecord(const std::string& group, long index, engine::RefCounted* element,
                     std::span<const FieldRule> rules) {
        auto* dict = dynamic_cast<engine::Dictionary*>(element);
        if (dict == nullptr) {
            add(group, index, "", "must be an object");
            return;
        }
        for (const FieldRule& rule : rules) {
            engine::RefCounted* value = dict->objectForKey(rule.key);
            if (value == nullptr) {
                if (rule.required) {
                    add(group, index, rule.key, "missing");
                }
            } else if (!matches(value, rule.type)) {
                add(group, index, rule.key, std::string("must be ") + typeName(rule.type));
            }
        }
    }
    // The position in the array becomes the index in the message, counted from 0.
    void checkRecords(const std::string& group, engine::Array* array, std::span<const FieldRule> rules) {
        for (size_t i = 0; i < array->count(); ++i) {
            checkRecord(group, static_cast<long>(i), array->objectAt(i), rules);
        }
    }
    // Moves the list out, so it is called once, as the last use of the checker.
    std::vector<ContentProblem> take() { return std::move(problems_); }

private:
    std::string file_;
    std::vector<ContentProblem> problems_;
};

} // namespace

namespace schema {
const std::span<const FieldRule> kHero(kHeroRules);
const std::span<const FieldRule> kCatalogueHero(kCatalogueHeroRules);
const std::span<const FieldRule> kShopPack(kShopPackRules);
const std::span<const FieldRule> kLanguage(kLanguageRules);
const std::span<const FieldRule> kAdsRule(kAdsRules);
const std::span<const FieldRule> kGameConfig(kGameConfigRules);
const std::span<const FieldRule> kLevelTable(kLevelRules);
} // namespace schema

std::string ContentProblem::describe() const {
    std::string line = file + ":";
    if (index >= 0) {
        if (group.empty()) {
            line += " element " + std::to_string(index) + ":";
        } else if (group == "line") {
            line += " line " + std::to_string(index) + ":";
        } else {
            line += " " + group + "[" + std::to_string(index) + "]:";
        }
    } else if (!group.empty()) {
        line += " " + group + ":";
    }
    if (!key.empty()) {
        line += " key \"" + key + "\":";
    }
    return line + " " + message;
}

// Returns the first problem in table order, or nothing when the record fits. With typesOnly a
// required key may be absent, but a key that is present must still have the right type.
std::optional<FieldProblem> firstFieldProblem(const engine::Dictionary* dict,
                                              std::span<const FieldRule> rules, bool typesOnly) {
    if (dict == nullptr) {
        return FieldProblem{"", "not an object"};
    }
    for (const FieldRule& rule : rules) {
        engine::RefCounted* value = dict->objectForKey(rule.key);
        if (value == nullptr) {
            if (rule.required && !typesOnly) {
                return FieldProblem{rule.key, "missing"};
            }
        } else if (!matches(value, rule.type)) {
            return FieldProblem{rule.key, std::string("must be ") + typeName(rule.type)};
        }
    }
    return std::nullopt;
}

std::vector<ContentProblem> checkContentText(std::string_view fileName, std::string_view json) {
    // Objects autoreleased during the check go when the function returns; the problems hold
    // strings of their own and outlive them.
    engine::AutoreleasePool::Scope pool;
    Checker checker(fileName);
    // Must come before the parse: rapidjson's default parser recurses for each nested level, so
    // very deep text could exhaust the stack.
    if (!engine::jsonDepthWithin(json)) {
        checker.add("", -1, "", "nested too deeply");
        return checker.take();
    }
    rapidjson::Document doc;
    // The length is passed because a string_view need not end in a zero byte.
    doc.Parse(json.data(), json.size());
    if (doc.HasParseError()) {
        checker.add("", -1, "",
                    std::string("not valid JSON: ") + rapidjson::GetParseError_En(doc.GetParseError()) +
                        " at offset " + std::to_string(doc.GetErrorOffset()));
        return checker.take();
    }
    // These two files have an array as their root; the others have an object and are handled
    // further down.
    if (fileName == "HeroModel.json" || fileName == "LanguageModel.json") {
        engine::Array* root = JSONLoad::toArray(doc);
        if (root == nullptr) {
            checker.add("", -1, "", "the root must be an array");
            return checker.take();
        }
        const bool heroes = fileName == "HeroModel.json";
        checker.checkRecords("", root, heroes ? schema::kCatalogueHero : schema::kLanguage);
        // Ids are the catalogue keys: a repeated one would hide a record.
        std::vector<std::string> seen;
        for (size_t i = 0; i < root->count(); ++i) {
            auto* dict = root->objectAt<engine::Dictionary>(i);
            auto* id = dict ? dict->objectForKey<engine::StringBox>("id") : nullptr;
            // Skipped without a message, because checkRecords has already reported an element that
            // is no object or has no string id.
            if (id == nullptr) {
                continue;
            }
            // The later record gets the problem: ids "a", "b", "a" report element 2.
            if (std::find(seen.begin(), seen.end(), id->value()) != seen.end()) {
                checker.add("", static_cast<long>(i), "id", "repeats an earlier id \"" + id->value() + "\"");
            }
            seen.push_back(id->value());
        }
        // An empty array passes the record checks because there is nothing to visit, so it needs
        // its own problem.
        if (root->empty()) {
            checker.add("", -1, "", "holds no record");
        }
        return checker.take();
    }
    // This comes before the name is compared, so an unknown file name is reported as such only
    // when its root is an object.
    engine::Dictionary* root = JSONLoad::toDictionary(doc);
    if (root == nullptr) {
        checker.add("", -1, "", "the root must be an object");
        return checker.take();
    }
    if (fileName == "GameConfig.json") {
        checker.checkRecord("", -1, root, schema::kGameConfig);
    } else if (fileName == "LevelModel.json") {
        checker.checkRecord("", -1, root, schema::kLevelTable);
    } else if (fileName == "ShopModel.json") {
        // A missing group does not stop the check of the others. The names must stay spelled as
        // the file's keys are, and an empty group passes.
        for (const char* group : {"gold", "gem", "enegy"}) {
            auto* packs = root->objectForKey<engine::Array>(group);
            if (packs == nullptr) {
                checker.add("", -1, group, "missing or not an array");
                continue;
            }
            checker.checkRecords(group, packs, schema::kShopPack);
        }
    } else {
        checker.add("", -1, "", "not a known content file");
    }
    return checker.take();
}

// Makes one pass over the bytes, counting finished lines by length and reporting bytes outside
// printable ASCII. The problems about the whole file come last and carry no line number.
std::vector<ContentProblem> checkWordText(std::string_view name, std::string_view text) {
    std::vector<ContentProblem> problems;
    auto add = [&](long line, const std::string& message) {
        problems.push_back({std::string(name), line >= 0 ? "line" : "", line, "", message});
    };
    // Counts of lines with 2-4, 5-6, 7-10 and 11 or more bytes, in the order of the names array
    // below.
    size_t groups[4] = {0, 0, 0, 0};
    long lineNo = 1;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            // The length leaves out the newline: "cat" and its newline give 3 and count in the
            // first group. Lines of 0 or 1 byte count in no group and raise no problem.
            const size_t n = i - start;
            if (n >= 2 && n <= 4) {
                ++groups[0];
            } else if (n == 5 || n == 6) {
                ++groups[1];
            } else if (n >= 7 && n <= 10) {
                ++groups[2];
            } else if (n >= 11) {
                ++groups[3];
            }
            start = i + 1;
            // Line numbers start at 1 and move on only here, after the newline.
            ++lineNo;
        } else if (c < 0x20 || c > 0x7e) {
            add(lineNo, "not a printable ASCII character (byte " + std::to_string(c) + ")");
            // Gives up at the 21st bad byte, so a binary or wrongly decrypted text does not flood
            // the list. The checks after the loop are then skipped.
            if (problems.size() > 20) {
                return problems;
            }
        }
    }
    // After a final newline start equals the text size. Anything else is an unfinished last line,
    // which was not counted in a group either.
    if (start != text.size()) {
        add(lineNo, "the last line has no newline and would be ignored");
    }
    const char* names[4] = {"2-4", "5-6", "7-10", "11+"};
    for (int g = 0; g < 4; ++g) {
        // Each length group needs at least one line, so an empty text reports all four.
        if (groups[g] == 0) {
            add(-1, std::string("no line of ") + names[g] + " bytes");
        }
    }
    return problems;
}

std::span<const char* const> contentFileNames() {
    return kFileNames;
}

} // namespace vexbolt
