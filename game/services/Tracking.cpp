/*
 * Turns analytics reports into host bridge messages. Each call builds its own parameter map and
 * gets no result back, so a caller cannot tell whether the report arrived.
 */
#include "services/Tracking.h"

#include "services/NativeBridge.h"

namespace vexbolt {

void Tracking::trackScreenName(const std::string& name) {
    engine::Variant params;
    params.set("screenName", name);
    NativeBridge::getInstance().sendMessageWithParams("trackScreen", params);
}

void Tracking::trackEvent(const std::string& group, const std::string& action, const std::string& label) {
    engine::Variant params;
    params.set("group", group);
    params.set("action", action);
    params.set("label", label);
    NativeBridge::getInstance().sendMessageWithParams("trackEvent", params);
}

} // namespace vexbolt
