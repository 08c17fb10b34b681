/*
 * Probes one URL to learn whether the server answers and passes the result to a delegate. Both the
 * HTTP reply and the path without a URL end in answer, which stores the flag before it notifies,
 * so a delegate that reads the flag sees the new value.
 */
#include "profile/CheckNetwork.h"

#include "Services.h"
#include "engine/http.h"
#include "engine/stage.h"
#include "profile/ProfileEnvironment.h"

namespace vexbolt {

CheckNetwork& Services::network() {
    if (!slots.network) {
        slots.network.hold(CheckNetwork::create());
    }
    return *slots.network;
}

CheckNetwork* CheckNetwork::getInstance() {
    return &Services::current().network();
}

CheckNetwork* CheckNetwork::create() {
    auto* network = engine::autoreleased(new CheckNetwork());
    network->init();
    return network;
}

void CheckNetwork::checkInternet() {
    // The callbacks capture this reference, which keeps the checker alive until they have run.
    engine::RefPtr<CheckNetwork> self(this);
    const std::string url = ProfileEnvironment::probeUrl();
    if (url.empty()) {
        // Nowhere to probe (offline): unreachable, answered a frame later like a real probe.
        engine::Stage::instance().performInMainThread([self] { self->answer(false); });
        return;
    }
    engine::HttpRequest request;
    request.url = url;
    engine::HttpClient::instance().sendImmediately(std::move(request), [self](const engine::HttpResponse& r) {
        // A reply with status 404 sets the flag to false, yet noteServerAnswer is still given
        // true.
        self->answer(r.succeeded && r.status == 200);
        ProfileEnvironment::noteServerAnswer(r.succeeded);
    });
}

void CheckNetwork::answer(bool available) {
    netAvailable_ = available;
    if (delegate_ != nullptr) {
        delegate_->checkInternetDidChecked(available);
    }
}

} // namespace vexbolt
