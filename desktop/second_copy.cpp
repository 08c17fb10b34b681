#include "second_copy.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/button.h"
#include "engine/files.h"
#include "engine/label.h"
#include "engine/nine_slice.h"
#include "engine/node.h"
#include "engine/sprite.h"
#include "engine/stage.h"
#include "engine/texture.h"
#include "screens/ScreenFit.h"
#include "screens/ScreenKit.h"

namespace vexbolt::desktop {
namespace {

constexpr engine::Color4B kPanelColor{28, 32, 48, 245};
constexpr float kPanelWidth = 600;
constexpr float kPanelHeight = 400;
constexpr int kTagButtonText = 1;
constexpr engine::Color4B kQuitColor{0, 150, 200, 255};
constexpr engine::Color4B kGuestColor{70, 78, 100, 255};

// A button of one flat colour with its text on it: the game's own button art is not loaded yet.
// A plain button of `colour` showing `text`; `sizeTextButton` gives it its size.
engine::Button* textButton(const char* text, engine::Color4B colour) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 16; ++i) {
        pixels.insert(pixels.end(), {colour.r, colour.g, colour.b, colour.a});
    }
    engine::Button* button = engine::Button::createWithFrames(
        engine::SpriteFrame::createWithTexture(engine::Texture::create(4, 4, std::move(pixels))));
    if (button == nullptr) {
        return nullptr;
    }
    button->setNineSlice(true);
    if (engine::Label* label = createLabel(text, 30, engine::TextAlign::Center)) {
        label->setAnchorPoint({0.5f, 0.5f});
        label->setTag(kTagButtonText);
        button->addChild(label, 1);
    }
    return button;
}

void sizeTextButton(engine::Button* button, engine::Size size) {
    button->setContentSize(size);
    if (engine::Node* label = button->getChildByTag(kTagButtonText)) {
        // Smaller on a narrow screen, so the text stays on its button.
        const float room = 0.9f * size.width;
        const float width = label->getContentSize().width;
        label->setScale(width > room ? room / width : 1.0f);
        label->setPosition(0.5f * size.width, 0.5f * size.height);
    }
}

} // namespace

SecondCopyDialog* SecondCopyDialog::create(Chosen chosen) {
    auto* dialog = new SecondCopyDialog();
    return engine::createWithInit(dialog, dialog->initWithChoice(std::move(chosen)));
}

engine::Scene* SecondCopyDialog::createScene(Chosen chosen) {
    engine::Scene* scene = engine::Scene::create();
    // The shipped images, before any start-up sequence has set the search paths.
    engine::Files::instance().addSearchPath("img");
    if (engine::Texture* texture = engine::TextureCache::instance().addImage("bg_splash.png")) {
        engine::NineSliceSprite* background =
            engine::NineSliceSprite::createWithFrame(engine::SpriteFrame::createWithTexture(texture));
        background->setAnchorPoint({0.5f, 0.5f});
        scene->addChild(background, -1);
        keepLayout(background, [background] {
            const engine::Rect visible = visibleArea();
            background->setContentSize(visible.size);
            background->setPosition(visible.midX(), visible.midY());
        });
    }
    if (SecondCopyDialog* dialog = create(std::move(chosen))) {
        scene->addChild(dialog, 1);
    }
    return scene;
}

bool SecondCopyDialog::initWithChoice(Chosen chosen) {
    if (!initOverlay({0, 0, 0, 170})) {
        return false;
    }
    chosen_ = std::move(chosen);
    engine::ColorLayer* panel = engine::ColorLayer::create(kPanelColor, 0, kPanelHeight);
    addChild(panel);

    std::vector<std::pair<engine::Label*, float>> lines; // each label and its height on the panel
    auto place = [&](engine::Label* label, float y) {
        if (label != nullptr) {
            label->setAnchorPoint({0.5f, 0.5f});
            panel->addChild(label, 1);
            lines.emplace_back(label, y);
        }
    };
    place(createLabel(kMessage, 34, engine::TextAlign::Center), 0.78f * kPanelHeight);
    place(createLabel(kDetail, 24, engine::TextAlign::Center), 0.52f * kPanelHeight);

    // Without the game's click sound: playing it reads the sound setting, which would open the
    // profile this dialog exists to leave alone.
    auto handler = [this](engine::Button* sender, engine::TouchPhase phase) {
        if (phase == engine::TouchPhase::Ended) {
            choose(sender->getTag() == kTagQuit ? SecondCopyChoice::Quit : SecondCopyChoice::PlayAsGuest);
        }
    };
    engine::Button* guest = textButton("PLAY AS GUEST", kGuestColor);
    engine::Button* quit = textButton("QUIT", kQuitColor);
    for (engine::Button* button : {guest, quit}) {
        if (button == nullptr) {
            return false;
        }
        button->setTouchHandler(handler);
        panel->addChild(button, 1);
    }
    guest->setTag(kTagGuest);
    guest->setAnchorPoint({0, 0});
    quit->setTag(kTagQuit);
    quit->setAnchorPoint({1, 0});
    // The panel is as wide as the screen allows up to its widest, in the middle of it.
    keepLayout(this, [panel, lines, guest, quit] {
        const engine::Rect visible = visibleArea();
        const engine::Size size{std::min(kPanelWidth, 0.9f * visible.size.width), kPanelHeight};
        panel->setContentSize(size);
        panel->setPosition(visible.midX() - 0.5f * size.width, visible.midY() - 0.5f * size.height);
        for (const auto& [label, y] : lines) {
            label->setWrapWidth(0.88f * size.width);
            label->setPosition(0.5f * size.width, y);
        }
        const engine::Size buttonSize{0.5f * (size.width - 90), 70};
        for (engine::Button* button : {guest, quit}) {
            sizeTextButton(button, buttonSize);
        }
        guest->setPosition(30, 50);
        quit->setPosition(size.width - 30, 50);
    });
    // Enter quits: the choice that keeps both copies from the profile.
    quit->setKeyRole(engine::Button::KeyRole::Default);
    quit->setFocused(true);
    return true;
}

void SecondCopyDialog::choose(SecondCopyChoice choice) {
    if (isClosing()) {
        return;
    }
    // Told while the dialog still exists: it may be gone once `close` returns.
    close(nullptr, nullptr, [chosen = std::move(chosen_), choice] {
        if (chosen) {
            chosen(choice);
        }
    });
}

} // namespace vexbolt::desktop
