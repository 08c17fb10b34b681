/*
 * Draws the bar along the top of the play screen with score, level, boss count and life icons, and
 * animates changes to them. build creates the plate and labels and must come first, since the
 * other methods use the stored screen and labels unchecked. place can be called again whenever the
 * visible area changes; the life icons follow the pause button through placeLifeIcons instead. The
 * shown level, shown score and target score are remembered, so repeated calls do not replay a
 * banner or lower the score.
 */
#include "gameplay/PlayStatusStrip.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/action.h"
#include "engine/label.h"
#include "engine/node.h"
#include "gameplay/Enemy.h"
#include "gameplay/GameLayerArt.h"
#include "screens/ScreenKit.h"

namespace vexbolt {

void PlayStatusStrip::build(engine::Node* screen, engine::Rect visible) {
    screen_ = screen;
    // A dark plate over everything that moves, so the figures stay readable.
    plate_ = engine::ColorLayer::create({10, 14, 40, 255}, visible.size.width, kHeight);
    screen->addChild(plate_, kZ);

    scoreLabel_ = createLabel("0", 42, engine::TextAlign::Left, 0, gameart::kScoreFont);
    scoreLabel_->setTextColor({255, 114, 0, 255});
    scoreLabel_->setAnchorPoint({0, 1});
    screen->addChild(scoreLabel_, kZ + 1);

    levelLabel_ = createLabel("", 26, engine::TextAlign::Left, 0, gameart::kScoreFont);
    levelLabel_->setTextColor({255, 236, 170, 255});
    levelLabel_->setAnchorPoint({0, 0});
    screen->addChild(levelLabel_, kZ + 1);
    bossLabel_ = createLabel("", 26, engine::TextAlign::Right, 0, gameart::kScoreFont);
    bossLabel_->setTextColor({255, 150, 150, 255});
    bossLabel_->setAnchorPoint({1, 0});
    bossLabel_->setVisible(false);
    screen->addChild(bossLabel_, kZ + 1);
    // Comes last because place moves the plate and all three labels.
    place(visible);
}

void PlayStatusStrip::place(engine::Rect visible) {
    // Kept for showLevel, which centres its banner in this area later on.
    visible_ = visible;
    const float w = visible.size.width;
    const float h = visible.size.height;
    const engine::Vec2 o = visible.origin;
    plate_->setContentSize({w, kHeight});
    plate_->setPosition(o.x, o.y + h - kHeight);
    scoreLabel_->setPosition(o.x + 30, o.y + h - 10);
    // The level and boss labels are anchored at their bottom, 4 above the plate's lower edge,
    // while the score hangs from its top.
    levelLabel_->setPosition(o.x + 30, o.y + h - kHeight + 4);
    bossLabel_->setPosition(o.x + w - 20, o.y + h - kHeight + 4);
}

void PlayStatusStrip::createLifeIcons(int count, const engine::Node* pauseButton) {
    for (int i = 0; i < count; ++i) {
        engine::Sprite* icon = createSprite("icon_health.png");
        icon->setAnchorPoint({1, 1});
        // Icons get consecutive tags from kTagLifeIcon; placeLifeIcons and showLifeIcon find them
        // by these.
        screen_->addChild(icon, kZ + 1, kTagLifeIcon + i);
    }
    placeLifeIcons(pauseButton);
}

void PlayStatusStrip::placeLifeIcons(const engine::Node* pauseButton) {
    const float pauseX = pauseButton->getPositionX();
    const float pauseY = pauseButton->getPositionY();
    const float pauseWidth = pauseButton->getContentSize().width;
    // Runs until a tag is missing, so the tags must have no gap. With the pause button at x 700
    // and 80 wide, and icons 40 wide, the right edges fall at 600, 555, 510 and so on.
    for (int i = 0;; ++i) {
        engine::Node* icon = screen_->getChildByTag(kTagLifeIcon + i);
        if (icon == nullptr) {
            return;
        }
        const float iconWidth = icon->getContentSize().width;
        icon->setPosition(pauseX - static_cast<float>(i) * (iconWidth + 5) - pauseWidth - 20, pauseY);
    }
}

void PlayStatusStrip::showLifeIcon(int index, bool shown) {
    if (engine::Node* icon = screen_->getChildByTag(kTagLifeIcon + index)) {
        // Hidden rather than removed, which keeps the run of tags whole for placeLifeIcons.
        icon->setVisible(shown);
    }
}

void PlayStatusStrip::showLevel(int level) {
    if (level == shownLevel_) {
        return;
    }
    // 0 stands for no level shown yet: the first level sets the label without a banner.
    const bool first = shownLevel_ == 0;
    shownLevel_ = level;
    const std::string text = "LEVEL " + std::to_string(level);
    levelLabel_->setString(text);
    if (first) {
        return;
    }
    // A short banner across the middle: grows in, stands, fades.
    screen_->removeChildByTag(kTagLevelBanner);
    engine::Label* banner = createLabel(text, 72, engine::TextAlign::Center, 0, gameart::kScoreFont);
    banner->setTextColor({255, 236, 170, 255});
    banner->setPosition(visible_.origin.x + visible_.size.width * 0.5f,
                        visible_.origin.y + visible_.size.height * 0.62f);
    banner->setScale(0.5f);
    // The banner lasts 0.2 + 0.9 + 0.4 = 1.5 seconds and then removes itself; a level change
    // before that replaces it.
    banner->runAction(engine::Sequence::create({
        engine::ScaleTo::create(0.2f, 1.0f),
        engine::DelayTime::create(0.9f),
        engine::FadeOut::create(0.4f),
        engine::RemoveSelf::create(),
    }));
    screen_->addChild(banner, kZ, kTagLevelBanner);
}

void PlayStatusStrip::showBoss(const Enemy* boss) {
    const bool fight =
        boss != nullptr && boss->getKind() == kEnemyKindSuperBoss && boss->getChildrenTotal() > 0;
    if (fight) {
        // With 10 children in total and 7 killed the label reads "BOSS: 3 LEFT"; a kill count
        // above the total shows 0.
        const int left = std::max(0, boss->getChildrenTotal() - boss->getChildrenKilled());
        bossLabel_->setString("BOSS: " + std::to_string(left) + " LEFT");
    }
    bossLabel_->setVisible(fight);
}

void PlayStatusStrip::countScore(int steps, int total) {
    // The target can only rise, so a late call with a smaller total does not pull the score back.
    scoreTarget_ = std::max(scoreTarget_, total);
    // Also keeps a negative count from turning into a huge unsigned repeat below.
    if (steps <= 0) {
        return;
    }
    engine::Label* label = scoreLabel_;
    scoreLabel_->runAction(engine::Sequence::create({
        engine::ScaleTo::create(0.08f, 1.14f),
        engine::Repeat::create(engine::Sequence::create({
                                   engine::CallFunc::create([this, label] {
                                       // Counts one point per repeat and stops at the target, even
                                       // when several counts overlap. From 10 with a target of 15,
                                       // eight steps reach 15 on the fifth and stay there.
                                       shownScore_ = std::min(shownScore_ + 1, scoreTarget_);
                                       char text[16];
                                       std::snprintf(text, sizeof text, "%d", shownScore_);
                                       label->setString(text);
                                   }),
                                   engine::DelayTime::create(0.001f),
                               }),
                               static_cast<unsigned>(steps)),
        engine::ScaleTo::create(0.08f, 1.0f),
    }));
}

} // namespace vexbolt
