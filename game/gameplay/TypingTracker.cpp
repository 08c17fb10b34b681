#include "gameplay/TypingTracker.h"

#include "engine/label.h"

namespace vexbolt {

TypingTracker::Press TypingTracker::offer(const std::vector<engine::RefPtr<Enemy>>& enemies,
                                          const std::string& character, double now) {
    Press press;
    // The key that should have been pressed, read before the press changes any progress.
    press.target = target(enemies);
    std::string expected;
    if (press.target != nullptr) {
        if (engine::Label* next = press.target->getLetterLabel(press.target->getTypedCount())) {
            expected = next->getString();
        }
    }
    for (const engine::RefPtr<Enemy>& enemy : enemies) {
        const int before = enemy->getTypedCount();
        enemy->checkNewLetter(character);
        const int after = enemy->getTypedCount();
        press.hit = press.hit || after > before;
        // Every new attempt restarts the word's clock: its time is that of the attempt that
        // completes it.
        if (before == 0 && after > 0 && after < enemy->getLetterCount()) {
            progress_[enemy.get()].start = now;
        }
    }
    if (press.target != nullptr) {
        if (!press.hit) {
            progress_[press.target].misses += 1;
        }
        record_.recordPress(now, character, press.hit, press.hit ? std::string() : expected);
    }
    return press;
}

Enemy* TypingTracker::target(const std::vector<engine::RefPtr<Enemy>>& enemies) {
    Enemy* best = nullptr;
    for (const engine::RefPtr<Enemy>& enemy : enemies) {
        const int typed = enemy->getTypedCount();
        if (enemy->getLetterCount() == 0 || typed >= enemy->getLetterCount() || enemy->getIsLanded()) {
            continue;
        }
        if (best == nullptr || typed > best->getTypedCount() ||
            (typed == best->getTypedCount() && enemy->getPositionY() < best->getPositionY())) {
            best = enemy.get();
        }
    }
    return best;
}

void TypingTracker::recordWord(Enemy* enemy, bool landed, double now) {
    auto progress = progress_.find(enemy);
    const WordProgress made = progress != progress_.end() ? progress->second : WordProgress{};
    if (progress != progress_.end()) {
        progress_.erase(progress);
    }
    // A one-letter word starts and ends on the same press; a landed word took no typing time.
    const double seconds = landed || made.start < 0 ? 0.0 : now - made.start;
    record_.recordWord(enemy->getLetters(), seconds, now, made.misses, landed);
}

} // namespace vexbolt
