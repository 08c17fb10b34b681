#include "http_callbacks.h"

#include <utility>

namespace engine {

uint64_t HttpCallbacks::add(HttpClient::Callback callback, HttpClient::Progress listener) {
    const uint64_t id = nextId++;
    callbacks.emplace(id, std::move(callback));
    if (listener) {
        progress.emplace(id, std::move(listener));
    }
    return id;
}

void HttpCallbacks::tellProgress(uint64_t id, uint64_t received, uint64_t total) {
    auto it = progress.find(id);
    if (it != progress.end() && it->second) {
        // A copy: the listener may send requests of its own.
        HttpClient::Progress listener = it->second;
        listener(received, total);
    }
}

void HttpCallbacks::answer(uint64_t id, const HttpResponse& response) {
    auto it = callbacks.find(id);
    if (it == callbacks.end()) {
        return;
    }
    HttpClient::Callback callback = std::move(it->second);
    callbacks.erase(it);
    progress.erase(id);
    if (callback) {
        callback(response);
    }
}

void HttpCallbacks::cancelAll() {
    progress.clear();
    // One at a time: a callback may send a request, which a shutdown answers here as well.
    while (!callbacks.empty()) {
        auto it = callbacks.begin();
        HttpClient::Callback callback = std::move(it->second);
        callbacks.erase(it);
        if (callback) {
            HttpResponse cancelled;
            cancelled.error = "cancelled";
            callback(cancelled);
        }
    }
}

void HttpCallbacks::dropAll() {
    // Destroyed after the maps are empty: what a callback holds may reach the client.
    std::map<uint64_t, HttpClient::Callback> dropped;
    dropped.swap(callbacks);
    std::map<uint64_t, HttpClient::Progress> droppedProgress;
    droppedProgress.swap(progress);
}

void applyDefaults(HttpRequest& request, double connectTimeout, double readTimeout) {
    if (request.connectTimeout <= 0) {
        request.connectTimeout = connectTimeout;
    }
    if (request.readTimeout <= 0) {
        request.readTimeout = readTimeout;
    }
    if (request.totalTimeout == 0) {
        request.totalTimeout = request.connectTimeout + request.readTimeout;
    }
    if (request.maxBodyBytes == 0) {
        request.maxBodyBytes = HttpClient::kDefaultMaxBodyBytes;
    }
}

HttpClient& HttpClient::instance() {
    // Never destroyed: callbacks still queued at exit may hold objects already gone by then.
    static HttpClient* client = new HttpClient();
    return *client;
}

void HttpClient::setTimeoutForConnect(double seconds) {
    connectTimeout_ = seconds > 0 ? seconds : kDefaultTimeout;
}

void HttpClient::setTimeoutForRead(double seconds) {
    readTimeout_ = seconds > 0 ? seconds : kDefaultTimeout;
}

uint64_t HttpClient::send(HttpRequest request, Callback callback, Progress progress) {
    return enqueue(std::move(request), std::move(callback), std::move(progress), false);
}

uint64_t HttpClient::sendImmediately(HttpRequest request, Callback callback) {
    return enqueue(std::move(request), std::move(callback), {}, true);
}

} // namespace engine
