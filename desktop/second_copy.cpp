#include "second_copy.h"

#include <algorithm>
#include <vector>

#include "engine/button.h"
#include "engine/files.h"
#include "engine/label.h"
#include "engine/nine_slice.h"
#include "engine/node.h"
#include "engine/sprite.h"
#include "engine/stage.h"
#include "engine/texture.h"
#include "screens/ScreenKit.h"

namespace vexbolt::desktop {
namespace {

constexpr engine::Color4B kPanelColor{28, 32, 48, 245};
constexpr engine::Color4B kQuitColor{0, 150, 200, 255};
constexpr engine::Color4B kGuestColor{70, 78, 100, 255};

// A button of one flat colour with its text on it: the game's own button art is not loaded yet.
engine::Button* textButton(const char* text, engine::Color4B colour, engine::Size size) {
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
    button->setContentSize(size);
    if (engine::Label* label = createLabel(text, 30, engine::TextAlign::Center)) {
        // Smaller on a narrow screen, so the text stays on its button.
        const float room = 0.9f * size.width;
        if (label->getContentSize().width > room) {
            label->setScale(room / label->getContentSize().width);
        }
        label->setAnchorPoint({0.5f, 0.5f});
        label->setPosition(0.5f * size.width, 0.5f * size.height);
        button->addChild(label, 1);
    }
    return button;
}

} // namespace

SecondCopyDialog* SecondCopyDialog::create(Chosen chosen) {
    auto* dialog = new SecondCopyDialog();
    return engine::createWithInit(dialog, dialog->initWithChoice(std::move(chosen)));
}

engine::Scene* SecondCopyDialog::createScene(Chosen chosen) {
    engine::Scene* scene = engine::Scene::create();
    engine::Stage& stage = engine::Stage::instance();
    const engine::Size visible = stage.getVisibleSize();
    const engine::Vec2 origin = stage.getVisibleOrigin();
    // The shipped images, before any start-up sequence has set the search paths.
    engine::Files::instance().addSearchPath("img");
    if (engine::Texture* texture = engine::TextureCache::instance().addImage("bg_splash.png")) {
        engine::NineSliceSprite* background =
            engine::NineSliceSprite::createWithFrame(engine::SpriteFrame::createWithTexture(texture));
        background->setContentSize(visible);
        background->setAnchorPoint({0.5f, 0.5f});
        background->setPosition(origin.x + 0.5f * visible.width, origin.y + 0.5f * visible.height);
        scene->addChild(background, -1);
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
    engine::Stage& stage = engine::Stage::instance();
    const engine::Size visible = stage.getVisibleSize();
    const engine::Vec2 origin = stage.getVisibleOrigin();

    const float width = std::min(600.0f, 0.9f * visible.width);
    const engine::Size size{width, 400};
    engine::ColorLayer* panel = engine::ColorLayer::create(kPanelColor, size.width, size.height);
    panel->setPosition(origin.x + 0.5f * (visible.width - size.width),
                       origin.y + 0.5f * (visible.height - size.height));
    addChild(panel);

    auto place = [&](engine::Label* label, float y) {
        if (label != nullptr) {
            label->setWrapWidth(0.88f * size.width);
            label->setAnchorPoint({0.5f, 0.5f});
            label->setPosition(0.5f * size.width, y);
            panel->addChild(label, 1);
        }
    };
    place(createLabel(kMessage, 34, engine::TextAlign::Center), 0.78f * size.height);
    place(createLabel(kDetail, 24, engine::TextAlign::Center), 0.52f * size.height);

    // Without the game's click sound: playing it reads the sound setting, which would open the
    // profile this dialog exists to leave alone.
    auto handler = [this](engine::Button* sender, engine::TouchPhase phase) {
        if (phase == engine::TouchPhase::Ended) {
            choose(sender->getTag() == kTagQuit ? SecondCopyChoice::Quit : SecondCopyChoice::PlayAsGuest);
        }
    };
    const float buttonWidth = 0.5f * (size.width - 90);
    engine::Button* guest = textButton("PLAY AS GUEST", kGuestColor, {buttonWidth, 70});
    engine::Button* quit = textButton("QUIT", kQuitColor, {buttonWidth, 70});
    for (engine::Button* button : {guest, quit}) {
        if (button == nullptr) {
            return false;
        }
        button->setTouchHandler(handler);
        panel->addChild(button, 1);
    }
    guest->setTag(kTagGuest);
    guest->setAnchorPoint({0, 0});
    guest->setPosition(30, 50);
    quit->setTag(kTagQuit);
    quit->setAnchorPoint({1, 0});
    quit->setPosition(size.width - 30, 50);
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
