#pragma once

#include <cstdint>
#include <random>

#include "engine/node.h"
#include "gameplay/Enemy.h"
#include "keyboard_mapping.h"

namespace vexbolt {
class GameLayer;
}

namespace vexbolt::desktop {

// How the autoplayer behaves besides its pace.
struct AutoplayHabits {
    double readSeconds = 0; // looked at a new word before its first key
    int slipEvery = 0;      // on average one key in this many is a slip; 0: never
    uint64_t seed = 1;      // the slips' own random numbers (the game's stay untouched)
};

// Plays the play screen like a typist: it types the remaining letters of the oldest enemy
// through the on-screen keys at a fixed pace (press, release half a letter later), with the
// habits of a person when asked: it reads each new word for a moment before its first key, and
// now and then slips onto a neighbouring key (which starts the word over). It uses a bomb
// when one is in stock and three or more enemies are in the lower half of the screen, and taps
// the bomb when the tutorial's bomb lesson asks for it. It lives as an invisible node of the play
// scene, so it runs on the stage's clock.
class AutoPlayer : public engine::Node {
public:
    static constexpr int kDefaultLettersPerMinute = 200;

    using Habits = AutoplayHabits;

    // `screen` finds the play screen; `lettersPerMinute` must be above 0.
    static AutoPlayer* create(std::function<GameLayer*()> screen, int lettersPerMinute, Habits habits = {});

    void update(float dt) override;
    void onEnter() override;

    int getLettersPressed() const { return lettersPressed_; }
    int getBombsTapped() const { return bombsTapped_; }
    int getSlips() const { return slips_; }

protected:
    AutoPlayer(std::function<GameLayer*()> screen, int lettersPerMinute, Habits habits);

private:
    bool wantsBomb(GameLayer* screen) const;
    // A key next to `c` on the keyboard's rows (another letter), or 0 when `c` has none.
    static char neighbourOf(char c, uint32_t draw);

    std::function<GameLayer*()> screen_;
    KeyboardMapping keys_;
    double interval_;
    double clock_ = 0;
    double nextPress_ = 0;
    double releaseAt_ = -1;
    int lettersPressed_ = 0;
    int bombsTapped_ = 0;
    int slips_ = 0;
    Habits habits_;
    std::mt19937_64 random_;
    // The enemy whose word is being read or typed (held, so that a new enemy never takes its
    // place in memory and passes for it), and when its reading ends.
    engine::RefPtr<Enemy> reading_;
    double readUntil_ = 0;
};

} // namespace vexbolt::desktop
