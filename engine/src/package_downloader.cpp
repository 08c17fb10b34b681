#include "engine/package_downloader.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

#include "engine/files.h"
#include "engine/http.h"
#include "engine/log.h"
#include "engine/stage.h"

namespace engine {
namespace {

// A version file holds one short word (our packages: a decimal number).
constexpr size_t kMaxVersionLength = 128;
// A cut package download is resumed where it stopped while each try brings new bytes, at most
// this many times in one update.
constexpr int kMaxResumes = 50;

// Downloaders alive, by id: answers arriving for a downloader that is gone are dropped.
// Main thread only.
std::unordered_map<uint64_t, PackageDownloader*>& liveDownloaders() {
    static std::unordered_map<uint64_t, PackageDownloader*> live;
    return live;
}

PackageDownloader* findDownloader(uint64_t id) {
    auto found = liveDownloaders().find(id);
    return found == liveDownloaders().end() ? nullptr : found->second;
}

bool pathExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::string trimmed(const std::string& text) {
    const char* space = " \t\r\n";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

bool isVersionText(const std::string& text) {
    return !text.empty() && text.size() <= kMaxVersionLength &&
           std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

// One install on a worker thread. Only plain data crosses threads.
struct InstallJob {
    std::string storage; // ends in '/'
    std::string prefix;  // the state files' prefix
    std::string version;
    std::string downloaded; // the zip as downloaded, a file in the state folder
    UnpackLimits limits;
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};
    // Milliseconds of real time spent unpacking, and swapping the new folders in.
    double unpackMs = 0;
    double installMs = 0;
    // Results, read on the main thread after `finished`.
    bool ok = false;
    int code = PackageDownloader::kCreateFile;
    std::string message;
};

bool unpackAndSwap(InstallJob& job);
void recordVersion(InstallJob& job);

// The worker threads of the process. Joined at exit (after asking them to stop), before the
// stage they report to is destroyed: this object makes sure the stage exists before it, so it
// dies first.
class Workers {
public:
    static Workers& instance() {
        static Workers workers;
        return workers;
    }
    ~Workers() {
        std::vector<std::pair<std::shared_ptr<InstallJob>, std::thread>> threads;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            threads.swap(threads_);
            stopping_ = true;
        }
        for (auto& [job, thread] : threads) {
            job->cancel = true;
            if (thread.joinable()) {
                thread.join();
            }
        }
    }

    bool prefixBusy(const std::string& prefix) {
        std::lock_guard<std::mutex> lock(mutex_);
        return queues_.count(prefix) > 0;
    }
    // The version of a package installed but not recorded on disk yet.
    std::optional<std::string> pendingVersion(const std::string& prefix) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = pendingVersions_.find(prefix);
        return found == pendingVersions_.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    // Until every job, versions recorded included, is over.
    bool waitIdle(double maxSeconds) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double>(std::max(0.0, maxSeconds)),
                                 [this] { return queues_.empty(); });
    }
    size_t running() {
        std::lock_guard<std::mutex> lock(mutex_);
        return running_;
    }
    bool wait(double maxSeconds) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double>(std::max(0.0, maxSeconds)),
                                 [this] { return running_ == 0; });
    }

    // Runs `job` on a thread of its own: unpackAndSwap, then `report` (unless the process is
    // ending), then, after a success, recordVersion. An unpack counts as running until its result
    // is reported; the job's package stays busy until its version is recorded.
    void start(std::shared_ptr<InstallJob> job, std::function<void(std::shared_ptr<InstallJob>)> report) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Threads whose job is over are joined here rather than left detached.
        for (auto it = threads_.begin(); it != threads_.end();) {
            if (it->first->finished) {
                if (it->second.joinable()) {
                    it->second.join();
                }
                it = threads_.erase(it);
            } else {
                ++it;
            }
        }
        ++running_;
        queues_[job->prefix].push_back(job.get());
        auto body = [this, job, report = std::move(report)] {
            bool stopping = false;
            {
                // Installs of one package take turns: an earlier one may still be recording its
                // version (or, cancelled, still unpacking) in the same state files.
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return stopping_ || queues_[job->prefix].front() == job.get(); });
                stopping = stopping_;
            }
            const bool installed = !stopping && unpackAndSwap(*job);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                stopping = stopping_;
                if (installed) {
                    pendingVersions_[job->prefix] = job->version;
                }
            }
            // Reported before the unpack counts as over, so whoever waited for it finds the
            // result in the very next frame.
            if (!stopping) {
                report(job);
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                --running_;
            }
            changed_.notify_all();
            if (installed) {
                recordVersion(*job);
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (installed) {
                    pendingVersions_.erase(job->prefix);
                }
                std::deque<const InstallJob*>& queue = queues_[job->prefix];
                queue.erase(std::find(queue.begin(), queue.end(), job.get()));
                if (queue.empty()) {
                    queues_.erase(job->prefix);
                }
            }
            job->finished = true;
            changed_.notify_all();
        };
#ifdef __EMSCRIPTEN__
        // A browser page has no threads: the install runs now, on the calling thread.
        lock.unlock();
        body();
        lock.lock();
        threads_.emplace_back(std::move(job), std::thread());
#else
        threads_.emplace_back(std::move(job), std::thread(std::move(body)));
#endif
    }

private:
    Workers() {
        Stage::instance();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<std::shared_ptr<InstallJob>, std::thread>> threads_;
    // The installs of each package (by state prefix), in the order they started.
    std::map<std::string, std::deque<const InstallJob*>> queues_;
    std::map<std::string, std::string> pendingVersions_;
    size_t running_ = 0;
    bool stopping_ = false;
};

// Puts the new top-level folders in place of the old ones; on any failure puts everything back.
bool swapIn(const std::string& storage, const std::string& fresh, const std::string& old,
            const std::vector<std::string>& names, std::string& error) {
    removeTree(old);
    if (::mkdir(old.c_str(), 0755) != 0) {
        error = std::string("cannot create ") + old + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::string> moved;    // old folders moved aside
    std::vector<std::string> replaced; // new folders moved in
    bool ok = true;
    for (const std::string& name : names) {
        const std::string target = storage + name;
        if (pathExists(target) && ::rename(target.c_str(), (old + "/" + name).c_str()) != 0) {
            error = "cannot move " + target + " aside: " + std::strerror(errno);
            ok = false;
            break;
        }
        if (pathExists(old + "/" + name)) {
            moved.push_back(name);
        }
        if (::rename((fresh + "/" + name).c_str(), target.c_str()) != 0) {
            error = "cannot move the new " + name + " in: " + std::strerror(errno);
            ok = false;
            break;
        }
        replaced.push_back(name);
    }
    if (!ok) {
        for (const std::string& name : replaced) {
            ::rename((storage + name).c_str(), (fresh + "/" + name).c_str());
        }
        for (const std::string& name : moved) {
            ::rename((old + "/" + name).c_str(), (storage + name).c_str());
        }
    }
    return ok;
}

// Flushes what was written to the storage folder's file system, so that the version recorded
// next never describes content that a power cut could still take back.
void syncStorage(const std::string& storage) {
    const int fd = ::open(storage.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

// The part of an install the game waits for: unpacked into "<key>.new", then swapped in. On
// failure nothing in the storage folder changed.
bool unpackAndSwap(InstallJob& job) {
    const std::string zip = job.prefix + ".zip";
    const std::string fresh = job.prefix + ".new";
    const std::string old = job.prefix + ".old";
    removeTree(fresh);
    if (::rename(job.downloaded.c_str(), zip.c_str()) != 0) {
        job.code = PackageDownloader::kCreateFile;
        job.message = "cannot move " + job.downloaded + " to " + zip + ": " + std::strerror(errno);
        ::unlink(job.downloaded.c_str());
        return false;
    }
    const auto unpackStart = std::chrono::steady_clock::now();
    UnpackResult unpacked = unpackPackage(zip, fresh, job.limits, &job.cancel);
    ::unlink(zip.c_str());
    const auto swapStart = std::chrono::steady_clock::now();
    job.unpackMs = std::chrono::duration<double, std::milli>(swapStart - unpackStart).count();
    if (unpacked.ok && std::find(unpacked.topLevel.begin(), unpacked.topLevel.end(),
                                 PackageDownloader::kStateFolder) != unpacked.topLevel.end()) {
        unpacked.ok = false;
        unpacked.error = std::string("the package writes into ") + PackageDownloader::kStateFolder;
        removeTree(fresh);
    }
    if (!unpacked.ok) {
        job.code = PackageDownloader::kUncompress;
        job.message = unpacked.error;
        return false;
    }
    std::string error;
    const bool swapped = swapIn(job.storage, fresh, old, unpacked.topLevel, error);
    // Names resolved into the folders just replaced (or put back) are searched again.
    Files::purgeCachedPaths();
    if (!swapped) {
        job.code = PackageDownloader::kCreateFile;
        job.message = error;
        removeTree(fresh);
        removeTree(old);
        return false;
    }
    job.installMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - swapStart).count();
    job.ok = true;
    return true;
}

// The part that runs after the game has its answer: the new content is flushed to disk, and
// only then recorded, so the version on disk never describes content a power cut could still
// take back. Until then (and if the program ends first) the old version stays recorded and the
// next start fetches the package again.
void recordVersion(InstallJob& job) {
    const auto start = std::chrono::steady_clock::now();
    syncStorage(job.storage);
    if (!Files::writeFileAtomically(job.prefix + ".version", job.version)) {
        logWarning("package: cannot record version " + job.version + " in " + job.prefix +
                   ".version: " + std::strerror(errno) + "; it is fetched again next time");
    } else {
        char ms[32];
        std::snprintf(
            ms, sizeof ms, "%.1f",
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        logInfo("package: version " + job.version + " recorded in " + job.prefix + ".version after " + ms +
                " ms flushing the content to disk");
    }
    removeTree(job.prefix + ".old");
    removeTree(job.prefix + ".new");
}

// "12.3 ms"
std::string millisText(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", ms);
    return text;
}

double millisBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

uint64_t nextId() {
    static uint64_t id = 0;
    return ++id;
}

} // namespace

PackageDownloader* PackageDownloader::create(std::string packageUrl, std::string versionFileUrl,
                                             std::string storagePath) {
    return autoreleased(
        new PackageDownloader(std::move(packageUrl), std::move(versionFileUrl), std::move(storagePath)));
}

PackageDownloader::PackageDownloader(std::string packageUrl, std::string versionFileUrl,
                                     std::string storagePath)
    : packageUrl_(std::move(packageUrl)), versionUrl_(std::move(versionFileUrl)),
      storage_(std::move(storagePath)), id_(nextId()) {
    if (storage_.empty() || storage_.back() != '/') {
        storage_ += '/';
    }
    statePrefix_ = storage_ + kStateFolder + "/" + keyForUrl(versionUrl_);
    liveDownloaders()[id_] = this;
}

PackageDownloader::~PackageDownloader() {
    liveDownloaders().erase(id_);
}

std::string PackageDownloader::keyForUrl(const std::string& url) {
    std::string path = url;
    if (const size_t scheme = path.find("://"); scheme != std::string::npos) {
        const size_t slash = path.find('/', scheme + 3);
        path = slash == std::string::npos ? "" : path.substr(slash);
    }
    path = path.substr(0, path.find_first_of("?#"));
    std::string key;
    for (char c : path) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '.' || c == '-' || c == '_';
        key += keep ? c : '_';
    }
    // Never "." or "..", never empty.
    return "pkg" + key;
}

std::string PackageDownloader::getVersion() const {
    if (std::optional<std::string> pending = Workers::instance().pendingVersion(statePrefix_)) {
        return *pending;
    }
    // A version is a short line; anything longer is a damaged record and reads as no version.
    constexpr size_t kMaxVersionBytes = 128;
    std::optional<std::string> text = Files::instance().readText(statePrefix_ + ".version", kMaxVersionBytes);
    return text ? trimmed(*text) : std::string();
}

void PackageDownloader::deleteVersion() {
    ::unlink((statePrefix_ + ".version").c_str());
}

void PackageDownloader::cancel() {
    callbacks_ = {};
}

size_t PackageDownloader::unpacksRunning() {
    return Workers::instance().running();
}

bool PackageDownloader::waitForUnpacks(double maxSeconds) {
    return Workers::instance().wait(maxSeconds);
}

bool PackageDownloader::waitForIdle(double maxSeconds) {
    return Workers::instance().waitIdle(maxSeconds);
}

void PackageDownloader::restoreInterruptedInstall() {
    // An install cut short between moving the old folders aside and recording the version:
    // what is missing goes back from the old copy.
    const std::string old = statePrefix_ + ".old";
    std::error_code ec;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(old, ec))) {
        for (const auto& entry : std::filesystem::directory_iterator(old, ec)) {
            const std::string name = entry.path().filename().string();
            if (!pathExists(storage_ + name)) {
                ::rename(entry.path().c_str(), (storage_ + name).c_str());
            }
        }
        Files::purgeCachedPaths();
    }
    removeTree(old);
    removeTree(statePrefix_ + ".new");
    ::unlink((statePrefix_ + ".zip").c_str());
}

void PackageDownloader::update() {
    if (busy_) {
        return;
    }
    if (!Files::createDirectories(storage_ + kStateFolder)) {
        busy_ = true;
        fail(kCreateFile, "cannot create " + storage_ + kStateFolder);
        return;
    }
    // While an earlier install of this package is still at work its files are its own (the
    // install this update may start waits for it); otherwise leftovers of one cut short go back.
    if (!Workers::instance().prefixBusy(statePrefix_)) {
        restoreInterruptedInstall();
    }
    busy_ = true;
    timing_ = {};
    timing_.started = std::chrono::steady_clock::now();
    HttpRequest request;
    request.url = versionUrl_;
    request.connectTimeout = connectTimeout_;
    const uint64_t id = id_;
    HttpClient::instance().send(std::move(request), [id](const HttpResponse& response) {
        if (PackageDownloader* self = findDownloader(id)) {
            self->onVersionFile(response.succeeded && response.status == 200, response.body);
        }
    });
}

void PackageDownloader::onVersionFile(bool received, const std::string& body) {
    if (!received) {
        fail(kNetwork, "no version file from " + versionUrl_);
        return;
    }
    const std::string version = trimmed(body);
    if (!isVersionText(version)) {
        fail(kNetwork, "the version file of " + versionUrl_ + " holds no version");
        return;
    }
    if (version == getVersion()) {
        Files::instance().addSearchPath(storage_, true);
        busy_ = false;
        if (callbacks_.onError) {
            // Copied: the callback may replace or drop the callbacks.
            auto onError = callbacks_.onError;
            onError(kNoNewVersion, "version " + version + " is current");
        }
        return;
    }
    pendingVersion_ = version;
    timing_.packageRequested = std::chrono::steady_clock::now();
    // A part left by a download of this very version (cut, or the program ended) is resumed; one
    // of another version is dropped.
    const std::string part = statePrefix_ + ".part";
    std::optional<std::string> partVersion = Files::instance().readText(part + ".version");
    if (!partVersion || trimmed(*partVersion) != version) {
        ::unlink(part.c_str());
        if (!Files::writeFileAtomically(part + ".version", version)) {
            fail(kCreateFile, "cannot write " + part + ".version");
            return;
        }
    }
    resumes_ = 0;
    partBytes_ = 0;
    requestPackage();
}

void PackageDownloader::requestPackage() {
    HttpRequest request;
    request.url = packageUrl_;
    request.connectTimeout = connectTimeout_;
    request.readTimeout = readTimeout_;
    // However slow the link, a download that keeps moving is never cut; the read time-out ends
    // one that stalled.
    request.totalTimeout = HttpRequest::kNoLimit;
    // Never more than the package may unpack to: a zip holds at most that plus its headers.
    request.maxBodyBytes = limits_.maxTotalBytes + (64u << 10);
    request.saveTo = statePrefix_ + ".part";
    request.resume = true;
    const uint64_t id = id_;
    auto progress = [id](uint64_t received, uint64_t total) {
        PackageDownloader* self = findDownloader(id);
        if (self != nullptr && total > 0 && self->callbacks_.onProgress) {
            auto onProgress = self->callbacks_.onProgress;
            onProgress(static_cast<int>(std::min<uint64_t>(100, received * 100 / total)));
        }
    };
    HttpClient::instance().send(
        std::move(request),
        [id](const HttpResponse& response) {
            if (PackageDownloader* self = findDownloader(id)) {
                self->onPackage(response);
            }
        },
        std::move(progress));
}

void PackageDownloader::onPackage(const HttpResponse& response) {
    const std::string part = statePrefix_ + ".part";
    const bool whole = response.succeeded && (response.status == 200 || response.status == 206);
    if (!whole) {
        // Cut or stalled mid-way: the rest is asked for with a byte range, as long as each try
        // brings something new (a server that does not answer ranges sends the whole package
        // again, which starts the part anew). A part that cannot be resumed is dropped.
        const bool resumable = !response.succeeded && response.savedBytes > 0;
        if (resumable && response.savedBytes > partBytes_ && resumes_ < kMaxResumes) {
            partBytes_ = response.savedBytes;
            resumes_ += 1;
            logInfo("package: " + packageUrl_ + " cut after " + std::to_string(response.savedBytes) +
                    " bytes (" + response.error + "); resuming there");
            requestPackage();
            return;
        }
        partBytes_ = 0;
        if (!resumable) {
            ::unlink(part.c_str());
            ::unlink((part + ".version").c_str());
        }
        fail(kNetwork, "no package from " + packageUrl_ +
                           (response.succeeded ? " (status " + std::to_string(response.status) + ")"
                                               : ": " + response.error));
        return;
    }
    partBytes_ = 0;
    ::unlink((part + ".version").c_str());
    timing_.packageReceived = std::chrono::steady_clock::now();
    auto job = std::make_shared<InstallJob>();
    job->storage = storage_;
    job->prefix = statePrefix_;
    job->version = pendingVersion_;
    job->downloaded = part;
    job->limits = limits_;
    const uint64_t id = id_;
    Workers::instance().start(job, [id](std::shared_ptr<InstallJob> done) {
        Stage::instance().performInMainThread([id, done] {
            if (PackageDownloader* self = findDownloader(id)) {
                self->timing_.unpackMs = done->unpackMs;
                self->timing_.installMs = done->installMs;
                self->onInstalled(done->ok, done->code, done->message);
            }
        });
    });
}

void PackageDownloader::onInstalled(bool ok, int code, const std::string& message) {
    if (!ok) {
        fail(code, message);
        return;
    }
    Files::instance().addSearchPath(storage_, true);
    Files::purgeCachedPaths();
    busy_ = false;
    const auto now = std::chrono::steady_clock::now();
    logInfo("package: " + packageUrl_ + " version " + pendingVersion_ + " installed in " +
            millisText(millisBetween(timing_.started, now)) + " (version file " +
            millisText(millisBetween(timing_.started, timing_.packageRequested)) + ", download " +
            millisText(millisBetween(timing_.packageRequested, timing_.packageReceived)) + ", unpack " +
            millisText(timing_.unpackMs) + ", swap " + millisText(timing_.installMs) + ")");
    if (callbacks_.onSuccess) {
        auto onSuccess = callbacks_.onSuccess;
        onSuccess();
    }
}

void PackageDownloader::fail(int code, const std::string& message) {
    logWarning("package: " + packageUrl_ + ": " + message);
    const uint64_t id = id_;
    // Reported on a later frame, like every other outcome.
    Stage::instance().performInMainThread([id, code, message] {
        PackageDownloader* self = findDownloader(id);
        if (self == nullptr) {
            return;
        }
        self->busy_ = false;
        if (self->callbacks_.onError) {
            auto onError = self->callbacks_.onError;
            onError(code, message);
        }
    });
}

} // namespace engine
