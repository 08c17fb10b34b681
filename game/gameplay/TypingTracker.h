#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/ref.h"
#include "gameplay/Enemy.h"
#include "model/TypingRecord.h"

namespace vexbolt {

// The typing half of the play screen's keyboard: a typed character goes to every enemy at once,
// and the tracker books how the player types: every press against the enemy it was meant for (hit
// or miss, and the key that should have been pressed), and every word with the time of the attempt
// that completed it and the misses made on it.
class TypingTracker {
public:
    struct Press {
        Enemy* target = nullptr; // the enemy the press was meant for; null when nothing was left to type
        bool hit = false;        // some enemy took the character
    };
    // Offers `character` to every enemy of `enemies` (the caller's snapshot: an enemy completed by
    // it calls back and leaves the screen's list meanwhile) at play second `now`, and books the
    // press when something was left to type.
    Press offer(const std::vector<engine::RefPtr<Enemy>>& enemies, const std::string& character, double now);
    // Books `enemy`'s word, completed or landed, at play second `now`, and forgets its progress.
    // A landed word took no typing time.
    void recordWord(Enemy* enemy, bool landed, double now);
    // Forgets the progress on `enemy` (it left play without its word booked).
    void forget(const Enemy* enemy) { progress_.erase(enemy); }
    // The enemy a press is meant for: the one typed furthest (the lowest among equals), else the
    // lowest with untyped text; null when nothing is left to type (landed enemies have nothing).
    static Enemy* target(const std::vector<engine::RefPtr<Enemy>>& enemies);

    TypingRecord& record() { return record_; }
    const TypingRecord& record() const { return record_; }

private:
    // For each enemy being typed: when the attempt now under way began and how many misses were
    // made on it (until it falls or leaves).
    struct WordProgress {
        double start = -1; // play second of the attempt's first key; < 0 before one
        int misses = 0;
    };
    TypingRecord record_;
    std::map<const Enemy*, WordProgress> progress_;
};

} // namespace vexbolt
