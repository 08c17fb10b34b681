#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/package_unpack.h"
#include "engine/ref.h"

namespace engine {

struct HttpResponse;

// Keeps one content package of the storage folder up to date. `update` fetches the version
// file; when its text differs from the version recorded for this package it downloads the zip
// (through `HttpClient`), unpacks it into a temporary folder beside the content and, only once
// every entry was written, swaps the package's top-level folders in and records the new
// version (once the content is flushed to disk). The zip downloads into "<key>.part" on disk
// (never whole in memory); a download cut mid-way by a server that answers byte ranges goes on
// from where it stopped, in the same update or, for the same version, in a later one. A failed,
// refused or cut download leaves the previous content and version as they were. Both when the package is
// already current and after an install the storage folder is put at the front of the search paths.
//
// The package's state lives in "<storage>/.packages/": "<key>.version" (the recorded version),
// while a download is unfinished "<key>.part" and "<key>.part.version" (the version it belongs
// to), and while an install runs, "<key>.new/" and "<key>.old/". The key is made from the path of
// the version file's URL, so the same package served from another address is still the same
// package. The unpack runs on a worker thread; every callback runs on the main thread.
class PackageDownloader : public RefCounted {
public:
    enum ErrorCode {
        // The package could not be put in place in the storage folder.
        kCreateFile = 0,
        // The version file or the package did not arrive (or the version file was not a version).
        kNetwork = 1,
        // The recorded version is the current one: nothing to do.
        kNoNewVersion = 2,
        // The package is damaged or was refused (see UnpackLimits).
        kUncompress = 3,
    };
    // The folder, below the storage folder, holding the downloaders' own state.
    static constexpr const char* kStateFolder = ".packages";

    struct Callbacks {
        // Percent of the package received, 0..100, as it arrives.
        std::function<void(int percent)> onProgress;
        std::function<void()> onSuccess;
        std::function<void(int code, const std::string& message)> onError;
    };

    // `storagePath` is the folder the package fills (it is created when missing).
    static PackageDownloader* create(std::string packageUrl, std::string versionFileUrl,
                                     std::string storagePath);

    void setCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }
    // Connection time-out of both requests, in seconds (the client's default when not set).
    void setConnectionTimeout(double seconds) { connectTimeout_ = seconds; }
    // The longest silence of a request, in seconds (the client's default when not set). The
    // package download has no limit on its whole length: only a stall ends it.
    void setReadTimeout(double seconds) { readTimeout_ = seconds; }
    // What the package may hold; by default at most 512 MB in 65536 entries, anywhere in the
    // storage folder but the state folder.
    void setLimits(UnpackLimits limits) { limits_ = std::move(limits); }

    // Starts the check and, when needed, the download. Ignored while one runs. The outcome is
    // exactly one of onSuccess or onError, on a later frame.
    void update();
    bool isBusy() const { return busy_; }
    // The recorded version of this package; empty when none was ever installed.
    std::string getVersion() const;
    // Forgets the recorded version (the content stays), so the next update downloads again.
    void deleteVersion();
    // Drops the callbacks: a running update ends without reporting. The downloader may then be
    // released at once; a running unpack still finishes or stops cleanly on its own.
    void cancel();

    const std::string& getPackageUrl() const { return packageUrl_; }
    const std::string& getVersionFileUrl() const { return versionUrl_; }
    const std::string& getStoragePath() const { return storage_; }
    // "<storage>/.packages/<key>": the prefix of this package's state files.
    const std::string& getStatePrefix() const { return statePrefix_; }

    // Unpacks running on worker threads, in the whole process.
    static size_t unpacksRunning();
    // Blocks until no unpack runs or `maxSeconds` of real time passed; true when none runs.
    // Their results still arrive through the main-thread queue. Headless runs wait here so the
    // virtual clock never runs ahead of an install.
    static bool waitForUnpacks(double maxSeconds);
    // Blocks until every install is wholly over, its version recorded on disk too (after its
    // result, an install flushes the content to disk before it records the version; until then
    // `getVersion` answers the new version from memory). Tests and the end of the program.
    static bool waitForIdle(double maxSeconds);

    // The key of a version-file URL: its path (no scheme, host, port or query) with every
    // character but letters, digits, '.', '-' and '_' replaced by '_'.
    static std::string keyForUrl(const std::string& url);

protected:
    PackageDownloader(std::string packageUrl, std::string versionFileUrl, std::string storagePath);
    ~PackageDownloader() override;

private:
    void onVersionFile(bool received, const std::string& body);
    void requestPackage();
    void onPackage(const HttpResponse& response);
    void onInstalled(bool ok, int code, const std::string& message);
    void fail(int code, const std::string& message);
    void restoreInterruptedInstall();

    std::string packageUrl_;
    std::string versionUrl_;
    std::string storage_;
    std::string statePrefix_;
    Callbacks callbacks_;
    double connectTimeout_ = 0;
    double readTimeout_ = 0;
    UnpackLimits limits_;
    // Resumes of the download in progress, and the bytes its part held after the last try.
    int resumes_ = 0;
    uint64_t partBytes_ = 0;
    bool busy_ = false;
    // The version file's text of the update in progress.
    std::string pendingVersion_;
    // Identifies this downloader to answers arriving after it is gone.
    uint64_t id_ = 0;
    // Real time of the update in progress, for the log line of an install.
    struct Timing {
        std::chrono::steady_clock::time_point started, packageRequested, packageReceived;
        double unpackMs = 0;
        double installMs = 0;
    } timing_;
};

} // namespace engine
