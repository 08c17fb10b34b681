#pragma once

#include <string>

namespace vexbolt {

class NativeBridge;

// Full-screen ad requests to the host.
class AdsHelper {
public:
    // Sends "setupFANFullScreenAds" with "ID" = `id`, asking the host to prepare the
    // full-screen ad of that ad unit, over `bridge` (null: that of the current services). No answer is
    // expected.
    static void setupFANFullScreenAds(const std::string& id, NativeBridge* bridge = nullptr);
};

} // namespace vexbolt
