// Content files: decryption, the catalogue load and the content checker.
//
// Input: one selector byte, then a file's text. The selector's low bits pick the file; its top bit
// says whether the text is the file as stored (hex cipher text, decrypted as the game does) or
// plain text the target encrypts first, so the fuzzer reaches the JSON readers. The other files
// hold the fixture content, so a load gets as far as the file under test allows.
#include <string>

#include "Services.h"
#include "codec/Cryptor.h"
#include "content/ContentSchema.h"
#include "content/ModelManager.h"
#include "engine/ref.h"
#include "fuzz_support.h"

using namespace vexbolt;

namespace {

struct ContentFile {
    const char* name;
    bool encrypted;
};
constexpr ContentFile kFiles[] = {
    {"GameConfig.json", true}, {"HeroModel.json", true},      {"ShopModel.json", true},
    {"LevelModel.json", true}, {"LanguageModel.json", false}, {"words_en.txt", true},
};
constexpr size_t kFileCount = sizeof kFiles / sizeof kFiles[0];

std::string stored(const ContentFile& file, const std::string& plain) {
    return file.encrypted ? Cryptor::encryptAES128(fuzz::kContentKey, plain, false) : plain;
}

std::string baseText(const ContentFile& file) {
    return fuzz::repoFile(std::string("tests/fixtures/content/base/") + file.name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUp();
    static bool staged = [] {
        for (const ContentFile& file : kFiles) {
            fuzz::writeFile(fuzz::scratchDir() + file.name, stored(file, baseText(file)));
        }
        return true;
    }();
    (void)staged;
    static const ContentFile* changed = nullptr;
    if (size == 0) {
        return 0;
    }
    engine::AutoreleasePool::Scope pool;
    const ContentFile& file = kFiles[(data[0] & 0x7f) % kFileCount];
    const bool asStored = (data[0] & 0x80) != 0;
    const std::string input(fuzz::text(data + 1, size - 1));

    if (changed != nullptr && changed != &file) {
        fuzz::writeFile(fuzz::scratchDir() + changed->name, stored(*changed, baseText(*changed)));
    }
    changed = &file;
    fuzz::writeFile(fuzz::scratchDir() + file.name,
                    asStored || !file.encrypted ? input : stored(file, input));

    Services::current().slots.catalogue.reset();
    ModelManager* catalogue = ModelManager::getInstance();
    catalogue->getModelArray();
    catalogue->modelForHero("1");
    for (const char* kind : {"double", "triple", "miniboss", "nosuchrow"}) {
        for (int i : {-1, 0, 9, 10}) {
            catalogue->getLevelModelByKindAndIdx(kind, i);
        }
    }
    catalogue->getStringFromLanguageModel("en");
    Services::current().slots.catalogue.reset();

    // The checker the content tool runs on the same text.
    const std::string plain =
        asStored && file.encrypted ? ModelManager::decryptContentText(fuzz::kContentKey, input) : input;
    if (file.encrypted && std::string_view(file.name).ends_with(".txt")) {
        checkWordText(file.name, plain);
    } else {
        checkContentText(file.name, plain);
    }
    return 0;
}
