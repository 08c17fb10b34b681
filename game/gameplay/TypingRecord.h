#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace vexbolt {

// How a player typed during one game: every key press with its time, and every word completed
// with the time it took. Times are seconds of play (the play screen's own clock, which stands
// still while the game is paused).
//
// Definitions, as a typing teacher uses them:
// - a press is a hit when it advanced at least one enemy's word, a miss when it advanced none
//   (every enemy's progress started over); presses while no enemy carried a word are not counted;
// - accuracy = hits / presses;
// - speed in words a minute = (hits / 5) / minutes of play: five correct characters make a word;
// - letters a minute = letters of completed words / minutes of play (the game's own figure);
// - a missed key is the key that was pressed on a miss.
class TypingRecord {
public:
    struct Press {
        double time = 0;
        std::string character;
        bool hit = false;
    };
    struct Word {
        std::string word;
        double seconds = 0; // from its first typed letter to its last
        double completedAt = 0;
        int misses = 0; // misses while it was being typed
    };

    void recordPress(double time, std::string character, bool hit);
    void recordWord(std::string word, double seconds, double completedAt);
    // Minutes of play are taken from here (the game's play time when it ended).
    void setPlaySeconds(double seconds) { playSeconds_ = seconds; }

    const std::vector<Press>& presses() const { return presses_; }
    const std::vector<Word>& words() const { return words_; }
    double playSeconds() const { return playSeconds_; }
    int hits() const;
    int misses() const { return static_cast<int>(presses_.size()) - hits(); }
    // 0..1; 0 when nothing was pressed.
    double accuracy() const;
    // Words a minute over the whole game; 0 before any play time.
    double wordsPerMinute() const;
    // Letters of completed words a minute.
    double lettersPerMinute() const;
    // The `n` keys missed most, most first (ties: the key missed first comes first).
    std::vector<std::pair<std::string, int>> mostMissedKeys(size_t n = 10) const;
    // Miss counts of every missed key.
    std::vector<std::pair<std::string, int>> missedKeys() const { return mostMissedKeys(presses_.size()); }
    // The `n` words that took longest, slowest first.
    std::vector<Word> slowestWords(size_t n = 10) const;
    // Words a minute in each `interval` of play (hits in it / 5 / its minutes): one point per
    // interval from the start to the end of play; a last, shorter interval counts by its length.
    std::vector<double> speedSeries(double interval = 5.0) const;
    // Words to practise: the most missed words first (words whose typing held a miss), then the
    // slowest, each once, at most `n`.
    std::vector<std::string> practiceWords(size_t n = 20) const;

private:
    std::vector<Press> presses_;
    std::vector<Word> words_;
    double playSeconds_ = 0;
};

} // namespace vexbolt
