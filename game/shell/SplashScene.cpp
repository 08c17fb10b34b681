/*
 * Shows the start-up picture with its logo and hands over to the loading screen through a one-shot
 * timer. scene() wraps the layer that create() builds, and create() runs init(), which lays out
 * the pictures and arms the timer. The timer is armed whether or not the picture loaded.
 */
#include "shell/SplashScene.h"

#include "engine/log.h"
#include "engine/sprite.h"
#include "engine/stage.h"
#include "screens/ScreenFit.h"
#include "shell/LoadingScreen.h"

namespace vexbolt {

engine::Scene* SplashScene::scene(Services& services) {
    engine::Scene* scene = engine::Scene::create();
    if (SplashScene* splash = create(services)) {
        scene->addChild(splash);
    }
    return scene;
}

SplashScene* SplashScene::create(Services& services) {
    auto* layer = new SplashScene(services);
    return engine::createWithInit(layer, layer->init());
}

bool SplashScene::init() {
    if (!engine::Layer::init()) {
        return false;
    }
    const engine::Stage& stage = engine::Stage::instance();
    const engine::Size visible = stage.getVisibleSize();
    const engine::Vec2 origin = stage.getVisibleOrigin();
    engine::Sprite* picture = engine::Sprite::create(kPicture);
    // A picture that loaded with no width counts as missing too.
    if (picture != nullptr && picture->getContentSize().width > 0) {
        addChild(picture);
        keepCovering(picture);
        // The logo is its own picture, so no crop of the background can cut it.
        if (engine::Sprite* logo = engine::Sprite::create(kLogo)) {
            logo->setAnchorPoint({0.5f, 1});
            // The anchor is the logo's top centre, so with an origin of 0 and a visible height of
            // 1000 its top edge lies at 710.
            logo->setPosition(origin.x + visible.width / 2, origin.y + visible.height - kLogoTop);
            addChild(logo, 1, kTagLogo);
            keepX(logo, 0.5f);
            keepFitting(logo, 10);
        }
    } else {
        // The start-up goes on without its picture.
        engine::logWarning(engine::joinText("splash: ", kPicture, " is missing"));
    }
    // The callback keeps its own copy of the services pointer and does not touch the layer.
    scheduleOnce(
        [services = services_](float) {
            engine::Scene* next = LoadingScreen::createScene(*services);
            if (next != nullptr) {
                engine::Stage::instance().replaceScene(next, kFadeSeconds);
            }
        },
        kShowSeconds, kTimerKey);
    return true;
}

} // namespace vexbolt
