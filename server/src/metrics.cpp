/*
 * Tallies answered requests in memory and writes the totals out as one Prometheus text page.
 * observe() files a request under its route and status, adds its times to the histograms, and
 * raises the score or purchase counters when the route matches. text() reads the same members
 * back; both hold mutex_ throughout, so a page shows no half-recorded request.
 */
#include "metrics.h"

#include <cstdio>

namespace vexbolt::server {

namespace {

// The score and purchase endpoints, counted by outcome.
constexpr const char* kScoreRoute = "/minigame/user/insertpoint";
constexpr const char* kStoreRoute = "/gamevexbolt/store/verify";

// Nine significant digits without trailing zeros keep the bucket labels short: 0.0005 stays
// "0.0005", where std::to_string would give "0.000500".
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// A label value: routes are our own strings, but quotes and backslashes are escaped all the same.
std::string label(const std::string& v) {
    std::string out;
    for (char c : v) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        // A raw newline would end the sample line in the middle of its label, so it becomes a
        // space.
        out += c == '\n' ? ' ' : c;
    }
    return out;
}

} // namespace

// Buckets are cumulative, as Prometheus expects: a value counts in each bucket whose bound is not
// below it. 0.03 s raises the six buckets from 0.05 to 2.5; 3 s raises none and shows up in total
// and sum alone.
void Metrics::Histogram::add(double seconds) {
    for (size_t i = 0; i < kBuckets.size(); ++i) {
        if (seconds <= kBuckets[i]) {
            ++counts[i];
        }
    }
    ++total;
    sum += seconds;
}

void Metrics::observe(const std::string& route, int status, double handlerSeconds,
                      std::optional<double> queueSeconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++requests_[{route.empty() ? std::string("other") : route, status}];
    latency_.add(handlerSeconds);
    if (queueSeconds) {
        queue_.add(*queueSeconds);
    }
    if (route == kScoreRoute && status == 200) {
        ++scoreInserts_;
    } else if (route == kStoreRoute) {
        // On the purchase route 200 counts as verified, 400 as refused, and any other status, such
        // as 500, as failed.
        ++storeVerifications_[status == 200 ? "verified" : status == 400 ? "refused" : "failed"];
    }
}

std::string Metrics::text(int openConnections) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out;
    out += "# HELP vexbolt_requests_total Requests answered, by route and status.\n";
    out += "# TYPE vexbolt_requests_total counter\n";
    for (const auto& [key, count] : requests_) {
        out += "vexbolt_requests_total{route=\"" + label(key.first) + "\",status=\"" +
               std::to_string(key.second) + "\"} " + std::to_string(count) + "\n";
    }
    auto histogram = [&](const char* name, const char* help, const Histogram& h) {
        out += std::string("# HELP ") + name + " " + help + "\n";
        out += std::string("# TYPE ") + name + " histogram\n";
        for (size_t i = 0; i < kBuckets.size(); ++i) {
            out += std::string(name) + "_bucket{le=\"" + number(kBuckets[i]) + "\"} " +
                   std::to_string(h.counts[i]) + "\n";
        }
        // The +Inf bucket is the total, so values above the last bound of 2.5 s are still counted.
        out += std::string(name) + "_bucket{le=\"+Inf\"} " + std::to_string(h.total) + "\n";
        out += std::string(name) + "_sum " + number(h.sum) + "\n";
        out += std::string(name) + "_count " + std::to_string(h.total) + "\n";
    };
    histogram("vexbolt_request_duration_seconds", "Time from a request's arrival at a worker to its answer.",
              latency_);
    histogram("vexbolt_worker_wait_seconds",
              "Time a request waited for a free worker (the pool that makes every database call).", queue_);
    out += "# HELP vexbolt_open_connections Client connections open now.\n";
    out += "# TYPE vexbolt_open_connections gauge\n";
    out += "vexbolt_open_connections " + std::to_string(openConnections) + "\n";
    out += "# HELP vexbolt_score_inserts_total Scores accepted.\n";
    out += "# TYPE vexbolt_score_inserts_total counter\n";
    out += "vexbolt_score_inserts_total " + std::to_string(scoreInserts_) + "\n";
    out += "# HELP vexbolt_store_verifications_total Purchase receipts checked, by outcome.\n";
    out += "# TYPE vexbolt_store_verifications_total counter\n";
    // The outcomes are listed here rather than read from the map, so one that has not happened yet
    // is still written, as 0. The names must match those observe() stores.
    for (const char* outcome : {"verified", "refused", "failed"}) {
        auto it = storeVerifications_.find(outcome);
        out += std::string("vexbolt_store_verifications_total{outcome=\"") + outcome + "\"} " +
               std::to_string(it == storeVerifications_.end() ? 0 : it->second) + "\n";
    }
    return out;
}

} // namespace vexbolt::server
