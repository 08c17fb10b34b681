// vexbolt-content: encrypts and decrypts content files, checks them against their schemas and
// builds the models/ folder of the model package.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include "codec/Cryptor.h"
#include "codec/StoreReceipt.h"
#include "content/ContentSchema.h"
#include "content/GameSettings.h"
#include "content/ModelManager.h"
#include "engine/json_depth.h"
#include "engine/ref.h"

namespace fs = std::filesystem;
using vexbolt::ContentProblem;
using vexbolt::Cryptor;
using vexbolt::GameSettings;
using vexbolt::ModelManager;

namespace {

// Runs one command per call: convert a single file, check a content folder, pack the models
// folder, summarise a save or prepare the store's key pair. main sorts the words into one Options
// and hands it to the command's function, whose result is the exit status. Keys come straight from
// the command line or, by name, from the settings file. A folder check collects problems and goes
// on, while packing starts only after a check that found none. Decrypted text is tested in memory
// before it is written, and files are replaced through a temporary one.
constexpr const char* kUsage =
    "usage:\n"
    "  vexbolt-content encrypt (--key-name content|save|server|user | --key TEXT) IN OUT\n"
    "  vexbolt-content decrypt [--raw] (--key-name content|save|server|user | --key TEXT) IN OUT\n"
    "  vexbolt-content check [--words DIR] [--key-name NAME | --key TEXT] DIR\n"
    "  vexbolt-content pack-models [--words DIR] SRC OUT\n"
    "  vexbolt-content inspect-save [--config FILE] DIR\n"
    "  vexbolt-content store-keys [--config FILE] KEY OUT\n"
    "      reuses the sandbox store's private key KEY (PEM), or makes a new RSA 2048 pair there,\n"
    "      and writes the settings file to OUT with its public key as store.verification_key\n"
    "options:\n"
    "  --config FILE   settings file for --key-name and pack-models (default: config/game.json)\n"
    "  --words DIR     folder of the word files named by LanguageModel.json (default: beside it)\n"
    "  --raw           decrypt writes the plain bytes whatever they are; without it the plain text\n"
    "                  must be JSON for a .json file and word lines for a word file (words_*, *.txt)\n";

// Shared by the commands, each of which ignores the options it has no use for. key is optional so
// that --key with an empty text still counts as given; for keyName and words, empty simply means
// not given.
struct Options {
    std::string command;
    std::string keyName;
    std::optional<std::string> key;
    std::string config = "config/game.json";
    std::string words;
    bool raw = false;
    std::vector<std::string> paths;
};

// Status 2 tells a script that the command line was wrong, as opposed to 1 for work that failed.
int usageError(const std::string& message) {
    std::cerr << "vexbolt-content: " << message << "\n" << kUsage;
    return 2;
}

// An empty optional means the file could not be opened, while an empty file gives an empty string;
// callers depend on the difference. Binary mode hands over the bytes unchanged.
std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool writeFile(const fs::path& path, const std::string& data) {
    // The error is not looked at after making the folders: if they are missing, opening the
    // temporary file below fails and gives the result.
    std::error_code ec;
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), ec);
    }
    // The data goes into a neighbouring file that then takes the target's name, so a failed write
    // returns before the old file is touched. The neighbour shares the target's folder because a
    // rename cannot cross file systems.
    const fs::path temp = path.string() + ".tmp";
    {
        // The block ends the stream's life before the rename, so buffered bytes reach the file
        // before it gets its final name.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out || !out.write(data.data(), static_cast<std::streamsize>(data.size()))) {
            return false;
        }
    }
    fs::rename(temp, path, ec);
    return !ec;
}

// Prints the reason itself, so callers just return when the result is empty.
std::optional<GameSettings> loadSettings(const Options& options) {
    std::string error;
    auto settings = GameSettings::loadFile(options.config, &error);
    if (!settings) {
        std::cerr << "vexbolt-content: " << error << "\n";
    }
    return settings;
}

// The key text chosen by --key or --key-name; nothing (after a message) when it cannot be had.
std::optional<std::string> chosenKey(const Options& options, bool required) {
    // A literal key wins over a key name and needs no settings file.
    if (options.key) {
        return options.key;
    }
    if (options.keyName.empty()) {
        // required decides only whether a missing choice is announced; the result is empty either
        // way.
        if (required) {
            usageError("give --key-name or --key");
        }
        return std::nullopt;
    }
    auto settings = loadSettings(options);
    if (!settings) {
        return std::nullopt;
    }
    if (options.keyName == "content") {
        return settings->contentKey;
    }
    if (options.keyName == "save") {
        return settings->saveKey;
    }
    if (options.keyName == "server") {
        return settings->serverKey;
    }
    if (options.keyName == "user") {
        return settings->userKey;
    }
    // The name is compared after the settings are loaded, so unreadable settings are reported
    // before an unknown name is.
    usageError("unknown key name \"" + options.keyName + "\"");
    return std::nullopt;
}

// The text without its trailing whitespace, which is not data (the rule the game reads by).
std::string_view withoutTrailingSpace(std::string_view text) {
    // npos stands for text that is empty or all blanks, and gives an empty view. Otherwise end is
    // the index of the last character kept, hence the + 1: "ab" with a newline has end 1 and
    // length 2. The view points into the caller's text and must not outlive it.
    const size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

// Judges by form alone, without a key: lowercase hex digits in whole groups of 32, each group
// being 16 bytes or one AES block. 64 digits and a final newline pass; 33 digits or an uppercase
// one do not. A JSON object or array fails at its bracket.
bool looksEncrypted(std::string_view text) {
    text = withoutTrailingSpace(text);
    if (text.empty() || text.size() % 32 != 0) {
        return false;
    }
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// Empty text is not JSON here, since the parser reports an empty document as an error.
// inspect-save relies on that when a record decrypts to nothing.
bool isJson(const std::string& text) {
    // Tested before parsing because RapidJSON's default parser recurses into nested values, so
    // very deep nesting could use up the stack.
    if (!engine::jsonDepthWithin(text)) {
        return false;
    }
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    return !doc.HasParseError();
}

// Lines of printable ASCII, each ending in a newline: the form of a word file.
bool isWordLines(const std::string& text) {
    // The last line needs its newline too, so a file cut off in the middle of a word is refused.
    if (text.empty() || text.back() != '\n') {
        return false;
    }
    for (char c : text) {
        // Tabs and carriage returns are refused as well. Bytes from 0x80 up fail whether char is
        // signed or not: as negative values they are below 0x20, as unsigned ones above 0x7e.
        if (c != '\n' && (c < 0x20 || c > 0x7e)) {
            return false;
        }
    }
    return true;
}

// Encrypts a text file; refuses text with a zero byte, which the cipher would cut off.
bool encryptTo(const std::string& key, const fs::path& in, const fs::path& out) {
    auto text = readFile(in);
    if (!text) {
        std::cerr << "vexbolt-content: " << in.string() << ": cannot be read\n";
        return false;
    }
    if (text->find('\0') != std::string::npos) {
        std::cerr << "vexbolt-content: " << in.string() << ": holds a zero byte, not a text file\n";
        return false;
    }
    if (!writeFile(out, Cryptor::encryptAES128(key, *text, false))) {
        std::cerr << "vexbolt-content: " << out.string() << ": cannot be written\n";
        return false;
    }
    return true;
}

int runEncrypt(const Options& options, bool encrypt) {
    if (options.paths.size() != 2) {
        return usageError(options.command + " needs IN and OUT");
    }
    auto key = chosenKey(options, true);
    // chosenKey has already printed the reason. Settings that cannot be loaded count here too, so
    // they also give status 2.
    if (!key) {
        return 2;
    }
    if (encrypt) {
        return encryptTo(*key, options.paths[0], options.paths[1]) ? 0 : 1;
    }
    auto text = readFile(options.paths[0]);
    if (!text) {
        std::cerr << "vexbolt-content: " << options.paths[0] << ": cannot be read\n";
        return 1;
    }
    const std::string plain = ModelManager::decryptContentText(*key, *text);
    // Blank input may decrypt to nothing, but anything more must yield some text. This holds with
    // --raw as well.
    if (!withoutTrailingSpace(*text).empty() && plain.empty()) {
        std::cerr << "vexbolt-content: " << options.paths[0] << ": decrypts to nothing (wrong key?)\n";
        return 1;
    }
    // A wrong key can also yield meaningless bytes, so without --raw the result must have the form
    // that the input's name promises. A refusal returns before writeFile, which leaves OUT as it
    // was.
    if (!options.raw) {
        const std::string name = fs::path(options.paths[0]).filename().string();
        const char* problem = nullptr;
        // The .json ending is tested first, so a file called words_list.json has to hold JSON, not
        // word lines.
        if (name.ends_with(".json")) {
            problem = isJson(plain) ? nullptr : "does not decrypt to JSON (wrong key or damaged file?)";
        } else if (name.starts_with("words_") || name.ends_with(".txt")) {
            problem =
                isWordLines(plain) ? nullptr : "does not decrypt to word lines (wrong key or damaged file?)";
        } else {
            problem = "is neither a .json nor a word file; give --raw to write the plain bytes as they are";
        }
        if (problem != nullptr) {
            std::cerr << "vexbolt-content: " << options.paths[0] << ": " << problem << "\n";
            return 1;
        }
    }
    if (!writeFile(options.paths[1], plain)) {
        std::cerr << "vexbolt-content: " << options.paths[1] << ": cannot be written\n";
        return 1;
    }
    return 0;
}

// Word-file names listed by a LanguageModel.json text (elements that name one).
std::vector<std::string> wordFileNames(const std::string& languageJson) {
    std::vector<std::string> names;
    rapidjson::Document doc;
    if (!engine::jsonDepthWithin(languageJson)) {
        return names;
    }
    doc.Parse(languageJson.data(), languageJson.size());
    // Text that is no JSON array gives an empty list and no message. checkFolder depends on this
    // when the language file is missing and its text is still empty.
    if (doc.HasParseError() || !doc.IsArray()) {
        return names;
    }
    for (const auto& element : doc.GetArray()) {
        // The tests run from left to right and each makes the next one valid: RapidJSON asserts
        // when a member is looked up on a non-object or read without being there.
        if (element.IsObject() && element.HasMember("file") && element["file"].IsString()) {
            names.emplace_back(element["file"].GetString());
        }
    }
    return names;
}

// Checks every content file of a folder (plain, or encrypted when a key is given) and the word
// files the language list names. Prints one line per problem; the number of problems.
size_t checkFolder(const fs::path& dir, const fs::path& wordsDir, const std::optional<std::string>& key) {
    size_t count = 0;
    // Problems go to standard output and the callers' summary to standard error, so the list can
    // be piped on its own.
    auto report = [&](const std::vector<ContentProblem>& problems) {
        for (const auto& p : problems) {
            std::cout << p.describe() << "\n";
        }
        count += problems.size();
    };
    // Gives readable text, or nothing after reporting that a key is needed. Text that does not
    // look encrypted passes unchanged, so one folder may mix plain and encrypted files.
    auto plainText = [&](const fs::path& path, std::string text) {
        if (looksEncrypted(text)) {
            if (!key) {
                report({{path.filename().string(), "", -1, "", "is encrypted: give --key-name or --key"}});
                return std::optional<std::string>();
            }
            text = ModelManager::decryptContentText(*key, text);
        }
        return std::optional<std::string>(std::move(text));
    };
    std::string languages;
    for (const char* name : vexbolt::contentFileNames()) {
        auto text = readFile(dir / name);
        if (!text) {
            report({{name, "", -1, "", "missing"}});
            continue;
        }
        // pack-models copies the language list unencrypted, so an encrypted one is a problem even
        // when a key was given.
        const bool plainOnly = std::string(name) == "LanguageModel.json";
        if (plainOnly && looksEncrypted(*text)) {
            report({{name, "", -1, "", "must be plain JSON, not encrypted"}});
            continue;
        }
        auto json = plainText(dir / name, *text);
        if (!json) {
            continue;
        }
        report(vexbolt::checkContentText(name, *json));
        // Kept even if the check above found problems, so the word files it names are still
        // examined.
        if (plainOnly) {
            languages = *json;
        }
    }
    // Needs the language list, so it runs after the loop, wherever that file stands among the
    // content names.
    for (const std::string& name : wordFileNames(languages)) {
        auto text = readFile(wordsDir / name);
        if (!text) {
            report({{name, "", -1, "", "word file named by LanguageModel.json is missing"}});
            continue;
        }
        auto plain = plainText(wordsDir / name, *text);
        if (plain) {
            report(vexbolt::checkWordText(name, *plain));
        }
    }
    return count;
}

int runCheck(const Options& options) {
    if (options.paths.size() != 1) {
        return usageError("check needs DIR");
    }
    std::optional<std::string> key;
    // Without a key option, key stays empty and a plain folder can still be checked. When one was
    // given but yields no key, the run stops instead of going on as if none had been asked for.
    if (options.key || !options.keyName.empty()) {
        key = chosenKey(options, false);
        if (!key) {
            return 2;
        }
    }
    const fs::path dir = options.paths[0];
    const size_t problems = checkFolder(dir, options.words.empty() ? dir : fs::path(options.words), key);
    if (problems > 0) {
        std::cerr << "vexbolt-content: " << problems << " problem(s) in " << dir.string() << "\n";
        return 1;
    }
    return 0;
}

// The profile held by DIR/settings.json, read as the game reads it and changing nothing: one line
// "version=V gold=G gem=M life=L heroes=H kept=K" (K: damaged records kept aside as ".bak"), or
// "new" when no profile was saved yet. Exit 1, after a message, when the file or a record in it is
// unreadable, the kill-trials harness relies on that.
int runInspectSave(const Options& options) {
    if (options.paths.size() != 1) {
        return usageError("inspect-save needs DIR");
    }
    auto settings = loadSettings(options);
    if (!settings) {
        return 1;
    }
    const fs::path file = fs::path(options.paths[0]) / "settings.json";
    auto fail = [&](const std::string& why) {
        std::cerr << "vexbolt-content: " << file.string() << ": " << why << "\n";
        return 1;
    };
    auto text = readFile(file);
    if (!text) {
        std::cout << "new\n";
        return 0;
    }
    rapidjson::Document store;
    // isJson keeps no document, so the text is parsed again, into store, which the rest reads
    // from. The order matters: the second parse runs only when the first test, with its depth
    // limit, has passed.
    if (!isJson(*text) || (store.Parse(text->data(), text->size()), !store.IsObject())) {
        return fail("not a JSON object");
    }
    // Decrypts one record and parses it into out. False covers a missing record, a value that is
    // no string and text that is not JSON, so a caller that accepts a missing record must look for
    // it first. Parse copies the strings, so out does not depend on plain.
    auto record = [&](const char* key, const std::string& cipherKey, rapidjson::Document& out) {
        auto it = store.FindMember(key);
        if (it == store.MemberEnd()) {
            return false;
        }
        const std::string plain =
            it->value.IsString() ? Cryptor::decryptAES128(cipherKey, it->value.GetString()) : std::string();
        return isJson(plain) && !out.Parse(plain.data(), plain.size()).HasParseError();
    };
    int kept = 0;
    for (const auto& member : store.GetObject()) {
        const std::string_view key(member.name.GetString(), member.name.GetStringLength());
        if (key.ends_with(".bak") || key.ends_with(".bak.2") || key.ends_with(".bak.3")) {
            ++kept;
        }
        // Keys ending in .time share these prefixes but are not tested as scores.
        if ((key.starts_with("bestScore") || key.starts_with("needSendScore")) && !key.ends_with(".time")) {
            // 9 and 13 are the lengths of the two prefixes. What follows them becomes part of the
            // cipher key: "bestScore7" leaves "7", so that record is decrypted with the save key
            // followed by "7".
            const std::string name(key.substr(key.starts_with("bestScore") ? 9 : 13));
            const std::string plain =
                member.value.IsString()
                    ? Cryptor::decryptAES128(settings->saveKey + name, member.value.GetString())
                    : std::string();
            // Digits alone count as a score; a sign, a space or an empty result makes the record
            // unreadable.
            if (plain.empty() || plain.find_first_not_of("0123456789") != std::string::npos) {
                return fail("score record \"" + std::string(key) + "\" is unreadable");
            }
        }
    }
    rapidjson::Document profile;
    // Comes after the score loop, so an unreadable score fails the run even when there is no
    // profile. A missing profile is a normal state with status 0, while one that cannot be read
    // gives 1 below.
    if (store.FindMember("kGameLocalData") == store.MemberEnd()) {
        std::cout << "new\n";
        return 0;
    }
    if (!record("kGameLocalData", settings->saveKey, profile) || !profile.IsObject()) {
        return fail("the profile record is unreadable");
    }
    // The summary at the end calls GetInt on these, which asserts on another type, so the types
    // are settled first. A number with a fraction or outside the int range is refused too.
    for (const char* member : {"kGameLife", "kGameGold", "kGameGem"}) {
        if (!profile.HasMember(member) || !profile[member].IsInt()) {
            return fail(std::string("the profile record has no number \"") + member + "\"");
        }
    }
    if (!profile.HasMember("kGameData") || !profile["kGameData"].IsString()) {
        return fail("the profile record has no version");
    }
    rapidjson::Document heroes;
    // Having no hero record is allowed and counts as zero heroes; a record that is there must
    // decrypt to an array.
    const bool hasHeroes = store.FindMember("kGameHero") != store.MemberEnd();
    if (hasHeroes && (!record("kGameHero", settings->saveKey, heroes) || !heroes.IsArray())) {
        return fail("the hero list record is unreadable");
    }
    // Without a hero record, heroes is still a null document, and Size asserts on anything but an
    // array, hence the hasHeroes test.
    std::cout << "version=" << profile["kGameData"].GetString() << " gold=" << profile["kGameGold"].GetInt()
              << " gem=" << profile["kGameGem"].GetInt() << " life=" << profile["kGameLife"].GetInt()
              << " heroes=" << (hasHeroes ? heroes.Size() : 0) << " kept=" << kept << "\n";
    return 0;
}

int runPackModels(const Options& options) {
    if (options.paths.size() != 2) {
        return usageError("pack-models needs SRC and OUT");
    }
    auto settings = loadSettings(options);
    if (!settings) {
        return 1;
    }
    const fs::path src = options.paths[0];
    const fs::path out = options.paths[1];
    const fs::path wordsDir = options.words.empty() ? src : fs::path(options.words);
    // No key is passed, so a source file that is already encrypted counts as a problem and cannot
    // be encrypted twice. Checking before the first write leaves OUT untouched when the content is
    // bad.
    if (checkFolder(src, wordsDir, std::nullopt) > 0) {
        std::cerr << "vexbolt-content: " << src.string() << ": content has problems, nothing packed\n";
        return 1;
    }
    bool ok = true;
    std::string languages;
    for (const char* name : vexbolt::contentFileNames()) {
        if (std::string(name) == "LanguageModel.json") {
            // The one content file that stays plain, as checkFolder demands. Its text is kept
            // because the word files below are found through it.
            languages = readFile(src / name).value_or("");
            // The call stands to the left of ok, so it runs even after an earlier failure. The
            // remaining files are still tried, and a single failure is enough for status 1.
            ok = writeFile(out / name, languages) && ok;
        } else {
            ok = encryptTo(settings->contentKey, src / name, out / name) && ok;
        }
    }
    // Word files may come from a folder of their own but are written to OUT beside the content
    // files.
    for (const std::string& name : wordFileNames(languages)) {
        ok = encryptTo(settings->contentKey, wordsDir / name, out / name) && ok;
    }
    return ok ? 0 : 1;
}

// The sandbox store's key pair belongs to the build, never to the sources: the private key stays
// in the build folder (made once, then reused so receipts stay verifiable across rebuilds) and the
// staged settings carry its public key.
int runStoreKeys(const Options& options) {
    if (options.paths.size() != 2) {
        return usageError("store-keys needs KEY and OUT");
    }
    const fs::path keyPath = options.paths[0];
    const fs::path outPath = options.paths[1];
    std::string error;
    std::optional<std::string> publicKey;
    // An existing key is reused and its public half worked out from the PEM text; the other branch
    // makes a pair. Both leave their result in publicKey, where empty means failure and error says
    // why.
    if (auto pem = readFile(keyPath)) {
        publicKey = vexbolt::StoreSignature::publicKeyOf(*pem, &error);
    } else {
        auto pair = vexbolt::StoreSignature::generateKeyPair(&error);
        if (pair) {
            std::error_code ec;
            fs::create_directories(keyPath.parent_path(), ec);
            // The private key is stored before the settings are written, so a failure here does
            // not leave settings with a public key whose private half was lost.
            if (!writeFile(keyPath, pair->privateKeyPem)) {
                return 1;
            }
            fs::permissions(keyPath, fs::perms::owner_read | fs::perms::owner_write, ec);
            publicKey = pair->publicKeyBase64;
        }
    }
    if (!publicKey) {
        std::cerr << "vexbolt-content: " << keyPath.string() << ": " << error << "\n";
        return 1;
    }
    auto text = readFile(options.config);
    if (!text) {
        std::cerr << "vexbolt-content: " << options.config << ": cannot be read\n";
        return 1;
    }
    rapidjson::Document doc;
    doc.Parse(text->data(), text->size());
    // The order matters: HasMember and the lookup by name need an object, so each test makes the
    // next one valid.
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("store") || !doc["store"].IsObject()) {
        std::cerr << "vexbolt-content: " << options.config << ": no \"store\" object\n";
        return 1;
    }
    rapidjson::Value& store = doc["store"];
    // Passing the allocator makes the value hold its own copy of the text, owned by the document.
    rapidjson::Value value(publicKey->c_str(), static_cast<rapidjson::SizeType>(publicKey->size()),
                           doc.GetAllocator());
    // AddMember does not look for an existing name and would create a second member, so one that
    // is there is assigned instead. RapidJSON moves on both paths, which leaves value null
    // afterwards.
    if (store.HasMember("verification_key")) {
        store["verification_key"] = value;
    } else {
        store.AddMember("verification_key", value, doc.GetAllocator());
    }
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 4);
    // The whole document is written out again, so the other settings are carried over, but the
    // layout becomes that of the writer with its four-space indent.
    doc.Accept(writer);
    std::error_code ec;
    fs::create_directories(outPath.parent_path(), ec);
    return writeFile(outPath, std::string(buffer.GetString(), buffer.GetSize()) + "\n") ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // Declared first so that it is destroyed last, after the command has returned and options is
    // gone.
    engine::AutoreleasePool::Scope pool;
    Options options;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        return usageError("no command");
    }
    // The first word is the command whatever it looks like. That is why --help works, although the
    // option loop below would call it unknown.
    options.command = args[0];
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next word and moves i onto it, so the loop does not read it again as a path.
        // arg keeps naming the option, since it is bound to the element and not to i. The value
        // may start with dashes: --key --raw makes "--raw" the key.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                return std::nullopt;
            }
            return args[++i];
        };
        if (arg == "--key-name" || arg == "--key" || arg == "--config" || arg == "--words") {
            auto v = value();
            if (!v) {
                return usageError(arg + " needs a value");
            }
            // Each option overwrites its field, so the last one wins when it is repeated.
            if (arg == "--key-name") {
                options.keyName = *v;
            } else if (arg == "--key") {
                options.key = *v;
            } else if (arg == "--config") {
                options.config = *v;
            } else {
                options.words = *v;
            }
        } else if (arg == "--raw") {
            options.raw = true;
        } else if (arg.rfind("--", 0) == 0) {
            return usageError("unknown option " + arg);
        } else {
            // A word with a single leading dash also counts as a path. The number of paths is
            // checked by each command, as they need different ones.
            options.paths.push_back(arg);
        }
    }
    if (options.command == "encrypt" || options.command == "decrypt") {
        // Both directions share one function because their arguments and key choice are the same.
        return runEncrypt(options, options.command == "encrypt");
    }
    if (options.command == "check") {
        return runCheck(options);
    }
    if (options.command == "inspect-save") {
        return runInspectSave(options);
    }
    if (options.command == "pack-models") {
        return runPackModels(options);
    }
    if (options.command == "store-keys") {
        return runStoreKeys(options);
    }
    if (options.command == "--help" || options.command == "help") {
        // Help that was asked for goes to standard output with status 0, unlike the same text
        // after an error, which goes to standard error with status 2.
        std::cout << kUsage;
        return 0;
    }
    return usageError("unknown command \"" + options.command + "\"");
}
