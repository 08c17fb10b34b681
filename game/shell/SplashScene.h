#pragma once

#include "engine/node.h"

namespace vexbolt {

class Services;

// The first screen: the picture "Default.png" covering the screen, and the logo
// "Default_logo.png" on it near the top of the visible area (smaller where the screen is too
// narrow for it), for two seconds; then the loading screen replaces it through a half-second fade
// through black.
class SplashScene : public engine::Layer {
public:
    static constexpr const char* kPicture = "Default.png";
    static constexpr const char* kLogo = "Default_logo.png";
    static constexpr int kTagLogo = 1;
    // The logo's top edge below the top of the visible area.
    static constexpr float kLogoTop = 290;
    static constexpr float kShowSeconds = 2.0f;
    static constexpr float kFadeSeconds = 0.5f;
    static constexpr const char* kTimerKey = "kSplashDone";

    // A new scene holding the splash screen; the loading screen after it works with `services`
    // (not owned; it must outlive both screens).
    static engine::Scene* scene(Services& services);
    static SplashScene* create(Services& services);
    bool init() override;

protected:
    explicit SplashScene(Services& services) : services_(&services) {}

private:
    Services* services_;
};

} // namespace vexbolt
