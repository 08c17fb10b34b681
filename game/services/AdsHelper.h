#pragma once

#include <string>

namespace vexbolt {

// Full-screen ad requests to the host.
class AdsHelper {
public:
    // Sends "setupFANFullScreenAds" with "ID" = `id`, asking the host to prepare the
    // full-screen ad of that ad unit. No answer is expected.
    static void setupFANFullScreenAds(const std::string& id);
};

} // namespace vexbolt
