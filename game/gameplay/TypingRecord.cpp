/*
 * Collects the presses and completed words of one game and computes every figure from those lists
 * on request, caching none. A word's miss count is fixed when recordWord runs, so the presses made
 * during the word must be recorded before it. The per-minute figures also need setPlaySeconds;
 * until it gets a positive value they are 0 and speedSeries is empty.
 */
#include "gameplay/TypingRecord.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace vexbolt {

namespace {

constexpr double kCharactersPerWord = 5.0;

} // namespace

void TypingRecord::recordPress(double time, std::string character, bool hit) {
    presses_.push_back({time, std::move(character), hit});
}

void TypingRecord::recordWord(std::string word, double seconds, double completedAt) {
    // A word completed at 12 after 2 seconds claims the misses from 10 to 12, both ends included.
    // Words whose spans overlap each count the same miss.
    const double start = completedAt - seconds;
    int misses = 0;
    for (const Press& press : presses_) {
        misses += !press.hit && press.time >= start && press.time <= completedAt;
    }
    words_.push_back({std::move(word), seconds, completedAt, misses});
}

int TypingRecord::hits() const {
    return static_cast<int>(
        std::count_if(presses_.begin(), presses_.end(), [](const Press& p) { return p.hit; }));
}

double TypingRecord::accuracy() const {
    return presses_.empty() ? 0.0 : static_cast<double>(hits()) / static_cast<double>(presses_.size());
}

double TypingRecord::wordsPerMinute() const {
    // For example, 150 hits in 30 seconds are 30 words in half a minute, so 60.
    return playSeconds_ <= 0 ? 0.0 : hits() / kCharactersPerWord / (playSeconds_ / 60.0);
}

double TypingRecord::lettersPerMinute() const {
    if (playSeconds_ <= 0) {
        return 0.0;
    }
    size_t letters = 0;
    for (const Word& word : words_) {
        letters += word.word.size();
    }
    return static_cast<double>(letters) / (playSeconds_ / 60.0);
}

std::vector<std::pair<std::string, int>> TypingRecord::mostMissedKeys(size_t n) const {
    // Counted in order of the first miss, so a stable sort keeps that order among equals.
    std::vector<std::pair<std::string, int>> counts;
    for (const Press& press : presses_) {
        if (press.hit) {
            continue;
        }
        auto it = std::find_if(counts.begin(), counts.end(),
                               [&](const auto& c) { return c.first == press.character; });
        if (it == counts.end()) {
            counts.emplace_back(press.character, 1);
        } else {
            ++it->second;
        }
    }
    std::stable_sort(counts.begin(), counts.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    if (counts.size() > n) {
        counts.resize(n);
    }
    return counts;
}

std::vector<TypingRecord::Word> TypingRecord::slowestWords(size_t n) const {
    // Sorting a copy leaves words_ in completion order. Equal times keep that order, and a word
    // completed twice can appear twice.
    std::vector<Word> words = words_;
    std::stable_sort(words.begin(), words.end(),
                     [](const Word& a, const Word& b) { return a.seconds > b.seconds; });
    if (words.size() > n) {
        words.resize(n);
    }
    return words;
}

std::vector<double> TypingRecord::speedSeries(double interval) const {
    std::vector<double> series;
    if (interval <= 0 || playSeconds_ <= 0) {
        return series;
    }
    // Play of 12 seconds at interval 5 gives 2.4, so 3 buckets. The small subtraction stops a
    // quotient a rounding error above a whole number from adding an empty bucket.
    const size_t buckets = static_cast<size_t>(std::ceil(playSeconds_ / interval - 1e-9));
    std::vector<int> hitsIn(buckets, 0);
    for (const Press& press : presses_) {
        // Negative times are left out because they cannot be converted to an index; a press at or
        // past the end of play goes into the last bucket.
        if (press.hit && press.time >= 0) {
            hitsIn[std::min(buckets - 1, static_cast<size_t>(press.time / interval))] += 1;
        }
    }
    for (size_t i = 0; i < buckets; ++i) {
        // In that 12-second game the last bucket is 2 seconds long, so 3 hits there give 18 words
        // a minute.
        const double length = std::min(interval, playSeconds_ - static_cast<double>(i) * interval);
        series.push_back(length <= 0 ? 0.0 : hitsIn[i] / kCharactersPerWord / (length / 60.0));
    }
    return series;
}

std::vector<std::string> TypingRecord::practiceWords(size_t n) const {
    std::vector<Word> missed;
    for (const Word& word : words_) {
        if (word.misses > 0) {
            missed.push_back(word);
        }
    }
    std::stable_sort(missed.begin(), missed.end(),
                     [](const Word& a, const Word& b) { return a.misses > b.misses; });
    std::vector<std::string> out;
    auto add = [&](const std::string& word) {
        // The limit and the duplicate test sit together, so a repeated word does not use up a
        // place.
        if (out.size() < n && std::find(out.begin(), out.end(), word) == out.end()) {
            out.push_back(word);
        }
    };
    for (const Word& word : missed) {
        add(word.word);
    }
    // All words are requested, not n, since some may be dropped as duplicates.
    for (const Word& word : slowestWords(words_.size())) {
        add(word.word);
    }
    return out;
}

} // namespace vexbolt
