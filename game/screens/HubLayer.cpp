/*
 * Draws the status bar with energy, gold and gems and keeps it in step with the player's profile.
 * `init` builds three tappable frames on one row and fills them from `UserManager`; afterwards
 * four notifications refresh them. The life, gold and gem notifications serve merely as signals,
 * and the amounts are read again from `UserManager`, while the timer notification carries its own
 * number. Taps on the frames go to the delegate with the frame's tag. Labels and icons may be null
 * when they could not be made, so code that updates them checks first.
 */
#include "screens/HubLayer.h"

#include <cstdio>
#include <string>

#include "Notifications.h"
#include "content/GameUtils.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/notification.h"
#include "engine/progress_bar.h"
#include "engine/sprite.h"
#include "engine/stage.h"
#include "engine/value.h"
#include "profile/UserManager.h"
#include "screens/ScreenFit.h"
#include "screens/ScreenKit.h"
#include "services/SoundManager.h"

namespace vexbolt {
namespace {

// Length in seconds of the wait that the countdown shows; the timer notification reports the time
// elapsed, which is subtracted from this.
constexpr int kRegenerationSeconds = 300;
// Room kept free at the screen's sides.
constexpr float kSideMargin = 4;
constexpr engine::Color4B kTextEdge{29, 37, 71, 255}; // the frames' navy

// Minutes and seconds, each padded to two digits: 255 gives 255 / 60 = 4 and 255 % 60 = 15, so
// "04:15". `snprintf` is bounded by the buffer, so a larger number would be cut and not overrun
// it.
std::string countdownText(int seconds) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", seconds / 60, seconds % 60);
    return text;
}

} // namespace

HubLayer* HubLayer::create() {
    auto* layer = new HubLayer();
    return engine::createWithInit(layer, layer->init());
}

// The subscriptions exist before `init` has made any label, which is one reason the handlers test
// their pointers. Each lambda holds `this`, so the destructor must remove them all.
HubLayer::HubLayer() {
    auto& bus = engine::NotificationBus::instance();
    bus.addObserver(this, notify::kChangeUserLife,
                    [this](engine::RefCounted* o) { onPushNotificationChangeLife(o); });
    bus.addObserver(this, notify::kChangeUserGold,
                    [this](engine::RefCounted* o) { onPushNotificationChangeGold(o); });
    bus.addObserver(this, notify::kChangeUserGem,
                    [this](engine::RefCounted* o) { onPushNotificationChangeGem(o); });
    bus.addObserver(this, notify::kUpdateTimerCountdown,
                    [this](engine::RefCounted* o) { onPushNotificationChangeTimer(o); });
}

HubLayer::~HubLayer() {
    engine::NotificationBus::instance().removeAllObservers(this);
    // The delegate is only forgotten here, not released.
    delegate_ = nullptr;
}

// Builds the frames from the middle outwards: energy first, then gold and gems placed from its
// edges. The layout rules are registered last, once the row has its children.
bool HubLayer::init() {
    const engine::Size visible = engine::Stage::instance().getVisibleSize();
    if (!initWithColor({0, 0, 0, 0}, visible.width, kHeight)) {
        return false;
    }
    UserManager* user = UserManager::getInstance();
    // The three frames stand on one row centred in the bar, which is scaled down as a whole where
    // the screen is too narrow for it.
    engine::Node* row = engine::Node::create();
    // The row is as large as the bar and centred on it, so positions worked out from the bar's
    // size also hold inside the row, and scaling the row shrinks it about its middle.
    row->setContentSize(getContentSize());
    row->setAnchorPoint({0.5f, 0.5f});
    row->setPosition(0.5f * getContentSize().width, 0.5f * getContentSize().height);
    addChild(row);
    auto handler = [this](engine::Button* sender, engine::TouchPhase phase) { onClickAdd(sender, phase); };
    // Makes a button with its tag and handler but leaves it without a parent; the caller positions
    // it and adds it to the row.
    auto makeFrame = [&](const char* frame, int tag) {
        engine::Button* button = createButton(frame, frame, frame);
        if (button != nullptr) {
            button->setTag(tag);
            button->setTouchHandler(handler);
        }
        return button;
    };

    // Energy in the middle, with the countdown and its watch hanging under the frame's right end.
    engine::Button* energy = makeFrame("khung_lifelimit.png", kTagEnergy);
    if (energy != nullptr) {
        energy->setPosition(0.5f * getContentSize().width, 0.5f * getContentSize().height);
        row->addChild(energy);
        const engine::Size size = energy->getContentSize();
        energyBar_ = engine::ProgressBar::createWithFrame(artFrame("power_lifelimit.png"));
        if (energyBar_ != nullptr) {
            energyBar_->setPosition(0.5f * size.width, 0.5f * size.height);
            energy->addChild(energyBar_);
        }
        // The icon is centred on the frame's left edge, so half of it reaches into the frame. The
        // text starts after that half plus a gap: an icon 60 wide puts the label at 30 + 5 = 35.
        engine::Sprite* icon = addSprite(energy, "life limit.png", {0.5f, 0.5f}, {0, 0.5f * size.height});
        const float iconRight = icon != nullptr ? 0.5f * icon->getContentSize().width : 0;
        energyLabel_ = createLabel("", 30, engine::TextAlign::Left, 0, kDisplayFont);
        if (energyLabel_ != nullptr) {
            // White on the yellow bar needs a dark edge to be read.
            energyLabel_->enableOutline(kTextEdge, 2);
            energyLabel_->setAnchorPoint({0, 0.5f});
            energyLabel_->setPosition(iconRight + 5, 0.5f * size.height);
            energy->addChild(energyLabel_);
        }
        // Starts as "00:00" so that it has a width to measure for the watch; the first timer
        // notification replaces the text.
        countdownLabel_ = createLabel(countdownText(0), 30, engine::TextAlign::Left, 0, kDisplayFont);
        float watchX = size.width;
        if (countdownLabel_ != nullptr) {
            countdownLabel_->setAnchorPoint({1, 1});
            countdownLabel_->setPosition(size.width, -8);
            energy->addChild(countdownLabel_);
            // The watch ends 5 units left of the countdown: a frame 200 wide with a text 80 wide
            // gives 200 - 80 - 5 = 115. The spot is worked out once from "00:00" and does not
            // follow later changes in text width.
            watchX = size.width - countdownLabel_->getContentSize().width - 5;
        }
        watchIcon_ = addSprite(energy, "watch.png", {1, 1}, {watchX, -8});
        addSprite(energy, "add_icon.png", {1, 0.5f}, {size.width, 0.55f * size.height});
    }
    // Without the energy frame, its centre falls back to the middle of the bar and its half width
    // to 0, so gold and gems still have a place to be measured from.
    const engine::Vec2 energyPos = energy != nullptr
                                       ? energy->getPosition()
                                       : engine::Vec2(0.5f * getContentSize().width, 0.5f * kHeight);
    const float energyHalf = energy != nullptr ? 0.5f * energy->getContentSize().width : 0;

    // Gold on the left and gems on the right: icon on the frame's left edge, amount, plus sign.
    auto fillAmountFrame = [&](engine::Button* frame, const char* iconFrame, float labelGap) {
        const engine::Size size = frame->getContentSize();
        engine::Sprite* icon = addSprite(frame, iconFrame, {0.5f, 0.5f}, {0, 0.5f * size.height});
        const float iconRight = icon != nullptr ? 0.5f * icon->getContentSize().width : 0;
        engine::Label* label = createLabel("", 30, engine::TextAlign::Left, 0, kDisplayFont);
        if (label != nullptr) {
            label->setAnchorPoint({0, 0.5f});
            label->setPosition(iconRight + labelGap, 0.5f * size.height);
            frame->addChild(label, 2);
        }
        addSprite(frame, "add_icon.png", {1, 0.5f}, {size.width - 10, 0.55f * size.height});
        return label;
    };
    if (engine::Button* gold = makeFrame("khung_gold_diamond.png", kTagGold)) {
        // Gold is anchored at its right edge and gems at their left, so both grow away from the
        // energy frame. With energy 200 wide and centred at 320, gold ends at 320 - 100 - 20 = 200
        // and gems start at 320 + 100 + 40 = 460.
        gold->setAnchorPoint({1, 0.5f});
        gold->setPosition(energyPos.x - energyHalf - 20, energyPos.y);
        row->addChild(gold);
        goldLabel_ = fillAmountFrame(gold, "gold.png", 5);
    }
    if (engine::Button* gem = makeFrame("khung_gold_diamond.png", kTagGem)) {
        gem->setAnchorPoint({0, 0.5f});
        gem->setPosition(energyPos.x + energyHalf + 40, energyPos.y);
        row->addChild(gem);
        gemLabel_ = fillAmountFrame(gem, "diamond.png", -3);
    }

    // The labels were made empty, so the first values are written here; the notifications bring
    // only later changes.
    updateEnergy();
    if (goldLabel_ != nullptr) {
        goldLabel_->setString(GameUtils::formatThousandSeparator(user->getCurrentGold()));
    }
    if (gemLabel_ != nullptr) {
        gemLabel_->setString(GameUtils::formatThousandSeparator(user->getCurrentGem()));
    }
    // The bar spans the screen, its row in the middle, scaled down where the screen is too narrow
    // for it. Only the width binds: the countdown hangs under the bar on purpose.
    keepLayout(this, [this] { setContentSize({engine::Stage::instance().getVisibleSize().width, kHeight}); });
    spanVisibleWidth(row);
    keepChildrenCentred(row);
    // Runs after the children's layout, so the row is measured with its frames already in place.
    // The box leaves 4 units at each side, 632 of a 640 wide bar, and reaches one bar height below
    // and above the bar, so that height does not limit the scale.
    keepLayout(
        row,
        [this, row] {
            fitInto(row, {kSideMargin, -kHeight, getContentSize().width - 2 * kSideMargin, 3 * kHeight});
        },
        engine::Node::LayoutPass::AfterChildren);
    return true;
}

// Writes the energy text and bar from the current life count; used both for the first fill and for
// each life notification.
void HubLayer::updateEnergy() {
    const int life = UserManager::getInstance()->getCurrentLife();
    if (energyLabel_ != nullptr) {
        // A full or over-full bar shows just the number.
        energyLabel_->setString(life > 4
                                    ? std::to_string(life)
                                    : std::to_string(life) + "/" + std::to_string(UserManager::kFullLife));
    }
    if (energyBar_ != nullptr) {
        // Multiplying by 100 before the integer division matters: dividing first would give 0 for
        // any count below full.
        energyBar_->setPercentage(static_cast<float>(life * 100 / UserManager::kFullLife));
    }
}

// The whole frame is the button and the plus sign just a picture on it. Without a delegate, a tap
// clicks and does nothing more.
void HubLayer::onClickAdd(engine::Button* sender, engine::TouchPhase phase) {
    if (phase != engine::TouchPhase::Ended) {
        return;
    }
    SoundManager::sharedManager()->playSound("click.mp3");
    if (delegate_ != nullptr) {
        delegate_->hubLayerDidOpenShop(this, sender->getTag());
    }
}

// The payload is ignored and the count read afresh, so a repeated notification just writes the
// same values again.
void HubLayer::onPushNotificationChangeLife(engine::RefCounted* object) {
    (void)object;
    updateEnergy();
}

void HubLayer::onPushNotificationChangeGold(engine::RefCounted* object) {
    (void)object;
    if (goldLabel_ != nullptr) {
        goldLabel_->setString(
            GameUtils::formatThousandSeparator(UserManager::getInstance()->getCurrentGold()));
    }
}

void HubLayer::onPushNotificationChangeGem(engine::RefCounted* object) {
    (void)object;
    if (gemLabel_ != nullptr) {
        gemLabel_->setString(GameUtils::formatThousandSeparator(UserManager::getInstance()->getCurrentGem()));
    }
}

void HubLayer::onPushNotificationChangeTimer(engine::RefCounted* object) {
    // The cast gives null both for a missing object and for one of another type, so either ends in
    // the warning with the display unchanged.
    auto* box = dynamic_cast<engine::IntegerBox*>(object);
    if (box == nullptr) {
        engine::logWarning("HubLayer: countdown notification without an integer; ignored");
        return;
    }
    const int64_t elapsed = box->value();
    // A negative number is the sender's sign that no regeneration is running, not a time.
    if (elapsed < 0) {
        // Energy is full; a new status bar comes with the next screen.
        if (countdownLabel_ != nullptr) {
            countdownLabel_->setVisible(false);
        }
        if (watchIcon_ != nullptr) {
            watchIcon_->setVisible(false);
        }
        return;
    }
    const int64_t remaining = kRegenerationSeconds - elapsed;
    // An elapsed time of 45 leaves 300 - 45 = 255, shown as "04:15", and 300 leaves "00:00".
    // Anything beyond 300 would be negative, so the last text stays.
    if (remaining >= 0 && countdownLabel_ != nullptr) {
        countdownLabel_->setString(countdownText(static_cast<int>(remaining)));
    }
}

} // namespace vexbolt
