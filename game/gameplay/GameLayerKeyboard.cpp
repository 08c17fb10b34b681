// The on-screen keyboard, typing, the hero's shots and the score of the play screen.

#include <cmath>

#include "codec/PlayerRules.h"
#include "engine/action.h"
#include "engine/particles.h"
#include "engine/stage.h"
#include "gameplay/GameLayer.h"
#include "gameplay/GameLayerArt.h"
#include "gameplay/GameObject.h"
#include "model/GameRandom.h"
#include "screens/ScreenKit.h"
#include "services/SoundManager.h"

namespace vexbolt {

using engine::Button;
using engine::TouchPhase;
using engine::Vec2;

namespace {

SoundManager* sound() {
    return SoundManager::sharedManager();
}

uint32_t randomDraw() {
    return GameRandom::shared().next();
}

} // namespace

void GameLayer::createKeyboard() {
    const float w = visibleSize_.width;
    const float h = visibleSize_.height;
    const Vec2 o = visibleOrigin_;
    keyboard_.build(
        this, engine::Rect(o, visibleSize_), [this](Button* b, TouchPhase p) { onClickItem(b, p); },
        [this] { return !flow_.gameEnded; });

    // The double-score bar blinks at the top until play starts, and again while double score runs.
    hud_.doubleScoreBar = createNineSlice("fever_blue.png");
    hud_.doubleScoreBar->setAnchorPoint({0.5f, 1});
    hud_.doubleScoreBar->setPosition(o.x + w * 0.5f, o.y + h);
    if (hud_.doubleScoreBar->getContentSize().width > 0) {
        hud_.doubleScoreBar->setScaleX(w / hud_.doubleScoreBar->getContentSize().width);
    }
    addChild(hud_.doubleScoreBar);
    hud_.doubleScoreBar->runAction(engine::RepeatForever::create(
        engine::Sequence::create({engine::FadeOut::create(0.5f), engine::FadeIn::create(0.5f)})));

    if (rules_->clockSeconds > 0) {
        engine::Sprite* tower = createSprite("toanha.png");
        tower->setAnchorPoint({0.5f, 0});
        tower->setPosition(w * 0.5f, h * 0.308f);
        addChild(tower);
        hud_.countdownLabel = createLabel(std::to_string(rules_->clockSeconds), 60);
        const engine::Size towerSize = tower->getContentSize();
        hud_.countdownLabel->setPosition(towerSize.width * 0.5f, towerSize.height * 0.82f);
        tower->addChild(hud_.countdownLabel);
    }
}

Button* GameLayer::keyForCharacter(const std::string& character) const {
    return keyboard_.keyForCharacter(character);
}

Button* GameLayer::pressableKeyFor(const std::string& character) const {
    return keyboard_.pressableKeyFor(character);
}

engine::Vec2 GameLayer::touchDownKey(Button* key) {
    return keyboard_.touchDownKey(key);
}

// --- the typing interface of the hosts ---

bool GameLayer::keysLive() const {
    return !flow_.gameEnded && keyboard_.getLetterPanel() != nullptr &&
           !engine::Stage::instance().getInput().isCovered(keyboard_.getLetterPanel());
}

bool GameLayer::isKeyLive(char character) const {
    return keysLive() && keyboard_.pressableKeyFor(std::string(1, character)) != nullptr;
}

bool GameLayer::pressCharacter(char character) {
    return keysLive() && keyboard_.press(std::string(1, character));
}

void GameLayer::releaseCharacter() {
    keyboard_.release();
}

bool GameLayer::isHoldingKey() const {
    return keyboard_.isHolding();
}

bool GameLayer::useBomb() {
    Button* bomb = hud_.bombButton;
    engine::InputDispatcher& input = engine::Stage::instance().getInput();
    if (flow_.gameEnded || bomb == nullptr || !bomb->isEnabled() || !bomb->isRunning() ||
        !bomb->isVisibleInTree() || input.isCovered(bomb)) {
        return false;
    }
    tapThroughInput(bomb);
    return true;
}

bool GameLayer::pauseGame() {
    if (flow_.gameEnded || hud_.pauseButton == nullptr) {
        return false;
    }
    tapThroughInput(hud_.pauseButton);
    return true;
}

void GameLayer::tapThroughInput(engine::Node* node) {
    engine::InputDispatcher& input = engine::Stage::instance().getInput();
    if (input.isTouchActive()) {
        releaseCharacter();
    }
    const engine::Size size = node->getContentSize();
    input.tap(node->convertToWorldSpace({size.width / 2, size.height / 2}));
}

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
        keyboard_.showPreview(sender);
        {
            // Completed enemies leave the list while the character goes round.
            const std::vector<engine::RefPtr<Enemy>> targets = enemies_;
            const TypingTracker::Press press = typist_.offer(targets, sender->getName(), tally_.playTime);
            if (press.target != nullptr &&
                !press.hit) { // a miss: the key shakes with a dull knock (the words shake themselves)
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
        keyboard_.keyLifted(sender);
        break;
    case TouchPhase::Cancelled:
        if (!isPause) {
            keyboard_.keyCancelled(sender);
        }
        break;
    case TouchPhase::Moved:
        break;
    }
}

void GameLayer::enemyDidFall(Enemy* enemy, bool remove) {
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

Enemy* GameLayer::typingTarget() const {
    return TypingTracker::target(enemies_);
}

void GameLayer::recordWordOf(Enemy* enemy, bool landed) {
    typist_.recordWord(enemy, landed, tally_.playTime);
}

void GameLayer::addGold(int gold) {
    sound()->playSound("sfx_get_coin.mp3");
    tally_.goldEarned += gold;
}

void GameLayer::giveRewards(Enemy* enemy, bool remove) {
    const int n = enemy->getLetterCount();
    switch (enemy->getKind()) {
    case kEnemyKindSingle:
        addScoreEffect(ScoreRules::pointsOf(kEnemyKindSingle, n));
        if (randomDraw() % 10 != 9) {
            addGold(gameConfig_->getAddGoldNormal());
        }
        break;
    case kEnemyKindDouble:
        addScoreEffect(ScoreRules::pointsOf(kEnemyKindDouble, n));
        if (rules_->lifeRewards && randomDraw() % 10 <= 2) {
            const int health = currentHeroModel_ ? currentHeroModel_->getHealth() : 0;
            if (tally_.lives < health) {
                strip_.showLifeIcon(tally_.lives, true);
                addMoreLife(1);
            }
        }
        if (randomDraw() % 10 <= 3) {
            addGold(250);
        }
        break;
    case kEnemyKindTriple: {
        addScoreEffect(ScoreRules::pointsOf(kEnemyKindTriple, n));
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
        if (!remove) {
            break;
        }
        addScoreEffect(ScoreRules::pointsOf(kEnemyKindMiniBoss, n));
        const uint32_t effect = randomDraw() % 10;
        const uint32_t gold = randomDraw() % 10;
        if (rules_->timeRewardSeconds > 0) {
            addMoreTime(rules_->timeRewardSeconds);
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

void GameLayer::shotEnemy(Enemy* enemy) {
    sound()->playSound("sfx_gunshot.mp3");
    const Vec2 heroPos = hero_->getPosition();
    const Vec2 target = enemy->getPosition();
    const bool left = heroPos.x > target.x;
    hero_->setDirection(left ? kDirectionLeft : kDirectionRight);

    const engine::Size heroBox = hero_->getBoundingBox().size;
    GameObject* bullet = GameObject::create("Bullet");
    bullet->playAnimationForever("idle");
    bullet->setPosition(heroPos.x + (left ? -1.0f : 1.0f) * heroBox.width * 0.25f,
                        heroPos.y + heroBox.height * 0.5f);
    bullet->setVisible(false);
    addChild(bullet, 99);

    if (enemy->getChildBoss() && currentSuperBoss_ != nullptr) {
        currentSuperBoss_->setChildBossDie();
    }

    const Vec2 toEnemy = target - bullet->getPosition();
    bullet->setRotation(std::atan2(toEnemy.x, toEnemy.y) * 180.0f / static_cast<float>(M_PI));
    hero_->setAnimationShot();

    const float distance = std::hypot(target.x - heroPos.x, target.y - heroPos.y);
    const float flight = visibleSize_.height > 0 ? 0.5f * distance / visibleSize_.height : 0;
    GameObject* shot = bullet;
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

void GameLayer::addScoreEffect(int points) {
    const int steps = skills_.pointsFor(points);
    if (steps <= 0) {
        return;
    }
    // The score holds the real total at once; only the label counts up to it, so a game that ends
    // while a count is running still books every point.
    tally_.score += steps;
    strip_.countScore(steps, tally_.score);
}

} // namespace vexbolt
