#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace vexbolt::server {

// Counters of a running server, written out in the Prometheus text format. Thread-safe.
class Metrics {
public:
    // One answered request: the route that took it ("" for none), its status, how long its handler
    // ran and how long it waited for a free worker (nothing when it never went to one).
    void observe(const std::string& route, int status, double handlerSeconds,
                 std::optional<double> queueSeconds);
    // The whole exposition, with the gauge of open connections.
    std::string text(int openConnections) const;

private:
    static constexpr std::array<double, 12> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                        0.05,   0.1,   0.25,   0.5,   1.0,  2.5};
    struct Histogram {
        std::array<uint64_t, kBuckets.size()> counts{};
        uint64_t total = 0;
        double sum = 0;
        void add(double seconds);
    };

    mutable std::mutex mutex_;
    std::map<std::pair<std::string, int>, uint64_t> requests_;
    Histogram latency_;
    Histogram queue_;
    uint64_t scoreInserts_ = 0;
    std::map<std::string, uint64_t> storeVerifications_;
};

} // namespace vexbolt::server
