#pragma once

#include <map>
#include <memory>
#include <string>

namespace engine {
class Audio;
class SettingsStore;
} // namespace engine

namespace vexbolt {

// The one place the game plays effects and music through, and the keeper of
// the sound, music and vibration switches. The switches are stored as "off"
// flags in the settings store ("sound_state", "music_state", "vibrate_state";
// absent = on) and read once, when the manager is created.
class SoundManager {
public:
    // The manager of the current services (Services::sound), on the process-wide settings store
    // and audio.
    static SoundManager* sharedManager();

    // A manager on `store` and `audio`; null means the process-wide one,
    // looked up at each call (so an audio installed later is used).
    explicit SoundManager(engine::SettingsStore* store = nullptr, engine::Audio* audio = nullptr);

    // The switches as the settings overlay shows them (true = switched off).
    bool isSoundOff() const { return soundOff_; }
    bool isMusicOff() const { return musicOff_; }
    bool isVibrateOff() const { return vibrateOff_; }

    // Starts an effect unless sound is off; remembers its id under `name`
    // (one id per name: a second start replaces the first).
    void playSound(const std::string& name, bool loop = false);
    // Unless sound is off: stops the effect last started under `name`.
    void stopSound(const std::string& name);
    // These act whatever the switches say.
    void pauseAllSound();
    void resumeAllSound();
    void stopAllSound();

    // Starts the music unless music is off.
    void playBackgroundMusic(const std::string& name, bool loop = true);
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    // The track stays loaded.
    void stopBackgroundMusic();
    bool isBackgroundMusicPlaying() const;

    // Music, then effects.
    void pauseAll();
    // Effects, then music.
    void resumeAll();
    // Effects, then music.
    void stopAll();

    // Stores the choice (flushed, so it survives a crash); switching sound off stops every effect.
    void setIsSoundTurnOn(bool on);
    // Stores the choice (flushed); on resumes a paused track, off pauses a playing one.
    void setIsBackgroundMusicTurnOn(bool on);
    // Stores the choice and flushes the store (the game never vibrates).
    void setIsVibrateTurnOn(bool on);

    // The id last started under `name`, or -1.
    int effectId(const std::string& name) const;

private:
    engine::SettingsStore& store() const;
    engine::Audio& audio() const;

    engine::SettingsStore* store_;
    engine::Audio* audio_;
    bool musicOff_ = false;
    bool soundOff_ = false;
    bool vibrateOff_ = false;
    std::map<std::string, int> effects_;
};

} // namespace vexbolt
