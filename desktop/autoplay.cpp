/*
 * Drives the play screen through its on-screen keys and bomb button, at most one action per
 * interval. Each update() first lets go of a key that is due, then looks up the screen afresh and
 * either taps the bomb or types the next letter of the first enemy that can take one. The clock is
 * the sum of the dt values, so all waits follow the stage's time.
 */
#include "autoplay.h"

#include <cctype>
#include <string_view>

#include "engine/button.h"
#include "engine/stage.h"
#include "gameplay/GameLayer.h"

namespace vexbolt::desktop {

AutoPlayer* AutoPlayer::create(std::function<GameLayer*()> screen, int lettersPerMinute, Habits habits) {
    auto* player = new AutoPlayer(std::move(screen), lettersPerMinute > 0 ? lettersPerMinute : 1, habits);
    return engine::createWithInit(player, player->init());
}

// The screen finder is copied into screen_ before it is moved into keys_; members are built in
// declaration order, so swapping those two would leave screen_ empty. At 200 letters a minute the
// interval is 0.3 seconds.
AutoPlayer::AutoPlayer(std::function<GameLayer*()> screen, int lettersPerMinute, Habits habits)
    : screen_(screen), keys_(std::move(screen)), interval_(60.0 / lettersPerMinute), habits_(habits),
      random_(habits.seed) {}

char AutoPlayer::neighbourOf(char c, uint32_t draw) {
    static constexpr const char* kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    for (const char* row : kRows) {
        const std::string_view keys(row);
        const size_t at = keys.find(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        if (at == std::string_view::npos) {
            continue;
        }
        // The ends of a row have one neighbour, whatever the draw: q gives w and p gives o. In
        // between, an even draw goes left, so g gives f or h.
        const bool left = at > 0 && (at + 1 == keys.size() || draw % 2 == 0);
        return left ? keys[at - 1] : keys[at + 1];
    }
    return 0;
}

void AutoPlayer::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

bool AutoPlayer::wantsBomb(GameLayer* screen) const {
    engine::Button* bomb = screen->getBombButton();
    if (bomb == nullptr || !bomb->isVisible()) {
        return false;
    }
    if (screen->isTutorialActive()) {
        return screen->getTutorialStep() == 2 && screen->getChildByTag(GameLayer::kTagTutorial) != nullptr;
    }
    if (screen->getCurrentHero() == nullptr || screen->getCurrentHero()->getSkill() < 1 ||
        !screen->isPlaying()) {
        return false;
    }
    const float half = engine::Stage::instance().getVisibleOrigin().y +
                       engine::Stage::instance().getVisibleSize().height * 0.5f;
    int low = 0;
    for (const engine::RefPtr<Enemy>& enemy : screen->getEnemies()) {
        low += !enemy->getIsBoss() && enemy->getPositionY() < half;
    }
    return low >= 3;
}

void AutoPlayer::update(float dt) {
    clock_ += dt;
    // Comes before the early returns, so a held key is let go even when the game has ended.
    if (releaseAt_ >= 0 && clock_ >= releaseAt_) {
        keys_.releaseCharacter();
        releaseAt_ = -1;
    }
    GameLayer* screen = screen_();
    if (screen == nullptr || screen->isGameEnded() || clock_ < nextPress_) {
        return;
    }
    if (wantsBomb(screen)) {
        keys_.tapButton(screen->getBombButton());
        ++bombsTapped_;
        nextPress_ = clock_ + interval_;
        return;
    }
    // The oldest enemy that still has letters to type.
    for (const engine::RefPtr<Enemy>& enemy : screen->getEnemies()) {
        const int typed = enemy->getTypedCount();
        if (enemy->getIsBoss() || enemy->getIsLanded() || typed >= enemy->getLetterCount()) {
            continue;
        }
        const std::string letters = enemy->getLetters();
        // A new word is read before its first key.
        if (typed == 0 && reading_ != enemy.get()) {
            reading_ = enemy;
            readUntil_ = clock_ + habits_.readSeconds;
        }
        // Returns without moving nextPress_, so the first key follows as soon as the reading time
        // is over. Enemies further down the list wait as well.
        if (clock_ < readUntil_) {
            return;
        }
        char next = letters[static_cast<size_t>(typed)];
        if (habits_.slipEvery > 0 && random_() % static_cast<uint64_t>(habits_.slipEvery) == 0) {
            if (const char wrong = neighbourOf(next, static_cast<uint32_t>(random_()))) {
                next = wrong;
                ++slips_;
            }
        }
        // A letter the keyboard lacks cannot be typed: that enemy is left to fall.
        if (keys_.pressCharacter(next)) {
            ++lettersPressed_;
            releaseAt_ = clock_ + interval_ * 0.5;
            break;
        }
    }
    // Also reached when nothing could be typed, so the next look at the enemies comes a full
    // interval later.
    nextPress_ = clock_ + interval_;
}

} // namespace vexbolt::desktop
