// The on-screen keyboard, typing, the hero's shots and the score of the play screen.

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>

#include "content/PlayerRules.h"
#include "engine/action.h"
#include "engine/particles.h"
#include "engine/stage.h"
#include "gameplay/GameLayer.h"
#include "gameplay/GameLayerArt.h"
#include "gameplay/GameObject.h"
#include "gameplay/GameRandom.h"
#include "screens/ScreenKit.h"
#include "services/SoundManager.h"

namespace vexbolt {

using engine::Button;
using engine::TouchPhase;
using engine::Vec2;

namespace {

constexpr engine::Color3B kKeyGray{166, 166, 166};
// Tag under which showPanel finds the text of the 123 key to change it.
constexpr int kKeyLabelTag = 1;

SoundManager* sound() {
    return SoundManager::sharedManager();
}

// Callers reduce the draw with % 10, so a test such as "<= 2" holds for the remainders 0, 1 and 2:
// three chances in ten.
uint32_t randomDraw() {
    return GameRandom::shared().next();
}

// How far the keys overlap, and the distance from one key's centre to the next on a screen `width`
// wide.
constexpr float kKeyOverlap = 10;
// On a panel 640 wide the pitch is 63 and a key is 73 wide, so ten keys take 9 * 63 + 73 = 640.
float keyPitch(float width) {
    return (width - kKeyOverlap) / 10;
}
// The keyboard is as wide as the screen up to a tablet's width; on a wider (landscape) screen it
// keeps that width, centred, so its keys keep their shape.
constexpr float kMaxKeyboardWidth = 900;

} // namespace

// Builds the panels and sizes first, then the special keys, then fills the panels. The fills read
// the panels' content size and keyboard_.keySize, and the closing showPanel hides two of the three
// panels, which until then are all visible.
void GameLayer::createKeyboard() {
    const float w = visibleSize_.width;
    const float h = visibleSize_.height;
    const Vec2 o = visibleOrigin_;
    const float kw = std::min(w, kMaxKeyboardWidth);
    const engine::Size panelSize(kw, h * kPanelHeightShare);
    // Keys overlap their neighbours by kKeyOverlap; a row of ten spans the panel exactly.
    keyboard_.keySize = engine::Size(keyPitch(kw) + kKeyOverlap, panelSize.height / 3 - 16);

    engine::NineSliceSprite** panels[3] = {&keyboard_.letterPanel, &keyboard_.capitalsPanel,
                                           &keyboard_.symbolsPanel};
    for (engine::NineSliceSprite** panel : panels) {
        *panel = createNineSlice("bg_keyboard.png");
        (*panel)->setContentSize(panelSize);
        (*panel)->setAnchorPoint({0.5f, 0});
        (*panel)->setPosition(o.x + w * 0.5f, o.y);
        // The keyboard stands still while enemies move: its back and keys are drawn from a texture
        // between key presses, and the play background is not drawn under it.
        (*panel)->setCachesDrawing(true);
        (*panel)->setCoversBelow(true);
        addChild(*panel, 1);
    }

    const engine::Size specialSize(panelSize.width / 10 * 1.4f, keyboard_.keySize.height);
    auto special = [&](int tag, Vec2 anchor, float x, const char* text) {
        Button* key = createButton("key.png", {}, "key.png");
        key->setFocusable(false); // the physical keyboard presses these itself
        key->setNineSlice(true);
        key->setContentSize(specialSize);
        key->setTag(tag);
        key->setAnchorPoint(anchor);
        // The same height above the screen's bottom as the first row in fillPanel, so shift and
        // 123 line up with the lowest row of characters.
        key->setPosition(o.x + x, o.y + 20 + keyboard_.keySize.height * 0.5f);
        key->setTouchHandler([this](Button* b, TouchPhase p) { onClickSpecialKey(b, p); });
        engine::Label* label = createLabel(text, 28);
        label->setTag(kKeyLabelTag);
        label->setPosition(specialSize.width * 0.5f, specialSize.height * 0.5f);
        key->addChild(label);
        addChild(key, 1);
        return key;
    };
    // The offsets are measured from the panel's edges, not the screen's. With w = 1280 and kw =
    // 900, shift starts at x = 198 and the 123 key ends at x = 1082.
    keyboard_.shiftKey = special(kTagShiftKey, {0, 0.5f}, (w - kw) * 0.5f + 8, "shift");
    keyboard_.numberKey = special(kTagNumberKey, {1, 0.5f}, (w + kw) * 0.5f - 8, "123");

    // The double-score bar blinks at the top until play starts, and again while double score runs.
    hud_.doubleScoreBar = createNineSlice("fever_blue.png");
    hud_.doubleScoreBar->setAnchorPoint({0.5f, 1});
    hud_.doubleScoreBar->setPosition(o.x + w * 0.5f, o.y + h);
    // A bar without width would make the scale a division by zero.
    if (hud_.doubleScoreBar->getContentSize().width > 0) {
        hud_.doubleScoreBar->setScaleX(w / hud_.doubleScoreBar->getContentSize().width);
    }
    addChild(hud_.doubleScoreBar);
    // The blinking runs for as long as the bar exists; x2ScoreWithTime just shows and hides the
    // bar and need not start the action again.
    hud_.doubleScoreBar->runAction(engine::RepeatForever::create(
        engine::Sequence::create({engine::FadeOut::create(0.5f), engine::FadeIn::create(0.5f)})));

    if (mode_ == kGameModeTimeAttack) {
        engine::Sprite* tower = createSprite("toanha.png");
        tower->setAnchorPoint({0.5f, 0});
        tower->setPosition(w * 0.5f, h * 0.308f);
        addChild(tower);
        hud_.countdownLabel = createLabel("60", 60);
        // The label is a child of the tower, so its place is a share of the tower's own size and
        // follows the tower if that moves.
        const engine::Size towerSize = tower->getContentSize();
        hud_.countdownLabel->setPosition(towerSize.width * 0.5f, towerSize.height * 0.82f);
        tower->addChild(hud_.countdownLabel);
    }

    createKeyboardCaplock();
    createKeyboardSpecial();
    createKeyboardNormal();
    showPanel(keyboard_.letterPanel);
}

// The key's name is the character it types: onClickItem sends getName() to the enemies and
// keyForCharacter searches by it. A key with another name would type that name.
Button* GameLayer::createKey(const std::string& character, engine::Size size) {
    Button* key = createButton("key.png", {}, "key.png");
    key->setFocusable(false);
    key->setNineSlice(true);
    key->setContentSize(size);
    key->setName(character);
    key->setTouchHandler([this](Button* b, TouchPhase p) { onClickItem(b, p); });
    engine::Label* label = createLabel(character, 36);
    label->setPosition(size.width * 0.5f, size.height * 0.5f);
    key->addChild(label);
    return key;
}

// Deals the characters of `set` out to three rows, bottom row first, so the order of the set
// decides where each character sits. The key at index 0 is the leftmost of the bottom row.
void GameLayer::fillPanel(engine::NineSliceSprite* panel, const std::vector<std::string>& set, bool symbols) {
    const float w = panel->getContentSize().width;
    const float d = keyPitch(w);
    const float kh = keyboard_.keySize.height;
    // Rows from the bottom: how many keys, where the first one sits, the row's height and z-order.
    struct Row {
        size_t count;
        float firstX;
        float y;
        int z;
    };
    // Each firstX centres its row: with w = 640 and d = 63, seven keys run from x = 131 to 509.
    // Vertically, 20 below, two gaps of 10 and 8 on top use up the 3 * 16 that createKeyboard took
    // off the key heights. Lower rows have the higher z-order.
    const Row rows[3] = {
        {7, (w - 6 * d) * 0.5f, kh * 0.5f + 20, 2},
        {symbols ? 10u : 9u, symbols ? (w - 9 * d) * 0.5f : (w - 8 * d) * 0.5f, kh * 1.5f + 30, 1},
        {10, (w - 9 * d) * 0.5f, kh * 2.5f + 40, 0},
    };
    size_t next = 0;
    for (const Row& row : rows) {
        // `next` runs on across the rows. A short set leaves the later places empty, and
        // characters beyond the 26 places (27 for symbols) get no key.
        for (size_t i = 0; i < row.count && next < set.size(); ++i, ++next) {
            Button* key = createKey(set[next], keyboard_.keySize);
            key->setPosition(row.firstX + static_cast<float>(i) * d, row.y);
            panel->addChild(key, row.z);
        }
    }
}

void GameLayer::createKeyboardNormal() {
    fillPanel(keyboard_.letterPanel, keyboard_.letters, false);
}

void GameLayer::createKeyboardCaplock() {
    fillPanel(keyboard_.capitalsPanel, keyboard_.capitals, false);
}

void GameLayer::createKeyboardSpecial() {
    fillPanel(keyboard_.symbolsPanel, keyboard_.symbols, true);
}

// Shows one of the three panels and hides the others; another pointer would hide them all. The
// tint of the shift key is left to the callers, which must reset it when they leave the capitals.
void GameLayer::showPanel(engine::NineSliceSprite* panel) {
    keyboard_.letterPanel->setVisible(panel == keyboard_.letterPanel);
    keyboard_.capitalsPanel->setVisible(panel == keyboard_.capitalsPanel);
    keyboard_.symbolsPanel->setVisible(panel == keyboard_.symbolsPanel);
    // The 123 key reads "abc" exactly while it leads back from the symbols, however the
    // symbols were left (the shift key and a typed symbol leave them too).
    if (keyboard_.numberKey != nullptr) {
        if (auto* label = keyboard_.numberKey->getChildByTag<engine::Label>(kKeyLabelTag)) {
            label->setString(panel == keyboard_.symbolsPanel ? "abc" : "123");
        }
    }
}

// Searches the letters, then the capitals, then the symbols, visible or not. A character found on
// several panels therefore gives the key of the first one.
Button* GameLayer::keyForCharacter(const std::string& character) const {
    for (engine::NineSliceSprite* panel :
         {keyboard_.letterPanel, keyboard_.capitalsPanel, keyboard_.symbolsPanel}) {
        if (auto* key = dynamic_cast<Button*>(panel->getChildByName(character))) {
            return key;
        }
    }
    return nullptr;
}

// Null covers three cases alike: no such key, a disabled key, or a key the input dispatcher
// reports as covered.
Button* GameLayer::pressableKeyFor(const std::string& character) const {
    Button* key = keyForCharacter(character);
    if (key == nullptr || !key->isEnabled() || engine::Stage::instance().getInput().isCovered(key)) {
        return nullptr;
    }
    return key;
}

// Sends a real touch through the dispatcher, so the press runs through onClickItem as a finger's
// would. Only the start of the touch is sent; the point returned is where it began.
engine::Vec2 GameLayer::touchDownKey(Button* key) {
    assert(key != nullptr && "GameLayer::touchDownKey: pass a key of this keyboard");
    engine::InputDispatcher& input = engine::Stage::instance().getInput();
    const auto centre = [](const engine::Node* node) {
        const engine::Size size = node->getContentSize();
        return node->convertToWorldSpace({size.width / 2, size.height / 2});
    };
    // A key on a hidden panel needs that panel opened first. From the letters, one tap on shift
    // opens the capitals and one on 123 opens the symbols.
    engine::Node* panel = key->getParent();
    if (panel == keyboard_.capitalsPanel && !panel->isVisible()) {
        input.tap(centre(keyboard_.shiftKey));
    } else if (panel == keyboard_.symbolsPanel && !panel->isVisible()) {
        input.tap(centre(keyboard_.numberKey));
    }
    const engine::Vec2 point = centre(key);
    input.touchBegan(point);
    return point;
}

// Serves both the character keys and the pause button, told apart by tag. A character acts when
// the touch begins, so typing feels immediate, while pause acts when the touch ends.
void GameLayer::onClickItem(Button* sender, TouchPhase phase) {
    const bool isPause = sender->getTag() == kTagPauseButton;
    // The lessons hold the keys, never the pause: a player can always stop the game.
    if (flow_.gameEnded || (!isPause && (flow_.tutorialStep == 0 || flow_.tutorialStep == 2))) {
        return;
    }
    switch (phase) {
    case TouchPhase::Began:
        if (isPause) {
            return;
        }
        if (sender->getName() != " ") {
            // A second press without an end in between would otherwise stack another preview on
            // the key.
            sender->removeChildByTag(kTagPreview);
            engine::NineSliceSprite* preview = createNineSlice("key.png");
            const engine::Size size = sender->getContentSize();
            preview->setContentSize(size);
            // Anchored at its bottom centre and placed at the key's top edge, the preview stands
            // above the finger.
            preview->setAnchorPoint({0.5f, 0});
            preview->setPosition(size.width * 0.5f, size.height);
            engine::Label* label = createLabel(sender->getName(), 36);
            label->setPosition(size.width * 0.5f, size.height * 0.5f);
            preview->addChild(label);
            sender->addChild(preview, 0, kTagPreview);
        }
        {
            // The key that should have been pressed, read before the press changes any progress.
            Enemy* target = typingTarget();
            std::string expected;
            if (target != nullptr) {
                // The typed count is also the index of the next letter: with one letter of "cat"
                // typed, label 1 holds "a".
                if (engine::Label* next = target->getLetterLabel(target->getTypedCount())) {
                    expected = next->getString();
                }
            }
            // Completed enemies leave the list while the character goes round.
            const std::vector<engine::RefPtr<Enemy>> targets = enemies_;
            bool hit = false;
            // Each enemy in the copy gets the character, so one press can advance several words.
            // The references in the copy also keep `target` alive for its use after the loop.
            for (const engine::RefPtr<Enemy>& enemy : targets) {
                const int before = enemy->getTypedCount();
                enemy->checkNewLetter(sender->getName());
                const int after = enemy->getTypedCount();
                // A press counts as a hit if it advanced any word, not just the target's. An
                // attempt that falls back to zero letters is no hit.
                hit = hit || after > before;
                // Every new attempt restarts the word's clock: its time is that of the attempt that
                // completes it.
                if (before == 0 && after > 0 && after < enemy->getLetterCount()) {
                    wordProgress_[enemy.get()].start = tally_.playTime;
                }
            }
            // With no word to type there is nothing to judge, so the press is neither recorded nor
            // counted as a miss.
            if (target != nullptr) {
                if (!hit) {
                    wordProgress_[target].misses += 1;
                }
                typing_.recordPress(tally_.playTime, sender->getName(), hit, hit ? std::string() : expected);
            }
            if (target != nullptr &&
                !hit) { // a miss: the key shakes with a dull knock (the words shake themselves)
                Enemy::shake(sender);
                sound()->playSound("sfx_key_miss.mp3");
            }
        }
        sound()->playSound("sfx_keyboard_typing.mp3");
        break;
    case TouchPhase::Ended:
        if (isPause) {
            openPause();
            sound()->playSound("click.mp3");
            return;
        }
        sender->removeChildByTag(kTagPreview);
        // Capitals and symbols last for one character: releasing the key goes back to the letters
        // and clears the tint. A cancelled touch leaves the panel open.
        if (keyboard_.capitalsPanel->isVisible() || keyboard_.symbolsPanel->isVisible()) {
            showPanel(keyboard_.letterPanel);
            keyboard_.shiftKey->setColor(engine::Color3B::white());
            keyboard_.numberKey->setColor(engine::Color3B::white());
        }
        break;
    case TouchPhase::Cancelled:
        if (!isPause) {
            sender->removeChildByTag(kTagPreview);
        }
        break;
    case TouchPhase::Moved:
        break;
    }
}

void GameLayer::onClickSpecialKey(Button* sender, TouchPhase phase) {
    if (phase != TouchPhase::Began || flow_.gameEnded) {
        return;
    }
    sound()->playSound("sfx_keyboard_typing.mp3");
    if (sender->getTag() == kTagShiftKey) {
        // From the symbols, shift leads to the letters and not straight to the capitals; a second
        // press opens those.
        if (keyboard_.capitalsPanel->isVisible() || keyboard_.symbolsPanel->isVisible()) {
            showPanel(keyboard_.letterPanel);
            keyboard_.shiftKey->setColor(engine::Color3B::white());
        } else {
            showPanel(keyboard_.capitalsPanel);
            keyboard_.shiftKey->setColor(kKeyGray);
        }
    } else if (sender->getTag() == kTagNumberKey) {
        showPanel(keyboard_.symbolsPanel->isVisible() ? keyboard_.letterPanel : keyboard_.symbolsPanel);
        // Both ways out of this branch leave the capitals hidden, so shift must not stay gray.
        keyboard_.shiftKey->setColor(engine::Color3B::white());
    }
}

// Settles a defeated enemy: shot, statistics, removal, rewards. With `remove` false the enemy
// stays in the list, and a mini boss pays nothing yet.
void GameLayer::enemyDidFall(Enemy* enemy, bool remove) {
    // Leaving the list may drop the last other reference, and giveRewards still reads the enemy
    // afterwards.
    engine::RefPtr<Enemy> keep(enemy);
    if (flow_.tutorialActive) {
        scheduleOnce([this](float) { tutorialEndTyping(); }, 1.0f, kKeyUntutorial);
        scheduleOnce([this](float) { tutorialBombLesson(); }, 4.0f, kKeyTutorial2);
    }
    shotEnemy(enemy);
    tally_.lettersTyped += enemy->getLetterCount();
    recordWordOf(enemy, false);
    if (remove) {
        removeFromEnemyList(enemy);
    }
    giveRewards(enemy, remove);
}

// Picks the word the player is most likely typing: the one with the most letters done, and among
// equals the lowest on the screen. Two letters typed at y = 500 win over one typed at y = 100.
// Null means no word can take a letter.
Enemy* GameLayer::typingTarget() const {
    Enemy* best = nullptr;
    for (const engine::RefPtr<Enemy>& enemy : enemies_) {
        const int typed = enemy->getTypedCount();
        // Empty, finished and landed words are passed over; none of them has a next letter to
        // expect.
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

// Closes the word's statistics. A word whose attempt began at play time 12.0 and ended at 14.5 is
// recorded with 2.5 seconds, together with the misses gathered while it was the target.
void GameLayer::recordWordOf(Enemy* enemy, bool landed) {
    auto progress = wordProgress_.find(enemy);
    const WordProgress made = progress != wordProgress_.end() ? progress->second : WordProgress{};
    // The map is keyed by the enemy's address, so an entry left behind could be taken for that of
    // a later enemy created at the same address.
    if (progress != wordProgress_.end()) {
        wordProgress_.erase(progress);
    }
    // A one-letter word starts and ends on the same press; a landed word took no typing time.
    const double seconds = landed || made.start < 0 ? 0.0 : tally_.playTime - made.start;
    typing_.recordWord(enemy->getLetters(), seconds, tally_.playTime, made.misses, landed);
}

void GameLayer::addGold(int gold) {
    sound()->playSound("sfx_get_coin.mp3");
    tally_.goldEarned += gold;
}

// Points are certain for the kinds that pay here; gold and effects depend on draws from the shared
// generator. Adding, removing or reordering a draw changes what later draws from that generator
// decide.
void GameLayer::giveRewards(Enemy* enemy, bool remove) {
    const int n = enemy->getLetterCount();
    switch (enemy->getKind()) {
    case kEnemyKindSingle:
        addScoreEffect(ScoreRules::pointsOf(kEnemyKindSingle, n));
        // Nine chances in ten: only a remainder of 9 gives no gold.
        if (randomDraw() % 10 != 9) {
            addGold(gameConfig_->getAddGoldNormal());
        }
        break;
    case kEnemyKindDouble:
        addScoreEffect(ScoreRules::pointsOf(kEnemyKindDouble, n));
        // The mode is tested first, so other modes do not take this draw at all.
        if (mode_ == kGameModeNormal && randomDraw() % 10 <= 2) {
            const int health = currentHeroModel_ ? currentHeroModel_->getHealth() : 0;
            if (tally_.lives < health) {
                // Must come before addMoreLife raises the count: with 2 lives left, the icon at
                // offset 2, the third one, is shown.
                if (engine::Node* icon = getChildByTag(kTagLifeIcon + tally_.lives)) {
                    icon->setVisible(true);
                }
                addMoreLife(1);
            }
        }
        if (randomDraw() % 10 <= 3) {
            addGold(250);
        }
        break;
    case kEnemyKindTriple: {
        addScoreEffect(ScoreRules::pointsOf(kEnemyKindTriple, n));
        // Both draws are taken before either is used, so the effect and the gold are independent
        // and one enemy can give both.
        const uint32_t effect = randomDraw() % 10;
        const uint32_t gold = randomDraw() % 10;
        if (effect <= 2) {
            slowEffect();
        }
        if (gold <= 2) {
            addGold(500);
        }
        break;
    }
    case kEnemyKindMiniBoss: {
        // Points, time and gold wait for the call that really removes the boss; earlier calls
        // would pay it several times.
        if (!remove) {
            break;
        }
        addScoreEffect(ScoreRules::pointsOf(kEnemyKindMiniBoss, n));
        const uint32_t effect = randomDraw() % 10;
        const uint32_t gold = randomDraw() % 10;
        if (mode_ == kGameModeTimeAttack) {
            addMoreTime(5);
        }
        if (effect <= 2) {
            freezeEffect();
        }
        if (gold <= 1) {
            addGold(1000);
        }
        break;
    }
    case kEnemyKindSuperBoss:
        break;
    }
}

// Fires from where the hero stands at the enemy's position of this moment. This is display only:
// the score, the list and the rewards are handled by the callers, enemyDidFall and clearAllEnemy.
void GameLayer::shotEnemy(Enemy* enemy) {
    sound()->playSound("sfx_gunshot.mp3");
    const Vec2 heroPos = hero_->getPosition();
    const Vec2 target = enemy->getPosition();
    const bool left = heroPos.x > target.x;
    hero_->setDirection(left ? kDirectionLeft : kDirectionRight);

    const engine::Size heroBox = hero_->getBoundingBox().size;
    GameObject* bullet = GameObject::create("Bullet");
    bullet->playAnimationForever("idle");
    // A quarter of the hero's width towards the enemy and half his height up.
    bullet->setPosition(heroPos.x + (left ? -1.0f : 1.0f) * heroBox.width * 0.25f,
                        heroPos.y + heroBox.height * 0.5f);
    bullet->setVisible(false);
    addChild(bullet, 99);

    // The boss is told when the shot is fired, not when the bullet arrives.
    if (enemy->getChildBoss() && currentSuperBoss_ != nullptr) {
        currentSuperBoss_->setChildBossDie();
    }

    const Vec2 toEnemy = target - bullet->getPosition();
    // With x as the first argument the angle is counted from straight up, growing to the right: an
    // offset of (0, 200) gives 0 degrees and (100, 100) gives 45.
    bullet->setRotation(std::atan2(toEnemy.x, toEnemy.y) * 180.0f / static_cast<float>(M_PI));
    hero_->setAnimationShot();

    const float distance = std::hypot(target.x - heroPos.x, target.y - heroPos.y);
    // Half a second for each screen height of distance: 640 on a screen 1280 high takes 0.25
    // seconds. A screen without height gives an instant flight instead of a division by zero.
    const float flight = visibleSize_.height > 0 ? 0.5f * distance / visibleSize_.height : 0;
    GameObject* shot = bullet;
    // The bullet stays hidden for the first 0.2 seconds while the hero's shot animation starts.
    // The sequence runs on the bullet itself, so the raw pointer `shot` is valid in the callback,
    // and RemoveSelf must stay last.
    bullet->runAction(engine::Sequence::create({
        engine::DelayTime::create(0.2f),
        engine::Show::create(),
        engine::MoveTo::create(flight, target),
        engine::CallFunc::create([this, shot, target] {
            shot->playAnimation("exploited");
            // The hit lands where the bullet was aimed, whether or not the enemy is still there.
            if (engine::ParticleEmitter* hit = gameart::particles("particle_texture_gold.plist")) {
                hit->setPosition(target);
                hit->setAutoRemoveOnFinish(true);
                addChild(hit, 9);
            }
        }),
        engine::DelayTime::create(0.1f),
        engine::RemoveSelf::create(),
    }));
}

// Books points and starts the count on the label. Zero or negative points change nothing.
void GameLayer::addScoreEffect(int points) {
    const int steps = effects_.doubleScore ? points * 2 : points;
    if (steps <= 0) {
        return;
    }
    // The score holds the real total at once; only the label counts up to it, so a game that ends
    // while a count is running still books every point.
    tally_.score += steps;
    engine::Label* label = hud_.scoreLabel;
    // The label swells, counts one point per repeat and shrinks back. Counts may overlap, since
    // each adds its own steps to the shared shownScore: gains of 5 and 3 end at 8 in whatever
    // order the steps fall.
    hud_.scoreLabel->runAction(engine::Sequence::create({
        engine::ScaleTo::create(0.08f, 1.14f),
        engine::Repeat::create(engine::Sequence::create({
                                   engine::CallFunc::create([this, label] {
                                       // The cap keeps the label from ever running ahead of the
                                       // real total.
                                       tally_.shownScore = std::min(tally_.shownScore + 1, tally_.score);
                                       // Room enough for any 32-bit number with its sign and the
                                       // closing zero, 12 characters.
                                       char text[16];
                                       std::snprintf(text, sizeof text, "%d", tally_.shownScore);
                                       label->setString(text);
                                   }),
                                   engine::DelayTime::create(0.001f),
                               }),
                               static_cast<unsigned>(steps)),
        engine::ScaleTo::create(0.08f, 1.0f),
    }));
}

} // namespace vexbolt
