#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// One HTTP request. Time-outs are in seconds; zero or negative values take the client's defaults.
struct HttpRequest {
    enum class Method { Get, Post };
    // `totalTimeout` of a request with no limit on its whole length.
    static constexpr double kNoLimit = -1;

    Method method = Method::Get;
    std::string url;
    // Sent as is for a POST (form bodies are "application/x-www-form-urlencoded").
    std::string body;
    // Extra header lines, "Name: value".
    std::vector<std::string> headers;
    // The wait for the connection.
    double connectTimeout = 0;
    // The longest silence once connected: the request fails when nothing arrived for this long
    // (the server thinking, or a transfer that stalled). A slow transfer that keeps moving goes on.
    double readTimeout = 0;
    // The whole request, connection included; 0: connectTimeout + readTimeout; kNoLimit: none
    // (large downloads over a slow link, which only the read time-out ends).
    double totalTimeout = 0;
    // The longest answer body accepted, announced or received; a longer one fails the request.
    // 0: HttpClient::kDefaultMaxBodyBytes (the size of any JSON answer).
    uint64_t maxBodyBytes = 0;
    // When set, the body of a 200 or 206 answer is written to this file instead of `body` (other
    // statuses keep their short body in memory and leave the file alone). With `resume`, a file
    // already holding N bytes asks for the rest ("Range: bytes=N-"): a 206 answer from N is
    // appended, a whole answer (200) starts the file anew.
    std::string saveTo;
    bool resume = false;
};

// What came back. `succeeded` is false when no whole HTTP answer arrived (no connection,
// time-out, cut, too long, cancelled, refused URL); any whole answer, whatever its status,
// succeeded.
struct HttpResponse {
    bool succeeded = false;
    long status = 0;
    std::string body;
    // Why the request did not succeed; empty when it did.
    std::string error;
    // With `saveTo`: the bytes the file holds afterwards, also when the request failed (what
    // arrived before a cut stays there for a resume).
    uint64_t savedBytes = 0;
    // The server said it answers byte ranges of this URL ("Accept-Ranges: bytes" or a 206).
    bool acceptsRanges = false;
};

// The game's HTTP client: libcurl on one worker thread. Requests are queued and carried out a few
// at a time, in order; `sendImmediately` starts one at once, ahead of everything queued (the
// reachability probe). Every callback runs exactly once, on the main thread, through the stage's
// main-thread queue (a later frame), unless the client is torn down first: `shutdown` answers
// what is left with a failure, on the calling (main) thread. Callbacks and what they hold are only
// ever touched, copied or destroyed on the main thread.
class HttpClient {
public:
    using Callback = std::function<void(const HttpResponse&)>;
    // Bytes of the answer body received so far and the whole length the server announced (0 when
    // it announced none); a resumed download counts the bytes its file held before. Called on the main thread
    // as the body arrives, whenever the received share moved on by a percent, always before the request's
    // callback; never after it.
    using Progress = std::function<void(uint64_t received, uint64_t total)>;
    // Default time-outs, in seconds.
    static constexpr double kDefaultTimeout = 5.0;
    // The answer body kept at most unless the request says otherwise: JSON answers are far below.
    static constexpr uint64_t kDefaultMaxBodyBytes = 8u << 20;
    // Queued requests carried out at the same time; immediate ones come on top.
    static constexpr size_t kMaxQueuedInFlight = 6;

    static HttpClient& instance();

    HttpClient();
    // Stops the worker; callbacks still waiting are dropped without being run.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Queues a request; returns its id (never 0). `progress`, when set, hears how much of the
    // answer has arrived.
    uint64_t send(HttpRequest request, Callback callback, Progress progress = {});
    // Starts a request now, not behind the queue.
    uint64_t sendImmediately(HttpRequest request, Callback callback);

    void setTimeoutForConnect(double seconds);
    void setTimeoutForRead(double seconds);
    double getTimeoutForConnect() const { return connectTimeout_; }
    double getTimeoutForRead() const { return readTimeout_; }

    // Requests whose callback has not run yet (queued, in transfer, or answered and waiting for
    // the main-thread queue).
    size_t pendingCount() const;
    // Requests the worker has not finished yet.
    size_t transferringCount() const;

    // Blocks the calling thread until the worker has finished every request handed to it, or
    // `maxSeconds` of real time have passed; true when nothing is left in transfer. The callbacks
    // still run through the main-thread queue. Each request ends by its own time-outs, so this
    // returns at the latest when the slowest of them times out.
    bool waitForTransfers(double maxSeconds);

    // At exit: gives the requests in flight up to `graceSeconds` to finish, runs the callbacks of
    // every finished one, then cancels the rest and runs their callbacks with a failed response
    // ("cancelled"). Main thread only; the client takes new requests afterwards.
    void shutdown(double graceSeconds);

    // Drops every pending callback without running it and cancels their transfers. Tests only.
    void resetForTesting();

    struct Shared;

private:
    uint64_t enqueue(HttpRequest request, Callback callback, Progress progress, bool immediately);

    std::shared_ptr<Shared> shared_;
    double connectTimeout_ = kDefaultTimeout;
    double readTimeout_ = kDefaultTimeout;
};

} // namespace engine
