/*
 * Gives the fuzz targets one process-wide environment and the means to reset it between inputs.
 * setUp() runs its body once and points the engine at the scratch folder; setUpProfile() builds on
 * it by staging content before the catalogue is read. State lives in function statics, the scratch
 * folder and the current services, so a target that needs a clean start calls restartProfile() and
 * clearDataFolder() for each input.
 */
#include "fuzz_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "Services.h"
#include "codec/Cryptor.h"
#include "content/GameSettings.h"
#include "content/ModelManager.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/ref.h"
#include "engine/stage.h"
#include "profile/ProfileEnvironment.h"

namespace vexbolt::fuzz {
namespace {

std::string makeScratch() {
    std::string templ = (std::filesystem::temp_directory_path() / "vexbolt-fuzz-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) {
        std::abort();
    }
    // Static because an atexit handler cannot capture. It is constructed before the handler is
    // registered, so it is destroyed only after the handler has run.
    static std::string removeAtExit;
    removeAtExit = templ;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(removeAtExit, ec);
    });
    return templ + "/";
}

} // namespace

const std::string& scratchDir() {
    static const std::string dir = makeScratch();
    return dir;
}

void setUp() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    engine::setLogSink([](engine::LogLevel, std::string_view) {});
    GameSettings settings;
    settings.contentKey = kContentKey;
    settings.saveKey = kSaveKey;
    settings.serverKey = "FuzzServerKey0123456789abcdefghi";
    settings.userKey = "0123456789abcdef0123456789abcdef";
    settings.serverBaseUrl = "http://127.0.0.1:1";
    settings.probeUrl = "http://127.0.0.1:1/probe";
    settings.socialLoginHost = "http://127.0.0.1:1/";
    settings.avatarHost = "http://127.0.0.1:1/";
    settings.storeVerificationKey = "verify";
    settings.customSecret = "secret";
    GameSettings::install(settings);
    engine::Files::instance().setWritablePath(scratchDir() + "data");
    // Content is searched for in the scratch folder itself, while saves go to "data" below it, so
    // clearDataFolder() leaves the staged content in place.
    engine::Files::instance().setSearchPaths({scratchDir()});
}

void restartProfile() {
    Services::Slots& slots = Services::current().slots;
    slots.profile.reset();
    slots.scoreBooks.reset();
}

void setUpProfile() {
    setUp();
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    // Targets call this before opening their own pool, so objects autoreleased during set-up need
    // one here.
    engine::AutoreleasePool::Scope pool;
    stageBaseContent();
    ProfileEnvironment::setClock([] { return int64_t{1700000000}; });
    ModelManager::getInstance();
}

std::string repoFile(const std::string& relative) {
    std::ifstream in(std::string(VEXBOLT_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::string& path, std::string_view data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

void clearDataFolder() {
    std::error_code ec;
    // If the folder does not exist, the error goes to ec and the loop has nothing to visit.
    for (const auto& entry : std::filesystem::directory_iterator(scratchDir() + "data", ec)) {
        std::filesystem::remove_all(entry.path(), ec);
    }
}

void stageBaseContent() {
    for (const char* name : {"GameConfig.json", "HeroModel.json", "ShopModel.json", "LevelModel.json",
                             "LanguageModel.json", "words_en.txt"}) {
        const std::string plain = repoFile(std::string("tests/fixtures/content/base/") + name);
        writeFile(scratchDir() + name, std::string_view(name) == "LanguageModel.json"
                                           ? plain
                                           : Cryptor::encryptAES128(kContentKey, plain, false));
    }
}

AnsweringServer* AnsweringServer::create() {
    return engine::autoreleased(new AnsweringServer());
}

void AnsweringServer::post(std::string_view path, PayloadKey, const std::string&, Reply reply) {
    auto it = answers.find(path);
    ServerResponse response = it != answers.end() ? it->second : ServerResponse{};
    // The response is captured by value, so the queued reply does not depend on `answers` staying
    // unchanged until the next step.
    engine::Stage::instance().performInMainThread(
        [reply = std::move(reply), response = std::move(response)] { reply(response); });
}

std::vector<std::string> splitAtZero(std::string_view input, size_t parts) {
    std::vector<std::string> pieces;
    // Stops one piece short, so the last piece keeps the rest with its zero bytes: "a\0b\0c" with
    // parts = 2 gives "a" and "b\0c".
    while (pieces.size() + 1 < parts) {
        const size_t zero = input.find('\0');
        if (zero == std::string_view::npos) {
            break;
        }
        pieces.emplace_back(input.substr(0, zero));
        input.remove_prefix(zero + 1);
    }
    pieces.emplace_back(input);
    // Pads with empty strings so callers can index up to parts - 1 unchecked: "a" with parts = 3
    // gives "a", "", "".
    pieces.resize(parts);
    return pieces;
}

} // namespace vexbolt::fuzz
