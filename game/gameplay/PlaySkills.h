#pragma once

#include "gameplay/Enemy.h"

namespace vexbolt {

// The play screen's powers and hero skills as rules and clocks: the slow and freeze skills with
// their seconds left and their looping sounds, how they bend an enemy's fall, double score, and
// how far an extra life may go. What the skills look like (the haze, the ice, the bar) is drawn
// by the screen. The clocks run in the frame loop, so they stand still with a paused game.
class PlaySkills {
public:
    // Looping sounds of the slow and freeze skills.
    static constexpr const char* kSlowLoop = "sfx_passive_skill_active.mp3";
    static constexpr const char* kFreezeLoop = "sfx_passive_skill2_active.mp3";
    // The share of their speed enemies fall at while the slow runs.
    static constexpr float kSlowShare = 0.3f;

    // Starts the slow (a triple's reward) for `seconds` and its loop; one that runs starts over.
    void startSlow(float seconds);
    // Starts the freeze (a mini-boss's reward) for `seconds` and its loop; one that runs starts over.
    void startFreeze(float seconds);

    struct Ended {
        bool slow = false;
        bool freeze = false; // the screen takes the ice off the enemies
    };
    // Once a frame: a running skill's seconds go down by `dt`; one whose seconds crossed zero in
    // an earlier frame ends now (its loop stops).
    Ended tick(float dt);
    // Stops both loops (the game ends, the screen leaves); the clocks are left as they are.
    void stopLoops();

    bool isFrozen() const { return freeze_ > 0; }
    // True while the slow runs and no freeze does (the freeze wins).
    bool isSlowed() const { return !isFrozen() && slow_ > 0; }
    // The share of its speed an enemy of `kind` falls at now: 0 while frozen, but mini-bosses
    // shrug off the ice and only feel the slow; kSlowShare while slowed; 1 otherwise.
    float fallShare(kEnemyKind kind) const;

    void setDoubleScore(bool on) { doubleScore_ = on; }
    bool isDoubleScore() const { return doubleScore_; }
    // What `points` count for now: twice as many under double score.
    int pointsFor(int points) const { return doubleScore_ ? points * 2 : points; }

    // How many of `count` extra lives a hero of `health` at `lives` may take: never past the health,
    // never below none.
    static int livesToAdd(int lives, int count, int health);

    float getSlowSeconds() const { return slow_; }
    float getFreezeSeconds() const { return freeze_; }

private:
    float slow_ = 0;
    float freeze_ = 0;
    bool doubleScore_ = false;
};

} // namespace vexbolt
