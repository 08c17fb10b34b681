#include "web_host.h"

#include <emscripten.h>

#include <filesystem>

#include "engine/log.h"
#include "services/NativeBridge.h"

namespace vexbolt::web {

WebHost::WebHost(std::string playerName) : desktop_(desktop::HostOptions{.desktopNotifications = false}) {
    desktop_.setPlayerName(std::move(playerName));
}

void WebHost::install() {
    desktop_.install();
    NativeBridge::getInstance().setReceiver(
        [this](const std::string& envelope) { handleEnvelope(envelope); });
}

void WebHost::handleEnvelope(const std::string& envelope) {
    std::optional<BridgeMessage> message = NativeBridge::decodeEnvelope(envelope);
    if (!message || message->name != "ShareImageFBSelector") {
        desktop_.handleEnvelope(envelope);
        return;
    }
    engine::logInfo("ShareImageFBSelector: offering the game's link");
    // A page shares the game's link, not the picture the game drew for sharing: it goes, rather
    // than stay in the data folder that the page keeps in IndexedDB.
    const std::string picture = message->params["img_to_share"].asString();
    if (!picture.empty()) {
        std::error_code ignored;
        std::filesystem::remove(picture, ignored);
    }
    // The page's share sheet, else the clipboard; the page answers with what happened.
    const int shared = EM_ASM_INT({
        if (Module.vexboltShare) {
            return Module.vexboltShare();
        }
        return 0;
    });
    desktop::showMessage(shared == 1   ? "Link shared"
                         : shared == 2 ? "Link copied"
                                       : "Sharing is not available here");
}

} // namespace vexbolt::web
