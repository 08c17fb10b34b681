#pragma once

#include <string>

#include "host.h"

namespace vexbolt::web {

// Answers the game's native bridge in a browser page. Every message is answered as the desktop
// host answers it (sign-in dialog, simulated reward video, version, logging), except sharing:
// "ShareImageFBSelector" offers the game's link through the browser's share sheet (the Web Share
// API) where there is one, and otherwise copies the link to the clipboard; a short message on the
// screen says which, and the picture the game drew for sharing is removed. Desktop notifications do not exist
// in a page and are only logged.
class WebHost {
public:
    // `playerName` non-empty: the sign-in takes that name without the dialog.
    explicit WebHost(std::string playerName);
    void install();
    void handleEnvelope(const std::string& envelope);

private:
    desktop::DesktopHost desktop_;
};

} // namespace vexbolt::web
