/*
 * Carries profile and score requests to the game server, or fails them at once when none can be
 * reached. The offline server answers inside the call with a default response, while the HTTP one
 * encodes the body under the key its caller names and queues it on the engine's client. An answer
 * goes to the caller's reply first, then to the profile environment, and a 200 is announced on the
 * notification bus last.
 */
#include "profile/ProfileServer.h"

#include <rapidjson/document.h>

#include "Notifications.h"
#include "codec/PayloadCodec.h"
#include "content/GameSettings.h"
#include "engine/http.h"
#include "engine/json_depth.h"
#include "engine/log.h"
#include "engine/notification.h"
#include "profile/ProfileEnvironment.h"

namespace vexbolt {

bool ServerResponse::accepted() const {
    // The depth is measured before parsing because rapidjson's default parser recurses for each
    // nested level and a deep body could exhaust the stack.
    if (!usable() || !engine::jsonDepthWithin(body)) {
        return false;
    }
    rapidjson::Document doc;
    doc.Parse(body.data(), body.size());
    if (doc.HasParseError() || !doc.IsObject()) {
        return false;
    }
    auto status = doc.FindMember("status");
    // Only the JSON boolean counts: a "status" of 1, or "true" as text, is not an acceptance.
    return status != doc.MemberEnd() && status->value.IsTrue();
}

OfflineProfileServer* OfflineProfileServer::create() {
    return engine::autoreleased(new OfflineProfileServer());
}

void OfflineProfileServer::post(std::string_view, PayloadKey, const std::string&, Reply reply) {
    if (reply) {
        reply(ServerResponse{});
    }
}

HttpProfileServer::HttpProfileServer(std::string baseUrl) : baseUrl_(std::move(baseUrl)) {
    // The paths begin with "/", so a slash left here would be doubled. A base made only of slashes
    // ends up empty, which post treats as having no server.
    while (!baseUrl_.empty() && baseUrl_.back() == '/') {
        baseUrl_.pop_back();
    }
}

HttpProfileServer* HttpProfileServer::create(std::string baseUrl) {
    return engine::autoreleased(new HttpProfileServer(std::move(baseUrl)));
}

void HttpProfileServer::post(std::string_view path, PayloadKey key, const std::string& payload, Reply reply) {
    const GameSettings* settings = GameSettings::shared();
    if (settings == nullptr || baseUrl_.empty()) {
        engine::logWarning("profile: no game server or no keys; request to " + std::string(path) +
                           " not sent");
        if (reply) {
            reply(ServerResponse{});
        }
        return;
    }
    engine::HttpRequest request;
    request.method = engine::HttpRequest::Method::Post;
    request.url = baseUrl_ + std::string(path);
    request.body = PayloadCodec::encodeBody(
        key == PayloadKey::Server ? settings->serverKey : settings->userKey, payload);
    engine::HttpClient::instance().send(
        std::move(request), [reply = std::move(reply)](const engine::HttpResponse& response) {
            if (reply) {
                reply(ServerResponse{response.succeeded, response.status, response.body});
            }
            // After the answer was handled, so what it left pending is sent too.
            ProfileEnvironment::noteServerAnswer(response.succeeded);
            // Whatever waits for the server to be back (a purchase still to verify) hears it.
            if (response.succeeded && response.status == 200) {
                engine::NotificationBus::instance().post(notify::kGameServerAnswered);
            }
        });
}

} // namespace vexbolt
