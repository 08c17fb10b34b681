#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/ref.h"

namespace vexbolt {

// Which provisioned key protects a request body: the server data key or the user data key.
enum class PayloadKey { Server, User };

// What came back from one request to the game server.
struct ServerResponse {
    bool succeeded = false; // false: no connection, time-out, or the request could not be sent
    long status = 0;        // HTTP status; 0 when nothing came back
    std::string body;

    // Only such a response is read: the request went through, status 200, a non-empty body.
    bool usable() const { return succeeded && status == 200 && !body.empty(); }
    // The server took what was sent: a usable answer that is a JSON object with "status" true.
    bool accepted() const;
};

// The one way the profile and the score books reach the game server. `post` sends the JSON text
// `payload` to the server base URL followed by `path`, encoded under `key`, and calls `reply`
// exactly once on the main thread with what came back. The implementation keeps `reply` (and what
// it holds) alive until then.
class ProfileServer : public engine::RefCounted {
public:
    using Reply = std::function<void(const ServerResponse&)>;
    virtual void post(std::string_view path, PayloadKey key, const std::string& payload, Reply reply) = 0;

protected:
    ~ProfileServer() override = default;
};

// The server used until a real one is installed: every request fails at once, as with no
// connection, so scores stay pending and the local profile stays as it is.
class OfflineProfileServer : public ProfileServer {
public:
    static OfflineProfileServer* create();
    void post(std::string_view path, PayloadKey key, const std::string& payload, Reply reply) override;

private:
    OfflineProfileServer() = default;
};

// The game server over HTTP: every request is a POST of the form body "data=<encoded payload>"
// (PayloadCodec, under the server data key or the user data key of the game settings) to the base
// URL followed by the path, queued on the engine's HTTP client with its default time-outs. Without
// game settings no key is known: the request then fails at once, as with no connection.
class HttpProfileServer : public ProfileServer {
public:
    // `baseUrl`: scheme, host, port and an optional path prefix; a trailing "/" is dropped.
    static HttpProfileServer* create(std::string baseUrl);
    void post(std::string_view path, PayloadKey key, const std::string& payload, Reply reply) override;
    const std::string& baseUrl() const { return baseUrl_; }

private:
    explicit HttpProfileServer(std::string baseUrl);
    std::string baseUrl_;
};

} // namespace vexbolt
