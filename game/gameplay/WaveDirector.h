#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gameplay/Enemy.h"
#include "gameplay/GameLayerState.h"

namespace vexbolt {

// How fast enemies fall and where the newest one calls the next wave; the level tuning sets them.
struct WaveSpeeds {
    float small = 0; // fall speed of single enemies
    float big = 0;   // fall speed of every other kind
    // The share of the screen's height at which the newest enemy calls the next wave.
    float waveLine = 0.86f;
};

// The play screen's waves and word supply: the words of the player's language by group, the
// practice words served before them, which wave and level the game is at, and which extra kind
// (mini-boss, triple, double) a wave brings. It decides; the screen builds and places the enemies.
// Its draws come from the waves' random stream (GameRandom::waves), in the order the game has
// always made them, so a seed gives the same game.
class WaveDirector {
public:
    // The level table's chance of an extra kind ("miniboss", "triple", "double") at a level's
    // index (0 to 9), in fifths: 1 is a 20 % chance. Without one the catalogue's table is read.
    using Odds = std::function<float(const char* kind, int index)>;
    explicit WaveDirector(Odds odds = {});

    // --- word supply ---
    // Rebuilds the word groups from the text of a word file: lines of 2 to 4 characters are
    // "level1", up to 6 "level2", up to 10 "level3", longer ones "level4" (with one character at
    // most replaced by a random one of `symbols`); a line of one space or nothing is skipped.
    void parseWords(const std::string& text, const std::vector<std::string>& symbols);
    // `text` without newlines and with at most `limit` characters (not spaces) replaced by random
    // ones of `symbols`.
    static std::string withSymbols(const std::string& text, int limit,
                                   const std::vector<std::string>& symbols);
    // Serves `words` before the groups (see WordTable::addPractice); an empty list serves none.
    void setPracticeWords(const std::vector<std::string>& words);
    // The group's words; empty for an unknown group.
    const std::vector<std::string>& group(const std::string& name) const;
    // The next word for an enemy whose group is `words`: the practice word waiting for it, else a
    // random one of `words` (which must not be empty).
    std::string takeWord(const std::vector<std::string>& words);
    // The same for a mini-boss's text; the random word is drawn even when a practice word is taken.
    std::string takeMiniBossText(const std::vector<std::string>& words);
    // Logs once per group (until the words are parsed again) that `group` is empty.
    void reportEmpty(const std::string& group);
    void reportEmpty(const std::vector<std::string>& words) { reportEmpty(words_.nameOf(words)); }
    // Every word the waves brought, in order; the screen adds each word as its enemy is made.
    void brought(const std::string& word) { brought_.push_back(word); }
    const std::vector<std::string>& getBroughtWords() const { return brought_; }

    // --- waves ---
    struct Wave {
        bool called = false;    // false while a super boss holds the waves
        int previousLevel = 0;  // the level before, when this wave began a new one; else 0
        bool bossLevel = false; // every tenth level (from 10): the super boss, where the mode has one
        int index = 0;          // the level's row of the level table, 0 to 9
    };
    // Counts a wave: every fifth begins a new level, whose extra kinds may come again.
    Wave beginWave();
    struct Extra {
        kEnemyKind kind;
        const std::vector<std::string>* words; // its group, not empty
    };
    // The extra enemy this wave brings: each kind at most once a level, at the odds of the level
    // table for `index`, tried mini-boss, triple, double; the first drawn whose group has words.
    // A mini-boss also comes whatever the draw while a long practice word waits. None most waves.
    std::optional<Extra> drawExtra(int index);
    // A super boss came: no wave until it is gone.
    void holdForSuperBoss() { state_.enabled = false; }
    // The super boss died or escaped: the next level, and waves again.
    void superBossGone();

    int getLevel() const { return state_.level; }
    int getCounter() const { return state_.counter; }
    bool isEnabled() const { return state_.enabled; }
    WaveSpeeds& speeds() { return speeds_; }
    const WaveSpeeds& speeds() const { return speeds_; }

private:
    // Which bigger kinds this level may still call; each is used up when one appears.
    struct State {
        int level = 1;
        int counter = 0; // waves called in this level
        bool enabled = true;
        bool allowDouble = true;
        bool allowTriple = true;
        bool allowMiniBoss = true;
    };
    bool tryKind(const char* kind, bool allowed, int index);

    Odds odds_;
    State state_;
    WaveSpeeds speeds_;
    WordTable words_;
    std::vector<std::string> brought_;
};

} // namespace vexbolt
