#pragma once

#include "engine/geometry.h"

namespace engine {
class ColorLayer;
class Label;
class Node;
} // namespace engine

namespace vexbolt {

class Enemy;

// The play screen's status strip: a dark plate across the top of the screen over everything that
// moves, and on it the score (counting up to the points won), the level (with a banner across the
// middle when it changes), the super boss's children still to type and the life icons. It only
// shows figures; the screen keeps the game's real ones.
class PlayStatusStrip {
public:
    // Height of the strip; the super boss and the tutorial's first enemy stay under it.
    static constexpr float kHeight = 110;
    // z-order of the plate; what it shows stands just above. Enemies, their explosions and the
    // skills' effects pass under it.
    static constexpr int kZ = 50;
    static constexpr int kTagLifeIcon = 1010; // + i for the i-th icon
    static constexpr int kTagLevelBanner = 1235;

    // Builds the plate, the score ("0"), the level and the boss labels on `screen`, along the top
    // of `visible` (in the screen's space). Shows no level yet.
    void build(engine::Node* screen, engine::Rect visible);
    // Sizes and places the plate and its labels for `visible`; build() places them once, a screen
    // whose visible area changed calls it again.
    void place(engine::Rect visible);
    // `count` life icons on the screen, tagged kTagLifeIcon + i, in a row to the left of
    // `pauseButton` (icon 0 the rightmost), all shown.
    void createLifeIcons(int count, const engine::Node* pauseButton);
    // Sets the life icons in their row again, left of where `pauseButton` stands now.
    void placeLifeIcons(const engine::Node* pauseButton);
    // Shows or hides the life icon of index `index`; nothing for an icon that does not exist.
    void showLifeIcon(int index, bool shown);
    // "LEVEL n"; a change of level after the first also shows the banner across the middle.
    // Nothing when the level shown is `level` already.
    void showLevel(int level);
    // During a super boss fight (a super boss with children to release) "BOSS: n LEFT" with the
    // children still to type; hidden otherwise (`boss` null or no fight).
    void showBoss(const Enemy* boss);
    // Counts the score label up by `steps` points, one a step, never past `total` (the real score
    // now: counts started later raise it), with a short pop of the label.
    void countScore(int steps, int total);

    // The number the score label shows now.
    int getShownScore() const { return shownScore_; }
    int getShownLevel() const { return shownLevel_; }
    engine::ColorLayer* getPlate() const { return plate_; }
    engine::Label* getScoreLabel() const { return scoreLabel_; }
    engine::Label* getLevelLabel() const { return levelLabel_; }
    engine::Label* getBossLabel() const { return bossLabel_; }

private:
    // Node pointers are owned by the screen's tree; null until build.
    engine::Node* screen_ = nullptr;
    engine::Rect visible_;
    engine::ColorLayer* plate_ = nullptr;
    engine::Label* scoreLabel_ = nullptr;
    engine::Label* levelLabel_ = nullptr;
    engine::Label* bossLabel_ = nullptr;
    int shownLevel_ = 0; // 0 before the first
    int shownScore_ = 0;
    int scoreTarget_ = 0;
};

} // namespace vexbolt
