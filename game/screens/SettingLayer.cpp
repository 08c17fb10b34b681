/*
 * Builds the settings overlay: sound and music toggles and a back button on a board, with
 * progress, account and difficulty buttons under it. The settings themselves live in
 * `SoundManager` and the stored difficulty; `init` sets the controls from them, and the callbacks
 * write changes back at once, so closing saves nothing. The buttons share `onClickItem`, which
 * tells them apart by tag, while the toggles have callbacks of their own. Layout rules registered
 * at the end of `init` recentre the board and rescale the button row after a resize, and the panel
 * drops in once they are in place.
 */
#include "screens/SettingLayer.h"

#include <algorithm>
#include <array>

#include <string>
#include <utility>

#include "engine/action.h"
#include "engine/log.h"
#include "engine/menu.h"
#include "engine/nine_slice.h"
#include "engine/sprite.h"
#include "engine/stage.h"
#include "profile/DifficultySetting.h"
#include "profile/TypingHistory.h"
#include "screens/AccountLayer.h"
#include "screens/ScreenFit.h"
#include "screens/ScreenKit.h"
#include "screens/StatsLayer.h"
#include "services/SoundManager.h"
#include "services/Tracking.h"

namespace vexbolt {
namespace {

constexpr engine::Color4B kBackdrop{0, 0, 0, 150};
// Gap between the music toggle's bottom edge and the back button's top edge.
constexpr float kBackButtonGap = 100;

// A toggle of two pictures (index 0 on, index 1 off) that shows the other state's picture while
// the finger is down on it.
class SwitchItem : public engine::ToggleItem {
public:
    static SwitchItem* create(std::string onFrame, std::string offFrame, Callback callback) {
        auto* item = new SwitchItem(std::move(onFrame), std::move(offFrame));
        // The frame names are read from the item because the parameters have been moved from.
        // `on_` and `off_` point to the same sprites that `initWithItems` receives.
        engine::Sprite* on = createSprite(item->onFrame_);
        engine::Sprite* off = createSprite(item->offFrame_);
        item->on_ = on;
        item->off_ = off;
        return engine::createWithInit(item, item->initWithItems(on, off, std::move(callback)));
    }

    void selected() override {
        engine::ToggleItem::selected();
        // Just the sprite of the current state borrows the other picture; the index stays as it is
        // until the toggle really switches.
        if (getSelectedIndex() == 0) {
            on_->setSpriteFrame(artFrame(offFrame_));
        } else {
            off_->setSpriteFrame(artFrame(onFrame_));
        }
    }
    void unselected() override {
        engine::ToggleItem::unselected();
        // Both pictures are restored whatever the index is, so it does not matter whether the
        // toggle has switched since `selected`.
        on_->setSpriteFrame(artFrame(onFrame_));
        off_->setSpriteFrame(artFrame(offFrame_));
    }

private:
    SwitchItem(std::string onFrame, std::string offFrame)
        : onFrame_(std::move(onFrame)), offFrame_(std::move(offFrame)) {}

    std::string onFrame_;
    std::string offFrame_;
    engine::Sprite* on_ = nullptr; // children
    engine::Sprite* off_ = nullptr;
};

} // namespace

SettingLayer* SettingLayer::create() {
    auto* layer = new SettingLayer();
    return engine::createWithInit(layer, layer->init());
}

bool SettingLayer::init() {
    engine::Stage& stage = engine::Stage::instance();
    const engine::Size visible = stage.getVisibleSize();
    const engine::Vec2 origin = stage.getVisibleOrigin();
    if (!initOverlay(kBackdrop)) {
        return false;
    }
    // An overlay that could not be closed is never shown.
    if (!hasArt("bt_back.png")) {
        engine::logError("SettingLayer: no back button frame bt_back.png; the settings are not shown");
        return false;
    }
    engine::Button* back = createButton("bt_back.png");

    engine::Node* panel = createNineSlice("bg_mode.png");
    panel->setAnchorPoint({0.5f, 0.5f});
    panel->setContentSize(visible);
    panel->setPosition(origin.x + 0.5f * visible.width, origin.y + 0.5f * visible.height);
    addChild(panel);
    panel_ = panel;
    const engine::Size size = panel->getContentSize();

    engine::Sprite* board = createSprite("khung_setting.png");
    board->setPosition(0.5f * size.width, 0.5f * size.height);
    panel->addChild(board);
    addSprite(panel, "SETTING.png", {0.5f, 1.0f}, {0.5f * size.width, 0.99f * size.height});
    const engine::Size boardSize = board->getContentSize();

    engine::Menu* menu = engine::Menu::create();
    // With the menu at the board's origin, the toggles' positions are in the board's space and can
    // be lined up with the captions, which are children of the board.
    menu->setPosition(0, 0);
    board->addChild(menu, 2);

    SoundManager* sound = SoundManager::sharedManager();
    engine::Sprite* soundCaption = createSprite("textSound.png");
    soundCaption->setAnchorPoint({0.0f, 0.5f});
    soundCaption->setPosition(0.19f * boardSize.width, 0.8f * boardSize.height);
    board->addChild(soundCaption);
    soundToggle_ = SwitchItem::create("bt_sound_on.png", "bt_sound_off.png", [this](engine::MenuItem* item) {
        onclickSound(static_cast<engine::ToggleItem*>(item));
    });
    soundToggle_->setTag(kTagSound);
    soundToggle_->setAnchorPoint({0.0f, 0.5f});
    soundToggle_->setPosition(0.59f * boardSize.width, soundCaption->getPositionY());
    // Index 1 is the off picture, as in `onclickSound`, which reads the index back.
    soundToggle_->setSelectedIndex(sound->isSoundOff() ? 1 : 0);
    menu->addItem(soundToggle_);

    engine::Sprite* musicCaption = createSprite("textMusic.png");
    musicCaption->setAnchorPoint({0.0f, 0.5f});
    musicCaption->setPosition(soundCaption->getPositionX(), 0.55f * boardSize.height);
    board->addChild(musicCaption);
    musicToggle_ = SwitchItem::create("bt_music_on.png", "bt_music_off.png", [this](engine::MenuItem* item) {
        onclickMusic(static_cast<engine::ToggleItem*>(item));
    });
    musicToggle_->setTag(kTagMusic);
    musicToggle_->setAnchorPoint({0.0f, 0.5f});
    musicToggle_->setPosition(soundToggle_->getPositionX(), musicCaption->getPositionY());
    musicToggle_->setSelectedIndex(sound->isMusicOff() ? 1 : 0);
    menu->addItem(musicToggle_);

    backButton_ = back;
    back->setTag(kTagBack);
    back->setKeyRole(engine::Button::KeyRole::Cancel);
    back->setAnchorPoint({0.5f, 1.0f});
    // The toggle is anchored at half its height and the button at its top edge. For a toggle 80
    // high at y 300, the button's top comes to 300 - 40 - 100 = 160.
    back->setPosition(0.5f * boardSize.width, musicToggle_->getPositionY() -
                                                  0.5f * musicToggle_->getContentSize().height -
                                                  kBackButtonGap);
    back->setTouchHandler(tapHandler([this](engine::Button* sender) { onClickItem(sender); }));
    board->addChild(back);

    // Under the board: the typing progress of the last games, the player's account, then the
    // difficulty of Normal games.
    const float rowTop = board->getPositionY() - 0.5f * boardSize.height - 20;
    // PROGRESS and ACCOUNT side by side, each scaled down to fit half the board where it is narrow.
    const std::pair<const char*, int> row[] = {{"bt_progress.png", kTagProgress},
                                               {"bt_account.png", kTagAccount}};
    // A button that could not be made stays null in its slot, so index 0 still means left and 1
    // right. The buttons get just their anchor in this loop; the layout rule below scales and
    // places them.
    std::array<engine::Button*, 2> rowButtons{};
    for (size_t i = 0; i < 2; ++i) {
        rowButtons[i] = addButton(panel, row[i].first, row[i].second,
                                  tapHandler([this](engine::Button* sender) { onClickItem(sender); }));
        if (rowButtons[i] != nullptr) {
            rowButtons[i]->setAnchorPoint({0.5f, 1.0f});
        }
    }
    difficultyButton_ = createButton("key.png", {}, "key.png");
    difficultyButton_->setNineSlice(true);
    difficultyButton_->setContentSize({kDifficultyButtonWidth, kDifficultyButtonHeight});
    difficultyButton_->setTag(kTagDifficulty);
    difficultyButton_->setAnchorPoint({0.5f, 1.0f});
    difficultyButton_->setTouchHandler(tapHandler([this](engine::Button* sender) { onClickItem(sender); }));
    if (!hasArt("key.png")) {
        // Without the key art the button stands on a pale plate.
        difficultyButton_->addChild(
            engine::ColorLayer::create({255, 255, 255, 40}, kDifficultyButtonWidth, kDifficultyButtonHeight),
            -1);
    }
    // The text starts empty and is filled in by `showDifficulty` below. Without a label the button
    // still works, as `showDifficulty` checks for null.
    if ((difficultyLabel_ = createLabel("", 30, engine::TextAlign::Center)) != nullptr) {
        difficultyLabel_->setPosition(0.5f * kDifficultyButtonWidth, 0.5f * kDifficultyButtonHeight);
        difficultyLabel_->setTextColor({255, 255, 255, 255}); // as on the keyboard's keys
        difficultyButton_->addChild(difficultyLabel_);
    }
    panel->addChild(difficultyButton_);
    showDifficulty();

    // The board and its title stay in the middle of the screen-wide panel; the row's share of the
    // width, and so the height of the difficulty button under it, follows the width.
    spanVisibleWidth(panel);
    // Comes after the panel has its children and its spanned width, because `keepX` records each
    // child's offset from the middle now. The row and difficulty buttons get such a rule too,
    // before they have been placed; the panel's own rule below runs after the children's and so
    // has the last word on them.
    keepChildrenCentred(panel);
    keepLayout(
        panel,
        [panel, rowButtons, rowTop, boardWidth = boardSize.width, difficulty = difficultyButton_] {
            const float width = panel->getContentSize().width;
            const float room = std::min(width, boardWidth);
            float rowHeight = 0;
            for (size_t i = 0; i < rowButtons.size(); ++i) {
                engine::Button* button = rowButtons[i];
                if (button == nullptr) {
                    continue;
                }
                const engine::Size frame = button->getContentSize();
                // With `room` 500 and a frame 300 wide, the button may take 0.46 * 500 = 230, a
                // scale of about 0.77. Centred 125 to either side of the middle, two such buttons
                // leave a gap of 20 between them. The inner `max` keeps a frame without width from
                // dividing by zero.
                const float scale = std::min(1.0f, 0.46f * room / std::max(1.0f, frame.width));
                button->setScale(scale);
                button->setPosition(0.5f * width + (i == 0 ? -0.25f : 0.25f) * room, rowTop);
                rowHeight = std::max(rowHeight, scale * frame.height);
            }
            // `rowHeight` is that of the taller button after scaling, so this button moves up when
            // the row shrinks. With no row buttons it stands 16 below `rowTop`.
            difficulty->setPosition(0.5f * width, rowTop - rowHeight - 16);
        },
        engine::Node::LayoutPass::AfterChildren);

    // Started last, so the rules above have placed everything while no action was running. The
    // panel is as tall as the visible area, so its centre starts one and a half heights above the
    // bottom edge.
    dropIn(panel);
    return true;
}

void SettingLayer::onEnter() {
    OverlayLayer::onEnter();
    Tracking::trackScreenName("SettingLayer");
}

void SettingLayer::onclickSound(engine::ToggleItem* toggle) {
    SoundManager* sound = SoundManager::sharedManager();
    // The setting changes before the click is asked for, so the click is played under the new
    // setting.
    sound->setIsSoundTurnOn(toggle->getSelectedIndex() != 1);
    sound->playSound("click.mp3");
}

void SettingLayer::onclickMusic(engine::ToggleItem* toggle) {
    SoundManager* sound = SoundManager::sharedManager();
    // The two branches run in opposite order, so that both pausing and resuming happen while the
    // music setting is on.
    if (toggle->getSelectedIndex() == 1) {
        sound->pauseBackgroundMusic();
        sound->setIsBackgroundMusicTurnOn(false);
    } else {
        sound->setIsBackgroundMusicTurnOn(true);
        sound->resumeBackgroundMusic();
    }
    sound->playSound("click.mp3");
}

void SettingLayer::showDifficulty() {
    if (difficultyLabel_ != nullptr) {
        // Reads the stored value, not one kept in the layer, so the text shows what was saved.
        difficultyLabel_->setString(storedDifficulty() == Difficulty::Adaptive ? "Difficulty: Adaptive"
                                                                               : "Difficulty: Standard");
    }
}

void SettingLayer::onClickItem(engine::Button* sender) {
    if (sender->getTag() == kTagAccount) {
        // The overlay is added to this layer under the button's own tag, so this lookup finds one
        // that is already open and a second tap does not stack another. If it cannot be built, the
        // settings stay as they are.
        if (getChildByTag(kTagAccount) == nullptr) {
            if (AccountLayer* account = AccountLayer::create()) {
                addChild(account, AccountLayer::kZOrder, kTagAccount);
            }
        }
        return;
    }
    if (sender->getTag() == kTagDifficulty) {
        // Stored first, because `showDifficulty` reads the value back from storage.
        storeDifficulty(storedDifficulty() == Difficulty::Adaptive ? Difficulty::Standard
                                                                   : Difficulty::Adaptive);
        showDifficulty();
        return;
    }
    if (sender->getTag() == kTagProgress) {
        if (getChildByTag(kTagProgress) == nullptr) {
            // The history is loaded on each opening, so nothing has to be kept up to date in this
            // layer.
            if (ProgressLayer* progress = ProgressLayer::create(TypingHistory::load())) {
                addChild(progress, ProgressLayer::kZOrder, kTagProgress);
            }
        }
        return;
    }
    // The test order matters: `close` runs for the back button alone. It receives the panel and
    // `liftOut` as the exit animation, and when it returns false the delegate is not told.
    if (sender->getTag() != kTagBack || !close(panel_, liftOut)) {
        return;
    }
    // Told at once, while the panel lifts out.
    if (delegate_ != nullptr) {
        delegate_->settingLayerDidExit(this);
    }
}

} // namespace vexbolt
