#include "profile/ProfileServer.h"

namespace vexbolt {

OfflineProfileServer* OfflineProfileServer::create() {
    return engine::autoreleased(new OfflineProfileServer());
}

void OfflineProfileServer::post(std::string_view, PayloadKey, const std::string&, Reply reply) {
    if (reply) {
        reply(ServerResponse{});
    }
}

} // namespace vexbolt
