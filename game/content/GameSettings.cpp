/*
 * Reads the settings file, checks it and keeps the result for the current services. The path runs
 * from Services::settings through loadFromResourceRoot and loadFile to parse, which walks two
 * tables that pair JSON keys with struct members, then handles the remaining optional keys by
 * hand. The first problem ends parsing with a one-line error, so a caller gets a complete settings
 * object or none. Loading from disk is tried at most once per set of slots, and install bypasses
 * it.
 */
#include "content/GameSettings.h"
#include "engine/json_depth.h"

#include <fstream>
#include <sstream>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "Services.h"
#include "engine/files.h"
#include "engine/log.h"

namespace vexbolt {

namespace {

// Any still demands a non-empty string; the other forms fix both the length and the allowed
// characters.
enum class KeyForm { Any, LowerAlnum12, Alnum32, LowerHex32 };

// The member pointer lets one loop in parse check and store each string, so a new required setting
// needs just a struct member and a table row.
struct Field {
    const char* group;
    const char* name;
    std::string GameSettings::*member;
    KeyForm form;
};

// Each row is required, and rows are checked in this order, so the first bad one is reported. The
// "store" and "hosts" rows also prove that those objects exist, which the optional keys in parse
// depend on.
const Field kFields[] = {
    {"keys", "content", &GameSettings::contentKey, KeyForm::LowerAlnum12},
    {"keys", "save", &GameSettings::saveKey, KeyForm::LowerAlnum12},
    {"keys", "server", &GameSettings::serverKey, KeyForm::Alnum32},
    {"keys", "user", &GameSettings::userKey, KeyForm::LowerHex32},
    {"hosts", "server_base_url", &GameSettings::serverBaseUrl, KeyForm::Any},
    {"hosts", "probe_url", &GameSettings::probeUrl, KeyForm::Any},
    {"hosts", "social_login_host", &GameSettings::socialLoginHost, KeyForm::Any},
    {"hosts", "avatar_host", &GameSettings::avatarHost, KeyForm::Any},
    {"store", "verification_key", &GameSettings::storeVerificationKey, KeyForm::Any},
    {"store", "custom_secret", &GameSettings::customSecret, KeyForm::Any},
};

struct Flag {
    const char* name;
    bool GameSettings::*member;
};

// These names are looked up inside "store", next to its required strings.
const Flag kFlags[] = {
    {"test_purchases", &GameSettings::storeTestPurchases},
    {"ssv", &GameSettings::storeServerVerification},
    {"verify_on_server_failure", &GameSettings::storeVerifyOnServerFailure},
};

// True for an empty string; the length tests beside each call rule that case out.
bool allOf(std::string_view s, bool (*pred)(char)) {
    for (char c : s) {
        if (!pred(c)) {
            return false;
        }
    }
    return true;
}

// Empty when the value has the form the key needs, else what is wrong.
std::string formProblem(std::string_view value, KeyForm form) {
    // Explicit ASCII ranges keep the result independent of the locale and refuse accented letters.
    auto lowerAlnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    auto alnum = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    auto lowerHex = [](char c) { return (c >= 'a' && c <= 'f') || (c >= '0' && c <= '9'); };
    switch (form) {
    case KeyForm::Any:
        return value.empty() ? "is empty" : "";
    case KeyForm::LowerAlnum12:
        return value.size() == 12 && allOf(value, lowerAlnum) ? ""
                                                              : "must be 12 lower-case letters and digits";
    case KeyForm::Alnum32:
        return value.size() == 32 && allOf(value, alnum) ? "" : "must be 32 letters and digits";
    case KeyForm::LowerHex32:
        return value.size() == 32 && allOf(value, lowerHex) ? "" : "must be 32 lower-case hex digits";
    }
    return "";
}

} // namespace

std::optional<GameSettings> GameSettings::parse(std::string_view text, std::string_view source,
                                                std::string* error) {
    // Builds the "source: problem" line and returns the empty result, so each check below can
    // leave in one statement. A null error pointer just drops the text.
    auto fail = [&](const std::string& what) -> std::optional<GameSettings> {
        if (error != nullptr) {
            *error = std::string(source) + ": " + what;
        }
        return std::nullopt;
    };
    // Must precede Parse: RapidJSON's default parser recurses for each nested level, so very deep
    // input could exhaust the stack.
    if (!engine::jsonDepthWithin(text)) {
        return fail("nested too deeply");
    }
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    if (doc.HasParseError()) {
        return fail("not valid JSON (" + std::string(rapidjson::GetParseError_En(doc.GetParseError())) +
                    " at offset " + std::to_string(doc.GetErrorOffset()) + ")");
    }
    if (!doc.IsObject()) {
        return fail("the root must be an object");
    }
    // Filled in step by step, but a failure below discards it, so no half-read settings leave this
    // function.
    GameSettings settings;
    for (const Field& field : kFields) {
        const std::string key = std::string(field.group) + "." + field.name;
        const rapidjson::Value& root = doc;
        auto group = root.FindMember(field.group);
        if (group == root.MemberEnd() || !group->value.IsObject()) {
            return fail("key \"" + std::string(field.group) + "\" missing or not an object");
        }
        auto member = group->value.FindMember(field.name);
        if (member == group->value.MemberEnd()) {
            return fail("key \"" + key + "\" missing");
        }
        if (!member->value.IsString()) {
            return fail("key \"" + key + "\" must be a string");
        }
        std::string value(member->value.GetString(), member->value.GetStringLength());
        if (std::string problem = formProblem(value, field.form); !problem.empty()) {
            return fail("key \"" + key + "\" " + problem);
        }
        settings.*field.member = std::move(value);
    }
    // The store switches are optional booleans; absent ones keep their defaults.
    const auto& store = doc["store"];
    // The store object can be used without another test because the required rows above have
    // already found members in it.
    for (const Flag& flag : kFlags) {
        auto member = store.FindMember(flag.name);
        if (member == store.MemberEnd()) {
            continue;
        }
        if (!member->value.IsBool()) {
            return fail("key \"store." + std::string(flag.name) + "\" must be true or false");
        }
        settings.*flag.member = member->value.GetBool();
    }
    // Optional: the start-up check's time, in seconds.
    if (auto startup = doc.FindMember("startup"); startup != doc.MemberEnd()) {
        if (!startup->value.IsObject()) {
            return fail("key \"startup\" must be an object");
        }
        auto check = startup->value.FindMember("check_seconds");
        if (check != startup->value.MemberEnd()) {
            // IsNumber comes first because GetDouble may be called on numbers only. Whole and
            // fractional values both pass; 0 is refused and 600 is still accepted.
            if (!check->value.IsNumber() || check->value.GetDouble() <= 0 || check->value.GetDouble() > 600) {
                return fail("key \"startup.check_seconds\" must be a number of seconds from 0 to 600");
            }
            settings.startupCheckSeconds = check->value.GetDouble();
        }
    }
    // Optional: the Google user-content host of avatar URLs (their cache name is the segment after it).
    auto hosts = doc.FindMember("hosts");
    // hosts needs no end test, as the required rows have proved the object. Unlike the required
    // strings, this one may be empty.
    auto google = hosts->value.FindMember("google_content_host");
    if (google != hosts->value.MemberEnd()) {
        if (!google->value.IsString()) {
            return fail("key \"hosts.google_content_host\" must be a string");
        }
        settings.googleContentHost.assign(google->value.GetString(), google->value.GetStringLength());
    }
    return settings;
}

// The path doubles as the source name in parse's errors. An empty file arrives as empty text,
// which parse refuses.
std::optional<GameSettings> GameSettings::loadFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error != nullptr) {
            *error = path + ": cannot be read";
        }
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str(), path, error);
}

// Adds the slash only when needed: "/data" and "/data/" both lead to "/data/config/game.json". An
// empty root leaves the path relative.
std::optional<GameSettings> GameSettings::loadFromResourceRoot(std::string* error) {
    std::string root = engine::Files::instance().resourceRoot();
    if (!root.empty() && root.back() != '/') {
        root += '/';
    }
    return loadFile(root + std::string(kRelativePath), error);
}

const GameSettings* Services::settings() {
    if (!slots.settings && !slots.settingsLooked) {
        // Set before the attempt, so a failed load is logged once and later calls return null
        // without touching the disk again.
        slots.settingsLooked = true;
        std::string error;
        if (std::optional<GameSettings> loaded = GameSettings::loadFromResourceRoot(&error)) {
            slots.settings.emplace(std::move(*loaded));
        } else {
            engine::logError(error);
        }
    }
    return slots.settings.get();
}

const GameSettings* GameSettings::shared() {
    return Services::current().settings();
}

void GameSettings::install(const GameSettings& settings) {
    Services::Slots& slots = Services::current().slots;
    slots.settings.emplace(settings);
    // Marks the lookup as done as well, in step with settings(), so the file is not read after an
    // install.
    slots.settingsLooked = true;
}

} // namespace vexbolt
