#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "draw_fixture.h"
#include "engine/atlas.h"
#include "engine/audio.h"
#include "engine/files.h"
#include "engine/settings.h"
#include "gameplay/ObjectManager.h"
#include "model/GameRandom.h"
#include "services/SoundManager.h"
#include "stage_fixture.h"
#include "test_paths.h"

namespace vexbolt::test {

// A running stage with the gameplay fixtures on the search paths: every enemy
// kind and the hero "Hero_test" use the small skeleton actor.json (80 x 60,
// standing on its origin), the frames of gameplay.plist are loaded, the font
// "arial.ttf" is there, and the sound manager plays into a recording audio on
// the virtual clock with a fresh settings store.
class GameplayTest : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        namespace fs = std::filesystem;
        fs::path actor = fixturePath("gameplay");
        for (const char* base :
             {"Mob_single", "Mob_double", "Mob_tripple", "Miniboss", "Superboss", "Hero_test"}) {
            fs::copy_file(actor / "actor.json", fs::path(files_.path()) / (std::string(base) + ".json"));
            fs::copy_file(actor / "actor.atlas", fs::path(files_.path()) / (std::string(base) + ".atlas"));
        }
        fs::copy_file(actor / "actor.png", fs::path(files_.path()) / "actor.png");
        fs::copy_file(testFontPath(), fs::path(files_.path()) / "arial.ttf");
        for (const char* sound : {"sfx_mob_lose.mp3", "sfx_mob_win.mp3"}) {
            writeFile(files_.file(sound), "");
        }

        engine::Files& files = engine::Files::instance();
        files.setSearchPaths({files_.path(), fixturePath("gameplay")});
        files.setWritablePath(data_.path());
        engine::Atlases::instance().addFile(fixturePath("gameplay/gameplay.plist"));

        auto audio =
            std::make_unique<engine::RecordingAudio>([] { return engine::Stage::instance().getTotalTime(); });
        audio_ = audio.get();
        engine::Audio::setShared(std::move(audio));
        GameRandom::shared().seed(20240601);
    }

    // Files of the effects started so far, in order.
    std::vector<std::string> effectsStarted() const {
        std::vector<std::string> started;
        for (const auto& call : audio_->callsNamed("playEffect")) {
            started.push_back(call.file);
        }
        return started;
    }

    TempDir files_;
    TempDir data_;
    engine::RecordingAudio* audio_ = nullptr;
};

} // namespace vexbolt::test
