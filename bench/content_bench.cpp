// Loading the content catalogue against the floor of the same work done by the libraries alone:
// the same files read, decrypted by mbed TLS with one key schedule per file and (for JSON files)
// parsed by RapidJSON into a document. The difference is our share: hex handling, conversion to
// dictionaries and record building. Each iteration loads the catalogue and runs the floor once,
// in an order that alternates with the iteration, so the load of the machine weighs on both
// alike; the figures are the medians of 5 repetitions.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "against_floor.h"
#include <mbedtls/aes.h>
#include <rapidjson/document.h>

#include "Services.h"
#include "codec/Cryptor.h"
#include "content/GameSettings.h"
#include "content/ModelManager.h"
#include "engine/files.h"
#include "engine/ref.h"

namespace fs = std::filesystem;
using namespace vexbolt;

namespace {

// The repository root: this file lives in bench/.
const fs::path kSourceDir = fs::path(__FILE__).parent_path().parent_path();

// Reads the whole file unchanged: binary mode turns off newline translation, so the byte count
// matches what is on disk.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Builds both benchmarks' input once: each source file is encrypted with the key from the game
// settings and written as hex to a temporary folder named after the process id, so parallel runs
// don't share one. The raw ciphertext also stays in memory, so the floor decrypts without paying
// for hex decoding.
struct StagedContent {
    fs::path dir;
    GameSettings settings;
    struct File {
        fs::path path;
        std::string cipher; // raw ciphertext bytes, for the floor
        bool json;
    };
    std::vector<File> encrypted;
    fs::path languageList;

    StagedContent() {
        std::string error;
        settings = *GameSettings::loadFile((kSourceDir / "config/game.json").string(), &error);
        GameSettings::install(settings);
        dir = fs::temp_directory_path() / ("vexbolt-content-bench-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        for (const char* src : {"assets/content", "assets/words"}) {
            for (const auto& entry : fs::directory_iterator(kSourceDir / src)) {
                const std::string name = entry.path().filename().string();
                const bool json = name.ends_with(".json");
                // Keeps JSON files and word lists: "words_x.txt" passes with json false, while
                // "notes.txt" is skipped.
                if (!json && !name.starts_with("words_")) {
                    continue;
                }
                const std::string text = readAll(entry.path());
                const fs::path out = dir / name;
                std::ofstream f(out, std::ios::binary);
                // The language list is the one file staged as plain text, so it stays out of
                // `encrypted` and the floor handles it separately.
                if (name == "LanguageModel.json") {
                    f << text;
                    languageList = out;
                } else {
                    const std::string hex = Cryptor::encryptAES128(settings.contentKey, text, false);
                    f << hex;
                    encrypted.push_back({out, Cryptor::hex_to_string(hex), json});
                }
            }
        }
        engine::Files::instance().setSearchPaths({dir.string() + "/"});
    }
    // The error_code overload reports a failed removal without throwing, which would end the
    // program if it happened in a destructor.
    ~StagedContent() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// Staging runs on the first call, which both benchmarks make before their timed loop, so its cost
// is in neither figure.
StagedContent& staged() {
    static StagedContent content;
    return content;
}

// The catalogue as the game loads it, from the staged files.
void loadCatalogue() {
    engine::AutoreleasePool::Scope pool;
    Services::current().slots.catalogue.reset();
    ModelManager* m = ModelManager::getInstance();
    benchmark::DoNotOptimize(m->getGameConfig());
}

// The floor: the same files read, decrypted and parsed by the libraries alone.
void libraryFloor(const StagedContent& content) {
    unsigned char key[32] = {};
    std::memcpy(key, content.settings.contentKey.data(),
                std::min<size_t>(32, content.settings.contentKey.size()));
    for (const auto& file : content.encrypted) {
        std::string hex = readAll(file.path); // the same I/O as the catalogue
        benchmark::DoNotOptimize(hex.data());
        mbedtls_aes_context aes;
        mbedtls_aes_init(&aes);
        mbedtls_aes_setkey_dec(&aes, key, 256);
        std::string plain(file.cipher.size(), '\0');
        auto* in = reinterpret_cast<const unsigned char*>(file.cipher.data());
        auto* out = reinterpret_cast<unsigned char*>(plain.data());
        for (size_t i = 0; i < file.cipher.size(); i += 16) {
            mbedtls_aes_crypt_ecb(&aes, MBEDTLS_AES_DECRYPT, in + i, out + i);
        }
        mbedtls_aes_free(&aes);
        plain.resize(std::strlen(plain.c_str()));
        if (file.json) {
            rapidjson::Document doc;
            doc.Parse(plain.data(), plain.size());
            benchmark::DoNotOptimize(doc.IsObject());
        }
        benchmark::DoNotOptimize(plain.data());
    }
    const std::string list = readAll(content.languageList);
    rapidjson::Document doc;
    doc.Parse(list.data(), list.size());
    benchmark::DoNotOptimize(doc.IsArray());
}

void BM_CatalogueAgainstFloor(benchmark::State& state) {
    StagedContent& content = staged();
    double oursMs = 0, floorMs = 0;
    long iteration = 0;
    for (auto _ : state) {
        const double before = oursMs;
        bench::timeAgainstFloor(
            iteration++, loadCatalogue, [&] { libraryFloor(content); }, oursMs, floorMs);
        state.SetIterationTime((oursMs - before) / 1e3);
    }
    Services::current().slots.catalogue.reset();
    const double n = static_cast<double>(iteration);
    state.counters["files"] = static_cast<double>(content.encrypted.size() + 1);
    state.counters["ours_us"] = 1e3 * oursMs / n;
    state.counters["floor_us"] = 1e3 * floorMs / n;
    state.counters["ratio"] = floorMs > 0 ? oursMs / floorMs : 0;
}
BENCHMARK(BM_CatalogueAgainstFloor)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
