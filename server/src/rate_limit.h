#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

#include "http_types.h"
#include "server/server_config.h"

namespace vexbolt::server {

// One token bucket per key: `perMinute` tokens a minute up to `burst`; each request takes one.
class TokenBuckets {
public:
    using Clock = std::chrono::steady_clock;

    // `perMinute` 0 means no limit.
    TokenBuckets(int perMinute, int burst, size_t maxKeys = 100000);

    // 0 when a token was taken, else the whole seconds until one will be there (at least 1).
    int take(const std::string& key, Clock::time_point now = Clock::now());

private:
    struct Bucket {
        double tokens = 0;
        Clock::time_point at;
    };
    void forgetFull(Clock::time_point now);

    double perSecond_;
    double burst_;
    size_t maxKeys_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

// The limits on requests that change data: per client address and per player.
class WriteLimits {
public:
    explicit WriteLimits(const ServerConfig& config);

    // Whether `path` is a write (every payload endpoint but the reads of the game).
    static bool isWrite(const std::string& path);
    // The client's address: the connection's, or the X-Real-IP header a trusted proxy sets.
    std::string clientAddress(const Request& request) const;

    // False, with `response` set to 429 and Retry-After, when the key has used its share.
    bool allowAddress(const Request& request, Response& response);
    bool allowPlayer(const Request& request, const std::string& userId, Response& response);

private:
    const ServerConfig& config_;
    TokenBuckets addresses_;
    TokenBuckets players_;
};

} // namespace vexbolt::server
