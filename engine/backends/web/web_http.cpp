// The HTTP client in the browser: every request is a fetch of the page's own browser (through
// emscripten_fetch), so it goes to the origin the page came from under the browser's own rules.
// The browser runs the transfers; their ends arrive as events on the main thread, and the
// callbacks are then handed to the stage's main-thread queue, so they run in a later frame as
// with the desktop client. No thread of ours is involved.
#include "engine/http.h"

#include <emscripten/fetch.h>

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/stage.h"
#include "http_callbacks.h"

namespace engine {

namespace {

// One request in the browser's hands, or waiting for a place.
struct Transfer {
    uint64_t id = 0;
    HttpRequest request;
    bool reportsProgress = false;
    emscripten_fetch_t* fetch = nullptr;
    // The header lines as the fetch wants them: name, value, ..., null.
    std::vector<std::string> headerText;
    std::vector<const char*> headerPointers;
    int lastPercent = -1;
    // Came through the queue (takes one of its places while it runs).
    bool fromQueue = false;
};

} // namespace

struct HttpClient::Shared : HttpCallbacks, std::enable_shared_from_this<HttpClient::Shared> {
    std::deque<std::unique_ptr<Transfer>> queued;
    std::map<uint64_t, std::unique_ptr<Transfer>> running;
    size_t runningQueued = 0; // of `running`, those that came through the queue
    // Finished, waiting for the main-thread queue to run their callbacks.
    size_t answered = 0;

    void start(std::unique_ptr<Transfer> transfer, bool immediately);
    // The running transfer `id`, or null.
    const Transfer* transfer(uint64_t id) const {
        auto it = running.find(id);
        return it == running.end() ? nullptr : it->second.get();
    }
    void startQueued();
    void finish(uint64_t id, HttpResponse response);
    void reportProgress(uint64_t id, uint64_t received, uint64_t total);
    // Aborts every transfer in the browser's hands and forgets the queue.
    void cancelTransfers();
};

namespace {

HttpClient::Shared* sharedOf(emscripten_fetch_t* fetch) {
    return static_cast<HttpClient::Shared*>(fetch->userData);
}

std::string bodyOf(const emscripten_fetch_t* fetch) {
    if (fetch->data == nullptr || fetch->numBytes == 0) {
        return {};
    }
    return std::string(fetch->data, static_cast<size_t>(fetch->numBytes));
}

// The fetch's id is the transfer's: looked up by it, since a transfer may be gone by the time the
// browser calls back (cancelled by a reset).
std::map<emscripten_fetch_t*, uint64_t>& fetchIds() {
    static std::map<emscripten_fetch_t*, uint64_t> ids;
    return ids;
}

uint64_t idOf(emscripten_fetch_t* fetch) {
    auto it = fetchIds().find(fetch);
    return it == fetchIds().end() ? 0 : it->second;
}

void forget(emscripten_fetch_t* fetch) {
    fetchIds().erase(fetch);
}

// The status emscripten gives a fetch aborted by emscripten_fetch_close.
constexpr unsigned short kAbortedStatus = 0xFFFF;

// Bytes a file holds (0 when it is missing).
uint64_t fileSize(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

// With `saveTo`, a 200 or 206 answer's body goes to the file (a 206 of a resumed request after what
// the file held, a 200 from the start); every other answer keeps its short body in memory.
void saveBody(const HttpRequest& request, HttpResponse& response) {
    if (request.saveTo.empty()) {
        return;
    }
    response.acceptsRanges = response.status == 206;
    if (response.status == 200 || response.status == 206) {
        const bool append = response.status == 206 && request.resume;
        if (FILE* file = std::fopen(request.saveTo.c_str(), append ? "ab" : "wb")) {
            const bool written =
                std::fwrite(response.body.data(), 1, response.body.size(), file) == response.body.size();
            const bool closed = std::fclose(file) == 0;
            if (!written || !closed) {
                response = HttpResponse{};
                response.error = "cannot write " + request.saveTo;
            }
        } else {
            response = HttpResponse{};
            response.error = "cannot write " + request.saveTo;
        }
        if (response.succeeded) {
            response.body.clear();
        }
    }
    response.savedBytes = fileSize(request.saveTo);
}

void onDone(emscripten_fetch_t* fetch, bool ok) {
    const uint64_t id = idOf(fetch);
    if (id == 0) {
        // A cancelled transfer: emscripten_fetch_close, which reports its abort here, frees it.
        return;
    }
    HttpClient::Shared* shared = sharedOf(fetch);
    forget(fetch);
    HttpResponse response;
    // Any HTTP status is an answer; status 0 means none came (refused, unreachable, timed out).
    if (fetch->status != 0 && fetch->status != kAbortedStatus) {
        response.succeeded = true;
        response.status = fetch->status;
        response.body = bodyOf(fetch);
        const Transfer* transfer = shared != nullptr ? shared->transfer(id) : nullptr;
        const uint64_t limit = transfer != nullptr && transfer->request.maxBodyBytes > 0
                                   ? transfer->request.maxBodyBytes
                                   : HttpClient::kDefaultMaxBodyBytes;
        if (response.body.size() > limit) {
            response = HttpResponse{};
            response.error = "answer too large";
        } else if (transfer != nullptr) {
            saveBody(transfer->request, response);
        }
    } else {
        response.error = ok ? "empty answer" : (fetch->statusText[0] != 0 ? fetch->statusText : "no answer");
    }
    emscripten_fetch_close(fetch);
    if (shared != nullptr) {
        shared->finish(id, std::move(response));
    }
}

void onSuccess(emscripten_fetch_t* fetch) {
    onDone(fetch, true);
}
void onError(emscripten_fetch_t* fetch) {
    onDone(fetch, false);
}
void onProgress(emscripten_fetch_t* fetch) {
    HttpClient::Shared* shared = sharedOf(fetch);
    const uint64_t id = idOf(fetch);
    if (shared != nullptr && id != 0) {
        // dataOffset + numBytes is what arrived so far when streaming; without streaming the
        // browser reports the running count in dataOffset.
        shared->reportProgress(id, fetch->dataOffset + fetch->numBytes, fetch->totalBytes);
    }
}

} // namespace

void HttpClient::Shared::start(std::unique_ptr<Transfer> transfer, bool immediately) {
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, transfer->request.method == HttpRequest::Method::Post ? "POST" : "GET");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.onsuccess = onSuccess;
    attr.onerror = onError;
    attr.onprogress = transfer->reportsProgress ? onProgress : nullptr;
    attr.userData = this;
    // The browser gives no separate connect phase nor a silence time-out: the whole request is
    // bounded by its total limit (by default connect + read time-out); a request with no limit (a
    // large download) is ended by the browser's own network errors only.
    const HttpRequest& request = transfer->request;
    const double seconds =
        request.totalTimeout > 0 ? request.totalTimeout : request.connectTimeout + request.readTimeout;
    attr.timeoutMSecs = request.totalTimeout == HttpRequest::kNoLimit
                            ? 0
                            : static_cast<unsigned long>(std::max(1.0, seconds * 1000.0));
    // A resumed download asks for what its file does not hold yet.
    if (!request.saveTo.empty() && request.resume) {
        if (const uint64_t have = fileSize(request.saveTo); have > 0) {
            transfer->request.headers.push_back("Range: bytes=" + std::to_string(have) + "-");
        }
    }
    for (const std::string& line : transfer->request.headers) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        std::string name = line.substr(0, colon);
        size_t begin = line.find_first_not_of(' ', colon + 1);
        transfer->headerText.push_back(std::move(name));
        transfer->headerText.push_back(begin == std::string::npos ? std::string() : line.substr(begin));
    }
    if (transfer->request.method == HttpRequest::Method::Post &&
        std::none_of(transfer->headerText.begin(), transfer->headerText.end(),
                     [](const std::string& text) { return strcasecmp(text.c_str(), "Content-Type") == 0; })) {
        transfer->headerText.push_back("Content-Type");
        transfer->headerText.push_back("application/x-www-form-urlencoded");
    }
    for (const std::string& text : transfer->headerText) {
        transfer->headerPointers.push_back(text.c_str());
    }
    transfer->headerPointers.push_back(nullptr);
    attr.requestHeaders = transfer->headerPointers.data();
    if (transfer->request.method == HttpRequest::Method::Post) {
        attr.requestData = transfer->request.body.data();
        attr.requestDataSize = transfer->request.body.size();
    }
    const uint64_t id = transfer->id;
    Transfer* raw = transfer.get();
    raw->fromQueue = !immediately;
    running.emplace(id, std::move(transfer));
    if (!immediately) {
        ++runningQueued;
    }
    emscripten_fetch_t* fetch = emscripten_fetch(&attr, raw->request.url.c_str());
    if (fetch == nullptr) {
        HttpResponse refused;
        refused.error = "refused URL";
        finish(id, std::move(refused));
        return;
    }
    raw->fetch = fetch;
    fetchIds()[fetch] = id;
}

void HttpClient::Shared::startQueued() {
    while (!closing && runningQueued < kMaxQueuedInFlight && !queued.empty()) {
        std::unique_ptr<Transfer> next = std::move(queued.front());
        queued.pop_front();
        start(std::move(next), false);
    }
}

void HttpClient::Shared::reportProgress(uint64_t id, uint64_t received, uint64_t total) {
    auto it = running.find(id);
    if (it == running.end()) {
        return;
    }
    Transfer& transfer = *it->second;
    const int percent = total > 0 ? static_cast<int>(std::min<uint64_t>(100, received * 100 / total)) : -1;
    if (total > 0 && percent == transfer.lastPercent) {
        return;
    }
    transfer.lastPercent = percent;
    const std::weak_ptr<Shared> weak = weak_from_this();
    Stage::instance().performInMainThread([weak, id, received, total] {
        if (std::shared_ptr<Shared> shared = weak.lock()) {
            shared->tellProgress(id, received, total);
        }
    });
}

void HttpClient::Shared::finish(uint64_t id, HttpResponse response) {
    auto it = running.find(id);
    if (it != running.end()) {
        if (it->second->fromQueue) {
            --runningQueued;
        }
        running.erase(it);
    }
    ++answered;
    const std::weak_ptr<Shared> weak = weak_from_this();
    Stage::instance().performInMainThread([weak, id, response = std::move(response)] {
        std::shared_ptr<Shared> shared = weak.lock();
        if (!shared) {
            return;
        }
        shared->answered -= shared->answered > 0 ? 1 : 0;
        shared->answer(id, response);
    });
    startQueued();
}

void HttpClient::Shared::cancelTransfers() {
    for (auto& [id, transfer] : running) {
        if (transfer->fetch != nullptr) {
            forget(transfer->fetch);
            emscripten_fetch_close(transfer->fetch); // aborts the browser's request
        }
    }
    running.clear();
    runningQueued = 0;
    queued.clear();
}

HttpClient::HttpClient() : shared_(std::make_shared<Shared>()) {}

HttpClient::~HttpClient() {
    shared_->cancelTransfers();
    shared_->dropAll();
}

uint64_t HttpClient::enqueue(HttpRequest request, Callback callback, Progress progress, bool immediately) {
    Shared& s = *shared_;
    applyDefaults(request, connectTimeout_, readTimeout_);
    const bool reportsProgress = static_cast<bool>(progress);
    const uint64_t id = s.add(std::move(callback), std::move(progress));
    if (s.closing) {
        return id; // answered as cancelled by the shutdown under way
    }
    auto transfer = std::make_unique<Transfer>();
    transfer->id = id;
    transfer->request = std::move(request);
    transfer->reportsProgress = reportsProgress;
    if (immediately) {
        s.start(std::move(transfer), true);
    } else {
        s.queued.push_back(std::move(transfer));
        s.startQueued();
    }
    return id;
}

size_t HttpClient::pendingCount() const {
    return shared_->callbacks.size();
}

size_t HttpClient::transferringCount() const {
    return shared_->running.size() + shared_->queued.size();
}

bool HttpClient::waitForTransfers(double maxSeconds) {
    // The browser finishes transfers only between frames: nothing to wait for here.
    (void)maxSeconds;
    return transferringCount() == 0;
}

void HttpClient::shutdown(double graceSeconds) {
    (void)graceSeconds; // a page being closed gives no time
    Shared& s = *shared_;
    s.closing = true;
    s.cancelTransfers();
    s.cancelAll();
    s.closing = false;
}

void HttpClient::resetForTesting() {
    Shared& s = *shared_;
    s.cancelTransfers();
    s.dropAll();
}

} // namespace engine
