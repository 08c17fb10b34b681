/*
 * Runs SoundManager against an audio that records calls and a settings store kept in a temporary
 * folder, then compares the calls, the manager's flags and the file on disk. Most tests get their
 * manager from start(), which rereads the store, so a second start() stands for a restart while
 * the same recording audio plays on. The stored sound, music and vibration values mean "off": true
 * silences, and a missing key leaves the feature on. The last test uses the process-wide manager,
 * store and audio instead.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SettingsKeys.h"
#include "engine/audio.h"
#include "engine/files.h"
#include "engine/settings.h"
#include "services/SoundManager.h"
#include "test_paths.h"

namespace vexbolt {
namespace {

using engine::RecordingAudio;
using engine::SettingsStore;

// The manager is given plain pointers to the store and the audio, so it is declared last and
// destroyed first. The temporary folders are declared before the store and outlive it.
class SoundManagerTest : public ::testing::Test {
protected:
    // The audio plays only files it can find: put empty ones on the search paths.
    void SetUp() override {
        for (const char* name : {"click.mp3", "sfx_passive_skill_active.mp3", "sfx_passive_skill2_active.mp3",
                                 "mfx_main_menu.mp3", "mfx_mormal_mode.mp3"}) {
            test::writeFile(sounds_.file(name), "");
        }
        // The file lookup is shared by the whole process, so each test points it at its own folder
        // before anything is played.
        engine::Files::instance().setSearchPaths({sounds_.path()});
    }

    // A manager over the store as it is on disk now, as at a fresh start.
    SoundManager& start() {
        // Store and manager are replaced together, because the manager keeps a pointer to the
        // store it was built with. A reference returned by an earlier start() is dead after this
        // call.
        store_ = std::make_unique<SettingsStore>(folder_.path());
        manager_ = std::make_unique<SoundManager>(store_.get(), &audio_);
        return *manager_;
    }
    void storeOnDisk(const char* key, bool value) {
        // Writes through a short-lived store of its own, so call this before the start() that is
        // meant to see the value.
        SettingsStore store(folder_.path());
        store.setBool(key, value);
        ASSERT_TRUE(store.flush());
    }
    // A new store reads the file again, so a true here shows that the change was written out and
    // not just held in memory. A missing key also reads as false.
    bool onDisk(const char* key) const { return SettingsStore(folder_.path()).getBool(key, false); }
    std::vector<std::string> callNames() const {
        std::vector<std::string> names;
        for (const auto& call : audio_.calls()) {
            names.push_back(call.name);
        }
        return names;
    }

    double now_ = 0;
    RecordingAudio audio_{[this] { return now_; }};
    test::TempDir folder_;
    test::TempDir sounds_;
    std::unique_ptr<SettingsStore> store_;
    std::unique_ptr<SoundManager> manager_;
};

TEST_F(SoundManagerTest, AFreshInstallHasEverythingOn) {
    SoundManager& sound = start();
    EXPECT_FALSE(sound.isSoundOff());
    EXPECT_FALSE(sound.isMusicOff());
    EXPECT_FALSE(sound.isVibrateOff());

    sound.playSound("click.mp3");
    sound.playBackgroundMusic("mfx_main_menu.mp3");
    ASSERT_EQ(audio_.calls().size(), 2u);
    const RecordingAudio::Call& effect = audio_.calls()[0];
    EXPECT_EQ(effect.name, "playEffect");
    EXPECT_EQ(effect.file, "click.mp3");
    EXPECT_FALSE(effect.loop);
    EXPECT_EQ(effect.pitch, 1.0f);
    EXPECT_EQ(effect.pan, 0.0f);
    EXPECT_EQ(effect.gain, 1.0f);
    // The manager files the id the audio handed out under the sound's name; stopSound depends on
    // that link.
    EXPECT_EQ(sound.effectId("click.mp3"), effect.id);
    EXPECT_EQ(audio_.calls()[1].name, "playBackgroundMusic");
    EXPECT_TRUE(audio_.calls()[1].loop);
    EXPECT_TRUE(sound.isBackgroundMusicPlaying());
}

// The looping effect is started by a first manager and plays on in the shared audio when the
// second one takes over. The second manager has sound off and no id for that loop, so stopSound
// sends nothing, while stopAllSound must reach it all the same.
TEST_F(SoundManagerTest, StoredSoundOffSilencesEffectsButNotStopAll) {
    SoundManager& playing = start();
    playing.playSound("sfx_passive_skill_active.mp3", true);
    storeOnDisk(settings_key::kSoundState, true);

    SoundManager& sound = start();
    EXPECT_TRUE(sound.isSoundOff());
    // Drops the first manager's playEffect, so that the checks below see only what the second
    // manager sends.
    audio_.clearCalls();
    sound.playSound("click.mp3");
    sound.stopSound("sfx_passive_skill_active.mp3");
    EXPECT_TRUE(audio_.calls().empty());
    sound.stopAllSound();
    EXPECT_EQ(callNames(), std::vector<std::string>{"stopAllEffects"});
    EXPECT_TRUE(audio_.playingEffects().empty());
}

// A track refused while music is off is not remembered. Switching music on therefore has nothing
// to resume, and the track has to be asked for again.
TEST_F(SoundManagerTest, StoredMusicOffStartsNoTrackAndSwitchingOnResumesNothing) {
    storeOnDisk(settings_key::kMusicState, true);
    SoundManager& sound = start();
    EXPECT_TRUE(sound.isMusicOff());
    sound.playBackgroundMusic("mfx_mormal_mode.mp3");
    EXPECT_TRUE(audio_.callsNamed("playBackgroundMusic").empty());

    sound.setIsBackgroundMusicTurnOn(true);
    EXPECT_FALSE(sound.isMusicOff());
    EXPECT_FALSE(sound.isBackgroundMusicPlaying());
    sound.playBackgroundMusic("mfx_mormal_mode.mp3");
    EXPECT_TRUE(sound.isBackgroundMusicPlaying());
}

// The second start overwrites the id kept for the name. The first loop plays on and can no longer
// be stopped by name, only by stopping all effects.
TEST_F(SoundManagerTest, OneIdPerNameSoStopSoundStopsTheLatestStart) {
    SoundManager& sound = start();
    sound.playSound("sfx_passive_skill_active.mp3", true);
    int first = audio_.calls().back().id;
    sound.playSound("sfx_passive_skill_active.mp3", true);
    int second = audio_.calls().back().id;
    ASSERT_NE(first, second);

    sound.stopSound("sfx_passive_skill_active.mp3");
    EXPECT_TRUE(audio_.isEffectPlaying(first));
    EXPECT_FALSE(audio_.isEffectPlaying(second));
    EXPECT_EQ(sound.effectId("sfx_passive_skill_active.mp3"), engine::Audio::kNoEffect);

    audio_.clearCalls();
    sound.stopSound("sfx_passive_skill_active.mp3"); // nothing left under that name
    sound.stopSound("never_played.mp3");
    EXPECT_TRUE(audio_.calls().empty());
}

TEST_F(SoundManagerTest, SwitchingSoundOffStoresItAndStopsEveryEffect) {
    SoundManager& sound = start();
    sound.playSound("sfx_passive_skill_active.mp3", true);
    sound.playSound("sfx_passive_skill2_active.mp3", true);
    sound.setIsSoundTurnOn(false);
    EXPECT_TRUE(sound.isSoundOff());
    EXPECT_TRUE(audio_.playingEffects().empty());
    EXPECT_TRUE(onDisk(settings_key::kSoundState)) << "the choice survives a restart";
    EXPECT_TRUE(start().isSoundOff());

    // Switching on must write false over the stored true; otherwise the next start would be silent
    // again.
    start().setIsSoundTurnOn(true);
    EXPECT_FALSE(onDisk(settings_key::kSoundState));
}

TEST_F(SoundManagerTest, SwitchingMusicPausesAndResumesTheTrack) {
    SoundManager& sound = start();
    sound.playBackgroundMusic("mfx_main_menu.mp3");
    // The setter takes "on" while the store keeps "off", so passing false here leaves true on
    // disk.
    sound.setIsBackgroundMusicTurnOn(false);
    EXPECT_TRUE(sound.isMusicOff());
    EXPECT_FALSE(sound.isBackgroundMusicPlaying());
    EXPECT_TRUE(onDisk(settings_key::kMusicState));
    audio_.clearCalls();
    sound.setIsBackgroundMusicTurnOn(false); // not playing: nothing to pause
    EXPECT_TRUE(audio_.callsNamed("pauseBackgroundMusic").empty());

    sound.setIsBackgroundMusicTurnOn(true);
    EXPECT_TRUE(sound.isBackgroundMusicPlaying());
    EXPECT_EQ(audio_.musicFile(), "mfx_main_menu.mp3");
    EXPECT_FALSE(onDisk(settings_key::kMusicState));
}

TEST_F(SoundManagerTest, VibrationIsOnlyStored) {
    SoundManager& sound = start();
    sound.setIsVibrateTurnOn(false);
    EXPECT_TRUE(sound.isVibrateOff());
    EXPECT_TRUE(onDisk(settings_key::kVibrateState));
    EXPECT_TRUE(audio_.calls().empty());
    EXPECT_TRUE(start().isVibrateOff());
}

// Nothing is playing, yet all six calls go out, so the order does not depend on what is active.
// Pausing takes the music first and resuming takes it last.
TEST_F(SoundManagerTest, PauseResumeAndStopAllKeepTheirOrder) {
    SoundManager& sound = start();
    sound.pauseAll();
    sound.resumeAll();
    sound.stopAll();
    EXPECT_EQ(callNames(),
              (std::vector<std::string>{"pauseBackgroundMusic", "pauseAllEffects", "resumeAllEffects",
                                        "resumeBackgroundMusic", "stopAllEffects", "stopBackgroundMusic"}));
}

// The process-wide manager reads the process-wide store and plays through
// whichever audio is installed when it plays.
TEST_F(SoundManagerTest, SharedManagerUsesTheInstalledAudioAndStore) {
    engine::Files::instance().setWritablePath(folder_.path());
    // Sound has to be stored as on, since with sound off playSound would send no playEffect to
    // count.
    storeOnDisk(settings_key::kSoundState, false);

    auto installed = std::make_unique<RecordingAudio>([] { return 0.0; });
    // setShared takes ownership, so the plain pointer is fetched before the move; it is valid
    // while this audio stays installed.
    RecordingAudio* audio = installed.get();
    engine::Audio::setShared(std::move(installed));
    SoundManager* sound = SoundManager::sharedManager();
    EXPECT_EQ(sound, SoundManager::sharedManager());
    sound->playSound("click.mp3");
    EXPECT_EQ(audio->callsNamed("playEffect").size(), 1u);
    sound->setIsSoundTurnOn(false);
    EXPECT_TRUE(SettingsStore::instance().getBool(settings_key::kSoundState));
}

} // namespace
} // namespace vexbolt
