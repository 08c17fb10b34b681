/*
 * Answers 429 to writes that come too fast, counting them in two token-bucket tables, one by
 * client address and one by user id. The allow methods let the paths in kReads through and hand
 * the rest to TokenBuckets::take. No timer refills a bucket: take works out what a key has gained
 * since its last visit. Each table has its own mutex, taken for the whole of that step.
 */
#include "rate_limit.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cmath>

namespace vexbolt::server {

namespace {

// Payload endpoints that only read; every other payload endpoint changes data.
const char* const kReads[] = {"/minigame/user/getpoint", "/gamevexbolt/log/get", "/gamevexbolt/typing/get",
                              "/gamevexbolt/daily/board"};

bool isIpAddress(const std::string& text) {
    unsigned char buf[16];
    return inet_pton(AF_INET, text.c_str(), buf) == 1 || inet_pton(AF_INET6, text.c_str(), buf) == 1;
}

void tooMany(Response& response, int seconds) {
    response.status = 429;
    response.set_header("Retry-After", std::to_string(seconds));
    response.set_content(R"({"status":false,"error":"too many requests"})", "application/json");
}

} // namespace

// A burst below 1 is raised to 1, since a bucket that cannot hold a whole token would refuse every
// request.
TokenBuckets::TokenBuckets(int perMinute, int burst, size_t maxKeys)
    : perSecond_(perMinute / 60.0), burst_(std::max(1, burst)), maxKeys_(maxKeys) {}

// Runs with mutex_ already held by take; locking it here again would deadlock.
void TokenBuckets::forgetFull(Clock::time_point now) {
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        const double age = std::chrono::duration<double>(now - it->second.at).count();
        // The stored count is as old as `at`, so the refill is added before comparing. With a
        // burst of 10 at 60 a minute, 4 tokens left 6 seconds ago count as full.
        if (it->second.tokens + age * perSecond_ >= burst_) {
            it = buckets_.erase(it);
        } else {
            ++it;
        }
    }
}

int TokenBuckets::take(const std::string& key, Clock::time_point now) {
    // Leaving here also keeps a zero rate out of the division at the end.
    if (perSecond_ <= 0) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = buckets_.find(key);
    if (it == buckets_.end()) {
        if (buckets_.size() >= maxKeys_) {
            // A bucket that has filled up again holds nothing worth keeping. Should every key
            // still be in use, the table starts over rather than grow without bound or refuse
            // every newcomer.
            forgetFull(now);
            if (buckets_.size() >= maxKeys_) {
                buckets_.clear();
            }
        }
        it = buckets_.emplace(key, Bucket{burst_, now}).first;
    }
    Bucket& b = it->second;
    const double age = std::chrono::duration<double>(now - b.at).count();
    // `now` is read before the lock is won, so it can be earlier than `at`; a negative age must
    // not drain tokens.
    b.tokens = std::min(burst_, b.tokens + std::max(0.0, age) * perSecond_);
    b.at = now;
    if (b.tokens >= 1) {
        b.tokens -= 1;
        return 0;
    }
    // At 30 a minute (0.5 a second) with 0.25 tokens left, 0.75 / 0.5 = 1.5 is rounded up to 2
    // seconds.
    return std::max(1, static_cast<int>(std::ceil((1 - b.tokens) / perSecond_)));
}

// The rates are copied here, but trustedProxies is read through the reference on each call, so
// `config` must outlive this object.
WriteLimits::WriteLimits(const ServerConfig& config)
    : config_(config), addresses_(config.addressWritesPerMinute, config.addressWriteBurst),
      players_(config.playerWritesPerMinute, config.playerWriteBurst) {}

// The match is exact, so an unlisted path counts as a write; a new read endpoint needs an entry in
// kReads.
bool WriteLimits::isWrite(const std::string& path) {
    return std::none_of(std::begin(kReads), std::end(kReads), [&](const char* r) { return path == r; });
}

std::string WriteLimits::clientAddress(const Request& request) const {
    const auto& proxies = config_.trustedProxies;
    if (std::find(proxies.begin(), proxies.end(), request.remote_addr) != proxies.end()) {
        const std::string forwarded = request.get_header_value("X-Real-IP");
        // Anything but a single bare address, such as a list or one with a port, falls back to the
        // proxy's own address.
        if (isIpAddress(forwarded)) {
            return forwarded;
        }
    }
    return request.remote_addr;
}

bool WriteLimits::allowAddress(const Request& request, Response& response) {
    if (!isWrite(request.path)) {
        return true;
    }
    const int wait = addresses_.take(clientAddress(request));
    if (wait > 0) {
        tooMany(response, wait);
    }
    return wait == 0;
}

// An address token already spent on this request is not given back when the player is refused.
bool WriteLimits::allowPlayer(const Request& request, const std::string& userId, Response& response) {
    if (!isWrite(request.path)) {
        return true;
    }
    const int wait = players_.take(userId);
    if (wait > 0) {
        tooMany(response, wait);
    }
    return wait == 0;
}

} // namespace vexbolt::server
