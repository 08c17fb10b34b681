/*
 * Wraps the ad unit id in a one-member parameter map and sends it over the bridge it picks.
 */
#include "services/AdsHelper.h"

#include "services/NativeBridge.h"

namespace vexbolt {

void AdsHelper::setupFANFullScreenAds(const std::string& id, NativeBridge* bridge) {
    engine::Variant params;
    params.set("ID", id);
    (bridge != nullptr ? *bridge : NativeBridge::getInstance())
        .sendMessageWithParams("setupFANFullScreenAds", params);
}

} // namespace vexbolt
