/*
 * Builds the play screen for one game and runs its frame loop, landings, pause and ending.
 * initWithMode sets up the parts and schedules startPlay; beginPlay then starts the per-frame
 * update, which moves the enemies, lands them, calls new waves and watches the clock. The flags in
 * flow_ say whether that update may run: releaseHold and pauseLayerDidExit look at the other flags
 * before they restart it. A landed enemy leaves enemies_ at once but stays on the screen until its
 * own action removes it. endGame stops the update straight away and books and shows the result
 * after a delay.
 */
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
#include "model/GameRandom.h"
#include "profile/DailyChallenge.h"
#include "profile/DifficultySetting.h"
#include "profile/GameResultBook.h"
#include "profile/TypingHistory.h"
#include "profile/UserManager.h"
#include "screens/PauseLayer.h"
#include "screens/ScreenFit.h"
#include "screens/ScreenKit.h"
#include "screens/ScreenRouter.h"
#include "services/SoundManager.h"
#include "services/Tracking.h"

namespace vexbolt {

using engine::Vec2;

// When the layer fails to initialise, the scene still comes back, just without a play screen in
// it.
engine::Scene* GameLayer::createSceneWithMode(KGameMode mode) {
    engine::Scene* scene = engine::Scene::create();
    if (GameLayer* layer = createWithMode(mode)) {
        scene->addChild(layer);
    }
    return scene;
}

// The observer keeps a bare pointer to the layer, so its registration must not outlive the layer;
// the destructor takes it back.
GameLayer* GameLayer::createWithMode(KGameMode mode) {
    auto* layer = new GameLayer(mode);
    engine::NotificationBus::instance().addObserver(
        layer, notify::kPauseToGame, [layer](engine::RefCounted*) { layer->onPushNotification(); });
    return engine::createWithInit(layer, layer->initWithMode(mode));
}

// rules_ points at the mode's own row from the start, so it is never null; initWithMode picks the
// row again once it knows whether a daily challenge is being played.
GameLayer::GameLayer(KGameMode mode) : mode_(mode), rules_(&gameModeRules(mode)) {}

void GameLayer::onExit() {
    // Leaving the screen (home from the pause overlay, the scene replaced) ends the skills' loops
    // and lets go of a key a host's keyboard still holds.
    skills_.stopLoops();
    keyboard_.release();
    BaseLayer::onExit();
}

GameLayer::~GameLayer() {
    engine::NotificationBus::instance().removeAllObservers(this);
}

// Returns false only when the base fails, before anything is built. The order of the steps
// matters: rules_ is chosen before the background, speeds and lives read it, and the keyboard
// exists before the hero takes its x and standing height from it.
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
    // Comes before currentGame() is asked, because that answer picks the row of rules for the
    // whole game.
    DailyChallenge::shared().playScreenStarted();
    rules_ = &gameModeRules(playKindOf(mode_, false, DailyChallenge::shared().currentGame() != nullptr));
    const float w = visibleSize_.width;
    const float h = visibleSize_.height;
    const Vec2 o = visibleOrigin_;

    // Background.
    hud_.background = createNineSlice(rules_->background);
    if (hud_.background->getSpriteFrame() != nullptr) {
        hud_.background->setContentSize(hud_.background->getSpriteFrame()->getOriginalSize());
    }
    coverArea(hud_.background, visibleArea());
    addChild(hud_.background);
    // layoutForWindow uses the pause button, the double-score bar and the hero without null
    // checks, and they are made further down. visibleSize_ is already set here, so a call at an
    // unchanged width returns before it reaches them.
    addLayoutRule([this](engine::Node*) { layoutForWindow(); });
    Tracking::trackScreenName(rules_->screenName);

    // Configuration and hero record. Without a catalogue the defaults of the record apply.
    gameConfig_ = ModelManager::getInstance()->getGameConfig();
    if (gameConfig_ == nullptr) {
        engine::RefPtr<engine::Dictionary> empty(engine::Dictionary::create());
        gameConfig_ = GameConfig::createFromDictionary(empty.get());
    }
    currentHeroModel_ = UserManager::getInstance()->getUserCurrentHero();

    // Pause button, disabled until play starts.
    hud_.pauseButton = createButton("bt_pause.png", "bt_pause_click.png", "bt_pause_click.png");
    hud_.pauseButton->setTag(kTagPauseButton);
    hud_.pauseButton->setAnchorPoint({1, 1});
    hud_.pauseButton->setPosition(o.x + w - 5, o.y + h - 5);
    hud_.pauseButton->setTouchHandler([this](engine::Button* b, engine::TouchPhase p) { onClickItem(b, p); });
    hud_.pauseButton->setEnabled(false);
    addChild(hud_.pauseButton, kZStrip + 2);

    // The status strip across the top.
    strip_.build(this, engine::Rect(o, visibleSize_));
    refreshStrip();

    initLetter();
    createKeyboard();

    // Bomb button and its stock.
    const int bombs = currentHeroModel_ ? currentHeroModel_->getSkill() : 0;
    hud_.bombButton = createButton("item_bomb.png");
    hud_.bombButton->setTag(kTagBomb);
    hud_.bombButton->setAnchorPoint({0, 1});
    hud_.bombButton->setPosition(o.x + 10, o.y + h * 0.5f);
    hud_.bombButton->setTouchHandler([this](engine::Button* b, engine::TouchPhase p) { onClickPower(b, p); });
    // An empty stock hides the button instead of leaving it out, since the label below is attached
    // to it and getBombButton() hands it out.
    hud_.bombButton->setVisible(bombs > 0);
    addChild(hud_.bombButton, 4);
    char text[16];
    std::snprintf(text, sizeof text, "%d", bombs);
    hud_.bombLabel = createLabel(text, 38, engine::TextAlign::Left, 0, gameart::kScoreFont);
    hud_.bombLabel->setTextColor({255, 0, 0, 255});
    hud_.bombLabel->setAnchorPoint({0, 0.5f});
    engine::Size bombSize = hud_.bombButton->getContentSize();
    hud_.bombLabel->setPosition(bombSize.width + 3, bombSize.height * 0.5f);
    hud_.bombButton->addChild(hud_.bombLabel);

    // Speeds and lives.
    director_.speeds().small = director_.speeds().big =
        static_cast<float>(rules_->startSpeed == StartSpeed::TimeAttack ? gameConfig_->getGameSpeedTime()
                                                                        : gameConfig_->getGameSpeedNormal());
    if (rules_->levelTuning) {
        difficulty_ = storedDifficulty();
        if (difficulty_ == Difficulty::Adaptive) {
            // The last few typed Normal games tell the tuning where the player stands.
            constexpr size_t kRecentGames = 5;
            for (const TypingHistory::Game& game : TypingHistory::typedGames(TypingHistory::load())) {
                if (game.mode == mode_) {
                    recentWpm_.push_back(game.wordsPerMinute);
                }
            }
            // Keeps the end of the list, which is ordered with the most recent game last: of eight
            // games in this mode the first three go and five stay.
            if (recentWpm_.size() > kRecentGames) {
                recentWpm_.erase(recentWpm_.begin(), recentWpm_.end() - kRecentGames);
            }
            // Replaces the configured speeds set above, so it has to follow the filling of
            // recentWpm_.
            tuneLevel(0);
        }
    }
    if (rules_->lives) {
        tally_.lives = currentHeroModel_ ? currentHeroModel_->getHealth() : 0;
        createLifeIcon(tally_.lives);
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
    // The anchor is at the hero's feet, so this puts the top of its box at the top edge of the
    // screen. The scale is set earlier because the box height depends on it.
    hero_->setPosition(keyboard_.getLetterPanel()->getPositionX(),
                       h + o.y - hero_->getBoundingBox().size.height);
    addChild(hero_, 1);
    const float standY = keyboard_.top() + 30;
    hero_->runAction(engine::Sequence::create({
        engine::DelayTime::create(0.6f),
        engine::CallFunc::create([this] {
            SoundManager::sharedManager()->playSound("appear.mp3");
            hero_->setAnimationJump();
        }),
        engine::MoveTo::create(1.0f, {hero_->getPositionX(), standY}),
    }));

    // The drop above takes 0.6 + 1.0 = 1.6 s, so play starts 0.2 s after the hero has landed. A
    // longer drop needs a longer delay here and in layoutForWindow.
    scheduleOnce([this](float) { startPlay(); }, 1.8f, kKeyAppear);

    // tutorialActive is already true when the first wave is called at 1.8 s; the first lesson
    // follows at 3.0 s, 1.2 s into play when nothing pauses the entrance.
    if (!UserManager::getInstance()->getIsTutorial()) {
        flow_.tutorialActive = true;
        flow_.tutorialStep = 0;
        hud_.tutorialFinger = createSprite("finger.png");
        hud_.tutorialFinger->setAnchorPoint({0, 1});
        addChild(hud_.tutorialFinger, 4);
        scheduleOnce([this](float) { tutorialStart(); }, 3.0f, kKeyTutorial);
    }
    return true;
}

// On entry visibleSize_ still holds the old width, and every move below is measured from it. Going
// from 1000 to 1200 gives a shift of 200: the pause button moves by 200 and the countdown's parent
// by 100. A change of height alone does nothing.
void GameLayer::layoutForWindow() {
    const engine::Size now = engine::Stage::instance().getVisibleSize();
    const float before = visibleSize_.width;
    if (now.width == before || before <= 0) {
        return;
    }
    visibleSize_ = now;
    const float w = now.width;
    // What hangs from the right edge moves with it; what stands in the middle, half as far.
    const float shift = w - before;
    coverArea(hud_.background, visibleArea());
    hud_.pauseButton->setPositionX(hud_.pauseButton->getPositionX() + shift);
    strip_.place(engine::Rect(visibleOrigin_, visibleSize_));
    // The icons are placed by the pause button, so it has to have moved first.
    strip_.placeLifeIcons(hud_.pauseButton);
    keyboard_.place(engine::Rect(visibleOrigin_, visibleSize_));
    hud_.doubleScoreBar->setPositionX(visibleOrigin_.x + 0.5f * w);
    if (hud_.doubleScoreBar->getContentSize().width > 0) {
        hud_.doubleScoreBar->setScaleX(w / hud_.doubleScoreBar->getContentSize().width);
    }
    if (hud_.countdownLabel != nullptr && hud_.countdownLabel->getParent() != this) {
        engine::Node* tower = hud_.countdownLabel->getParent();
        tower->setPositionX(tower->getPositionX() + 0.5f * shift);
    }
    // The hero on the keyboard's middle; one still dropping in lands there too.
    hero_->setPositionX(keyboard_.getLetterPanel()->getPositionX());
    // The running MoveTo ends at the x it was created with and would undo the line above, so the x
    // is set again after 1.8 s, when the 1.6 s entrance is over.
    if (hero_->getNumberOfRunningActions() > 0) {
        scheduleOnce([this](float) { hero_->setPositionX(keyboard_.getLetterPanel()->getPositionX()); }, 1.8f,
                     "heroAfterResize");
    }
    // Enemies keep falling where they were across the width, whole inside the screen.
    for (engine::Node* child : getChildren()) {
        // Going through the children instead of enemies_ also catches landed enemies waiting for
        // their removal and a super boss on its way out.
        if (auto* enemy = dynamic_cast<Enemy*>(child)) {
            // std::clamp is undefined when its lower bound exceeds the upper one, which an enemy
            // wider than the screen would cause. With half capped at 0.5 * w, both bounds meet in
            // the middle.
            const float half = std::min(0.5f * w, 0.5f * enemy->getBoundingBox().size.width);
            // Keeps the enemy's share of the width: with the origin at 0, x = 400 of 1000 becomes
            // 480 of 1200.
            const float x = visibleOrigin_.x + (enemy->getPositionX() - visibleOrigin_.x) * w / before;
            enemy->setPositionX(std::clamp(x, visibleOrigin_.x + half, visibleOrigin_.x + w - half));
        }
    }
}

void GameLayer::startPlay() {
    // A pause opened during the entrance (the app lost focus) keeps the game still: play starts
    // when the player resumes.
    if (getChildByTag(kTagPause) != nullptr) {
        // pauseLayerDidExit finds this flag and calls beginPlay, so the start is put off and not
        // lost.
        flow_.startPending = true;
        return;
    }
    beginPlay();
}

// Reached from startPlay, or from pauseLayerDidExit when a pause held the start back. From here on
// playStarted lets the end of a pause restart the update.
void GameLayer::beginPlay() {
    flow_.startPending = false;
    flow_.playStarted = true;
    restartMusic();
    hud_.doubleScoreBar->setVisible(false);
    hero_->setAnimationIdle();
    createNewEnemy();
    hud_.pauseButton->setEnabled(true);
    startUpdate();
}

void GameLayer::restartMusic() {
    SoundManager::sharedManager()->playBackgroundMusic(rules_->music);
}

// flow_.updating is what isPlaying() reports, so the update is switched only here and in
// stopUpdate, where flag and schedule change together.
void GameLayer::startUpdate() {
    flow_.updating = true;
    scheduleUpdate();
}

void GameLayer::holdUpdate() {
    flow_.held = true;
    stopUpdate();
}

// The hold is cleared even while a pause is open; pauseLayerDidExit then finds held false and
// restarts the update itself.
void GameLayer::releaseHold() {
    flow_.held = false;
    if (!flow_.gameEnded && getChildByTag(kTagPause) == nullptr) {
        startUpdate();
    }
}

void GameLayer::stopUpdate() {
    flow_.updating = false;
    unscheduleUpdate();
}

// The enemy's position is its centre, so this is the height at which its lower edge is 30 above
// the keyboard: an enemy 100 high lands at the keyboard's top + 80.
float GameLayer::landingLine(const Enemy* enemy) const {
    return keyboard_.top() + enemy->getContentSize().height * 0.5f + 30;
}

void GameLayer::update(float dt) {
    // This frame counts as typing time when some enemy on screen has text left to type.
    const bool somethingToType = typingTarget() != nullptr;
    // Gets the play time before dt is added, so the flag applies from the start of this frame, and
    // setPlaySeconds then moves the record to the frame's end.
    typist_.record().setSomethingToType(tally_.playTime, somethingToType);
    tally_.playTime += dt;
    typist_.record().setPlaySeconds(tally_.playTime);
    const float w = visibleSize_.width;
    const float sideStep = gameConfig_->getMiniBossSpeedMove();

    // Landings take enemies out of the list during the pass; the snapshot keeps the pass whole.
    const std::vector<engine::RefPtr<Enemy>> pass = enemies_;
    for (const engine::RefPtr<Enemy>& enemy : pass) {
        // The test comes before the move, so an enemy that crosses the line in this frame lands in
        // the next one.
        if (enemy->getPositionY() <= landingLine(enemy) && !enemy->getIsLanded()) {
            landEnemy(enemy);
            continue;
        }
        moveEnemy(enemy, dt);
        const float x = enemy->getPositionX();
        const float half = enemy->getContentSize().width * 0.5f;
        // Away from the edges an enemy turns with a chance of 1 in 1000 per frame, about once in
        // 17 s at 60 frames a second. Only a mini-boss shows it, because moveEnemy uses the
        // direction for no other kind.
        if (x < half + sideStep || x > w - half - sideStep) {
            enemy->reverseDirection();
        } else if (GameRandom::shared().next() % 1000 == 0) {
            enemy->reverseDirection();
        }
    }

    // The newest enemy calls the next wave once it has dropped below the spawn line.
    if (enemies_.empty()) {
        // Needed when the last enemy is gone before it could call the next wave. While a super
        // boss is flying out the list is empty too, but createNewEnemy then does nothing.
        createNewEnemy();
    } else {
        Enemy* newest = enemies_.back();
        // With the origin at 0, a waveLine of 0.6 and a height of 1000 put the line at 600. The
        // newest enemy stays below it for many frames, so the tag marks that it has called its
        // wave: kInvalidTag means not yet, 0 means done.
        if (newest->getPositionY() <= visibleOrigin_.y + director_.speeds().waveLine * visibleSize_.height &&
            newest->getTag() == engine::Node::kInvalidTag) {
            newest->setTag(0);
            createNewEnemy();
        }
    }

    tally_.elapsedTime += dt;
    SoundManager* sound = SoundManager::sharedManager();
    if (skills_.tick(dt).freeze) {
        unFrozenAllEnemy();
    }

    if (rules_->clockSeconds > 0) {
        char text[16];
        // The cast drops the fraction: on a 60 s clock, 12.7 s elapsed shows 48 and 59.9 s shows
        // 01, so 00 first appears in the frame that reaches the limit.
        std::snprintf(text, sizeof text, "%02d", rules_->clockSeconds - static_cast<int>(tally_.elapsedTime));
        hud_.countdownLabel->setString(text);
        // A landing earlier in the same frame may already have ended the game; the flag keeps a
        // second game over from being scheduled.
        if (tally_.elapsedTime >= static_cast<float>(rules_->clockSeconds) && !flow_.gameEnded) {
            skills_.stopLoops();
            sound->stopAll();
            endGame(1.5f);
        }
    }

    checkSuperBossEscape();
    refreshStrip();
}

void GameLayer::moveEnemy(Enemy* enemy, float dt) {
    const kEnemyKind kind = enemy->getKind();
    if (kind == kEnemyKindSuperBoss) {
        return;
    }
    float speed = 0;
    switch (kind) {
    case kEnemyKindSingle:
        // While the director's waves are switched off, single enemies fall at a fixed speed taken
        // from the configuration alone: a rate of 0.1 and a normal speed of 50 give (1 + 0.9) * 50
        // = 95.
        speed = director_.isEnabled()
                    ? director_.speeds().small
                    : (1 + 9 * gameConfig_->getGameSpeedRate()) * gameConfig_->getGameSpeedNormal();
        break;
    default:
        speed = director_.speeds().big;
        break;
    }
    Vec2 position = enemy->getPosition();
    // The skills scale only the fall, not a mini-boss's sideways step. A speed of 100, a share of
    // 0.3 and a dt of 0.02 lower the enemy by 0.6.
    position.y -= speed * skills_.fallShare(kind) * dt;
    if (kind == kEnemyKindMiniBoss) {
        position.x += enemy->getDirection() * gameConfig_->getMiniBossSpeedMove() * dt;
    }
    enemy->setPosition(position);
}

// Takes the enemy out of play at once, while the body stays for 1.2 s until the dust rises and
// RemoveSelf clears it. The action runs on the enemy itself, so the bare pointer in the callback
// is still good when it is used.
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
    // Has to come before removeFromEnemyList, which makes the typist forget the progress that
    // belongs to this word.
    if (enemy->getLetterCount() > 0 && enemy->getKind() != kEnemyKindSuperBoss) {
        recordWordOf(enemy, true);
    }
    removeFromEnemyList(enemy);

    if (!rules_->lives) {
        return;
    }
    tally_.lives -= 1;
    // A negative time means no life was lost yet, so later landings leave both values alone.
    if (firstLifeLostAt_ < 0) {
        firstLifeLostAt_ = tally_.playTime;
        firstLifeLostLevel_ = director_.getLevel();
    }
    // The relief falls by three steps, but not below kLeastRelief. As it comes back one step a
    // level, a lost life normally takes three levels to make up.
    if (difficulty_ == Difficulty::Adaptive) {
        // The adaptive game eases off after a lost life, at once, so one landing does not pull
        // the rest down with it.
        relief_ = std::max(adaptive::kLeastRelief, relief_ - adaptive::kReliefStep * 3);
        tuneLevel(0);
    }
    SoundManager::sharedManager()->playSound("sfx_dead_sound.mp3");
    // lives is already lowered, so it doubles as the index of the icon to hide: going from 3 lives
    // to 2 hides icon 2.
    strip_.showLifeIcon(tally_.lives, false);
    // At or below zero (a game without a hero record starts with none) the game ends, once.
    if (tally_.lives <= 0 && !flow_.gameEnded) {
        skills_.stopLoops();
        SoundManager::sharedManager()->stopAll();
        endGame(2.5f);
    }
}

// Called from the landed enemy's action, 1.2 s after it touched down. The hero's reaction and the
// dust belong to a lost life, so a game without lives shows neither.
void GameLayer::groundEffect(float groundY) {
    if (!rules_->lives) {
        return;
    }
    hero_->setAnimationLand();
    GameObject* effect = GameObject::create("Effect");
    effect->setOpacity(230);
    const float w = visibleSize_.width;
    effect->setPosition(visibleOrigin_.x + w * 0.5f, groundY + effect->getContentSize().height * 0.5f);
    addChild(effect, 4);
    effect->playAnimation("land");
    // Stretches the dust over the full width: a picture 400 wide on a screen of 1000 gets a scale
    // of 2.5. The check avoids a division by zero when the effect has no width.
    if (effect->getContentSize().width > 0) {
        effect->setScaleX(w / effect->getContentSize().width);
    }
    effect->runAction(
        engine::Sequence::create({engine::DelayTime::create(1.0f), engine::RemoveSelf::create()}));
}

// The super boss flies off when it is the only enemy left, has no more children to release and not
// all of its children were killed. Clearing the list makes the size test fail from the next frame
// on, so the flight starts only once.
void GameLayer::checkSuperBossEscape() {
    Enemy* boss = currentSuperBoss_;
    if (boss == nullptr || enemies_.size() != 1 || enemies_.front().get() != boss ||
        boss->getIsStillReleasing() || boss->getIsAllChildrenKilled()) {
        return;
    }
    enemies_.clear();
    // Up and out above the top edge (at least the 360 of a boss that stands higher).
    const float out = visibleOrigin_.y + visibleSize_.height + boss->getBoundingBox().size.height * 0.5f;
    // The target is half a boss height above the top edge. With the edge at 1000 and a boss 200
    // high that is 1100: from y = 600 it rises 500, from y = 900 the minimum of 360 applies.
    boss->runAction(engine::Sequence::create({
        engine::MoveBy::create(2.0f, {0, std::max(360.0f, out - boss->getPositionY())}),
        engine::CallFunc::create([this] {
            // Cleared one action before RemoveSelf, while the boss still exists. Until this moment
            // the pointer kept new waves away; now the next update finds an empty list and calls
            // one.
            currentSuperBoss_ = nullptr;
            director_.superBossGone();
            restartMusic();
        }),
        engine::RemoveSelf::create(),
    }));
}

// The flag is set at once although the screen comes later: during the delay it keeps releaseHold
// and pauseLayerDidExit from restarting the update and onPushNotification from opening a pause.
// The 2.5 s used for a last landing leave room for its 1.2 s animation and the dust.
void GameLayer::endGame(float delay) {
    stopUpdate();
    flow_.gameEnded = true;
    scheduleOnce([this](float) { showGameOver(); }, delay, kKeyShowGameOver);
}

float GameLayer::getTypingSpeed() const {
    return static_cast<float>(typist_.record().lettersPerMinute());
}

void GameLayer::showGameOver() {
    hero_->setAnimationFail();
    flow_.gameOverShown = true;
    GameResult result;
    result.mode = mode_;
    result.score = tally_.score;
    result.typingSpeed = getTypingSpeed();
    result.goldEarned = tally_.goldEarned;
    result.difficulty = difficulty_;
    result.lettersDestroyed = tally_.lettersTyped + tally_.bombLetters;
    result.playSeconds = tally_.playTime;
    // The record needs the final play time before it goes into the result on the next line.
    typist_.record().setPlaySeconds(tally_.playTime);
    result.typing = typist_.record();
    // Booked before any view of it is built, so a game over screen that fails loses nothing.
    bookGameResult(result);
    ScreenRouter::current().showGameOver(this, result);
}

void GameLayer::onPushNotification() {
    if (getChildByTag(kTagPause) != nullptr || flow_.gameEnded) {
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
    // Walks the tree with its own stack. The overlay is skipped before its children are pushed, so
    // its whole subtree keeps running. Each paused node is held by reference, so one removed from
    // the screen meanwhile still exists when resumeWorld reaches it.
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

// Resumes the recorded nodes instead of walking the tree again, then clears the list to drop the
// references that kept them alive.
void GameLayer::resumeWorld() {
    resume();
    for (const engine::RefPtr<engine::Node>& node : pausedWorld_) {
        node->resume();
    }
    pausedWorld_.clear();
}

void GameLayer::pauseLayerDidExit(PauseLayer* layer) {
    (void)layer;
    // The world has to run again first, because pauseWorld also stopped this screen's own timers.
    // After that a pending start begins play, a running game gets its update back, and a held one
    // waits for releaseHold.
    resumeWorld();
    if (flow_.startPending) {
        beginPlay();
    } else if (flow_.playStarted && !flow_.held && !flow_.gameEnded) {
        // Resuming during the entrance leaves the start of play to the entrance's end.
        startUpdate();
    }
}

// An enemy that is not in the list only has its typing progress forgotten, so a second call does
// no harm. Erasing keeps the order, which update relies on when it takes the last entry as the
// newest. The list's reference goes with it, so a caller that still uses the enemy needs another
// one, as update has in its snapshot.
void GameLayer::removeFromEnemyList(Enemy* enemy) {
    typist_.forget(enemy);
    auto it = std::find_if(enemies_.begin(), enemies_.end(),
                           [enemy](const engine::RefPtr<Enemy>& e) { return e.get() == enemy; });
    if (it != enemies_.end()) {
        enemies_.erase(it);
    }
}

} // namespace vexbolt
