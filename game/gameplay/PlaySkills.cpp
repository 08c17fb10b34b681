#include "gameplay/PlaySkills.h"

#include <algorithm>

#include "services/SoundManager.h"

namespace vexbolt {

namespace {

void startLoop(const char* file) {
    // The sound manager remembers one id per file: a second loop started over a running one could
    // never be stopped again, so the running one goes first.
    SoundManager* sound = SoundManager::sharedManager();
    sound->stopSound(file);
    sound->playSound(file, true);
}

} // namespace

void PlaySkills::startSlow(float seconds) {
    startLoop(kSlowLoop);
    slow_ = seconds;
}

void PlaySkills::startFreeze(float seconds) {
    startLoop(kFreezeLoop);
    freeze_ = seconds;
}

PlaySkills::Ended PlaySkills::tick(float dt) {
    Ended ended;
    SoundManager* sound = SoundManager::sharedManager();
    if (slow_ < 0) {
        slow_ = 0;
        sound->stopSound(kSlowLoop);
        ended.slow = true;
    } else if (slow_ > 0) {
        slow_ -= dt;
    }
    if (freeze_ < 0) {
        freeze_ = 0;
        sound->stopSound(kFreezeLoop);
        ended.freeze = true;
    } else if (freeze_ > 0) {
        freeze_ -= dt;
    }
    return ended;
}

void PlaySkills::stopLoops() {
    SoundManager* sound = SoundManager::sharedManager();
    sound->stopSound(kSlowLoop);
    sound->stopSound(kFreezeLoop);
}

float PlaySkills::fallShare(kEnemyKind kind) const {
    if (kind == kEnemyKindMiniBoss) {
        return isSlowed() ? kSlowShare : 1.0f;
    }
    if (isFrozen()) {
        return 0;
    }
    return isSlowed() ? kSlowShare : 1.0f;
}

int PlaySkills::livesToAdd(int lives, int count, int health) {
    return std::max(0, std::min(count, health - lives));
}

} // namespace vexbolt
