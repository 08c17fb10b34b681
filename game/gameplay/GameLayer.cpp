#include "gameplay/GameLayer.h"

#include <algorithm>
#include <cstdio>

#include "Notifications.h"
#include "content/GameConfig.h"
#include "content/HeroModel.h"
#include "content/ModelManager.h"
#include "engine/action.h"
#include "engine/notification.h"
#include "engine/stage.h"
#include "gameplay/GameLayerArt.h"
#include "gameplay/GameObject.h"
#include "gameplay/GameRandom.h"
#include "profile/UserManager.h"
#include "screens/PauseLayer.h"
#include "screens/ScreenKit.h"
#include "screens/ScreenRouter.h"
#include "services/SoundManager.h"
#include "services/Tracking.h"

namespace vexbolt {

using engine::Vec2;

engine::Scene* GameLayer::createSceneWithMode(KGameMode mode) {
    // A new scene is laid out for the window as it is now (it may have been resized).
    engine::Stage::instance().adoptFrameSize();
    engine::Scene* scene = engine::Scene::create();
    if (GameLayer* layer = createWithMode(mode)) {
        scene->addChild(layer);
    }
    return scene;
}

GameLayer* GameLayer::createWithMode(KGameMode mode) {
    auto* layer = new GameLayer(mode);
    engine::NotificationBus::instance().addObserver(
        layer, notify::kPauseToGame, [layer](engine::RefCounted*) { layer->onPushNotification(); });
    return engine::createWithInit(layer, layer->initWithMode(mode));
}

GameLayer::GameLayer(KGameMode mode) : mode_(mode) {}

void GameLayer::onExit() {
    // Leaving the screen (home from the pause overlay, the scene replaced) ends the skills' loops.
    stopSkillLoops();
    BaseLayer::onExit();
}

GameLayer::~GameLayer() {
    engine::NotificationBus::instance().removeAllObservers(this);
}

bool GameLayer::initWithMode(KGameMode mode) {
    if (!BaseLayer::init()) {
        return false;
    }
    SoundManager* sound = SoundManager::sharedManager();
    sound->stopBackgroundMusic();
    engine::Stage& stage = engine::Stage::instance();
    visibleSize_ = stage.getVisibleSize();
    visibleOrigin_ = stage.getVisibleOrigin();
    mode_ = mode;
    const float w = visibleSize_.width;
    const float h = visibleSize_.height;
    const Vec2 o = visibleOrigin_;

    // Background.
    background_ = createNineSlice(mode_ == kGameModeNormal ? "bg_normal.png" : "bg_time_attack.png");
    background_->setContentSize(visibleSize_);
    background_->setAnchorPoint({0.5f, 0.5f});
    background_->setPosition(o.x + w * 0.5f, o.y + h * 0.5f);
    addChild(background_);
    Tracking::trackScreenName(mode_ == kGameModeNormal ? "GameLayer_Normal" : "GameLayer_TimeAttack");

    // Configuration and hero record. Without a catalogue the defaults of the record apply.
    gameConfig_ = ModelManager::getInstance()->getGameConfig();
    if (gameConfig_ == nullptr) {
        engine::RefPtr<engine::Dictionary> empty(engine::Dictionary::create());
        gameConfig_ = GameConfig::createFromDictionary(empty.get());
    }
    currentHeroModel_ = UserManager::getInstance()->getUserCurrentHero();

    // Pause button, disabled until play starts.
    pauseButton_ = createButton("bt_pause.png", "bt_pause_click.png", "bt_pause_click.png");
    pauseButton_->setTag(kTagPauseButton);
    pauseButton_->setAnchorPoint({1, 1});
    pauseButton_->setPosition(o.x + w - 5, o.y + h - 5);
    pauseButton_->setTouchHandler([this](engine::Button* b, engine::TouchPhase p) { onClickItem(b, p); });
    pauseButton_->setEnabled(false);
    addChild(pauseButton_, 5);

    scoreLabel_ = createLabel("0", 42, engine::TextAlign::Left, 0, gameart::kScoreFont);
    scoreLabel_->setTextColor({255, 114, 0, 255});
    scoreLabel_->setAnchorPoint({0, 1});
    scoreLabel_->setPosition(o.x + 30, o.y + h - 10);
    addChild(scoreLabel_, 2);

    initLetter();
    createKeyboard();

    // Bomb button and its stock.
    const int bombs = currentHeroModel_ ? currentHeroModel_->getSkill() : 0;
    bombButton_ = createButton("item_bomb.png");
    bombButton_->setTag(kTagBomb);
    bombButton_->setAnchorPoint({0, 1});
    bombButton_->setPosition(o.x + 10, o.y + h * 0.5f);
    bombButton_->setTouchHandler([this](engine::Button* b, engine::TouchPhase p) { onClickPower(b, p); });
    bombButton_->setVisible(bombs > 0);
    addChild(bombButton_, 4);
    char text[16];
    std::snprintf(text, sizeof text, "%d", bombs);
    bombLabel_ = createLabel(text, 38, engine::TextAlign::Left, 0, gameart::kScoreFont);
    bombLabel_->setTextColor({255, 0, 0, 255});
    bombLabel_->setAnchorPoint({0, 0.5f});
    engine::Size bombSize = bombButton_->getContentSize();
    bombLabel_->setPosition(bombSize.width + 3, bombSize.height * 0.5f);
    bombButton_->addChild(bombLabel_);

    // Speeds and lives.
    if (mode_ == kGameModeTimeAttack) {
        smallSpeed_ = bigSpeed_ = static_cast<float>(gameConfig_->getGameSpeedTime());
    } else {
        smallSpeed_ = bigSpeed_ = static_cast<float>(gameConfig_->getGameSpeedNormal());
        lives_ = currentHeroModel_ ? currentHeroModel_->getHealth() : 0;
        createLifeIcon(lives_);
    }

    // The hero drops in from the top edge onto the keyboard.
    std::string anim;
    if (currentHeroModel_) {
        if (HeroModel* entry = ModelManager::getInstance()->modelForHero(currentHeroModel_->getID())) {
            anim = entry->getAnim();
        }
    }
    hero_ = Hero::createWithFile(anim, anim);
    hero_->setScale(0.6f);
    hero_->setAnimationIdle();
    hero_->setAnchorPoint({0.5f, 0});
    hero_->setPosition(letterPanel_->getPositionX(), h + o.y - hero_->getBoundingBox().size.height);
    addChild(hero_, 1);
    const float standY = letterPanel_->getPositionY() + letterPanel_->getContentSize().height + 30;
    hero_->runAction(engine::Sequence::create({
        engine::DelayTime::create(0.6f),
        engine::CallFunc::create([this] {
            SoundManager::sharedManager()->playSound("appear.mp3");
            hero_->setAnimationJump();
        }),
        engine::MoveTo::create(1.0f, {hero_->getPositionX(), standY}),
    }));

    scheduleOnce([this](float) { startPlay(); }, 1.8f, kKeyAppear);

    if (!UserManager::getInstance()->getIsTutorial()) {
        tutorialActive_ = true;
        tutorialStep_ = 0;
        tutorialFinger_ = createSprite("finger.png");
        tutorialFinger_->setAnchorPoint({0, 1});
        addChild(tutorialFinger_, 4);
        scheduleOnce([this](float) { tutorialStart(); }, 3.0f, kKeyTutorial);
    }
    return true;
}

void GameLayer::startPlay() {
    // A pause opened during the entrance (the app lost focus) keeps the game still: play starts
    // when the player resumes.
    if (getChildByTag(kTagPause) != nullptr) {
        startPending_ = true;
        return;
    }
    beginPlay();
}

void GameLayer::beginPlay() {
    startPending_ = false;
    playStarted_ = true;
    restartMusic();
    doubleScoreBar_->setVisible(false);
    hero_->setAnimationIdle();
    createNewEnemy();
    pauseButton_->setEnabled(true);
    startUpdate();
}

void GameLayer::restartMusic() {
    SoundManager::sharedManager()->playBackgroundMusic(mode_ == kGameModeNormal ? "mfx_mormal_mode.mp3"
                                                                                : "mfx_timeattack_mode.mp3");
}

void GameLayer::startUpdate() {
    updating_ = true;
    scheduleUpdate();
}

void GameLayer::holdUpdate() {
    held_ = true;
    stopUpdate();
}

void GameLayer::releaseHold() {
    held_ = false;
    if (!gameEnded_ && getChildByTag(kTagPause) == nullptr) {
        startUpdate();
    }
}

void GameLayer::stopUpdate() {
    updating_ = false;
    unscheduleUpdate();
}

float GameLayer::landingLine(const Enemy* enemy) const {
    return letterPanel_->getPositionY() + letterPanel_->getContentSize().height +
           enemy->getContentSize().height * 0.5f + 30;
}

void GameLayer::update(float dt) {
    playTime_ += dt;
    const float w = visibleSize_.width;
    const float sideStep = gameConfig_->getMiniBossSpeedMove();

    // Landings take enemies out of the list during the pass; the snapshot keeps the pass whole.
    const std::vector<engine::RefPtr<Enemy>> pass = enemies_;
    for (const engine::RefPtr<Enemy>& enemy : pass) {
        if (enemy->getPositionY() <= landingLine(enemy) && !enemy->getIsLanded()) {
            landEnemy(enemy);
            continue;
        }
        moveEnemy(enemy, dt);
        const float x = enemy->getPositionX();
        const float half = enemy->getContentSize().width * 0.5f;
        if (x < half + sideStep || x > w - half - sideStep) {
            enemy->reverseDirection();
        } else if (GameRandom::shared().next() % 1000 == 0) {
            enemy->reverseDirection();
        }
    }

    // The newest enemy calls the next wave once it has dropped below the spawn line.
    if (enemies_.empty()) {
        createNewEnemy();
    } else {
        Enemy* newest = enemies_.back();
        if (newest->getPositionY() <= visibleOrigin_.y + 0.86f * visibleSize_.height &&
            newest->getTag() == engine::Node::kInvalidTag) {
            newest->setTag(0);
            createNewEnemy();
        }
    }

    elapsedTime_ += dt;
    SoundManager* sound = SoundManager::sharedManager();
    if (slowTimer_ < 0) {
        slowTimer_ = 0;
        sound->stopSound(kSlowLoop);
    } else if (slowTimer_ > 0) {
        slowTimer_ -= dt;
    }
    if (freezeTimer_ < 0) {
        unFrozenAllEnemy();
        freezeTimer_ = 0;
        sound->stopSound(kFreezeLoop);
    } else if (freezeTimer_ > 0) {
        freezeTimer_ -= dt;
    }

    if (mode_ == kGameModeTimeAttack) {
        char text[16];
        std::snprintf(text, sizeof text, "%02d", kTimeAttackSeconds - static_cast<int>(elapsedTime_));
        countdownLabel_->setString(text);
        if (elapsedTime_ >= kTimeAttackSeconds && !gameEnded_) {
            stopSkillLoops();
            sound->stopAll();
            endGame(1.5f);
        }
    }

    checkSuperBossEscape();
}

void GameLayer::moveEnemy(Enemy* enemy, float dt) {
    const kEnemyKind kind = enemy->getKind();
    if (kind == kEnemyKindSuperBoss) {
        return;
    }
    const bool frozen = freezeTimer_ > 0;
    const bool slowed = !frozen && slowTimer_ > 0;
    float speed = 0;
    switch (kind) {
    case kEnemyKindSingle:
        speed = wavesEnabled_ ? smallSpeed_
                              : (1 + 9 * gameConfig_->getGameSpeedRate()) * gameConfig_->getGameSpeedNormal();
        break;
    default:
        speed = bigSpeed_;
        break;
    }
    Vec2 position = enemy->getPosition();
    if (kind == kEnemyKindMiniBoss) {
        // Mini-bosses shrug off the ice, not the slow.
        position.y -= (slowed ? speed * 0.3f : speed) * dt;
        position.x += enemy->getDirection() * gameConfig_->getMiniBossSpeedMove() * dt;
    } else if (!frozen) {
        position.y -= (slowed ? speed * 0.3f : speed) * dt;
    }
    enemy->setPosition(position);
}

void GameLayer::landEnemy(Enemy* enemy) {
    enemy->setAnimationLand();
    Enemy* landed = enemy;
    enemy->runAction(engine::Sequence::create({
        engine::DelayTime::create(1.2f),
        engine::CallFunc::create([this, landed] {
            groundEffect(landed->getPositionY() -
                         landed->getContentSize().height * landed->getScaleY() * 0.5f);
        }),
        engine::RemoveSelf::create(),
    }));
    removeFromEnemyList(enemy);

    if (mode_ != kGameModeNormal) {
        return;
    }
    lives_ -= 1;
    SoundManager::sharedManager()->playSound("sfx_dead_sound.mp3");
    if (engine::Node* icon = getChildByTag(kTagLifeIcon + lives_)) {
        icon->setVisible(false);
    }
    // At or below zero (a game without a hero record starts with none) the game ends, once.
    if (lives_ <= 0 && !gameEnded_) {
        stopSkillLoops();
        SoundManager::sharedManager()->stopAll();
        endGame(2.5f);
    }
}

void GameLayer::groundEffect(float groundY) {
    if (mode_ != kGameModeNormal) {
        return;
    }
    hero_->setAnimationLand();
    GameObject* effect = GameObject::create("Effect");
    effect->setOpacity(230);
    const float w = visibleSize_.width;
    effect->setPosition(visibleOrigin_.x + w * 0.5f, groundY + effect->getContentSize().height * 0.5f);
    addChild(effect, 4);
    effect->playAnimation("land");
    if (effect->getContentSize().width > 0) {
        effect->setScaleX(w / effect->getContentSize().width);
    }
    effect->runAction(
        engine::Sequence::create({engine::DelayTime::create(1.0f), engine::RemoveSelf::create()}));
}

void GameLayer::checkSuperBossEscape() {
    Enemy* boss = currentSuperBoss_;
    if (boss == nullptr || enemies_.size() != 1 || enemies_.front().get() != boss ||
        boss->getIsStillReleasing() || boss->getIsAllChildrenKilled()) {
        return;
    }
    enemies_.clear();
    // Up and out above the top edge (at least the 360 of a boss that stands higher).
    const float out = visibleOrigin_.y + visibleSize_.height + boss->getBoundingBox().size.height * 0.5f;
    boss->runAction(engine::Sequence::create({
        engine::MoveBy::create(2.0f, {0, std::max(360.0f, out - boss->getPositionY())}),
        engine::CallFunc::create([this] {
            currentSuperBoss_ = nullptr;
            level_ += 1;
            wavesEnabled_ = true;
            restartMusic();
        }),
        engine::RemoveSelf::create(),
    }));
}

void GameLayer::endGame(float delay) {
    stopUpdate();
    gameEnded_ = true;
    scheduleOnce([this](float) { showGameOver(); }, delay, kKeyShowGameOver);
}

float GameLayer::getTypingSpeed() const {
    if (playTime_ <= 0) {
        return 0;
    }
    return static_cast<float>(static_cast<double>(lettersTyped_) / (static_cast<double>(playTime_) / 60.0));
}

void GameLayer::showGameOver() {
    hero_->setAnimationFail();
    gameOverShown_ = true;
    GameResult result;
    result.mode = mode_;
    result.score = score_;
    result.typingSpeed = getTypingSpeed();
    result.goldEarned = goldEarned_;
    typing_.setPlaySeconds(playTime_);
    result.typing = typing_;
    ScreenRouter::current().showGameOver(this, result);
}

void GameLayer::onPushNotification() {
    if (getChildByTag(kTagPause) != nullptr || gameEnded_) {
        return;
    }
    openPause();
}

void GameLayer::openPause() {
    stopUpdate();
    if (PauseLayer* overlay = PauseLayer::openOn(this, this)) {
        pauseWorld(overlay);
    }
}

void GameLayer::pauseWorld(engine::Node* overlay) {
    // Everything on the screen but the overlay stands still: the screen's own timers and actions
    // (the entrance, lessons, double score, the end of the game) and every actor's, effect's and
    // animation's. The overlay's own animations keep running.
    pause();
    pausedWorld_.clear();
    std::vector<engine::Node*> open(getChildren().begin(), getChildren().end());
    while (!open.empty()) {
        engine::Node* node = open.back();
        open.pop_back();
        if (node == overlay) {
            continue;
        }
        node->pause();
        pausedWorld_.emplace_back(node);
        open.insert(open.end(), node->getChildren().begin(), node->getChildren().end());
    }
}

void GameLayer::resumeWorld() {
    resume();
    for (const engine::RefPtr<engine::Node>& node : pausedWorld_) {
        node->resume();
    }
    pausedWorld_.clear();
}

void GameLayer::pauseLayerDidExit(PauseLayer* layer) {
    (void)layer;
    resumeWorld();
    if (startPending_) {
        beginPlay();
    } else if (playStarted_ && !held_ && !gameEnded_) {
        // Resuming during the entrance leaves the start of play to the entrance's end.
        startUpdate();
    }
}

void GameLayer::removeFromEnemyList(Enemy* enemy) {
    wordStarts_.erase(enemy);
    auto it = std::find_if(enemies_.begin(), enemies_.end(),
                           [enemy](const engine::RefPtr<Enemy>& e) { return e.get() == enemy; });
    if (it != enemies_.end()) {
        enemies_.erase(it);
    }
}

} // namespace vexbolt
