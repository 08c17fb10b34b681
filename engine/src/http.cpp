#include "engine/http.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

#include <curl/curl.h>

#include "engine/stage.h"
#include "http_callbacks.h"
#include "write_all.h"

namespace engine {

namespace {

// One request on its way: what the worker needs to carry it out, nothing of the caller's.
struct Job {
    uint64_t id = 0;
    HttpRequest request;
    bool reportsProgress = false;
};

// Carries an answer from the worker to the main thread; the id is its only link to the callback,
// which the worker never touches.
struct Finished {
    uint64_t id = 0;
    HttpResponse response;
};

struct ProgressReport {
    uint64_t id = 0;
    uint64_t received = 0;
    uint64_t total = 0;
};

// A transfer the worker has started. Lives on the worker thread only.
struct Transfer {
    uint64_t id = 0;
    bool immediate = false;
    HttpRequest request;
    CURL* easy = nullptr;
    std::string body;
    bool tooLong = false;
    // Writing to `request.saveTo`: the file's length before this transfer, what a 206 must start
    // from, and the open file once the first body byte came (-1 before, and when the answer's
    // status keeps the body in memory).
    uint64_t resumeFrom = 0;
    uint64_t fileOffset = 0;
    int fd = -1;
    bool fileDecided = false;
    bool fileFailed = false;
    uint64_t written = 0;
    // The last time anything arrived (or the connection was still being made), for the read
    // time-out, and whether that time-out ended the transfer.
    std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
    bool silent = false;
    // From the answer's headers (of the last answer, after redirects).
    bool acceptsRanges = false;
    long long rangeStart = -1;
    char error[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    // Progress reporting: the owner's shared state and the last whole percent reported.
    HttpClient::Shared* shared = nullptr;
    bool reportsProgress = false;
    int lastPercent = -1;
    uint64_t lastReceived = 0;
};

void initCurlOnce() {
    // curl's global setup has to come before its other calls and is done once, however many
    // clients are made.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

long toMillis(double seconds) {
    // At least one millisecond, because curl reads 0 as "no limit given". 0.0004 seconds becomes
    // 1, and 2.5 becomes 2500.
    return static_cast<long>(std::max(1.0, seconds * 1000.0));
}

uint64_t fileSize(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size)
                                                                     : 0;
}

// Chooses where the body goes once its status is known: a 200 starts the file anew, a 206 that
// starts where the file ends is appended; anything else stays in memory.
void decideFile(Transfer& transfer) {
    transfer.fileDecided = true;
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
    if (status == 206 && transfer.resumeFrom > 0 &&
        transfer.rangeStart == static_cast<long long>(transfer.resumeFrom)) {
        flags |= O_APPEND;
        transfer.fileOffset = transfer.resumeFrom;
    } else if (status == 200) {
        flags |= O_TRUNC;
        transfer.fileOffset = 0;
    } else if (status == 206) {
        transfer.fileFailed = true; // a range we did not ask for: the file stays as it was
        return;
    } else {
        return;
    }
    transfer.fd = ::open(transfer.request.saveTo.c_str(), flags, 0644);
    if (transfer.fd < 0) {
        transfer.fileFailed = true;
    }
}

size_t writeBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    transfer->lastActivity = std::chrono::steady_clock::now();
    if (!transfer->request.saveTo.empty() && !transfer->fileDecided) {
        decideFile(*transfer);
    }
    if (transfer->fileFailed) {
        return 0;
    }
    const uint64_t limit = transfer->request.maxBodyBytes;
    if (transfer->fd >= 0) {
        if (transfer->fileOffset + transfer->written + bytes > limit) {
            transfer->tooLong = true;
            return 0;
        }
        if (!writeAll(transfer->fd, data, bytes)) {
            transfer->fileFailed = true;
            return 0;
        }
        transfer->written += bytes;
        return bytes;
    }
    // A download's error page stays as short as any answer kept in memory.
    const uint64_t inMemory =
        transfer->request.saveTo.empty() ? limit : std::min(limit, HttpClient::kDefaultMaxBodyBytes);
    if (transfer->body.size() + bytes > inMemory) {
        transfer->tooLong = true;
        return 0; // aborts the transfer
    }
    transfer->body.append(data, bytes);
    return bytes;
}

// Notes what the answer's headers say about byte ranges. A new status line (a redirect's next
// answer) starts over.
size_t readHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    transfer->lastActivity = std::chrono::steady_clock::now();
    const std::string line(data, bytes);
    if (line.rfind("HTTP/", 0) == 0) {
        transfer->acceptsRanges = false;
        transfer->rangeStart = -1;
    } else if (line.size() > 14 && ::strncasecmp(line.c_str(), "accept-ranges:", 14) == 0) {
        transfer->acceptsRanges = line.find("bytes") != std::string::npos;
    } else if (line.size() > 14 && ::strncasecmp(line.c_str(), "content-range:", 14) == 0) {
        // "Content-Range: bytes START-END/LENGTH"
        const size_t unit = line.find("bytes", 14);
        if (unit != std::string::npos) {
            char* end = nullptr;
            const long long start = std::strtoll(line.c_str() + unit + 5, &end, 10);
            if (end != line.c_str() + unit + 5 && end != nullptr && *end == '-' && start >= 0) {
                transfer->rangeStart = start;
                transfer->acceptsRanges = true;
            }
        }
    }
    return bytes;
}

} // namespace

struct HttpClient::Shared : HttpCallbacks, std::enable_shared_from_this<HttpClient::Shared> {
    // --- guarded by `mutex` ---
    mutable std::mutex mutex;
    // Signalled when unfinished goes down, for waitForTransfers.
    std::condition_variable idle;
    std::deque<Job> queued;
    std::deque<Job> immediate;
    std::deque<Finished> finished;
    std::deque<ProgressReport> progressReports;
    size_t unfinished = 0; // handed to the worker and not finished yet
    bool stopping = false;
    CURLM* multi = nullptr; // set while the worker runs; curl_multi_wakeup is thread-safe
    std::thread worker;
    // The callbacks and listeners (HttpCallbacks) are the main thread's.

    void run();
    // Each finished answer and progress report posts one delivery of its own, so an answer that
    // arrives while the main thread handles another waits for the next frame (headless runs stay
    // the same however fast the network is). `all` drains everything (shutdown).
    void deliverFinished(bool all = false);
    void deliverProgress(bool all = false);
    void reportProgress(Transfer& transfer, uint64_t received, uint64_t total);
    void stopWorker();
    void wake() {
        // Called with the mutex held, which keeps the worker from clearing and freeing multi in
        // the meantime. Before the worker has set multi nothing is lost: it reads the queues
        // before its first wait.
        if (multi != nullptr) {
            curl_multi_wakeup(multi);
        }
    }
    void finish(Transfer& transfer, HttpResponse response);
};

namespace {

int onTransferProgress(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t, curl_off_t);

// Easy handles of finished transfers, reset and kept for the next ones (worker thread only):
// making one anew for every request costs more than the request's own work on loopback.
constexpr size_t kSpareHandles = 8;

CURL* takeHandle(std::vector<CURL*>& spare) {
    if (spare.empty()) {
        return curl_easy_init();
    }
    CURL* easy = spare.back();
    spare.pop_back();
    return easy;
}

CURL* startTransfer(Transfer& transfer, std::vector<CURL*>& spare) {
    CURL* easy = takeHandle(spare);
    if (easy == nullptr) {
        return nullptr;
    }
    transfer.easy = easy;
    const HttpRequest& request = transfer.request;
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.error);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &readHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, toMillis(request.connectTimeout));
    if (request.totalTimeout > 0) {
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, toMillis(request.totalTimeout));
    }
    // A length announced above the limit fails before the body comes.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
    if (!request.saveTo.empty() && request.resume) {
        transfer.resumeFrom = fileSize(request.saveTo);
        if (transfer.resumeFrom > 0) {
            transfer.headers = curl_slist_append(
                transfer.headers, ("Range: bytes=" + std::to_string(transfer.resumeFrom) + "-").c_str());
        }
    }
    // Only the web: a URL from a server answer must not reach files or other protocols.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
    if (request.method == HttpRequest::Method::Post) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    for (const std::string& header : request.headers) {
        transfer.headers = curl_slist_append(transfer.headers, header.c_str());
    }
    if (transfer.headers != nullptr) {
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers);
    }
    // Called at least about once a second, also while nothing arrives: it reports progress and
    // ends a transfer silent for the read time-out (a slow one that keeps moving goes on).
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &onTransferProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    return easy;
}

void endTransfer(CURLM* multi, CURL* easy, Transfer* transfer, std::vector<CURL*>* spare) {
    curl_multi_remove_handle(multi, easy);
    if (spare != nullptr && spare->size() < kSpareHandles) {
        curl_easy_reset(easy);
        spare->push_back(easy);
    } else {
        curl_easy_cleanup(easy);
    }
    curl_slist_free_all(transfer->headers);
    if (transfer->fd >= 0) {
        ::close(transfer->fd);
    }
    delete transfer;
}

} // namespace

namespace {

int onTransferProgress(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    const auto now = std::chrono::steady_clock::now();
    curl_off_t connected = 0;
    curl_easy_getinfo(transfer->easy, CURLINFO_CONNECT_TIME_T, &connected);
    if (connected == 0) {
        transfer->lastActivity = now; // the connection time-out covers this part
    } else if (std::chrono::duration<double>(now - transfer->lastActivity).count() >
               transfer->request.readTimeout) {
        transfer->silent = true;
        return 1; // aborts the transfer
    }
    if (downloaded > 0 && transfer->reportsProgress) {
        // A resumed download counts what its file held already.
        const uint64_t before = transfer->fd >= 0 ? transfer->fileOffset : 0;
        const uint64_t total = downloadTotal > 0 ? before + static_cast<uint64_t>(downloadTotal) : 0;
        transfer->shared->reportProgress(*transfer, before + static_cast<uint64_t>(downloaded), total);
    }
    return 0;
}

} // namespace

void HttpClient::Shared::reportProgress(Transfer& transfer, uint64_t received, uint64_t total) {
    // Without an announced length every new block counts as a step.
    const int percent = total > 0 ? static_cast<int>(std::min<uint64_t>(100, received * 100 / total)) : -1;
    // curl calls the function repeatedly even when nothing has arrived, so an unchanged byte count
    // is dropped first.
    if (received == transfer.lastReceived || (total > 0 && percent == transfer.lastPercent)) {
        return;
    }
    transfer.lastPercent = percent;
    transfer.lastReceived = received;
    {
        std::lock_guard<std::mutex> lock(mutex);
        progressReports.push_back(ProgressReport{transfer.id, received, total});
    }
    // The posted task can outlive the client, so it holds a weak reference and does nothing once
    // the shared state is gone.
    const std::weak_ptr<Shared> weak = weak_from_this();
    Stage::instance().performInMainThread([weak] {
        if (std::shared_ptr<Shared> shared = weak.lock()) {
            shared->deliverProgress();
        }
    });
}

void HttpClient::Shared::deliverProgress(bool all) {
    for (bool first = true; first || all; first = false) {
        ProgressReport next;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (progressReports.empty()) {
                return;
            }
            next = progressReports.front();
            progressReports.pop_front();
        }
        tellProgress(next.id, next.received, next.total);
    }
}

void HttpClient::Shared::finish(Transfer& transfer, HttpResponse response) {
    {
        // The result is stored before its delivery is posted, so the posted task finds it. The
        // lock is released in between, since the stage's own code runs there.
        std::lock_guard<std::mutex> lock(mutex);
        finished.push_back(Finished{transfer.id, std::move(response)});
    }
    // Queued for the main thread before the transfer counts as finished, so whoever waited for
    // the transfers finds the answer in the very next frame.
    const std::weak_ptr<Shared> weak = weak_from_this();
    Stage::instance().performInMainThread([weak] {
        if (std::shared_ptr<Shared> shared = weak.lock()) {
            shared->deliverFinished();
        }
    });
    {
        std::lock_guard<std::mutex> lock(mutex);
        unfinished -= 1;
    }
    idle.notify_all();
}

void HttpClient::Shared::run() {
    CURLM* handle = curl_multi_init();
    {
        std::lock_guard<std::mutex> lock(mutex);
        multi = handle;
    }
    std::unordered_map<CURL*, Transfer*> active;
    std::vector<CURL*> spare;
    size_t activeQueued = 0;
    auto start = [&](Job job, bool isImmediate) {
        auto* transfer = new Transfer();
        transfer->id = job.id;
        transfer->immediate = isImmediate;
        transfer->request = std::move(job.request);
        transfer->shared = this;
        transfer->reportsProgress = job.reportsProgress;
        CURL* easy = startTransfer(*transfer, spare);
        if (easy == nullptr || curl_multi_add_handle(handle, easy) != CURLM_OK) {
            if (easy != nullptr) {
                curl_easy_cleanup(easy);
            }
            HttpResponse failed;
            failed.error = "the request could not be started";
            finish(*transfer, std::move(failed));
            curl_slist_free_all(transfer->headers);
            delete transfer;
            return;
        }
        active.emplace(easy, transfer);
        if (!isImmediate) {
            activeQueued += 1;
        }
    };

    for (;;) {
        std::vector<Job> startNow;
        std::vector<Job> startQueued;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) {
                break;
            }
            while (!immediate.empty()) {
                startNow.push_back(std::move(immediate.front()));
                immediate.pop_front();
            }
            while (!queued.empty() && activeQueued + startQueued.size() < kMaxQueuedInFlight) {
                startQueued.push_back(std::move(queued.front()));
                queued.pop_front();
            }
        }
        for (Job& job : startNow) {
            start(std::move(job), true);
        }
        for (Job& job : startQueued) {
            start(std::move(job), false);
        }

        int running = 0;
        curl_multi_perform(handle, &running);
        int left = 0;
        bool anyDone = false;
        while (CURLMsg* message = curl_multi_info_read(handle, &left)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            CURL* easy = message->easy_handle;
            const CURLcode code = message->data.result;
            auto it = active.find(easy);
            if (it == active.end()) {
                continue;
            }
            Transfer* transfer = it->second;
            active.erase(it);
            anyDone = true;
            if (!transfer->immediate) {
                activeQueued -= 1;
            }
            HttpResponse response;
            if (transfer->fd >= 0) {
                // On disk before anyone reads the file.
                ::fsync(transfer->fd);
                ::close(transfer->fd);
                transfer->fd = -1;
            }
            if (code == CURLE_OK && !transfer->request.saveTo.empty() && !transfer->fileDecided) {
                // A whole answer with an empty body: the file is that empty body.
                long status = 0;
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
                if (status == 200) {
                    const int fd = ::open(transfer->request.saveTo.c_str(),
                                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
                    transfer->fileFailed = fd < 0;
                    if (fd >= 0) {
                        ::close(fd);
                    }
                }
            }
            if (!transfer->request.saveTo.empty()) {
                response.savedBytes = fileSize(transfer->request.saveTo);
            }
            response.acceptsRanges = transfer->acceptsRanges;
            if (code == CURLE_OK && !transfer->fileFailed) {
                response.succeeded = true;
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
                response.body = std::move(transfer->body);
            } else if (transfer->tooLong || code == CURLE_FILESIZE_EXCEEDED) {
                response.error = "the answer is longer than the client accepts";
            } else if (transfer->fileFailed) {
                response.error = "the answer could not be written to " + transfer->request.saveTo;
            } else if (transfer->silent) {
                char text[64];
                std::snprintf(text, sizeof text, "nothing arrived for %g s", transfer->request.readTimeout);
                response.error = text;
            } else {
                response.error = transfer->error[0] != '\0' ? transfer->error : curl_easy_strerror(code);
            }
            finish(*transfer, std::move(response));
            endTransfer(handle, easy, transfer, &spare);
        }
        if (!anyDone) {
            // A finished transfer frees a slot: the next turn starts a queued request at once.
            curl_multi_poll(handle, nullptr, 0, 1000, nullptr);
        }
    }

    // Stopped: whatever is still in transfer is abandoned; the main thread answers it.
    for (auto& [easy, transfer] : active) {
        endTransfer(handle, easy, transfer, nullptr);
    }
    for (CURL* easy : spare) {
        curl_easy_cleanup(easy);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        multi = nullptr;
    }
    curl_multi_cleanup(handle);
}

HttpClient::HttpClient() : shared_(std::make_shared<Shared>()) {
    initCurlOnce();
}

// Wakes the worker out of its wait, joins it, and drops the jobs it never took. Callbacks and
// finished answers stay for the caller to deal with. Clearing stopping afterwards lets a later
// request start a new worker.
void HttpClient::Shared::stopWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        wake();
    }
    if (worker.joinable()) {
        worker.join();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        queued.clear();
        immediate.clear();
        // Abandoned transfers never reach finish, so the count is set to zero here; otherwise
        // waitForTransfers would wait for them until its time ran out.
        unfinished = 0;
        stopping = false;
    }
    idle.notify_all();
}

HttpClient::~HttpClient() {
    shared_->stopWorker();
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
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        (immediately ? s.immediate : s.queued).push_back(Job{id, std::move(request), reportsProgress});
        s.unfinished += 1;
        if (!s.worker.joinable()) {
            s.stopping = false;
            s.worker = std::thread([shared = shared_.get()] { shared->run(); });
        }
        s.wake();
    }
    return id;
}

void HttpClient::Shared::deliverFinished(bool all) {
    for (bool first = true; first || all; first = false) {
        Finished next;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (finished.empty()) {
                return;
            }
            next = std::move(finished.front());
            finished.pop_front();
        }
        answer(next.id, next.response);
    }
}

size_t HttpClient::pendingCount() const {
    // Counts requests whose callback has not run yet, including answers that have arrived but wait
    // for delivery; transferringCount leaves those out.
    return shared_->callbacks.size();
}

size_t HttpClient::transferringCount() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->unfinished;
}

// True means that the worker has nothing left, not that callbacks have run: the answers wait for
// the main thread. A negative time checks once without waiting.
bool HttpClient::waitForTransfers(double maxSeconds) {
    Shared& s = *shared_;
    std::unique_lock<std::mutex> lock(s.mutex);
    return s.idle.wait_for(lock, std::chrono::duration<double>(std::max(0.0, maxSeconds)),
                           [&s] { return s.unfinished == 0; });
}

void HttpClient::shutdown(double graceSeconds) {
    Shared& s = *shared_;
    waitForTransfers(graceSeconds);
    s.stopWorker();
    s.closing = true;
    s.deliverProgress(true);
    s.deliverFinished(true);
    // What did not finish in time fails, so its caller keeps what it meant to send.
    s.cancelAll();
    s.closing = false;
}

void HttpClient::resetForTesting() {
    Shared& s = *shared_;
    s.stopWorker();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.finished.clear();
        s.progressReports.clear();
    }
    s.dropAll();
}

} // namespace engine
