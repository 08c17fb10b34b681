/*
 * Puts the player's sound, music and vibration switches between the game and the audio engine. The
 * constructor loads the switches from the settings store; starting an effect or music then checks
 * the matching flag, while the calls that pause, resume or stop everything go straight to the
 * engine. A setter changes its flag in memory, writes and flushes it, and only then adjusts what
 * is playing, if that is needed. Effect ids are kept by name so that a single effect can be
 * stopped later.
 */
#include "services/SoundManager.h"

#include "Services.h"
#include "SettingsKeys.h"
#include "engine/audio.h"
#include "engine/settings.h"

namespace vexbolt {

SoundManager& Services::sound() {
    return slots.sound.orEmplace();
}

SoundManager* SoundManager::sharedManager() {
    return &Services::current().sound();
}

SoundManager::SoundManager(engine::SettingsStore* store, engine::Audio* audio)
    : store_(store), audio_(audio) {
    // The parameter hides the method of the same name, hence this->. The method reads store_,
    // which the initializer list has already set.
    engine::SettingsStore& settings = this->store();
    musicOff_ = settings.getBool(settings_key::kMusicState, false);
    soundOff_ = settings.getBool(settings_key::kSoundState, false);
    vibrateOff_ = settings.getBool(settings_key::kVibrateState, false);
}

engine::SettingsStore& SoundManager::store() const {
    return store_ != nullptr ? *store_ : engine::SettingsStore::instance();
}

engine::Audio& SoundManager::audio() const {
    return audio_ != nullptr ? *audio_ : engine::Audio::shared();
}

void SoundManager::playSound(const std::string& name, bool loop) {
    if (soundOff_) {
        return;
    }
    // Replaces only the remembered id: an earlier effect under this name is not stopped here, and
    // stopSound no longer reaches it.
    effects_[name] = audio().playEffect(name, loop, 1.0f, 0.0f, 1.0f);
}

void SoundManager::stopSound(const std::string& name) {
    if (soundOff_) {
        return;
    }
    auto found = effects_.find(name);
    if (found == effects_.end()) {
        return;
    }
    int id = found->second;
    effects_.erase(found);
    if (id != engine::Audio::kNoEffect) {
        audio().stopEffect(id);
    }
}

void SoundManager::pauseAllSound() {
    audio().pauseAllEffects();
}

void SoundManager::resumeAllSound() {
    audio().resumeAllEffects();
}

void SoundManager::stopAllSound() {
    audio().stopAllEffects();
}

void SoundManager::playBackgroundMusic(const std::string& name, bool loop) {
    if (musicOff_) {
        return;
    }
    audio().playBackgroundMusic(name, loop);
}

void SoundManager::pauseBackgroundMusic() {
    audio().pauseBackgroundMusic();
}

void SoundManager::resumeBackgroundMusic() {
    audio().resumeBackgroundMusic();
}

void SoundManager::stopBackgroundMusic() {
    audio().stopBackgroundMusic();
}

bool SoundManager::isBackgroundMusicPlaying() const {
    return audio().isBackgroundMusicPlaying();
}

void SoundManager::pauseAll() {
    pauseBackgroundMusic();
    pauseAllSound();
}

void SoundManager::resumeAll() {
    resumeAllSound();
    resumeBackgroundMusic();
}

void SoundManager::stopAll() {
    stopAllSound();
    stopBackgroundMusic();
}

void SoundManager::setIsSoundTurnOn(bool on) {
    soundOff_ = !on;
    store().setBool(settings_key::kSoundState, soundOff_);
    store().flush();
    if (!on) {
        stopAllSound();
    }
}

// Switching on only resumes: a track requested while music was off was never handed to the engine
// and its name was not kept, so it needs a new playBackgroundMusic call.
void SoundManager::setIsBackgroundMusicTurnOn(bool on) {
    musicOff_ = !on;
    store().setBool(settings_key::kMusicState, musicOff_);
    store().flush();
    if (on) {
        resumeBackgroundMusic();
    } else if (isBackgroundMusicPlaying()) {
        pauseBackgroundMusic();
    }
}

void SoundManager::setIsVibrateTurnOn(bool on) {
    vibrateOff_ = !on;
    store().setBool(settings_key::kVibrateState, vibrateOff_);
    store().flush();
}

int SoundManager::effectId(const std::string& name) const {
    auto found = effects_.find(name);
    return found != effects_.end() ? found->second : engine::Audio::kNoEffect;
}

} // namespace vexbolt
