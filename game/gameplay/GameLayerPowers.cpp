// Power items and hero skills of the play screen: the bomb, slow and freeze, extra lives and
// seconds, double score, and the life icons.

#include <cstdio>

#include "codec/PlayerRules.h"
#include "engine/action.h"
#include "gameplay/GameLayer.h"
#include "gameplay/GameLayerArt.h"
#include "gameplay/GameObject.h"
#include "profile/UserManager.h"
#include "screens/ScreenKit.h"
#include "services/SoundManager.h"

namespace vexbolt {

using engine::Button;
using engine::TouchPhase;

namespace {

SoundManager* sound() {
    return SoundManager::sharedManager();
}

int pointsOf(const Enemy* enemy) {
    return ScoreRules::pointsOf(enemy->getKind(), enemy->getLetterCount());
}

} // namespace

void GameLayer::createLifeIcon(int count) {
    strip_.createLifeIcons(count, hud_.pauseButton);
}

// Without a hero the count is zero. The button is hidden at zero, and at other counts its
// visibility is left as it is.
void GameLayer::refreshBombButton() {
    const int bombs = currentHeroModel_ ? currentHeroModel_->getSkill() : 0;
    char text[16];
    std::snprintf(text, sizeof text, "%d", bombs);
    hud_.bombLabel->setString(text);
    if (bombs < 1) {
        hud_.bombButton->setVisible(false);
    }
}

// Acts when the touch ends, either outside the lessons' steps (-1) or in step 2, the step in which
// onClickItem holds the character keys.
void GameLayer::onClickPower(Button* sender, TouchPhase phase) {
    if (phase != TouchPhase::Ended || flow_.gameEnded ||
        !(flow_.tutorialStep == -1 || flow_.tutorialStep == 2)) {
        return;
    }
    sound()->playSound("sfx_card_open.mp3");
    switch (sender->getTag()) {
    case kTagBomb: {
        // useSkill comes first, so a bomb in stock is spent even in the tutorial; the tutorial
        // just lets the blast happen with none left. The hero is stored before the blast starts.
        const bool used = currentHeroModel_ && currentHeroModel_->useSkill(1);
        if (used || flow_.tutorialActive) {
            if (currentHeroModel_) {
                UserManager::getInstance()->updateUserHero(currentHeroModel_.get());
            }
            clearAllEnemy();
            refreshBombButton();
        }
        break;
    }
    case kTagDoubleScore:
        x2ScoreWithTime(10);
        break;
    case kTagExtraTime:
        addMoreTime(5);
        break;
    default:
        break;
    }
    if (flow_.tutorialActive) {
        endTutorial();
    }
}

// Shoots down all listed enemies except bosses while the update is held. The points are summed
// into one call of addScoreEffect, so the label runs one count instead of one per enemy. Rewards
// are not drawn here, as giveRewards is not called.
void GameLayer::clearAllEnemy() {
    holdUpdate();
    sound()->playSound("sfx_clearall.mp3");
    int total = 0;
    // A copy, because removeFromEnemyList changes enemies_ inside the loop.
    const std::vector<engine::RefPtr<Enemy>> targets = enemies_;
    for (const engine::RefPtr<Enemy>& enemy : targets) {
        if (enemy->getIsBoss()) {
            continue;
        }
        total += pointsOf(enemy);
        // Bombed letters are counted apart from lettersTyped, which enemyDidFall raises for typed
        // words.
        tally_.bombLetters += enemy->getLetterCount();
        shotEnemy(enemy);
        // Out of play at once: a doomed enemy takes no more letters and no second bomb.
        removeFromEnemyList(enemy);
        Enemy* doomed = enemy;
        // The timer belongs to the enemy itself, so its callback works on the node that runs it.
        // The fall starts after 0.3 seconds and the node goes at 0.7, before the hold is released
        // at 1.0.
        doomed->scheduleOnce(
            [doomed](float) {
                doomed->setAnimationFall();
                doomed->runAction(engine::Sequence::create(
                    {engine::DelayTime::create(0.4f), engine::RemoveSelf::create()}));
            },
            0.3f, kKeyRemoveEnemyChild);
    }
    addScoreEffect(total);
    scheduleOnce([this](float) { releaseHold(); }, 1.0f, kKeyClearAllEnemy);
}

void GameLayer::frozenAllEnemy() {
    for (const engine::RefPtr<Enemy>& enemy : enemies_) {
        // The ice carries the tag kTagPreview, so an enemy that already has ice gets no second
        // block. Mini bosses never get any.
        if (enemy->getKind() == kEnemyKindMiniBoss || enemy->getChildByTag(kTagPreview) != nullptr) {
            continue;
        }
        GameObject* ice = GameObject::create("Frozen");
        ice->setScale(enemy->getKind() == kEnemyKindSingle ? 0.7f : 0.9f);
        ice->setPosition(enemy->getBoxCentre());
        enemy->addChild(ice, 0, kTagPreview);
        ice->playAnimation("frozen");
    }
}

void GameLayer::unFrozenAllEnemy() {
    for (const engine::RefPtr<Enemy>& enemy : enemies_) {
        if (enemy->getKind() == kEnemyKindMiniBoss) {
            continue;
        }
        // Enemies that joined after the freeze have no ice and are passed over.
        auto* ice = enemy->getChildByTag<GameObject>(kTagPreview);
        if (ice == nullptr) {
            continue;
        }
        ice->setTag(engine::Node::kInvalidTag); // thawing: a new freeze puts fresh ice on
        ice->playAnimation("unfrozen");
        ice->runAction(
            engine::Sequence::create({engine::DelayTime::create(0.4f), engine::RemoveSelf::create()}));
    }
}

// Starts the slowdown and a haze that lasts exactly as long, both from the same configured length.
void GameLayer::slowEffect() {
    const float length = gameConfig_->getTimeDownSpeed();
    skills_.startSlow(length);
    GameObject* effect = GameObject::create("Frozen");
    effect->playAnimationForever("idle2");
    effect->setAnchorPoint({0.5f, 0});
    effect->setPosition(visibleOrigin_.x + visibleSize_.width * 0.5f, hero_->getPositionY());
    // Stretches the haze to the screen's width; an empty picture keeps its scale, since its width
    // cannot be divided by.
    if (effect->getContentSize().width > 0) {
        effect->setScale(visibleSize_.width / effect->getContentSize().width);
    }
    // Behind the hero, the keyboard and the enemies: the haze shows around the hero, not over him.
    addChild(effect, kZSlowEffect);
    effect->runAction(
        engine::Sequence::create({engine::DelayTime::create(length), engine::RemoveSelf::create()}));
}

// The freeze counts from this call, but the ice appears 0.8 seconds later, when the burst ends.
// frozenAllEnemy reads the list at that moment, so enemies that fell meanwhile get no ice and new
// arrivals do.
void GameLayer::freezeEffect() {
    skills_.startFreeze(gameConfig_->getTimeFreezeSpeed());
    GameObject* effect = GameObject::create("Frozen");
    effect->playAnimation("idle1");
    effect->setAnchorPoint({0.5f, 0});
    effect->setPosition(visibleOrigin_.x + visibleSize_.width * 0.5f, hero_->getPositionY());
    if (effect->getContentSize().width > 0) {
        effect->setScale(visibleSize_.width / effect->getContentSize().width);
    }
    addChild(effect, 3);
    effect->runAction(engine::Sequence::create({
        engine::DelayTime::create(0.8f),
        engine::CallFunc::create([this] { frozenAllEnemy(); }),
        engine::RemoveSelf::create(),
    }));
}

void GameLayer::x2ScoreWithTime(int seconds) {
    hud_.doubleScoreBar->setVisible(true);
    skills_.setDoubleScore(true);
    // Drops the timer of an earlier pick-up, which would end the new one too soon. Times do not
    // add up: 10 seconds taken at 0 and again at 6 end at 16, not 20.
    unschedule(kKeyX2);
    scheduleOnce(
        [this](float) {
            skills_.setDoubleScore(false);
            hud_.doubleScoreBar->setVisible(false);
        },
        static_cast<float>(seconds), kKeyX2);
}

void GameLayer::addMoreTime(int seconds) {
    if (seconds < 1) {
        return;
    }
    sound()->playSound("sfx_items_bonus.mp3");
    // Time is given by turning the elapsed time back: 20 seconds played become 15 after a gain of
    // 5. No lower bound is set here, so an early gain can make it negative.
    tally_.elapsedTime -= static_cast<float>(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "+%ds", seconds);
    floatingText(text);
}

void GameLayer::addMoreLife(int count) {
    const int health = currentHeroModel_ ? currentHeroModel_->getHealth() : 0;
    // The count is replaced by the number really granted, so the tally and the floating text
    // agree. Without a hero the limit passed in is zero.
    count = PlaySkills::livesToAdd(tally_.lives, count, health);
    if (count <= 0) {
        return;
    }
    sound()->playSound("sfx_items_bonus.mp3");
    tally_.lives += count;
    char text[32];
    std::snprintf(text, sizeof text, "+%d life", count);
    floatingText(text);
}

// The text grows from a tenth to full size in half a second, stays for two more and removes
// itself, so callers keep no pointer to it.
void GameLayer::floatingText(const std::string& text) {
    engine::Label* label = createLabel(text, 80, engine::TextAlign::Left, 0, gameart::kScoreFont);
    label->setTextColor({255, 114, 0, 255});
    label->setPosition(visibleOrigin_.x + visibleSize_.width * 0.5f,
                       visibleOrigin_.y + visibleSize_.height * 0.7f);
    label->setScale(0.1f);
    addChild(label, 5);
    label->runAction(engine::Sequence::create({
        engine::ScaleTo::create(0.5f, 1.0f),
        engine::DelayTime::create(2.0f),
        engine::RemoveSelf::create(),
    }));
}

} // namespace vexbolt
