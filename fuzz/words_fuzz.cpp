// Word files: a word file decrypted as the catalogue reads it, checked as the content tool checks
// it, and played: a Normal game runs on the word table built from it until enemies carry words.
//
// Input: one mode byte, then the word file. Mode odd: the text is the file as stored (hex cipher
// text); even: plain text the target encrypts first.
#include <filesystem>
#include <memory>
#include <string>

#include "Services.h"
#include "codec/Cryptor.h"
#include "content/ContentSchema.h"
#include "content/ModelManager.h"
#include "engine/atlas.h"
#include "engine/audio.h"
#include "engine/files.h"
#include "engine/node.h"
#include "engine/ref.h"
#include "engine/settings.h"
#include "engine/stage.h"
#include "fuzz_support.h"
#include "gameplay/GameLayer.h"
#include "gameplay/ObjectManager.h"
#include "model/GameRandom.h"
#include "profile/ProfileEnvironment.h"
#include "profile/UserManager.h"
#include "services/SoundManager.h"

using namespace vexbolt;
namespace fs = std::filesystem;

namespace {

// The play screen's fixtures: one small skeleton for every actor, the gameplay frames, a font,
// silent sounds and the play screen's content (whose word file the input replaces).
void stagePlayScreen() {
    const std::string dir = fuzz::scratchDir();
    const fs::path fixtures = fs::path(VEXBOLT_SOURCE_DIR) / "tests/fixtures/gameplay";
    for (const char* base :
         {"Mob_single", "Mob_double", "Mob_tripple", "Miniboss", "Superboss", "Hero_test"}) {
        fs::copy_file(fixtures / "actor.json", dir + base + ".json", fs::copy_options::overwrite_existing);
        fs::copy_file(fixtures / "actor.atlas", dir + base + ".atlas", fs::copy_options::overwrite_existing);
    }
    fs::copy_file(fixtures / "actor.png", dir + "actor.png", fs::copy_options::overwrite_existing);
    fs::copy_file("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", dir + "arial.ttf",
                  fs::copy_options::overwrite_existing);
    for (const char* name : {"GameConfig.json", "HeroModel.json", "LanguageModel.json", "LevelModel.json"}) {
        const std::string plain = fuzz::repoFile(std::string("tests/fixtures/gameplay/layer/") + name);
        fuzz::writeFile(dir + name, std::string_view(name) == "LanguageModel.json"
                                        ? plain
                                        : Cryptor::encryptAES128(fuzz::kContentKey, plain, false));
    }
    engine::Files::instance().setSearchPaths({dir, fixtures.string()});
    engine::Atlases::instance().addFile((fixtures / "gameplay.plist").string());
    engine::Audio::setShared(
        std::make_unique<engine::RecordingAudio>([] { return engine::Stage::instance().getTotalTime(); }));
    ProfileEnvironment::setClock([] { return int64_t{1700000000}; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUp();
    static bool staged = [] {
        stagePlayScreen();
        return true;
    }();
    (void)staged;
    if (size == 0) {
        return 0;
    }
    const std::string input(fuzz::text(data + 1, size - 1));
    const bool asStored = (data[0] & 1) != 0;
    fuzz::writeFile(fuzz::scratchDir() + "words_en.txt",
                    asStored ? input : Cryptor::encryptAES128(fuzz::kContentKey, input, false));
    checkWordText("words_en.txt",
                  asStored ? ModelManager::decryptContentText(fuzz::kContentKey, input) : input);

    engine::Stage::resetForTesting();
    engine::Stage::instance().setFrameSize({640, 1136});
    {
        engine::AutoreleasePool::Scope pool;
        engine::Scene* scene = engine::Scene::create();
        engine::Stage::instance().runWithScene(scene);
        engine::SettingsStore::resetForTesting();
        Services::current().slots.sound.reset();
        Services::current().slots.objects.reset();
        GameRandom::shared().seed(20240601);
        Services::current().slots.catalogue.reset();
        fuzz::restartProfile();
        UserManager::getInstance()->setIsTutorial(data[0] & 2);
        GameLayer* screen = GameLayer::createWithMode(kGameModeNormal);
        if (screen != nullptr) {
            scene->addChild(screen);
            for (int frame = 0; frame < 120; ++frame) {
                engine::Stage::instance().step(1.0f / 30);
            }
        }
    }
    engine::Stage::resetForTesting();
    engine::AutoreleasePool::drain();
    fuzz::restartProfile();
    Services::current().slots.catalogue.reset();
    return 0;
}
