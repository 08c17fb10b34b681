// What both HTTP clients keep on the main thread about their requests, the libcurl one of the
// desktop (http.cpp) and the browser's (backends/web/web_http.cpp): the callbacks waiting for
// their answers, the progress listeners, and how a shutdown answers what is left.
#pragma once

#include <cstdint>
#include <map>

#include "engine/http.h"

namespace engine {

// Main thread only.
struct HttpCallbacks {
    uint64_t nextId = 1;
    std::map<uint64_t, HttpClient::Callback> callbacks;
    std::map<uint64_t, HttpClient::Progress> progress;
    // Inside a shutdown: a request made now is answered as cancelled by it.
    bool closing = false;

    // Registers a new request's callback and progress listener (when set); its id (never 0).
    uint64_t add(HttpClient::Callback callback, HttpClient::Progress listener);
    // Tells the listener of `id`, when it still has one, how much has arrived.
    void tellProgress(uint64_t id, uint64_t received, uint64_t total);
    // Runs and forgets the callback of `id`; nothing when it is gone (dropped by a reset or
    // answered by a shutdown).
    void answer(uint64_t id, const HttpResponse& response);
    // Runs every callback left with a failed response ("cancelled"); forgets every listener.
    void cancelAll();
    // Forgets every callback and listener without running them.
    void dropAll();
};

// Puts the client's defaults in place of what `request` leaves at zero: the time-outs, the
// whole request's limit (connect + read time-out) and the body cap.
void applyDefaults(HttpRequest& request, double connectTimeout, double readTimeout);

} // namespace engine
