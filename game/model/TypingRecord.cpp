/*
 * Collects key presses, words and idle spans while a game runs, and works out every statistic from
 * those lists when asked, storing no results. All times must come from the same play clock. Speeds
 * divide by typing time, which is play time less the idle spans, so setPlaySeconds has to be
 * called before they are read; until then they are 0. Rankings use stable sorts, so equal entries
 * keep the order in which they were recorded.
 */
#include "model/TypingRecord.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numeric>

namespace vexbolt {

namespace {

constexpr double kCharactersPerWord = 5.0;

// The keys of each finger on the standard touch-typing map, left little finger to right little.
constexpr const char* kFingerKeys[TypingRecord::kFingers] = {
    "qaz1`", "wsx2", "edc3", "rfvtgb45", "yhnujm67", "ik,8", "ol.9", "p;/0-'[]",
};
constexpr const char* kFingerNames[TypingRecord::kFingers] = {
    "left little", "left ring",    "left middle", "left index",
    "right index", "right middle", "right ring",  "right little",
};

// For example 30 in 45 seconds gives 30 / 0.75 = 40. No time gives 0 instead of a division by
// zero.
double perMinute(double count, double seconds) {
    return seconds <= 0 ? 0.0 : count / (seconds / 60.0);
}

// Keys counted in order of their first appearance, so a stable sort keeps that order among equals.
void countKey(std::vector<std::pair<std::string, int>>& counts, const std::string& key) {
    auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == key; });
    if (it == counts.end()) {
        counts.emplace_back(key, 1);
    } else {
        ++it->second;
    }
}

std::vector<std::pair<std::string, int>> mostFirst(std::vector<std::pair<std::string, int>> counts,
                                                   size_t n) {
    std::stable_sort(counts.begin(), counts.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    if (counts.size() > n) {
        counts.resize(n);
    }
    return counts;
}

} // namespace

int roundFigure(double value) {
    return static_cast<int>(std::lround(value));
}

void TypingRecord::recordPress(double time, std::string character, bool hit, std::string expected) {
    // A miss with no known key keeps `expected` empty, and the key statistics then fall back on
    // the pressed key.
    if (expected.empty() && hit) {
        expected = character;
    }
    presses_.push_back({time, std::move(character), hit, std::move(expected)});
}

void TypingRecord::recordWord(std::string word, double seconds, double completedAt, int misses, bool landed) {
    // The count looks only at presses already recorded, so a word's presses must be in before the
    // word. With 2 seconds and completion at 10, misses from 8 to 10 count, both ends included.
    if (misses < 0) {
        const double start = completedAt - seconds;
        misses = 0;
        for (const Press& press : presses_) {
            misses += !press.hit && press.time >= start && press.time <= completedAt;
        }
    }
    words_.push_back({std::move(word), seconds, completedAt, misses, landed});
}

void TypingRecord::setSomethingToType(double time, bool something) {
    // Only the last span can be open, because a new one is added only when none is.
    const bool idleNow = !idle_.empty() && idle_.back().second < 0;
    if (something && idleNow) {
        // A closing time before the span's start gives an empty span, not a negative one.
        idle_.back().second = std::max(time, idle_.back().first);
    } else if (!something && !idleNow) {
        idle_.emplace_back(time, -1.0);
    }
}

// Maps play time to a clock that stands still during idle spans. With one span from 4 to 7, time 2
// gives 2, time 5 gives 4 and time 10 gives 7. A span that starts after `time` would subtract a
// negative length, hence the floor of 0.
double TypingRecord::typingClock(double time) const {
    double idle = 0;
    for (const auto& [from, to] : idle_) {
        const double end = to < 0 ? time : std::min(to, time);
        idle += std::max(0.0, end - from);
    }
    return time - idle;
}

double TypingRecord::typingSeconds() const {
    return std::max(0.0, typingClock(playSeconds_));
}

int TypingRecord::hits() const {
    return static_cast<int>(
        std::count_if(presses_.begin(), presses_.end(), [](const Press& p) { return p.hit; }));
}

double TypingRecord::accuracy() const {
    return presses_.empty() ? 0.0 : static_cast<double>(hits()) / static_cast<double>(presses_.size());
}

// Counts each hit press, including those of attempts that a later miss started over, which
// wordsPerMinute leaves out.
double TypingRecord::rawWordsPerMinute() const {
    return perMinute(hits() / kCharactersPerWord, typingSeconds());
}

double TypingRecord::wordsPerMinute() const {
    return lettersPerMinute() / kCharactersPerWord;
}

// For example 150 completed letters in 45 seconds of typing are 200 letters a minute, which
// wordsPerMinute turns into 40.
double TypingRecord::lettersPerMinute() const {
    size_t letters = 0;
    for (const Word& word : words_) {
        letters += word.landed ? 0 : word.word.size();
    }
    return perMinute(static_cast<double>(letters), typingSeconds());
}

std::vector<std::pair<std::string, int>> TypingRecord::mostMissedKeys(size_t n) const {
    std::vector<std::pair<std::string, int>> counts;
    for (const Press& press : presses_) {
        if (!press.hit) {
            countKey(counts, press.expected.empty() ? press.character : press.expected);
        }
    }
    return mostFirst(std::move(counts), n);
}

std::vector<std::pair<std::string, int>> TypingRecord::wronglyPressedKeys() const {
    std::vector<std::pair<std::string, int>> counts;
    for (const Press& press : presses_) {
        if (!press.hit) {
            countKey(counts, press.character);
        }
    }
    // Read before the move: inside the call, the size might be taken after the list had been
    // emptied, since the order of evaluating arguments is not fixed.
    const size_t all = counts.size();
    return mostFirst(std::move(counts), all);
}

std::vector<TypingRecord::Word> TypingRecord::slowestWords(size_t n) const {
    std::vector<Word> words;
    // Landed words are dropped before sorting, so their seconds cannot push a completed word out
    // of the first `n`.
    std::copy_if(words_.begin(), words_.end(), std::back_inserter(words),
                 [](const Word& w) { return !w.landed; });
    std::stable_sort(words.begin(), words.end(),
                     [](const Word& a, const Word& b) { return a.seconds > b.seconds; });
    if (words.size() > n) {
        words.resize(n);
    }
    return words;
}

std::vector<double> TypingRecord::speedSeries(double interval) const {
    std::vector<double> series;
    const double total = typingSeconds();
    if (interval <= 0 || total <= 0) {
        return series;
    }
    // The small addend keeps a quotient that rounding left just under a whole number from losing
    // an interval.
    const size_t whole = static_cast<size_t>(std::floor(total / interval + 1e-9));
    const double tail = total - static_cast<double>(whole) * interval;
    // A tail of less than half an interval joins the last whole one.
    const bool tailJoins = whole > 0 && tail < interval / 2;
    // With an interval of 5, a total of 12 leaves a tail of 2, which joins to give 2 buckets; a
    // total of 13 leaves 3 and gets a third bucket. A total of 2 has no whole interval and gets
    // one bucket of its own.
    const size_t buckets = tailJoins || tail <= 1e-9 ? std::max<size_t>(whole, 1) : whole + 1;
    std::vector<int> hitsIn(buckets, 0);
    for (const Press& press : presses_) {
        if (!press.hit) {
            continue;
        }
        // Presses are placed by typing time, not play time. The clamp and the cap on the index put
        // a press at or after the very end into the last bucket.
        const double at = std::clamp(typingClock(press.time), 0.0, total);
        hitsIn[std::min(buckets - 1, static_cast<size_t>(at / interval))] += 1;
    }
    for (size_t i = 0; i < buckets; ++i) {
        // The last bucket is measured to the end of the typing time, so it is 7 seconds long for a
        // total of 12 and its speed is not overstated.
        const double length =
            i + 1 == buckets ? total - static_cast<double>(i) * interval : std::min(interval, total);
        series.push_back(perMinute(hitsIn[i] / kCharactersPerWord, length));
    }
    return series;
}

std::optional<double> TypingRecord::consistency(double interval) const {
    const std::vector<double> series = speedSeries(interval);
    if (series.size() < 2) {
        return std::nullopt;
    }
    const double mean =
        std::accumulate(series.begin(), series.end(), 0.0) / static_cast<double>(series.size());
    // Without any hits the mean is 0 and the ratio below would have no meaning.
    if (mean <= 0) {
        return std::nullopt;
    }
    double squares = 0;
    for (double v : series) {
        squares += (v - mean) * (v - mean);
    }
    // Divides by the number of points: speeds of 40 and 60 have mean 50 and deviation 10, which
    // gives 80.
    const double deviation = std::sqrt(squares / static_cast<double>(series.size()));
    // Very uneven speeds can deviate by more than their mean, which would otherwise give a
    // negative figure.
    return std::max(0.0, 100.0 * (1.0 - deviation / mean));
}

std::vector<std::string> TypingRecord::practiceWords(size_t n) const {
    std::vector<Word> landed;
    std::vector<Word> missed;
    for (const Word& word : words_) {
        if (word.landed) {
            landed.push_back(word);
        } else if (word.misses > 0) {
            missed.push_back(word);
        }
    }
    std::stable_sort(missed.begin(), missed.end(),
                     [](const Word& a, const Word& b) { return a.misses > b.misses; });
    std::vector<std::string> out;
    // The limit, the ban on empty words and the check for repeats all sit here, so the lists can
    // overlap freely and a word keeps the place of the first list that offers it.
    auto add = [&](const std::string& word) {
        if (out.size() < n && !word.empty() && std::find(out.begin(), out.end(), word) == out.end()) {
            out.push_back(word);
        }
    };
    for (const std::vector<Word>* list : {&landed, &missed}) {
        for (const Word& word : *list) {
            add(word.word);
        }
    }
    // Asks for every completed word, slowest first, to fill the places left; the ones already
    // added for their misses are skipped.
    for (const Word& word : slowestWords(words_.size())) {
        add(word.word);
    }
    return out;
}

const char* TypingRecord::fingerName(int finger) {
    return finger >= 0 && finger < kFingers ? kFingerNames[finger] : "";
}

int TypingRecord::fingerOf(const std::string& key) {
    // Keys of more than one byte, such as accented letters in UTF-8 or an empty string, have no
    // finger.
    if (key.size() != 1) {
        return -1;
    }
    // The cast matters because tolower is undefined for negative values, which a plain char can
    // hold.
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
    for (int finger = 0; finger < kFingers; ++finger) {
        for (const char* k = kFingerKeys[finger]; *k != '\0'; ++k) {
            if (*k == c) {
                return finger;
            }
        }
    }
    return -1;
}

// The result has one entry per finger even when nothing was pressed, so a finger number can index
// it directly.
std::vector<TypingRecord::FingerCount> TypingRecord::fingerCounts() const {
    std::vector<FingerCount> counts(kFingers);
    for (const Press& press : presses_) {
        const int finger = fingerOf(press.expected.empty() ? press.character : press.expected);
        if (finger >= 0) {
            (press.hit ? counts[finger].hits : counts[finger].misses) += 1;
        }
    }
    return counts;
}

} // namespace vexbolt
