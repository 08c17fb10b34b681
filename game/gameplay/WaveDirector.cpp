/*
 * Sorts a word file into four groups by length, counts waves into levels and draws each wave's
 * extra enemy. The wave state, the word table and one random stream carry over from call to call,
 * so the number and order of draws matter as much as their results. A wave starts with beginWave,
 * whose index then goes to drawExtra; the group found there supplies the text.
 */
#include "gameplay/WaveDirector.h"

#include <utility>

#include "content/ModelManager.h"
#include "engine/log.h"
#include "model/GameRandom.h"

namespace vexbolt {

namespace {

constexpr const char* kGroups[4] = {"level1", "level2", "level3", "level4"};

uint32_t randomDraw() {
    return GameRandom::waves().next();
}

} // namespace

WaveDirector::WaveDirector(Odds odds) : odds_(std::move(odds)) {}

void WaveDirector::parseWords(const std::string& text, const std::vector<std::string>& symbols) {
    std::vector<std::string> groups[4];
    std::string line;
    for (char byte : text) {
        if (byte != '\n') {
            line += byte;
            continue;
        }
        const size_t n = line.size();
        // A line of one space is a separator; an empty line has nothing to type.
        if (line == " " || n == 0) {
        } else if (n >= 2 && n <= 4) {
            groups[0].push_back(line);
        } else if (n <= 6) {
            groups[1].push_back(line);
        } else if (n <= 10) {
            groups[2].push_back(line);
        } else {
            groups[3].push_back(withSymbols(line, 1, symbols));
        }
        line.clear();
    }
    // Only the groups are replaced; waiting practice words stay. Clearing the reports lets a group
    // that is empty in the new text be logged again.
    words_.groups.clear();
    for (int i = 0; i < 4; ++i) {
        words_.groups[kGroups[i]] = std::move(groups[i]);
    }
    words_.reportedEmpty.clear();
}

std::string WaveDirector::withSymbols(const std::string& text, int limit,
                                      const std::vector<std::string>& symbols) {
    std::string out;
    out.reserve(text.size());
    int replaced = 0;
    for (char byte : text) {
        if (byte == '\n') {
            continue;
        }
        // The draw stands first in the condition, so each byte but a newline uses one even after
        // `limit` is reached. Moving it behind the other tests would shift every later draw of the
        // stream.
        if (randomDraw() % 10 == 0 && replaced < limit && byte != ' ' && !symbols.empty()) {
            out += symbols[randomDraw() % symbols.size()];
            ++replaced;
        } else {
            out += byte;
        }
    }
    return out;
}

void WaveDirector::setPracticeWords(const std::vector<std::string>& words) {
    words_.practice.clear();
    for (const std::string& word : words) {
        words_.addPractice(word);
    }
}

const std::vector<std::string>& WaveDirector::group(const std::string& name) const {
    return words_.group(name);
}

std::string WaveDirector::takeWord(const std::vector<std::string>& words) {
    const std::string text = words_.takePractice(words);
    // A random number is used up only when no practice word fits.
    return text.empty() ? words[randomDraw() % words.size()] : text;
}

std::string WaveDirector::takeMiniBossText(const std::vector<std::string>& words) {
    std::string text = words_.takePractice(words);
    // Drawn before the choice, so the stream advances equally either way; `words` must therefore
    // hold something even when a practice word is served.
    const std::string listed = words[randomDraw() % words.size()];
    return text.empty() ? listed : text;
}

void WaveDirector::reportEmpty(const std::string& group) {
    if (words_.firstEmptyReport(group)) {
        engine::logWarning("play screen: word group \"" + group + "\" is empty; its enemies are left out");
    }
}

WaveDirector::Wave WaveDirector::beginWave() {
    Wave wave;
    if (!state_.enabled) {
        return wave;
    }
    wave.called = true;
    state_.counter += 1;
    // The fifth wave already belongs to the new level: at level 9 with counter 4, this call gives
    // level 10, previousLevel 9 and counter 0.
    if (state_.counter == 5) {
        state_.counter = 0;
        wave.previousLevel = state_.level;
        state_.level += 1;
        state_.allowDouble = state_.allowTriple = state_.allowMiniBoss = true;
    }
    wave.bossLevel = state_.level % 10 == 0 && state_.level > 1;
    // Rows repeat every ten levels: level 1 gives 0, level 10 gives 9, level 11 gives 0 again and
    // level 23 gives 2.
    wave.index = state_.level % 10 == 0 ? 9 : state_.level % 10 - 1;
    return wave;
}

bool WaveDirector::tryKind(const char* kind, bool allowed, int index) {
    // Drawn even for a kind already used up, so `allowed` does not change how many numbers are
    // taken.
    const uint32_t r = randomDraw() % 100;
    const float fifths =
        odds_ ? odds_(kind, index) : ModelManager::getInstance()->getLevelModelByKindAndIdx(kind, index);
    float p = 20 * fifths;
    // Odds of zero still leave a 1 % chance, when r is 0. Odds of 1.5 make p 30, met by r from 0
    // to 29.
    if (p < 1) {
        p = 1;
    }
    return static_cast<float>(r) < p && allowed;
}

std::optional<WaveDirector::Extra> WaveDirector::drawExtra(int index) {
    struct ExtraKind {
        kEnemyKind kind;
        const char* odds; // the kind's name in the level table
        const char* group;
        bool State::*allowed;
    };
    static constexpr ExtraKind kExtraKinds[] = {
        {kEnemyKindMiniBoss, "miniboss", "level4", &State::allowMiniBoss},
        {kEnemyKindTriple, "triple", "level3", &State::allowTriple},
        {kEnemyKindDouble, "double", "level2", &State::allowDouble},
    };
    for (const ExtraKind& extra : kExtraKinds) {
        bool& allowed = state_.*extra.allowed;
        const bool drawn = tryKind(extra.odds, allowed, index);
        // A long practice word can overrule a failed draw but not the limit of one mini-boss a
        // level.
        if (!drawn && !(extra.kind == kEnemyKindMiniBoss && allowed && words_.longPracticeWaits())) {
            continue;
        }
        const std::vector<std::string>& words = group(extra.group);
        if (words.empty()) {
            reportEmpty(extra.group);
            continue;
        }
        // Used up only once the group is known to have words; an empty group leaves the kind open
        // for a later wave. Returning here also skips the draws of the kinds further down the
        // table.
        allowed = false;
        return Extra{extra.kind, &words};
    }
    return std::nullopt;
}

// The level rises here without beginWave, so the next wave reports no previousLevel, and the wave
// counter goes on from where it stood.
void WaveDirector::superBossGone() {
    state_.level += 1;
    state_.enabled = true;
}

} // namespace vexbolt
