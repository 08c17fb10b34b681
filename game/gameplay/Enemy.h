#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "engine/label.h"
#include "engine/nine_slice.h"
#include "engine/skeleton.h"
#include "engine/value.h"
#include "gameplay/EnemyDelegate.h"

namespace vexbolt {

// The kinds of enemy, by the words they carry (see Enemy::createWithFile).
enum kEnemyKind {
    kEnemyKindSingle = 0,
    kEnemyKindDouble = 1,
    kEnemyKindTriple = 2,
    kEnemyKindMiniBoss = 3,
    kEnemyKindSuperBoss = 4,
};

// One falling enemy: a skeleton carrying a plate with its word. It tracks how
// much of the word has been typed and tells its delegate when the word is
// complete. The play screen moves it; the enemy only animates, shows its
// letters and reacts to typed characters. A super boss is an Enemy too: it
// releases children through its delegate and reports when all were destroyed.
//
// Placement: the enemy's position is the centre of its box (its skeleton's setup bounds).
//
// Spawn mark: the node's tag. The default tag (-1) means the enemy may still
// call the next wave; the play screen sets it to 0 once it has.
class Enemy : public engine::SkeletonNode {
public:
    // Letters already typed: green, at least 4.5:1 against the lighter end of the navy plate.
    static constexpr engine::Color4B kTypedColor{90, 235, 110, 255};
    // Timer keys armed on the enemy.
    static constexpr const char* kKeyRemoveEnemy = "kKeyRemoveEnemy";
    static constexpr const char* kKeyCreateChild = "kKeyCreateChild";

    // Builds the kind's skeleton ("Mob_single", "Mob_double", "Mob_tripple",
    // "Miniboss", "Superboss" + ".json" / ".atlas") at scale 1, idle, with its
    // text bar hidden. A missing skeleton gives an empty (zero-size) enemy that
    // still works, after a log line from the skeleton loader.
    static Enemy* createWithFile(kEnemyKind kind);
    // Skeleton base name of a kind ("Mob_single", ...).
    static const char* skeletonBaseName(kEnemyKind kind);

    virtual EnemyDelegate* getDelegate() const { return delegate_; }
    // Not owned.
    virtual void setDelegate(EnemyDelegate* delegate) { delegate_ = delegate; }
    // True for a single enemy released by a super boss.
    virtual bool getChildBoss() const { return childBoss_; }
    virtual void setChildBoss(bool childBoss) { childBoss_ = childBoss; }
    // True for the super boss in play (set by the play screen).
    virtual bool getIsBoss() const { return isBoss_; }
    virtual void setIsBoss(bool isBoss) { isBoss_ = isBoss; }

    kEnemyKind getKind() const { return kind_; }
    // Sideways direction, -1 or +1 (only mini-bosses move sideways).
    int getDirection() const { return direction_; }
    void setDirection(int direction) { direction_ = direction < 0 ? -1 : 1; }
    void reverseDirection() { direction_ = -direction_; }
    bool getIsLanded() const { return landed_; }

    // Shows `text` on the plate, one label per non-blank byte; typed progress
    // starts over. Whitespace leaves a 6-point gap before the next letter.
    void setText(const std::string& text);
    // Keeps `list` as the word list and shows its first entry. `list` must not be empty.
    void setListText(const std::vector<std::string>& list);
    const std::vector<std::string>& getListText() const { return listText_; }
    // The shown text without its whitespace (the letters in order).
    std::string getLetters() const;
    // Number of letters shown (labels on the plate).
    int getLetterCount() const { return static_cast<int>(letterLabels_.size()); }
    // Leading letters already typed correctly.
    int getTypedCount() const { return typedCount_; }
    // The label of letter `index` (0-based), or null.
    engine::Label* getLetterLabel(int index) const;
    engine::NineSliceSprite* getTextBar() const { return textBar_.get(); }
    // True while the player has typed part of the word: the plate is outlined.
    bool isTargeted() const;
    // A short side-to-side shake, back where it started: how a miss shows on a key or a word.
    static void shake(engine::Node* node);
    // The centre of the enemy's box in its own coordinates: where its position puts it on the
    // screen, and where the ice and the explosion sit on it.
    engine::Vec2 getBoxCentre() const {
        return {getContentSize().width * 0.5f, getContentSize().height * 0.5f};
    }

    // Offers one typed character. A match paints the next letter red and
    // advances; a mismatch paints the typed letters white and starts over. The
    // last letter of an enemy other than the super boss reports
    // `enemyDidFall(this, true)`, then destroys it 0.5 s later and removes it
    // from the screen 0.72 s after that.
    void checkNewLetter(const std::string& typed);

    // Super boss only (other kinds ignore it): `children` in all, then the
    // entrance (1.5 s, from where it was placed down to its resting height)
    // and a release of up to 4 children every 4 s.
    void setSuperBoss(int children);
    // Super boss: the height (of its centre, in its parent) where the entrance settles when that is
    // more than 210 below where it was placed. Set before `setSuperBoss`.
    void setSuperBossRestY(float y) { superBossRestY_ = y; }
    // Super boss: how many children each release brings (at least 1; 4 unless set) and the seconds
    // between releases (above 0; 4 unless set). Set before `setSuperBoss`.
    void setReleaseCadence(int childrenPerRelease, float secondsBetween) {
        releaseSize_ = std::max(1, childrenPerRelease);
        releaseSeconds_ = secondsBetween > 0 ? secondsBetween : 4.0f;
    }
    // A child of this super boss was destroyed; the last one reports `enemySuperBossDie`.
    void setChildBossDie();
    bool getIsStillReleasing() const { return stillReleasing_; }
    bool getIsAllChildrenKilled() const { return allChildrenKilled_; }
    int getChildrenTotal() const { return childrenTotal_; }
    int getChildrenKilled() const { return childrenKilled_; }
    int getChildrenToRelease() const { return childrenToRelease_; }

    // "Idle", looping.
    void setAnimationIdle();
    // Destroyed: sound, text hidden, "Lose" once, the "Effect" explosion on top.
    void setAnimationFall();
    // Landed: marks it landed, sound, text hidden, "Win" once.
    void setAnimationLand();
    // "Drop_mob" once, then "Idle" looping.
    void setAnimationCreateChild();

protected:
    explicit Enemy(kEnemyKind kind);
    ~Enemy() override;
    bool initEnemy();

private:
    void releaseChildren();
    void decorateTextBar();

    EnemyDelegate* delegate_ = nullptr;
    bool childBoss_ = false;
    bool isBoss_ = false;
    int direction_ = 1;
    bool stillReleasing_ = true;
    bool allChildrenKilled_ = false;
    bool landed_ = false;
    int childrenTotal_ = 0;
    int childrenKilled_ = 0;
    int childrenToRelease_ = 0;
    std::vector<engine::RefPtr<engine::Label>> letterLabels_;
    int typedCount_ = 0;
    engine::RefPtr<engine::NineSliceSprite> textBar_;
    kEnemyKind kind_;
    int listIndex_ = 0;
    float superBossRestY_ = 1e9f;
    int releaseSize_ = 4;
    float releaseSeconds_ = 4.0f;
    std::vector<std::string> listText_;
};

} // namespace vexbolt
