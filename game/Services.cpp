#include "Services.h"

#include "engine/http.h"

namespace vexbolt {
namespace {

Services* gInstalled = nullptr;

// The set used while none is installed. Never destroyed: requests and queued functions still
// waiting at exit may hold its members, and the engine objects their destructors reach may be gone.
Services& processServices() {
    static Services* services = std::make_unique<Services>().release();
    return *services;
}

} // namespace

Services::Services() = default;

Services::~Services() {
    clear();
}

Services& Services::current() {
    return gInstalled != nullptr ? *gInstalled : processServices();
}

Services* Services::install(Services* services) {
    return std::exchange(gInstalled, services);
}

bool Services::isInstalled(const Services* services) {
    return services != nullptr && services == gInstalled;
}

engine::HttpClient& Services::http() {
    return slots.http != nullptr ? *slots.http : engine::HttpClient::instance();
}

void Services::clear() {
    slots.purchases.reset();
    slots.inAppStore = nullptr;
    slots.bridge.reset();
    slots.ads.reset();
    slots.network.reset();
    slots.profile.reset();
    slots.scoreBooks.reset();
    slots.daily.reset();
    slots.damaged.reset();
    slots.catalogue.reset();
    slots.objects.reset();
    slots.sound.reset();
    slots.settings.reset();
    slots.settingsLooked = false;
    slots.environment.reset();
    slots.contentReady = false;
    slots.http = nullptr;
}

} // namespace vexbolt
