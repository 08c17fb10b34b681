// Words, waves, the super boss and the first-play tutorial of the play screen.

#include <algorithm>
#include <utility>

#include "content/LanguageModel.h"
#include "content/ModelManager.h"
#include "engine/action.h"
#include "engine/log.h"
#include "engine/particles.h"
#include "gameplay/GameLayer.h"
#include "gameplay/GameLayerArt.h"
#include "model/GameRandom.h"
#include "profile/UserManager.h"
#include "screens/ScreenKit.h"
#include "services/SoundManager.h"

namespace vexbolt {

using engine::Vec2;

namespace {

uint32_t randomDraw() {
    return GameRandom::waves().next();
}

} // namespace

void GameLayer::initLetter() {
    std::string text;
    if (LanguageModel* language = UserManager::getInstance()->getCurrentLanguageModel()) {
        text = ModelManager::getInstance()->getStringFromLanguageModel(language->getID());
    }
    if (text.empty()) {
        engine::logWarning("play screen: the player's language has no word text; no enemy gets a word");
    }
    // Runs even when the text is empty: the warning above does not end the setup.
    parseLang(text);
}

void GameLayer::parseLang(const std::string& text) {
    director_.parseWords(text, keyboard_.getSymbols());
}

std::string GameLayer::getSpecialStringFromString(const std::string& text, int limit) {
    return WaveDirector::withSymbols(text, limit, keyboard_.getSymbols());
}

void GameLayer::setPracticeWords(const std::vector<std::string>& words) {
    director_.setPracticeWords(words);
    // The old rules are read for the daily-seed flag before the pointer is replaced, so rules_
    // must already be set here. Practice words can change the rules, but whether the game uses the
    // daily seed carries over.
    rules_ = &gameModeRules(playKindOf(mode_, !words.empty(), rules_->waves == WaveSource::DailySeed));
}

const std::vector<std::string>& GameLayer::wordGroup(const std::string& key) const {
    return director_.group(key);
}

const std::vector<std::string>& GameLayer::getWords(const std::string& group) const {
    return wordGroup(group);
}

// Brings in one wave. A boss level gives a lone enemy, the super boss or a plain single, and
// returns early; any other level gives a single with a "level1" word and, if the director draws
// one, an extra enemy.
void GameLayer::createNewEnemy() {
    const WaveDirector::Wave wave = director_.beginWave();
    if (!wave.called) {
        return;
    }
    // Tuning comes before any enemy is made, because the super boss's cadence below reads
    // adaptiveWpm_ and relief_, which tuneLevel() updates.
    if (wave.previousLevel > 0 && rules_->levelTuning) {
        tuneLevel(wave.previousLevel);
    }

    if (wave.bossLevel) {
        if (rules_->superBoss) {
            Enemy* boss = Enemy::createWithFile(kEnemyKindSuperBoss);
            // On a screen narrower than the boss it is drawn smaller, to be seen whole.
            const float bossWidth = boss->getContentSize().width;
            // The scale leaves the margin free on both sides. With a margin of 20, a screen 400
            // wide has room for 360, so a boss 450 wide is drawn at 0.8.
            if (bossWidth > visibleSize_.width - 2 * kSuperBossSideMargin) {
                boss->setScale((visibleSize_.width - 2 * kSuperBossSideMargin) / bossWidth);
            }
            director_.holdForSuperBoss();
            boss->setIsBoss(true);
            currentSuperBoss_ = boss;
            SoundManager::sharedManager()->playBackgroundMusic("sfx_attacks_super_boss.mp3", true);
            // The empty list is fine here: addEnemy() asks for words only for kinds other than the
            // mini-boss and super boss.
            addEnemy(boss, {});
            // The entrance moves the boss from where it was placed, so it starts once placed. It
            // settles under the top bar, seen whole for the whole fight.
            boss->setSuperBossRestY(visibleOrigin_.y + visibleSize_.height - kTopBarHeight -
                                    boss->getBoundingBox().size.height * 0.5f);
            const BossCadence cadence =
                difficulty_ == Difficulty::Adaptive
                    ? adaptive::bossCadence(adaptiveWpm_ * relief_, director_.getLevel())
                    : standardBossCadence(director_.getLevel());
            boss->setReleaseCadence(cadence.childrenPerRelease, cadence.secondsBetween);
            boss->setSuperBoss(cadence.children);
        } else {
            // Under rules without a super boss, a boss level still brings one enemy, but no extra
            // is drawn.
            addEnemy(Enemy::createWithFile(kEnemyKindSingle), wordGroup("level1"));
        }
        return;
    }

    addEnemy(Enemy::createWithFile(kEnemyKindSingle), wordGroup("level1"));
    const std::optional<WaveDirector::Extra> extra = director_.drawExtra(wave.index);
    if (!extra) {
        return;
    }
    // Kept as a reference, since WordTable tells its groups apart by the address of their list.
    const std::vector<std::string>& words = *extra->words;
    Enemy* enemy = Enemy::createWithFile(extra->kind);
    if (extra->kind == kEnemyKindMiniBoss) {
        // Both texts are set before addEnemy(), which turns away a mini-boss whose text list is
        // empty.
        const std::string first = director_.takeMiniBossText(words);
        const std::string second = director_.takeMiniBossText(words);
        enemy->setListText({first, second});
        director_.brought(first);
        director_.brought(second);
    }
    addEnemy(enemy, words);
}

void GameLayer::tuneLevel(int previousLevel) {
    const float normal = static_cast<float>(gameConfig_->getGameSpeedNormal());
    // Fixed difficulties grow in a straight line with the level just passed. With a normal speed
    // of 50, a rate of 0.1 and previousLevel 4, the small speed is (1 + 0.4) * 50 = 70. The wave
    // line is left as it was.
    if (difficulty_ != Difficulty::Adaptive) {
        director_.speeds().small =
            (1 + static_cast<float>(previousLevel) * gameConfig_->getGameSpeedRate()) * normal;
        director_.speeds().big =
            (1 + static_cast<float>(previousLevel) * gameConfig_->getGameSpeedRateBoss()) * normal;
        return;
    }
    // Relief is a factor on the player's speed that climbs one step for each level passed and
    // stops at 1, where it no longer eases the game. At 40 words per minute and a relief of 0.8,
    // the game asks for 32.
    if (previousLevel > 0) {
        relief_ = std::min(1.0, relief_ + adaptive::kReliefStep);
    }
    adaptiveWpm_ = adaptive::playerSpeed(recentWpm_, typist_.record().wordsPerMinute(),
                                         typist_.record().typingSeconds());
    const double asked = adaptiveWpm_ * relief_;
    director_.speeds().small = adaptive::smallSpeed(asked, director_.getLevel(), normal);
    director_.speeds().big = adaptive::bigSpeed(asked, director_.getLevel(), normal);
    director_.speeds().waveLine = adaptive::waveLine(asked, director_.getLevel());
}

// Gives the enemy its word, places it just above the screen, moves it clear of other words, and
// only then adds it to the tree and to enemies_. An enemy refused for lack of words is reported
// and reaches neither.
void GameLayer::addEnemy(Enemy* enemy, const std::vector<std::string>& words) {
    if (enemy == nullptr) {
        return;
    }
    const float w = visibleSize_.width;
    const float h = visibleSize_.height;
    // Drawn before the early returns, so a refused enemy, or a super boss that ignores the value,
    // still uses up one number of the sequence.
    const uint32_t draw = randomDraw();
    const kEnemyKind kind = enemy->getKind();
    if (kind != kEnemyKindMiniBoss && kind != kEnemyKindSuperBoss) {
        if (words.empty()) {
            director_.reportEmpty(words);
            return;
        }
        enemy->setText(director_.takeWord(words));
        director_.brought(enemy->getLetters());
    } else if (kind == kEnemyKindMiniBoss && enemy->getListText().empty()) {
        director_.reportEmpty("level4");
        return;
    }
    // A random x that keeps the enemy inside the screen, 80 from either edge. The draw covers that
    // band evenly: folding every x beyond it onto its edges would stack a third of the enemies in
    // two columns with their words on top of each other.
    const engine::Size size = enemy->getBoundingBox().size;
    const float half = size.width * 0.5f;
    const float lo = static_cast<float>(static_cast<int>(80 + half));
    // Never below lo, so on a screen too narrow for the band the range is one value and the
    // unsigned subtraction below cannot wrap. For a width of 640 and an enemy 100 wide, lo is 130
    // and hi is 510; a draw of 1000 gives 1000 % 381 = 238, so x is 368.
    const float hi = std::max(lo, static_cast<float>(static_cast<int>(w - half - 80)));
    float x = lo + static_cast<float>(draw % (static_cast<uint32_t>(hi - lo) + 1));
    if (kind == kEnemyKindSuperBoss) {
        x = static_cast<float>(static_cast<int>(w * 0.5f));
    }
    enemy->setDelegate(this);
    enemy->setPosition(visibleOrigin_.x + x, visibleOrigin_.y + h + size.height * 0.5f);
    if (kind != kEnemyKindSuperBoss) {
        // Must run before the enemy joins enemies_, or its plate would be compared with itself and
        // always be in the way.
        keepPlateClear(enemy, visibleOrigin_.x + lo, visibleOrigin_.x + hi, true);
    }
    // The super boss stands behind the other enemies, so no word passes hidden behind it.
    addChild(enemy, kind == kEnemyKindSuperBoss ? 0 : 1);
    enemies_.emplace_back(enemy);
}

engine::Rect GameLayer::plateBox(const Enemy* enemy) const {
    const engine::NineSliceSprite* plate = enemy->getTextBar();
    // The plate's box is in the enemy's own coordinates; the transform brings it into those of
    // this layer, the parent of all enemies, so boxes of different enemies can be compared. It
    // depends on the enemy's position and scale, so it must be computed again after each move.
    return enemy->nodeToParentTransform().applyToRect(plate->getBoundingBox());
}

// Tries a free x at the same height first, if sideways moves are allowed, and otherwise lifts the
// enemy until its plate is clear. The other enemies stay where they are, and lowestX and highestX
// bound the enemy's position, not the edges of its plate.
void GameLayer::keepPlateClear(Enemy* enemy, float lowestX, float highestX, bool mayMoveSideways) {
    // Room kept between two words.
    constexpr float kGap = 6;
    std::vector<engine::Rect> others;
    for (const engine::RefPtr<Enemy>& other : enemies_) {
        if (other->getTextBar()->isVisible()) {
            others.push_back(plateBox(other));
        }
    }
    auto overlaps = [&](const engine::Rect& a, const engine::Rect& b) {
        // The comparisons are strict, so plates exactly kGap apart count as clear: with one ending
        // at 100, another starting at 106 passes and one at 105 does not.
        return a.minX() < b.maxX() + kGap && b.minX() < a.maxX() + kGap && a.minY() < b.maxY() + kGap &&
               b.minY() < a.maxY() + kGap;
    };
    auto clear = [&] {
        const engine::Rect plate = plateBox(enemy);
        return std::none_of(others.begin(), others.end(),
                            [&](const engine::Rect& o) { return overlaps(plate, o); });
    };
    if (clear()) {
        return;
    }

    // Another x in the band where no word at this height is in the way, drawn evenly over the room.
    if (mayMoveSideways) {
        const engine::Rect plate = plateBox(enemy);
        const float x = enemy->getPositionX();
        // How far the plate reaches to each side of the enemy's x. The two can differ, and they
        // turn limits on the plate into limits on the position.
        const float left = x - plate.minX();
        const float right = plate.maxX() - x;
        std::vector<std::pair<float, float>> free{{lowestX, highestX}};
        for (const engine::Rect& o : others) {
            // A plate well above or below cannot collide whatever the x, so it takes nothing from
            // the band.
            if (!(plate.minY() < o.maxY() + kGap && o.minY() < plate.maxY() + kGap)) {
                continue;
            }
            // Positions strictly between from and to would collide. For a plate from 200 to 300
            // and a reach of 40 on each side, that is 154 to 346, so a band of 130 to 510 splits
            // into 130 to 154 and 346 to 510.
            const float from = o.minX() - kGap - right;
            const float to = o.maxX() + kGap + left;
            std::vector<std::pair<float, float>> rest;
            for (const auto& [a, b] : free) {
                if (from > a) {
                    rest.emplace_back(a, std::min(b, from));
                }
                if (to < b) {
                    rest.emplace_back(std::max(a, to), b);
                }
            }
            free.clear();
            for (const auto& span : rest) {
                if (span.second >= span.first) {
                    free.push_back(span);
                }
            }
        }
        float room = 0;
        for (const auto& [a, b] : free) {
            room += b - a;
        }
        if (!free.empty()) {
            // The pick is a distance along the free spans laid end to end. With spans of 24 and
            // 164 the room is 188; a pick of 100 passes the first span, leaving 76, and lands at
            // 346 + 76 = 422.
            float pick = static_cast<float>(randomDraw() % (static_cast<uint32_t>(room) + 1));
            for (const auto& [a, b] : free) {
                if (pick <= b - a) {
                    enemy->setPositionX(static_cast<float>(static_cast<int>(a + pick)));
                    break;
                }
                pick -= b - a;
            }
            // Checked again because cutting x to a whole number can move it slightly left, back
            // into the gap. If so, the enemy keeps this x and is lifted below.
            if (clear()) {
                return;
            }
        }
    }

    // No room at this height: the enemy comes in higher, above the words in its way, and arrives
    // later.
    for (size_t tries = 0; tries <= others.size() && !clear(); ++tries) {
        // Measured anew on each pass, since a lift can bring the plate against words higher up.
        // Each pass clears every plate it overlaps for good, as the enemy only rises, so the bound
        // of one pass per plate and one spare is enough.
        const engine::Rect plate = plateBox(enemy);
        float lift = 0;
        for (const engine::Rect& o : others) {
            if (overlaps(plate, o)) {
                // The largest lift wins, so one move gets above all the plates now in the way; the
                // extra 1 keeps the result beyond the gap despite rounding.
                lift = std::max(lift, o.maxY() + kGap - plate.minY() + 1);
            }
        }
        enemy->setPositionY(enemy->getPositionY() + lift);
    }
}

// Spreads the children evenly, with equal room at both edges: three on a width of 640 stand at
// 160, 320 and 480. Their words are drawn straight from the "level1" list, not through takeWord().
void GameLayer::createChildBoss(int count) {
    const float w = visibleSize_.width;
    const float h = visibleSize_.height;
    const std::vector<std::string>& words = wordGroup("level1");
    for (int i = 1; i <= count; ++i) {
        if (words.empty()) {
            director_.reportEmpty("level1");
            return;
        }
        Enemy* child = Enemy::createWithFile(kEnemyKindSingle);
        child->setDelegate(this);
        child->setChildBoss(true);
        const engine::Size size = child->getContentSize();
        child->setPosition(visibleOrigin_.x + w / static_cast<float>(count + 1) * static_cast<float>(i),
                           visibleOrigin_.y + h + size.height * 0.5f);
        child->setText(words[randomDraw() % words.size()]);
        director_.brought(child->getLetters());
        // The children keep their even spread; one whose word would touch another's comes in higher.
        keepPlateClear(child, child->getPositionX(), child->getPositionX(), false);
        addChild(child, 1);
        // Added inside the loop, so the next child is also kept clear of this one's word.
        enemies_.emplace_back(child);
    }
}

void GameLayer::enemyBossCreateNewChild(int count) {
    // A release can be asked for when the game is over or the boss is already gone; it is then
    // dropped with no animation and no children.
    if (count < 1 || flow_.gameEnded || currentSuperBoss_ == nullptr) {
        return;
    }
    currentSuperBoss_->setAnimationCreateChild();
    createChildBoss(count);
}

// Plays the boss's end in steps: the fall and the burst after 1 second, its removal 0.6 seconds
// later. The music is restarted at once, even when there is no boss.
void GameLayer::enemySuperBossDie() {
    restartMusic();
    // This reference, copied into both callbacks, keeps the boss alive until its removal; enemies_
    // gives up its own reference when it is cleared in between.
    engine::RefPtr<Enemy> boss(currentSuperBoss_);
    if (!boss) {
        return;
    }
    runAction(engine::Sequence::create({
        engine::DelayTime::create(1.0f),
        engine::CallFunc::create([this, boss] {
            boss->setAnimationFall();
            enemies_.clear();
            if (engine::ParticleEmitter* burst = gameart::particles("Superboss_Lose.plist")) {
                burst->setPosition(visibleOrigin_.x + visibleSize_.width * 0.5f,
                                   visibleOrigin_.y + visibleSize_.height * 0.9f);
                burst->setAutoRemoveOnFinish(true);
                addChild(burst, 9);
            }
        }),
        engine::DelayTime::create(0.6f),
        engine::CallFunc::create([this, boss] {
            boss->removeFromParent();
            // The pointer is cleared only if it still names this boss, so another one set during
            // the delay would be kept.
            if (currentSuperBoss_ == boss.get()) {
                currentSuperBoss_ = nullptr;
            }
            // Ends the hold that createNewEnemy() set with holdForSuperBoss(). It comes last, once
            // the boss has left the tree and the pointer is cleared.
            director_.superBossGone();
        }),
    }));
}

// --- status strip ---

void GameLayer::refreshStrip() {
    strip_.showLevel(director_.getLevel());
    // Null when there is no super boss.
    strip_.showBoss(currentSuperBoss_);
}

// --- tutorial ---

void GameLayer::addTutorialOverlay(const std::string& text, float wrapWidth, float y) {
    // Clears the previous lesson's overlay first, so the tag stands for one overlay at a time and
    // a single removal is enough.
    removeChildByTag(kTagTutorial);
    engine::ColorLayer* overlay = engine::ColorLayer::create({0, 0, 0, 180});
    engine::Label* label = createLabel(text, 40, engine::TextAlign::Center, wrapWidth);
    label->setPosition(visibleOrigin_.x + visibleSize_.width * 0.5f, visibleOrigin_.y + y);
    overlay->addChild(label);
    addChild(overlay, 0, kTagTutorial);
}

void GameLayer::tutorialStart() {
    // The lesson waits until the enemy it points at has come down whole into view under the top bar,
    // its word with it.
    if (!enemies_.empty()) {
        const Enemy* oldest = enemies_.front();
        // The position is the enemy's centre, so half its scaled height gives the top edge. With a
        // view 960 high and a bar of 80, the limit is 880: an enemy 100 high waits at y 850 (top
        // 900) and is ready at 830.
        const float top =
            oldest->getPositionY() + oldest->getContentSize().height * oldest->getScaleY() * 0.5f;
        if (top > visibleOrigin_.y + visibleSize_.height - kTopBarHeight) {
            // Tries again with no delay, under its own key, until the enemy is low enough.
            scheduleOnce([this](float) { tutorialStart(); }, 0, kKeyTutorial);
            return;
        }
    }
    // The typing lesson holds play until its enemy is typed: with nothing to type it would hold
    // for ever.
    if (enemies_.empty() || enemies_.front()->getLetters().empty()) {
        skipTutorial();
        return;
    }
    // Held only now, because the wait above depends on play going on and bringing the enemy down.
    holdUpdate();
    if (!enemies_.empty() && hud_.tutorialFinger != nullptr) {
        Enemy* oldest = enemies_.front();
        // The finger points up at the word from just under its plate.
        const engine::NineSliceSprite* plate = oldest->getTextBar();
        // The plate's lower edge goes from the enemy's coordinates to the world's and then to this
        // layer's, where the finger is placed. Only y is needed, so the x passed back is a plain
        // 0.
        const float plateBottom = oldest->convertToWorldSpace(plate->getBoundingBox().origin).y;
        hud_.tutorialFinger->setPosition(oldest->getPositionX(), convertToNodeSpace({0, plateBottom}).y - 10);
    }
    addTutorialOverlay("Type this word!", 0, visibleSize_.height * 0.7f);
    flow_.tutorialStep = 1;
    hud_.bombButton->setVisible(true);
    // A player with no hero, or a hero whose skill is below 1, still sees one bomb for the lesson.
    if (!currentHeroModel_ || currentHeroModel_->getSkill() < 1) {
        hud_.bombLabel->setString("1");
    }
}

void GameLayer::tutorialEndTyping() {
    releaseHold();
    flow_.tutorialStep = 2;
    removeChildByTag(kTagTutorial);
    if (hud_.tutorialFinger != nullptr) {
        // Hidden, not removed, because tutorialBombLesson() shows the same finger again.
        hud_.tutorialFinger->setVisible(false);
    }
}

void GameLayer::tutorialBombLesson() {
    holdUpdate();
    std::string lesson = "Use the bomb to destroy every enemy!";
    // The line about the key appears only when a key name is known.
    if (!bombKeyName_.empty()) {
        lesson += "\nTap it or press " + bombKeyName_ + ".";
    }
    addTutorialOverlay(lesson, visibleSize_.width * 0.9f, visibleSize_.height * 0.6f);
    if (hud_.tutorialFinger != nullptr) {
        const engine::Size size = hud_.bombButton->getContentSize();
        // Offset by half the button's size to the right and down: a button at (60, 60) that
        // measures 80 by 80 puts the finger at (100, 20).
        hud_.tutorialFinger->setPosition(hud_.bombButton->getPosition() +
                                         Vec2(size.width * 0.5f, -size.height * 0.5f));
        hud_.tutorialFinger->setVisible(true);
    }
}

// Drops the lesson without marking it as done: unlike endTutorial(), it leaves the user's data
// alone, so a later game can still teach it.
void GameLayer::skipTutorial() {
    engine::logWarning(
        "play screen: no enemy has anything to type; the tutorial waits for a game with words");
    unschedule(kKeyUntutorial);
    unschedule(kKeyTutorial2);
    removeChildByTag(kTagTutorial);
    flow_.tutorialActive = false;
    flow_.tutorialStep = -1;
    if (hud_.tutorialFinger != nullptr) {
        hud_.tutorialFinger->removeFromParent();
        // Removal from the tree can free the finger, so the pointer is cleared; the other tutorial
        // steps test it for null before using it.
        hud_.tutorialFinger = nullptr;
    }
}

void GameLayer::endTutorial() {
    // A bomb tapped before the bomb lesson began ends the tutorial too: its lesson must not follow.
    unschedule(kKeyUntutorial);
    unschedule(kKeyTutorial2);
    removeChildByTag(kTagTutorial);
    flow_.tutorialActive = false;
    flow_.tutorialStep = -1;
    if (hud_.tutorialFinger != nullptr) {
        hud_.tutorialFinger->removeFromParent();
        hud_.tutorialFinger = nullptr;
    }
    UserManager* user = UserManager::getInstance();
    // Recorded only on this path, where the lesson was really brought to its end, and set before
    // the push so that the data sent includes it.
    user->setIsTutorial(true);
    user->pushUserDataToServer();
}

} // namespace vexbolt
