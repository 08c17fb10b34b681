/*
 * Builds a falling enemy, lays its word out as one label per letter on a plate, and advances
 * through the letters as characters are offered. Setting a word rebuilds the labels, resets the
 * progress and then refits the plate's decoration. Matching characters move the typed count
 * forward until the last one reports to the delegate and starts a timed fall and removal. A super
 * boss takes another path: its entrance ends by arming a timer that hands out children in batches,
 * and a separate count of destroyed children decides when it dies.
 */
#include "gameplay/Enemy.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "engine/action.h"
#include "engine/atlas.h"
#include "engine/button.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/sprite.h"
#include "gameplay/GameObject.h"
#include "model/GameRandom.h"
#include "screens/ScreenKit.h"
#include "services/SoundManager.h"

namespace vexbolt {

using engine::Label;
using engine::NineSliceSprite;
using engine::RefPtr;
using engine::Vec2;

namespace {

constexpr float kLetterFontSize = 26;
constexpr float kTextBarHeight = 45;
constexpr float kFirstLetterX = 15;
constexpr float kGapWidth = 6;
constexpr float kTextBarPadding = 30;
constexpr const char* kDecorationName = "narrow";
constexpr engine::Color4B kUntypedColor{255, 255, 255, 255};
constexpr engine::Color4B kTypedColor = vexbolt::Enemy::kTypedColor;
// This name doubles as state: isTargeted looks the outline up by it, so adding or removing that
// child is what marks the word as begun or not.
constexpr const char* kOutlineName = "outline";

// The outline round the plate of the word being typed, in the typed letters' colour.
class WordOutline : public engine::Node {
public:
    static WordOutline* create() { return engine::autoreleased(new WordOutline()); }
    void draw(engine::Renderer& renderer, const engine::DrawState& state) override {
        // The size is read from the parent at draw time, so the ring follows the plate without
        // being resized itself.
        if (engine::Node* plate = getParent()) {
            const engine::Size size = plate->getContentSize();
            engine::drawFocusRingAround(renderer, state, engine::Rect(0, 0, size.width, size.height),
                                        kTypedColor);
        }
    }
};

// The row of decoration pieces along the plate's top: one picture repeated side by side, drawn in
// one call (each piece is a node of its own otherwise, set up and drawn one by one).
class DecorationRow : public engine::Node {
public:
    static DecorationRow* create(engine::SpriteFrame* frame, int count) {
        auto* row = engine::autoreleased(new DecorationRow());
        row->frame_ = frame;
        row->count_ = count;
        const engine::Size piece = frame->getOriginalSize();
        // With pieces 20 wide and a count of 3 the row is 60 wide, and draw places the copies from
        // 0, 20 and 40.
        row->setContentSize({piece.width * static_cast<float>(count), piece.height});
        return row;
    }
    void draw(engine::Renderer& renderer, const engine::DrawState& state) override {
        engine::Texture* texture = frame_->getTexture();
        if (texture == nullptr || texture->width() == 0 || texture->height() == 0 || count_ <= 0) {
            return;
        }
        const float tw = static_cast<float>(texture->width()), th = static_cast<float>(texture->height());
        const engine::Rect& source = frame_->getRect();
        const float u0 = source.minX() / tw, u1 = source.maxX() / tw;
        // The smaller texture y goes to the top of the piece, because the quads below pair the
        // destination's lower edge with vBottom.
        const float vTop = source.minY() / th, vBottom = source.maxY() / th;
        const engine::Rect dest = frame_->trimmedDestination();
        // Copies advance by the untrimmed width while each quad covers only the trimmed rectangle,
        // so transparent margins cut from the picture still take up their space.
        const float step = frame_->getOriginalSize().width;
        const engine::Color4B white{255, 255, 255, 255};
        // The buffers are members and are cleared rather than recreated, so later draws reuse
        // their capacity.
        vertices_.clear();
        indices_.clear();
        for (int j = 0; j < count_; ++j) {
            const float x0 = dest.minX() + step * static_cast<float>(j), x1 = x0 + dest.size.width;
            const auto first = static_cast<uint16_t>(vertices_.size());
            vertices_.push_back({{x0, dest.minY()}, {u0, vBottom}, white});
            vertices_.push_back({{x1, dest.minY()}, {u1, vBottom}, white});
            vertices_.push_back({{x1, dest.maxY()}, {u1, vTop}, white});
            vertices_.push_back({{x0, dest.maxY()}, {u0, vTop}, white});
            // Two triangles share the quad's four vertices; for the second piece first is 4,
            // giving 4, 5, 6 and 4, 6, 7.
            for (uint16_t k : {0, 1, 2, 0, 2, 3}) {
                indices_.push_back(static_cast<uint16_t>(first + k));
            }
        }
        renderer.drawTriangles(texture, vertices_.data(), vertices_.size(), indices_.data(), indices_.size(),
                               state);
    }
    bool drawsInsideContent() const override { return true; }

private:
    RefPtr<engine::SpriteFrame> frame_;
    int count_ = 0;
    std::vector<engine::Vertex> vertices_;
    std::vector<uint16_t> indices_;
};

// The plate when its picture is missing from the atlases: same layout, draws nothing.
class BlankPlate : public NineSliceSprite {
public:
    static BlankPlate* create() { return engine::autoreleased(new BlankPlate()); }
};

// What a formatted stream skips between words.
bool isBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

Label* createLetter(const std::string& letter) {
    return createLabel(letter, kLetterFontSize);
}

} // namespace

// The result is the stem of both skeleton file names, so its spelling has to match the files. The
// return after the switch serves only values outside the enumerators.
const char* Enemy::skeletonBaseName(kEnemyKind kind) {
    switch (kind) {
    case kEnemyKindSingle:
        return "Mob_single";
    case kEnemyKindDouble:
        return "Mob_double";
    case kEnemyKindTriple:
        return "Mob_tripple";
    case kEnemyKindMiniBoss:
        return "Miniboss";
    case kEnemyKindSuperBoss:
        return "Superboss";
    }
    return "Mob_single";
}

Enemy* Enemy::createWithFile(kEnemyKind kind) {
    auto* enemy = new Enemy(kind);
    std::string base = skeletonBaseName(kind);
    // The order matters: initEnemy starts an animation and reads the content size, both of which
    // need the skeleton set up by initWithFile. On failure the release gives up the reference that
    // new created.
    if (!enemy->initWithFile(base + ".json", base + ".atlas", 1.0f) || !enemy->initEnemy()) {
        enemy->release();
        return nullptr;
    }
    return engine::autoreleased(enemy);
}

Enemy::Enemy(kEnemyKind kind) : kind_(kind) {}

Enemy::~Enemy() = default;

bool Enemy::initEnemy() {
    setAnimationIdle();
    // The play screen places an enemy by the centre of its box (spawn line, landing line, spread of
    // the children), whatever the skeleton's own origin; what sits on the enemy goes by its box too.
    setAnchorPoint({0.5f, 0.5f});

    float width = getContentSize().width;
    NineSliceSprite* bar = createNineSlice("bg_text.png");
    if (bar == nullptr) {
        bar = BlankPlate::create();
    }
    textBar_ = bar;
    bar->setContentSize({width, kTextBarHeight});
    bar->setAnchorPoint({0.5f, 1.0f});
    bar->setPosition(width * 0.5f, 30);
    bar->setVisible(false);
    addChild(bar, 2);

    // An even random number gives -1 and an odd one +1, the two values the direction may hold.
    direction_ = GameRandom::shared().next() % 2 == 0 ? -1 : 1;
    return true;
}

void Enemy::setText(const std::string& text) {
    NineSliceSprite* bar = textBar_.get();
    bar->setVisible(true);
    // The labels are detached while the vector still holds them, and the count goes back to zero
    // with them, since it indexes this vector.
    for (const RefPtr<Label>& label : letterLabels_) {
        label->removeFromParent();
    }
    letterLabels_.clear();
    typedCount_ = 0;
    bar->removeChildByName(kOutlineName);

    float barHeight = bar->getContentSize().height;
    float lettersWidth = 0;
    int gaps = 0;
    bool gapBefore = false;
    // Each letter starts at the right edge of the one before, plus 6 after a blank. With letters
    // 10 wide, "ab cd" lands at 15, 25, 41 and 51.
    for (char byte : text) {
        if (isBlank(static_cast<unsigned char>(byte))) {
            ++gaps;
            gapBefore = true;
            continue;
        }
        Label* label = createLetter(std::string(1, byte));
        label->setAnchorPoint({0, 0.5f});
        float x = kFirstLetterX;
        if (!letterLabels_.empty()) {
            const Label* previous = letterLabels_.back().get();
            x = previous->getPositionX() + previous->getContentSize().width + (gapBefore ? kGapWidth : 0);
        }
        label->setPosition(x, barHeight * 0.5f);
        bar->addChild(label);
        letterLabels_.emplace_back(label);
        lettersWidth += label->getContentSize().width;
        gapBefore = false;
    }

    // The padding is twice the first letter's offset, so both ends match: "ab cd" with letters 10
    // wide gives 40 + 6 + 30 = 76, and the last letter ends at 61, 15 short of the edge. The
    // decoration is fitted afterwards because it depends on this width.
    bar->setContentSize({lettersWidth + kGapWidth * static_cast<float>(gaps) + kTextBarPadding, barHeight});
    decorateTextBar();
}

void Enemy::decorateTextBar() {
    NineSliceSprite* bar = textBar_.get();
    // The old row goes before the early returns, so a plate too narrow for one piece does not keep
    // the row of an earlier word.
    while (bar->getChildByName(kDecorationName) != nullptr) {
        bar->removeChildByName(kDecorationName);
    }
    engine::SpriteFrame* frame = engine::Atlases::instance().findFrame("narrow.png");
    if (frame == nullptr) {
        return;
    }
    float frameWidth = frame->getOriginalSize().width;
    if (frameWidth <= 0) {
        return;
    }
    float barWidth = bar->getContentSize().width;
    // Only whole pieces are used and the remainder is split between the sides: a plate 100 wide
    // with pieces of 30 takes 3, starting at 5.
    int count = static_cast<int>(barWidth / frameWidth);
    if (count <= 0) {
        return;
    }
    float start = (barWidth - static_cast<float>(count) * frameWidth) * 0.5f;
    DecorationRow* row = DecorationRow::create(frame, count);
    row->setAnchorPoint({0, 1});
    row->setPosition(start, 3);
    bar->addChild(row, -1, kDecorationName);
}

void Enemy::setListText(const std::vector<std::string>& list) {
    assert(!list.empty() && "Enemy::setListText: the word list must hold at least one word");
    listText_ = list;
    // Where assertions are compiled out, an empty list fails this test and the word already on the
    // plate stays.
    if (static_cast<size_t>(listIndex_) < listText_.size()) {
        setText(listText_[listIndex_]);
    }
}

std::string Enemy::getLetters() const {
    std::string letters;
    for (const RefPtr<Label>& label : letterLabels_) {
        letters += label->getString();
    }
    return letters;
}

Label* Enemy::getLetterLabel(int index) const {
    if (index < 0 || index >= getLetterCount()) {
        return nullptr;
    }
    return letterLabels_[index].get();
}

// Compares the character with the next untyped letter only. A completed word ignores further input
// until setText resets the count.
void Enemy::checkNewLetter(const std::string& typed) {
    if (typedCount_ >= getLetterCount()) {
        return;
    }
    Label* next = letterLabels_[typedCount_].get();
    // A miss only resets; the character is not tried again as a first letter. For "cat", typing c
    // and then c leaves the count at 0, and a third c is needed to begin again.
    if (typed != next->getString()) {
        for (int i = 0; i < typedCount_; ++i) {
            letterLabels_[i]->setTextColor(kUntypedColor);
        }
        if (typedCount_ > 0) {
            shake(textBar_.get()); // the word the miss undid
        }
        typedCount_ = 0;
        textBar_->removeChildByName(kOutlineName);
        return;
    }
    next->setTextColor(kTypedColor);
    // The count is tested before it is raised, so the outline is added once, with the first
    // letter.
    if (typedCount_++ == 0) {
        textBar_->addChild(WordOutline::create(), 3, kOutlineName);
    }
    // A completed super boss word stops here without a report, as does any enemy with no delegate,
    // and then no removal is scheduled either.
    if (typedCount_ != getLetterCount() || kind_ == kEnemyKindSuperBoss || delegate_ == nullptr) {
        return;
    }
    // The delegate may drop its last hold on the enemy other than the screen's.
    RefPtr<Enemy> keep(this);
    delegate_->enemyDidFall(this, true);
    scheduleOnce(
        [this](float) {
            setAnimationFall();
            runAction(
                engine::Sequence::create({engine::DelayTime::create(0.72f), engine::RemoveSelf::create()}));
        },
        0.5f, kKeyRemoveEnemy);
}

bool Enemy::isTargeted() const {
    return textBar_->getChildByName(kOutlineName) != nullptr;
}

void Enemy::shake(engine::Node* node) {
    constexpr float kStep = 0.04f, kReach = 7;
    // The moves are relative and sum to zero (-7 + 14 - 14 + 7) over 0.24 s, so shakes that
    // overlap still leave the node where it began.
    node->runAction(engine::Sequence::create({
        engine::MoveBy::create(kStep, {-kReach, 0}),
        engine::MoveBy::create(kStep * 2, {2 * kReach, 0}),
        engine::MoveBy::create(kStep * 2, {-2 * kReach, 0}),
        engine::MoveBy::create(kStep, {kReach, 0}),
    }));
}

void Enemy::setSuperBoss(int children) {
    if (kind_ != kEnemyKindSuperBoss) {
        return;
    }
    childrenTotal_ = children;
    childrenToRelease_ = children;
    // The boss drops in, overshoots by 150 and settles at its resting height: 210 below where it
    // was placed, or lower when the play screen asked for it (to be seen whole while it fights).
    const float drop = std::max(210.0f, getPositionY() - superBossRestY_);
    runAction(engine::Sequence::create({
        engine::MoveBy::create(0.35f, {0, -(drop + 150)}),
        engine::DelayTime::create(0.35f),
        engine::MoveBy::create(0.8f, {0, 150}),
        engine::CallFunc::create(
            [this] { schedule([this](float) { releaseChildren(); }, releaseSeconds_, kKeyCreateChild); }),
    }));
}

// Runs on each timer tick. The comparison is strict so that the final batch, even a full one,
// takes the second branch: 10 children in fours go 4, 4, 2, and 8 go 4, 4. Later ticks find
// nothing left and do nothing.
void Enemy::releaseChildren() {
    if (delegate_ == nullptr) {
        return;
    }
    if (childrenToRelease_ > releaseSize_) {
        childrenToRelease_ -= releaseSize_;
        delegate_->enemyBossCreateNewChild(releaseSize_);
    } else if (childrenToRelease_ > 0) {
        int last = childrenToRelease_;
        // The counters and the flag change before the delegate is called, so it sees the releasing
        // as finished. The boss then sinks another 150.
        childrenToRelease_ = 0;
        stillReleasing_ = false;
        delegate_->enemyBossCreateNewChild(last);
        runAction(engine::MoveBy::create(0.35f, {0, -150}));
    }
}

void Enemy::setChildBossDie() {
    ++childrenKilled_;
    // Equality makes the report happen once, on the kill that reaches the total set by
    // setSuperBoss. The flag is set first, so the delegate can already read it.
    if (childrenKilled_ == childrenTotal_) {
        allChildrenKilled_ = true;
        if (delegate_ != nullptr) {
            delegate_->enemySuperBossDie();
        }
    }
}

void Enemy::setAnimationIdle() {
    setAnimation("Idle", true);
}

void Enemy::setAnimationFall() {
    SoundManager::sharedManager()->playSound("sfx_mob_lose.mp3");
    textBar_->setVisible(false);
    setAnimation("Lose", false);
    GameObject* effect = GameObject::create("Effect");
    effect->setScale(1.6f);
    // The effect is a child of the enemy, so its position is in the enemy's own coordinates and it
    // leaves the screen along with it.
    effect->setPosition(getBoxCentre());
    addChild(effect, 99);
    effect->playAnimation("exploit");
}

void Enemy::setAnimationLand() {
    landed_ = true;
    SoundManager::sharedManager()->playSound("sfx_mob_win.mp3");
    textBar_->setVisible(false);
    setAnimation("Win", false);
}

void Enemy::setAnimationCreateChild() {
    setAnimation("Drop_mob", false);
    // Idle is queued rather than set, so it follows the drop animation instead of replacing it.
    addAnimation("Idle", true);
}

} // namespace vexbolt
