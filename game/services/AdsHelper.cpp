/*
 * Wraps an ad id in a small parameter map and hands it to the native bridge.
 */
#include "services/AdsHelper.h"

#include "services/NativeBridge.h"

namespace vexbolt {

void AdsHelper::setupFANFullScreenAds(const std::string& id) {
    engine::Variant params;
    params.set("ID", id);
    NativeBridge::getInstance().sendMessageWithParams("setupFANFullScreenAds", params);
}

} // namespace vexbolt
