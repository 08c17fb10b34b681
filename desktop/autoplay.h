#pragma once

#include "engine/node.h"
#include "keyboard_mapping.h"

namespace vexbolt {
class GameLayer;
}

namespace vexbolt::desktop {

// Plays the play screen like a steady typist: it types the remaining letters of the oldest enemy
// through the on-screen keys at a fixed pace (press, release half a letter later), uses a bomb
// when one is in stock and three or more enemies are in the lower half of the screen, and taps
// the bomb when the tutorial's bomb lesson asks for it. It lives as an invisible node of the play
// scene, so it runs on the stage's clock.
class AutoPlayer : public engine::Node {
public:
    static constexpr int kDefaultLettersPerMinute = 200;

    // `screen` finds the play screen; `lettersPerMinute` must be above 0.
    static AutoPlayer* create(std::function<GameLayer*()> screen, int lettersPerMinute);

    void update(float dt) override;
    void onEnter() override;

    int getLettersPressed() const { return lettersPressed_; }
    int getBombsTapped() const { return bombsTapped_; }

protected:
    AutoPlayer(std::function<GameLayer*()> screen, int lettersPerMinute);

private:
    bool wantsBomb(GameLayer* screen) const;

    std::function<GameLayer*()> screen_;
    KeyboardMapping keys_;
    double interval_;
    double clock_ = 0;
    double nextPress_ = 0;
    double releaseAt_ = -1;
    int lettersPressed_ = 0;
    int bombsTapped_ = 0;
};

} // namespace vexbolt::desktop
