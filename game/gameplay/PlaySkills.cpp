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
    SoundManager* sound = SoundManager::sharedManager();
    // True when the skill ends now: its seconds crossed zero in an earlier frame.
    const auto countDown = [&](float& left, const char* loop) {
        if (left < 0) {
            left = 0;
            sound->stopSound(loop);
            return true;
        }
        if (left > 0) {
            left -= dt;
        }
        return false;
    };
    Ended ended;
    ended.slow = countDown(slow_, kSlowLoop);
    ended.freeze = countDown(freeze_, kFreezeLoop);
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
