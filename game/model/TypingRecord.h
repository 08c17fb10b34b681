#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vexbolt {

// How a figure of the typing statistics is shown wherever it is shown (the STATS page, the
// PROGRESS page, the SPEED board): rounded to the nearest whole number, halves away from zero.
int roundFigure(double value);

// How a player typed during one game: every key press with its time, every word completed or
// landed with the time it took, and the spans in which nothing was left to type. Times are seconds
// of play (the play screen's own clock, which stands still while the game is paused or held by a
// lesson).
//
// Definitions, as a typing teacher uses them:
// - a press is a hit when it advanced at least one enemy's word, a miss when it advanced none
//   (every enemy's progress started over); presses while no enemy carried a word are not counted;
// - accuracy = hits / presses;
// - typing time = play time less the spans in which no enemy on screen had untyped text;
// - raw words a minute = (hits / 5) / minutes of typing time: five correct characters make a word;
// - net words a minute = (letters of completed words / 5) / minutes of typing time. A wrong key
//   starts the word over, so a completed word holds no uncorrected error;
// - letters a minute = letters of completed words / minutes of typing time = 5 x net words a minute;
// - the missed key of a miss is the key that should have been pressed (the next letter of the word
//   being typed, or of the nearest word); the key pressed instead is kept beside it.
class TypingRecord {
public:
    struct Press {
        double time = 0;
        std::string character; // the key pressed
        bool hit = false;
        std::string expected; // the key that should have been pressed; empty when not known
    };
    struct Word {
        std::string word;
        double seconds = 0; // from the first key of the attempt that completed it to its last
        double completedAt = 0;
        int misses = 0;      // misses while it was the word being typed or the nearest one
        bool landed = false; // it reached the ground untyped
    };

    // `expected` defaults to the pressed key for a hit.
    void recordPress(double time, std::string character, bool hit, std::string expected = {});
    // A completed (or, with `landed`, a missed) word. `misses` counts the misses made on it; a
    // negative count is taken from the misses pressed in its `seconds` before `completedAt`.
    void recordWord(std::string word, double seconds, double completedAt, int misses = -1,
                    bool landed = false);
    // From `time` on, something is (or nothing is) left to type. Repeats of the same state are
    // ignored.
    void setSomethingToType(double time, bool something);
    // The game's play time when it ended; an idle span still open then ends there.
    void setPlaySeconds(double seconds) { playSeconds_ = seconds; }

    const std::vector<Press>& presses() const { return presses_; }
    const std::vector<Word>& words() const { return words_; }
    double playSeconds() const { return playSeconds_; }
    // Seconds of play in which something was left to type.
    double typingSeconds() const;
    int hits() const;
    int misses() const { return static_cast<int>(presses_.size()) - hits(); }
    // 0..1; 0 when nothing was pressed.
    double accuracy() const;
    // Raw words a minute (every correct character); 0 without typing time.
    double rawWordsPerMinute() const;
    // Net words a minute (characters of completed words); 0 without typing time.
    double wordsPerMinute() const;
    // Letters of completed words a minute of typing time.
    double lettersPerMinute() const;
    // The `n` keys that should have been pressed on a miss, most first (ties: the key missed
    // first comes first).
    std::vector<std::pair<std::string, int>> mostMissedKeys(size_t n = 10) const;
    std::vector<std::pair<std::string, int>> missedKeys() const { return mostMissedKeys(presses_.size()); }
    // The keys pressed by mistake, most first.
    std::vector<std::pair<std::string, int>> wronglyPressedKeys() const;
    // The `n` completed words that took longest, slowest first.
    std::vector<Word> slowestWords(size_t n = 10) const;
    // Raw words a minute in each `interval` of typing time, from its start to its end. A last
    // interval shorter than half of `interval` is counted into the one before it (the only one
    // counts by its own length), so the chart ends with no spike or drop from a sliver of time.
    std::vector<double> speedSeries(double interval = 5.0) const;
    // How steady the speed was: 100 x (1 - standard deviation / mean) of `speedSeries(interval)`,
    // at least 0; nothing with fewer than two points or no speed.
    std::optional<double> consistency(double interval = 5.0) const;
    // Words to practise, each once, at most `n`: the landed words first, then the words typed with
    // misses (most first), then the slowest.
    std::vector<std::string> practiceWords(size_t n = 20) const;

    // Hits and misses per finger of touch typing (the key that should have been pressed decides
    // the finger), in `fingerName` order; keys off the map are left out.
    struct FingerCount {
        int hits = 0;
        int misses = 0;
    };
    static constexpr int kFingers = 8;
    // "left little" .. "right little"; the thumbs type no letter and are left out.
    static const char* fingerName(int finger);
    // The finger of the standard touch-typing map for a letter or digit (either case); -1 for
    // other keys.
    static int fingerOf(const std::string& key);
    std::vector<FingerCount> fingerCounts() const;

private:
    // Play time at `time` less the idle time before it.
    double typingClock(double time) const;

    std::vector<Press> presses_;
    std::vector<Word> words_;
    // Spans of play with nothing to type: [from, to), `to` < 0 while open.
    std::vector<std::pair<double, double>> idle_;
    double playSeconds_ = 0;
};

} // namespace vexbolt
