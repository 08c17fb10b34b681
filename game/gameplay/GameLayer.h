#pragma once

#include <map>
#include <string>
#include <vector>

#include "content/GameConfig.h"
#include "content/HeroModel.h"
#include "engine/button.h"
#include "engine/label.h"
#include "engine/nine_slice.h"
#include "engine/node.h"
#include "engine/sprite.h"
#include "gameplay/Enemy.h"
#include "gameplay/EnemyDelegate.h"
#include "gameplay/GameLayerState.h"
#include "gameplay/PlayKeyboard.h"
#include "gameplay/PlaySkills.h"
#include "gameplay/PlayStatusStrip.h"
#include "gameplay/PlayTyping.h"
#include "gameplay/TypingTracker.h"
#include "gameplay/WaveDirector.h"
#include "model/GameMode.h"
#include "model/GameModes.h"
#include "model/Hero.h"
#include "model/TypingRecord.h"
#include "screens/BaseLayer.h"
#include "screens/PauseLayerDelegate.h"

namespace engine {
class Scene;
}

namespace vexbolt {

class PauseLayer;

// The play screen: one game from the moment the mode is chosen until the game over screen covers
// it (the installed `ScreenRouter` shows it). Enemies carrying words fall from the top; the player
// types on the on-screen keyboard, every character goes to every enemy, and an enemy whose whole
// text is typed is shot by the hero. In Normal mode an enemy reaching the ground costs a life;
// Time Attack lasts 60 seconds. The per-frame update moves the enemies and calls the next waves; timers run
// the tutorial, the effects and the end of the game.
//
// The screen owns its parts, each a class of its own: WaveDirector (waves and word supply),
// PlayKeyboard and TypingTracker (the keys and what typing does), PlaySkills (the powers' and
// skills' rules and clocks) and PlayStatusStrip (score, level, boss and lives at the top). What
// differs between the ways to play it reads from its row of the mode table (GameModeRules). Hosts
// with a keyboard of their own type through its PlayTyping interface.
//
// The screen's own code is split over GameLayer.cpp (creation, frame loop, pause, game over),
// GameLayerWaves.cpp (enemies of a wave and their places, super boss, tutorial),
// GameLayerKeyboard.cpp (the keys' handler, shots, rewards, score) and GameLayerPowers.cpp (bomb,
// slow, freeze, lives, time, double score as the player sees them).
class GameLayer : public BaseLayer, public EnemyDelegate, public PauseLayerDelegate, public PlayTyping {
public:
    // Tags on the screen and its children.
    static constexpr int kTagPauseButton = 3;
    static constexpr int kTagBomb = 21;
    static constexpr int kTagDoubleScore = 22;
    static constexpr int kTagExtraTime = 23;
    static constexpr int kTagLifeIcon = PlayStatusStrip::kTagLifeIcon; // + i for the i-th icon
    static constexpr int kTagShiftKey = PlayKeyboard::kTagShiftKey;
    static constexpr int kTagNumberKey = PlayKeyboard::kTagNumberKey;
    // A key preview on a key, or the ice on an enemy.
    static constexpr int kTagPreview = PlayKeyboard::kTagPreview;
    static constexpr int kTagTutorial = 1234;
    static constexpr int kTagLevelBanner = PlayStatusStrip::kTagLevelBanner;
    // z-order of the status strip's plate; what it shows stands just above. Enemies, their
    // explosions and the skills' effects pass under it.
    static constexpr int kZStrip = PlayStatusStrip::kZ;
    static constexpr int kTagPause = 2324;
    // Timer keys on the screen.
    static constexpr const char* kKeyAppear = "kKeyAppear";
    static constexpr const char* kKeyTutorial = "kKeyTutorial";
    static constexpr const char* kKeyTutorial2 = "kKeyTutorial2";
    static constexpr const char* kKeyUntutorial = "kKeyUntutorial";
    static constexpr const char* kKeyShowGameOver = "kKeyShowGameOver";
    static constexpr const char* kKeyClearAllEnemy = "kclearAllEnemy";
    static constexpr const char* kKeyX2 = "kIsX2Scheduler";
    // Timer key on an enemy hit by the bomb.
    static constexpr const char* kKeyRemoveEnemyChild = "kKeyRemoveEnemyChild";
    // Looping sounds of the slow and freeze skills.
    static constexpr const char* kSlowLoop = PlaySkills::kSlowLoop;
    static constexpr const char* kFreezeLoop = PlaySkills::kFreezeLoop;
    // Height of the top bar (score, lives, pause button) that the super boss and the tutorial's
    // first enemy stay under.
    static constexpr float kTopBarHeight = PlayStatusStrip::kHeight;
    // Room the super boss leaves at either side of the screen.
    static constexpr float kSuperBossSideMargin = 10;
    // z-order of the slow effect: above the background, below the hero, keyboard and enemies.
    static constexpr int kZSlowEffect = 0;
    // Keyboard panel height as a share of the visible height.
    static constexpr float kPanelHeightShare = PlayKeyboard::kPanelHeightShare;

    // A new scene holding a new play screen; the caller shows it.
    static engine::Scene* createSceneWithMode(KGameMode mode);
    // The play screen, autoreleased; null when the screen base fails to initialise.
    static GameLayer* createWithMode(KGameMode mode);
    virtual bool initWithMode(KGameMode mode);

    // "k-notiffy-pause-to-game": the app went to the background. Opens the pause overlay unless
    // it is open already or the game has ended.
    void onPushNotification();
    void pauseLayerDidExit(PauseLayer* layer) override;

    // EnemyDelegate.
    void enemyDidFall(Enemy* enemy, bool remove) override;
    void enemyBossCreateNewChild(int count) override;
    void enemySuperBossDie() override;

    void update(float dt) override;
    void onExit() override;

    // --- words and waves ---
    // Loads the word table of the player's language (the character sets are the keyboard's).
    void initLetter();
    // Rebuilds the word table from the text of a word file.
    void parseLang(const std::string& text);
    // The text without newlines and with at most `limit` characters replaced by random symbols.
    std::string getSpecialStringFromString(const std::string& text, int limit);
    // One wave. Does nothing while a super boss is in play.
    void createNewEnemy();
    // Places a new enemy just above the top edge, at a random x inside the screen where its word
    // touches no other word (higher up when no x is free), with a random word of `words`, and adds
    // it to the enemy list. Nothing for a null enemy; an enemy that needs a word from an empty group is not
    // added (one log line per group).
    void addEnemy(Enemy* enemy, const std::vector<std::string>& words);
    // Releases `count` children of the super boss spread across the width.
    void createChildBoss(int count);

    // --- keyboard and typing ---
    // The keyboard part, the double-score bar and, in a game on the clock, the countdown.
    void createKeyboard();
    // Character keys and the pause button.
    void onClickItem(engine::Button* sender, engine::TouchPhase phase);

    // PlayTyping: how the hosts' keyboards type.
    bool keysLive() const override;
    bool isKeyLive(char character) const override;
    bool pressCharacter(char character) override;
    void releaseCharacter() override;
    bool isHoldingKey() const override;
    bool useBomb() override;
    bool pauseGame() override;
    void setBombKeyName(std::string_view name) override { bombKeyName_ = name; }
    void shotEnemy(Enemy* enemy);
    void addScoreEffect(int points);

    // --- power items ---
    void createLifeIcon(int count);
    void onClickPower(engine::Button* sender, engine::TouchPhase phase);
    void clearAllEnemy();
    // A triple's reward: enemies fall at 0.3 of their speed for the configured time.
    void slowEffect();
    // A mini-boss's reward: no enemy but mini-bosses falls for the configured time.
    void freezeEffect();
    void frozenAllEnemy();
    void unFrozenAllEnemy();
    void x2ScoreWithTime(int seconds);
    void addMoreTime(int seconds);
    void addMoreLife(int count);

    // --- what the screen shows, for the desktop host and tests ---
    KGameMode getMode() const { return mode_; }
    // The rules of this game: its mode's, a practice game's or the daily challenge's.
    const GameModeRules& getRules() const { return *rules_; }
    // The real total, including points the score label is still counting up.
    int getScore() const { return tally_.score; }
    // The number the score label shows now.
    int getShownScore() const { return strip_.getShownScore(); }
    int getLives() const { return tally_.lives; }
    int getLevel() const { return director_.getLevel(); }
    int getWaveCounter() const { return director_.getCounter(); }
    int getLettersTyped() const { return tally_.lettersTyped; }
    // How the player has typed in this game so far.
    const TypingRecord& getTypingRecord() const { return typist_.record(); }
    // Every word the enemy waves brought, in the order the enemies appeared.
    const std::vector<std::string>& getEnemyWords() const { return director_.getBroughtWords(); }
    // Serves `words` before the normal lists, in order: words of up to 10 letters to the enemies
    // of every wave, longer words and phrases to mini-bosses (a practice game of the player's
    // landed, missed and slow words).
    void setPracticeWords(const std::vector<std::string>& words);
    float getPlayTime() const { return tally_.playTime; }
    float getElapsedTime() const { return tally_.elapsedTime; }
    int getGoldEarned() const { return tally_.goldEarned; }
    bool isGameEnded() const { return flow_.gameEnded; }
    // True while the per-frame update runs (not during the entrance, pauses, lessons or a bomb).
    bool isPlaying() const { return flow_.updating; }
    // Letters of completed words per minute of typing time (play with something to type); 0 before
    // any.
    float getTypingSpeed() const;
    float getSmallSpeed() const { return director_.speeds().small; }
    float getWaveLine() const { return director_.speeds().waveLine; }
    // How this game is tuned (read from the settings when the screen is made; Time Attack is
    // always Standard), and the player's speed the adaptive tuning last used.
    Difficulty getDifficulty() const { return difficulty_; }
    double getAdaptiveSpeed() const { return adaptiveWpm_; }
    // Seconds of play when the first life was lost; negative while none was.
    float getFirstLifeLostAt() const { return firstLifeLostAt_; }
    // The level in play then; 0 while no life was lost.
    int getFirstLifeLostLevel() const { return firstLifeLostLevel_; }
    float getBigSpeed() const { return director_.speeds().big; }
    float getSlowTimer() const { return skills_.getSlowSeconds(); }
    float getFreezeTimer() const { return skills_.getFreezeSeconds(); }
    bool isDoubleScore() const { return skills_.isDoubleScore(); }
    bool isWavesEnabled() const { return director_.isEnabled(); }
    bool isTutorialActive() const { return flow_.tutorialActive; }
    int getTutorialStep() const { return flow_.tutorialStep; }
    // True once the end of the game was handed to the router's game over screen.
    bool isGameOverShown() const { return flow_.gameOverShown; }
    // Enemies in play, oldest first.
    const std::vector<engine::RefPtr<Enemy>>& getEnemies() const { return enemies_; }
    Enemy* getCurrentSuperBoss() const { return currentSuperBoss_; }
    Hero* getHero() const { return hero_; }
    HeroModel* getCurrentHero() const { return currentHeroModel_.get(); }
    const std::vector<std::string>& getWords(const std::string& group) const;
    const std::vector<std::string>& getLetterSet() const { return keyboard_.getLetters(); }
    const std::vector<std::string>& getCapitalSet() const { return keyboard_.getCapitals(); }
    const std::vector<std::string>& getSymbolSet() const { return keyboard_.getSymbols(); }
    engine::NineSliceSprite* getLetterPanel() const { return keyboard_.getLetterPanel(); }
    engine::NineSliceSprite* getCapitalsPanel() const { return keyboard_.getCapitalsPanel(); }
    engine::NineSliceSprite* getSymbolsPanel() const { return keyboard_.getSymbolsPanel(); }
    engine::Button* getShiftKey() const { return keyboard_.getShiftKey(); }
    engine::Button* getNumberKey() const { return keyboard_.getNumberKey(); }
    engine::Button* getPauseButton() const { return hud_.pauseButton; }
    engine::Button* getBombButton() const { return hud_.bombButton; }
    engine::Label* getBombLabel() const { return hud_.bombLabel; }
    engine::Label* getScoreLabel() const { return strip_.getScoreLabel(); }
    engine::ColorLayer* getStrip() const { return strip_.getPlate(); }
    engine::Label* getLevelLabel() const { return strip_.getLevelLabel(); }
    engine::Label* getBossLabel() const { return strip_.getBossLabel(); }
    // Time Attack only; null in Normal mode.
    engine::Label* getCountdownLabel() const { return hud_.countdownLabel; }
    engine::NineSliceSprite* getDoubleScoreBar() const { return hud_.doubleScoreBar; }
    // The key of a character on the panel that holds it (letters, capitals or symbols); null for
    // a character the keyboard does not have.
    engine::Button* keyForCharacter(const std::string& character) const;
    // The key of `character` when a finger could press it now (enabled, nothing covering it);
    // null otherwise.
    engine::Button* pressableKeyFor(const std::string& character) const;
    // Presses `key` the way a finger types it through the stage's input: taps shift or 123 first
    // when the key's panel is hidden, then touches the key down. Returns the point touched; the
    // caller ends the touch there. The physical keyboard and the tests type through this.
    engine::Vec2 touchDownKey(engine::Button* key);

protected:
    explicit GameLayer(KGameMode mode);
    ~GameLayer() override;

private:
    // GameLayer.cpp
    void startPlay();
    void beginPlay();
    void startUpdate();
    void stopUpdate();
    // A lesson or the second after a bomb holds the update; ending the hold restarts it unless the
    // game is paused or over meanwhile, and resuming from a pause does not end a hold.
    void holdUpdate();
    void releaseHold();
    void moveEnemy(Enemy* enemy, float dt);
    void landEnemy(Enemy* enemy);
    // The dust of a landing, standing on `groundY` (the bottom of the landed enemy's box).
    void groundEffect(float groundY);
    void checkSuperBossEscape();
    void endGame(float delay);
    void showGameOver();
    void openPause();
    // While the pause overlay shows, the game world (this screen and everything on it but the
    // overlay) stands still; resuming lets it go on where it stood.
    void pauseWorld(engine::Node* overlay);
    void resumeWorld();
    void restartMusic();
    void removeFromEnemyList(Enemy* enemy);
    float landingLine(const Enemy* enemy) const;
    // GameLayerWaves.cpp
    void addTutorialOverlay(const std::string& text, float wrapWidth, float y);
    void tutorialStart();
    void tutorialEndTyping();
    void tutorialBombLesson();
    // Brings the strip's level and super boss figures up to date; a new level also shows a banner.
    void refreshStrip();
    void endTutorial();
    // Leaves the lessons for a later game, when no enemy has anything to type (no word text).
    void skipTutorial();
    const std::vector<std::string>& wordGroup(const std::string& key) const;
    // Where an enemy's word plate is on the screen.
    engine::Rect plateBox(const Enemy* enemy) const;
    // Moves a new enemy so that its plate touches no live enemy's plate: to another x between
    // `lowestX` and `highestX` when `mayMoveSideways` and there is room, else higher up.
    void keepPlateClear(Enemy* enemy, float lowestX, float highestX, bool mayMoveSideways);
    // Sets the fall speeds and the wave line for the current level: Standard's, or the adaptive
    // tuning's for the player's speed now.
    void tuneLevel(int previousLevel);
    // GameLayerKeyboard.cpp
    // Taps `node` at its centre through the stage's input, lifting a held key first.
    void tapThroughInput(engine::Node* node);
    // The window was resized: the screen follows the new visible width while play goes on (the
    // background, the status strip, the keyboard and hero, the enemies kept inside the screen).
    void layoutForWindow();
    void giveRewards(Enemy* enemy, bool remove);
    // The enemy a press is meant for: the one typed furthest (the lowest among equals), else the
    // lowest with untyped text; null when nothing is left to type.
    Enemy* typingTarget() const;
    // Books an enemy's text in the typing record, completed or landed, and forgets its progress.
    void recordWordOf(Enemy* enemy, bool landed);
    void addGold(int gold);
    // GameLayerPowers.cpp
    void floatingText(const std::string& text);
    void refreshBombButton();

    KGameMode mode_;
    const GameModeRules* rules_;
    Enemy* currentSuperBoss_ = nullptr; // in the enemy list or on the screen while set
    engine::RefPtr<GameConfig> gameConfig_;
    engine::RefPtr<HeroModel> currentHeroModel_;
    Hero* hero_ = nullptr;
    std::vector<engine::RefPtr<Enemy>> enemies_;
    engine::Size visibleSize_;
    engine::Vec2 visibleOrigin_;
    PlayFlow flow_;
    GameTally tally_;
    PlaySkills skills_;
    WaveDirector director_;
    PlayKeyboard keyboard_;
    PlayStatusStrip strip_;
    PlayHud hud_;
    TypingTracker typist_;
    std::vector<engine::RefPtr<engine::Node>> pausedWorld_; // what pauseWorld paused, to resume
    Difficulty difficulty_ = Difficulty::Standard;
    // The speeds of the player's recent Normal games, most recent last, for the adaptive tuning.
    std::vector<double> recentWpm_;
    double adaptiveWpm_ = 0;
    // Adaptive: the share of the player's speed the game asks for; a lost life eases it, and it
    // comes back a step a level.
    double relief_ = 1;
    float firstLifeLostAt_ = -1;
    int firstLifeLostLevel_ = 0;
    std::string bombKeyName_;
};

} // namespace vexbolt
