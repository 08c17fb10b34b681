#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/geometry.h"

namespace engine {
class Button;
class ColorLayer;
class Label;
class NineSliceSprite;
class Sprite;
} // namespace engine

namespace vexbolt {

// The play screen's state in plain parts, each readable (and the word table testable) on its own.
// Node pointers are owned by the screen's tree; they are null until the screen builds its nodes.

// Where one game stands in its flow.
struct PlayFlow {
    bool updating = false;     // the per-frame update runs
    bool held = false;         // a lesson or the second after a bomb holds the update
    bool playStarted = false;  // the entrance has ended and play began
    bool startPending = false; // the entrance ended while paused: play starts on resume
    bool gameEnded = false;
    bool gameOverShown = false; // the end was handed to the router's game over screen
    bool tutorialActive = false;
    int tutorialStep = -1;
};

// What the game has counted so far.
struct GameTally {
    int score = 0; // the real total, booked the moment points are won
    int lives = 0;
    int goldEarned = 0;
    int lettersTyped = 0;
    int bombLetters = 0;   // letters of the enemies the bomb destroyed
    float playTime = 0;    // seconds of play, for the typing speed and record
    float elapsedTime = 0; // the game clock the Time Attack countdown runs on; extra time winds it back
};

// The words enemies carry, by group ("level1" to "level4"), the practice words a practice game
// serves before them (queues "short" and "long"), and the groups already reported empty (so the log says it
// once per group).
struct WordTable {
    std::map<std::string, std::vector<std::string>> groups;
    std::map<std::string, std::vector<std::string>> practice;
    std::map<std::string, bool> reportedEmpty;

    // The group's words; an empty list for an unknown group.
    const std::vector<std::string>& group(const std::string& name) const;
    // The name of the group whose list `words` is (the list itself, not an equal one); "?" for none.
    std::string nameOf(const std::vector<std::string>& words) const;
    // Queues `word` for practice, in the order given: words of 2 to 10 letters for the enemies
    // of every wave (whichever group their list is), longer words and phrases for mini-bosses.
    // Single letters are not practised.
    void addPractice(const std::string& word);
    // Takes the next practice word for an enemy whose list is `words`: a long word or phrase for
    // the "level4" list, a word of up to 10 letters for the other groups; empty when none waits
    // (or `words` is no group's list).
    std::string takePractice(const std::vector<std::string>& words);
    // True while long practice words or phrases wait for a mini-boss.
    bool longPracticeWaits() const;
    // True the first time `group` is reported empty since the table was last filled.
    bool firstEmptyReport(const std::string& group);
};

// The screen's other fixed nodes: the top bar, the power buttons and the lesson's finger.
struct PlayHud {
    engine::NineSliceSprite* background = nullptr;
    engine::Label* countdownLabel = nullptr; // Time Attack only
    engine::Label* bombLabel = nullptr;
    engine::NineSliceSprite* doubleScoreBar = nullptr;
    engine::Button* bombButton = nullptr;
    engine::Button* pauseButton = nullptr;
    engine::Sprite* tutorialFinger = nullptr;
};

} // namespace vexbolt
