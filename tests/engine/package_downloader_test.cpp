/*
 * Runs whole package updates against a local HTTP server and checks the files, version, error code
 * and progress they end with. PackageServer answers on threads of its own from a map kept in
 * memory, while the test thread plays the frame loop in update(), waiting for transfers and
 * unpacking and then stepping the stage until a final callback comes. Tests publish a version at
 * /v.txt and a zip at /p.zip, then inspect the temporary storage folder, where the downloader
 * keeps its own state in kStateFolder beside the installed content.
 */
#include "engine/package_downloader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "engine/files.h"
#include "engine/http.h"
#include "stage_fixture.h"
#include "test_paths.h"
#include "zip_fixture.h"

namespace vexbolt::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using engine::PackageDownloader;

// Serves files from memory on a loopback port. A file may be "cut": its full length is announced
// but only the first half is sent before the connection closes.
class PackageServer {
public:
    PackageServer() {
        server_.Get(R"(/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            // The handler runs on the server's threads while the test thread calls put(), remove()
            // and the counters, so the shared maps and the range list are touched only under this
            // lock.
            std::lock_guard<std::mutex> lock(mutex_);
            // Counted before the lookup, so requests answered with 404 count too.
            requests_[req.path] += 1;
            auto found = files_.find(req.path);
            if (found == files_.end()) {
                res.status = 404;
                return;
            }
            // A copy, because the content provider below runs after this handler has returned and
            // released the lock, when put() or remove() may already have changed the entry.
            const std::string body = found->second.body;
            // The length is tested first, since size() - 4 would wrap around for a shorter path.
            // Requests for the version file are left out, so positions in ranges_ count package
            // downloads only.
            if (req.path.size() > 4 && req.path.compare(req.path.size() - 4, 4, ".zip") == 0) {
                ranges_.push_back(req.get_header_value("Range"));
            }
            // Decided before the count goes down: with cuts at 1 this answer is cut and 0 remains,
            // so the next one is whole. A count of -1 is never lowered and cuts every answer.
            const bool cut = found->second.cut && found->second.cuts != 0;
            if (found->second.cuts > 0) {
                found->second.cuts -= 1;
            }
            if (!cut) {
                // The library answers a Range request with 206 and the part asked for.
                res.set_content(body, "application/octet-stream");
                return;
            }
            // The first call sends half the body, and the next arrives with the offset at that
            // half and gives up. Of 1000 announced bytes the client gets 500 and then a closed
            // connection.
            res.set_content_provider(body.size(), "application/octet-stream",
                                     [body](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset >= body.size() / 2) {
                                             return false; // the connection drops
                                         }
                                         sink.write(body.data(), body.size() / 2);
                                         return true;
                                     });
        });
        // Any free port will do, and binding before the thread starts means port_ is set before
        // url() can be asked for it.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // No test may send a request, and the destructor may not call stop(), before the listening
        // loop is running.
        while (!server_.is_running()) {
            std::this_thread::sleep_for(1ms);
        }
    }
    ~PackageServer() {
        // Stopping makes listen_after_bind() return, without which join() would wait forever; the
        // thread must be joined before its std::thread is destroyed.
        server_.stop();
        thread_.join();
    }
    // `cuts`: how many answers are cut (-1: every one).
    void put(const std::string& path, std::string body, bool cut = false, int cuts = -1) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Replaces the whole entry, so the number of cuts starts afresh with each put().
        files_[path] = File{std::move(body), cut, cuts};
    }
    // The Range header of every package request so far ("" when none).
    std::vector<std::string> ranges() {
        std::lock_guard<std::mutex> lock(mutex_);
        return ranges_;
    }
    void remove(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        files_.erase(path);
    }
    int requests(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_[path];
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    struct File {
        std::string body;
        bool cut = false;
        int cuts = -1;
    };
    std::vector<std::string> ranges_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::map<std::string, File> files_;
    std::map<std::string, int> requests_;
};

std::string zipOf(const std::vector<ZipEntry>& entries, const TempDir& dir) {
    const std::string path = dir.file("build.zip");
    EXPECT_TRUE(writeZip(path, entries));
    std::string bytes = readFile(path);
    // The zip exists on disk only while it is being built, so the same name can be used again and
    // listings of the folder do not find it.
    fs::remove(path);
    return bytes;
}

// Every path below `root`, relative and sorted.
std::vector<std::string> listTree(const std::string& root) {
    std::vector<std::string> out;
    // With an error code, a root that does not exist gives an empty list instead of an exception.
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(root, ec)) {
        // Forward slashes on every platform, so the expected lists can be written one way.
        out.push_back(fs::relative(e.path(), root).generic_string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

class PackageDownloaderTest : public StageTest {
protected:
    // How an update ended: either `success` or `error` is set. If neither is, the time in update()
    // ran out.
    struct Outcome {
        bool success = false;
        std::optional<int> error;
        std::vector<int> progress;
    };

    void SetUp() override {
        StageTest::SetUp();
        // The slash at the end is needed: tests append names such as "res/a.txt" directly, and
        // compare the string with the first search path.
        storage_ = dir_.file("data") + "/";
        // Starts from one known search path, so a test can tell when the downloader has put its
        // storage folder in front.
        engine::Files::instance().setSearchPaths({"img"});
    }
    // Transfers are cancelled and the unpacking workers finish before the folders go.
    void TearDown() override {
        engine::HttpClient::instance().resetForTesting();
        PackageDownloader::waitForIdle(10);
        StageTest::TearDown();
    }

    // Restricted to the folders "res" and "sound" unless `anyFolder`.
    engine::RefPtr<PackageDownloader> downloader(bool anyFolder = false) {
        // Each call makes a new object on the same addresses and storage, so tests that ask it for
        // the version do not read a field of the downloader that did the install.
        engine::RefPtr<PackageDownloader> d =
            PackageDownloader::create(server_.url("/p.zip"), server_.url("/v.txt"), storage_);
        engine::UnpackLimits limits;
        if (!anyFolder) {
            // Left empty, the list allows every folder. The case that packs the downloader's own
            // state relies on this, so that its refusal does not come from the folder list.
            limits.allowedFolders = {"res", "sound"};
        }
        d->setLimits(limits);
        return d;
    }

    // Runs one update to its end, the way the game's frame loop does; then, unless `quick`, waits
    // for the version to be recorded on disk too.
    Outcome update(PackageDownloader* d, bool quick = false) {
        Outcome outcome;
        // The callbacks write to the local `outcome`, so the loop below keeps going until one of
        // the two final ones has come.
        d->setCallbacks({
            .onProgress = [&outcome](int p) { outcome.progress.push_back(p); },
            .onSuccess = [&outcome] { outcome.success = true; },
            .onError = [&outcome](int code, const std::string&) { outcome.error = code; },
        });
        d->update();
        // The limit turns an update that never ends into a failed check instead of a hanging test
        // run.
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (!outcome.success && !outcome.error && std::chrono::steady_clock::now() < until) {
            // An update passes through several stages: version file, package, unpacking. Each
            // round gives the transfers and the workers a moment to finish, then runs one frame so
            // the result can be taken further.
            engine::HttpClient::instance().waitForTransfers(0.05);
            PackageDownloader::waitForUnpacks(0.05);
            step(1.0f / 60);
        }
        EXPECT_FALSE(d->isBusy());
        if (!quick) {
            // Skipped by quick updates, which look at the state while the version may not be on
            // disk yet.
            PackageDownloader::waitForIdle(10);
        }
        return outcome;
    }

    // Installs version 1: res/a.txt, res/deep/b.txt and sound/s.mp3.
    void installFirstVersion() {
        server_.put("/v.txt", "1\n");
        server_.put("/p.zip",
                    zipOf({{"res/a.txt", "a1"}, {"res/deep/b.txt", "b1"}, {"sound/s.mp3", "s1"}}, dir_));
        Outcome first = update(downloader());
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(first.success);
    }

    // The first version is still in place, and nothing was left behind.
    void expectFirstVersionIntact() {
        EXPECT_EQ(downloader()->getVersion(), "1");
        EXPECT_EQ(readFile(storage_ + "res/a.txt"), "a1");
        EXPECT_EQ(readFile(storage_ + "res/deep/b.txt"), "b1");
        EXPECT_EQ(readFile(storage_ + "sound/s.mp3"), "s1");
        // The version record must be the only entry: a leftover ".part", ".new" or ".old" beside
        // it would show up in this list.
        EXPECT_EQ(listTree(storage_ + PackageDownloader::kStateFolder),
                  (std::vector<std::string>{PackageDownloader::keyForUrl("/v.txt") + ".version"}));
    }

    TempDir dir_;
    std::string storage_;
    PackageServer server_;
};

TEST_F(PackageDownloaderTest, InstallsThenFindsTheVersionCurrent) {
    std::string big(2u << 20, 'x'); // compresses, but still arrives in many blocks
    // One byte in seven runs through 23 letters, so the 2 MiB are not a single repeated byte that
    // would shrink to almost nothing.
    for (size_t i = 0; i < big.size(); i += 7) {
        big[i] = static_cast<char>('a' + i % 23);
    }
    // Blanks and the line end around the version are dropped, so this is version "42".
    server_.put("/v.txt", "  42\r\n");
    server_.put("/p.zip",
                zipOf({{"res/", ""}, {"res/a.txt", "a"}, {"res/big.bin", big}, {"sound/s.mp3", "s"}}, dir_));
    engine::RefPtr<PackageDownloader> d = downloader();
    EXPECT_EQ(d->getVersion(), "");

    Outcome outcome = update(d);
    ASSERT_TRUE(outcome.success);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(d->getVersion(), "42");
    EXPECT_EQ(readFile(storage_ + "res/big.bin"), big);
    EXPECT_EQ(readFile(storage_ + "sound/s.mp3"), "s");
    ASSERT_FALSE(outcome.progress.empty());
    // Progress may repeat a value but never goes back.
    EXPECT_TRUE(std::is_sorted(outcome.progress.begin(), outcome.progress.end()));
    EXPECT_EQ(outcome.progress.back(), 100);
    EXPECT_EQ(engine::Files::instance().searchPaths().front(), storage_);
    // Only the recorded version stays in the state folder.
    EXPECT_EQ(listTree(storage_ + PackageDownloader::kStateFolder),
              (std::vector<std::string>{PackageDownloader::keyForUrl("/v.txt") + ".version"}));

    // A second start: the same version is current (code 2) and the package is not fetched again.
    engine::Files::instance().setSearchPaths({"img"});
    Outcome again = update(downloader());
    EXPECT_FALSE(again.success);
    EXPECT_EQ(again.error, PackageDownloader::kNoNewVersion);
    EXPECT_EQ(server_.requests("/p.zip"), 1);
    // The search paths were reset before this start, so even an update that finds nothing new must
    // put the storage folder in front, or the content installed earlier would not be found.
    EXPECT_EQ(engine::Files::instance().searchPaths().front(), storage_);
}

TEST_F(PackageDownloaderTest, AnUpdateRightAfterAnInstallSeesItsVersion) {
    server_.put("/v.txt", "5");
    server_.put("/p.zip", zipOf({{"res/a.txt", "a"}}, dir_));
    ASSERT_TRUE(update(downloader(), true).success);
    // Answered at once, while the version may still be on its way to the disk.
    EXPECT_EQ(downloader()->getVersion(), "5");
    // The version just installed has to be known here even if its record is still being written;
    // otherwise the package would be fetched a second time.
    EXPECT_EQ(update(downloader(), true).error, PackageDownloader::kNoNewVersion);
    EXPECT_EQ(server_.requests("/p.zip"), 1);
    // A newer version at once: its install takes its turn after the first one's.
    server_.put("/v.txt", "6");
    server_.put("/p.zip", zipOf({{"res/a.txt", "a6"}}, dir_));
    ASSERT_TRUE(update(downloader(), true).success);
    PackageDownloader::waitForIdle(10);
    // Read from the file itself after waiting, so this checks what reached the disk and not only
    // what getVersion() answers.
    EXPECT_EQ(readFile(downloader()->getStatePrefix() + ".version"), "6");
    EXPECT_EQ(readFile(storage_ + "res/a.txt"), "a6");
    EXPECT_EQ(listTree(storage_ + PackageDownloader::kStateFolder),
              (std::vector<std::string>{PackageDownloader::keyForUrl("/v.txt") + ".version"}));
}

TEST_F(PackageDownloaderTest, ANewVersionReplacesThePackagesFoldersWhole) {
    installFirstVersion();
    engine::Files& files = engine::Files::instance();
    // Looking the names up before the update gives the engine a chance to remember the old paths,
    // so the same lookups afterwards would expose a stale answer.
    ASSERT_EQ(files.fullPathForFilename("res/deep/b.txt"), storage_ + "res/deep/b.txt");
    ASSERT_EQ(files.readText("res/a.txt"), "a1");
    fs::create_directories(storage_ + "models");
    writeFile(storage_ + "models/other.json", "not this package's");
    server_.put("/v.txt", "2");
    server_.put("/p.zip", zipOf({{"res/a.txt", "a2"}, {"sound/t.mp3", "t2"}}, dir_));
    ASSERT_TRUE(update(downloader()).success);
    EXPECT_EQ(downloader()->getVersion(), "2");
    // The new folder takes the place of the old one instead of being merged into it, so res/deep
    // is gone although the package never mentions it.
    EXPECT_EQ(listTree(storage_ + "res"), (std::vector<std::string>{"a.txt"}));
    EXPECT_EQ(readFile(storage_ + "res/a.txt"), "a2");
    EXPECT_EQ(listTree(storage_ + "sound"), (std::vector<std::string>{"t.mp3"}));
    // Names resolved into the old content follow the swap.
    EXPECT_EQ(files.fullPathForFilename("res/deep/b.txt"), "");
    EXPECT_FALSE(files.exists("sound/s.mp3"));
    EXPECT_EQ(files.readText("res/a.txt"), "a2");
    // Folders the package does not hold are left alone.
    EXPECT_EQ(readFile(storage_ + "models/other.json"), "not this package's");
}

TEST_F(PackageDownloaderTest, AFailedUpdateKeepsThePreviousContentAndVersion) {
    installFirstVersion();
    const std::string good = zipOf({{"res/a.txt", "a2"}, {"res/c.txt", "c2"}}, dir_);
    struct Case {
        const char* what;
        std::optional<std::string> version; // nullopt: no version file (404)
        std::optional<std::string> package; // nullopt: no package (404)
        bool cut;
        int code;
        bool anyFolder = false;
    };
    // A missing or unusable version file counts as a network error; kUncompress is for packages
    // that arrived but were refused. Several bad zips begin with a valid res/a.txt, to show that
    // nothing is installed from a package that fails later on. Cutting 30 bytes off a zip removes
    // its closing record, which takes 22 bytes when it has no comment.
    const std::vector<Case> cases = {
        {"no version file", std::nullopt, good, false, PackageDownloader::kNetwork},
        {"a version file that is no version", std::string(200, '9'), good, false,
         PackageDownloader::kNetwork},
        {"a binary version file", std::string("\x01\x02", 2), good, false, PackageDownloader::kNetwork},
        {"no package", "2", std::nullopt, false, PackageDownloader::kNetwork},
        {"the connection drops halfway", "2", good, true, PackageDownloader::kNetwork},
        {"a truncated zip", "2", good.substr(0, good.size() - 30), false, PackageDownloader::kUncompress},
        {"a parent-folder entry", "2", zipOf({{"res/a.txt", "x"}, {"res/../../escaped.txt", "x"}}, dir_),
         false, PackageDownloader::kUncompress},
        {"an absolute entry", "2", zipOf({{"res/a.txt", "x"}, {dir_.file("escaped.txt"), "x"}}, dir_), false,
         PackageDownloader::kUncompress},
        {"a symbolic link", "2", zipOf({zipSymlink("res/link", dir_.file("escaped.txt"))}, dir_), false,
         PackageDownloader::kUncompress},
        {"the settings file", "2", zipOf({{"res/a.txt", "x"}, {"settings.json", "{}"}}, dir_), false,
         PackageDownloader::kUncompress},
        {"the downloader's own state", "2", zipOf({{".packages/pkg_v.txt.version", "1"}}, dir_), false,
         PackageDownloader::kUncompress, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one server and one storage folder, so each sets or removes both files
        // and must leave the first version as it found it.
        c.version ? server_.put("/v.txt", *c.version) : server_.remove("/v.txt");
        c.package ? server_.put("/p.zip", *c.package, c.cut) : server_.remove("/p.zip");
        Outcome outcome = update(downloader(c.anyFolder));
        EXPECT_FALSE(outcome.success);
        EXPECT_EQ(outcome.error, c.code);
        if (c.cut) {
            // What arrived stays beside the state, for a later update to resume.
            const std::string part = downloader()->getStatePrefix() + ".part";
            EXPECT_EQ(readFile(part), good.substr(0, good.size() / 2));
            // The version is kept with the part, because a part may be continued only for the
            // version it was taken from.
            EXPECT_EQ(readFile(part + ".version"), "2");
            // Taken away so that the next case does not resume it and the check below finds only
            // the version record.
            fs::remove(part);
            fs::remove(part + ".version");
        }
        expectFirstVersionIntact();
        // Lists all of the storage folder, which also catches additions such as settings.json or
        // res/c.txt.
        EXPECT_EQ(listTree(storage_),
                  (std::vector<std::string>{".packages", ".packages/pkg_v.txt.version", "res", "res/a.txt",
                                            "res/deep", "res/deep/b.txt", "sound", "sound/s.mp3"}));
        // All three escaping entries aim at this path: from the storage folder "data",
        // res/../../escaped.txt climbs out of res and then out of data, and the absolute entry and
        // the link name it directly.
        EXPECT_FALSE(fs::exists(dir_.file("escaped.txt")));
    }
}

TEST_F(PackageDownloaderTest, ACutDownloadGoesOnFromWhereItStopped) {
    installFirstVersion();
    std::string big;
    // Changing digits keep the text from compressing to a few bytes, so half of the zip is still a
    // sizeable part.
    for (int i = 0; big.size() < 300000; ++i) {
        big += std::to_string(i * 7919) + ",";
    }
    const std::string zip = zipOf({{"res/a.txt", big}}, dir_);
    server_.put("/v.txt", "2");
    // Only the first answer is cut. The single update() that follows must ask again by itself and
    // still succeed.
    server_.put("/p.zip", zip, true, 1);
    Outcome outcome = update(downloader());
    ASSERT_TRUE(outcome.success);
    EXPECT_EQ(readFile(storage_ + "res/a.txt"), big);
    // After version 1's download: the cut one, then the rest.
    const std::vector<std::string> ranges = server_.ranges();
    ASSERT_EQ(ranges.size(), 3u);
    EXPECT_EQ(ranges[1], "");
    // The first half, bytes 0 to size / 2 - 1, is already on disk, so the request goes on at size
    // / 2: for a zip of 1000 bytes, "bytes=500-".
    EXPECT_EQ(ranges[2], "bytes=" + std::to_string(zip.size() / 2) + "-");
    // The bar counts the whole package across both answers, up to all of it.
    ASSERT_FALSE(outcome.progress.empty());
    EXPECT_TRUE(std::is_sorted(outcome.progress.begin(), outcome.progress.end()));
    EXPECT_EQ(outcome.progress.back(), 100);
    EXPECT_EQ(listTree(storage_ + PackageDownloader::kStateFolder),
              (std::vector<std::string>{PackageDownloader::keyForUrl("/v.txt") + ".version"}));

    // A part of another version is never continued: a new version starts from its first byte.
    const std::string prefix = downloader()->getStatePrefix();
    // Plants 1000 bytes marked as version 2 while the server offers version 3. Appending to them
    // would give a broken zip.
    writeFile(prefix + ".part", zip.substr(0, 1000));
    writeFile(prefix + ".part.version", "2");
    server_.put("/v.txt", "3");
    server_.put("/p.zip", zipOf({{"res/a.txt", "a3"}}, dir_));
    ASSERT_TRUE(update(downloader()).success);
    EXPECT_EQ(readFile(storage_ + "res/a.txt"), "a3");
    // No Range header means the package was asked for from its first byte.
    EXPECT_EQ(server_.ranges().back(), "");
}

TEST_F(PackageDownloaderTest, AnInstallCutShortIsPutBackBeforeTheNextUpdate) {
    installFirstVersion();
    // As if the program died after moving the old folder aside, before moving the new one in.
    const std::string prefix = downloader()->getStatePrefix();
    // Leaves res only in ".old", sound still in place and a half-filled ".new", the state between
    // the two moves of a swap.
    fs::create_directories(prefix + ".old");
    fs::rename(storage_ + "res", prefix + ".old/res");
    fs::create_directories(prefix + ".new/sound");
    server_.remove("/v.txt"); // and the network is gone
    // The update fails for lack of a version file, yet the old folder must be back, so putting it
    // back cannot depend on a successful download.
    EXPECT_EQ(update(downloader()).error, PackageDownloader::kNetwork);
    expectFirstVersionIntact();
}

TEST_F(PackageDownloaderTest, ADownloaderReleasedMidwayReportsNothing) {
    installFirstVersion();
    server_.put("/v.txt", "2");
    server_.put("/p.zip", zipOf({{"res/a.txt", "a2"}}, dir_));
    bool called = false;
    {
        // The inner scope drops this reference right after the cancel, while the transfer may
        // still be under way.
        engine::RefPtr<PackageDownloader> d = downloader();
        d->setCallbacks({.onProgress = [&](int) { called = true; },
                         .onSuccess = [&] { called = true; },
                         .onError = [&](int, const std::string&) { called = true; }});
        d->update();
        d->cancel();
    }
    // create() may have left a reference in the autorelease pool; draining it lets the downloader
    // really go before the frames below.
    engine::AutoreleasePool::drain();
    // There is no event to wait for when nothing should happen, so a fixed number of rounds gives
    // a late callback the chance to show itself.
    for (int i = 0; i < 20; ++i) {
        engine::HttpClient::instance().waitForTransfers(1);
        PackageDownloader::waitForUnpacks(1);
        step(1.0f / 60);
    }
    EXPECT_FALSE(called);
    // Whatever the install reached, content and version agree.
    const std::string version = downloader()->getVersion();
    // Either version is accepted, since the cancel may come before or after the swap, but new
    // files under the old version, or the reverse, are not.
    EXPECT_EQ(readFile(storage_ + "res/a.txt"), version == "2" ? "a2" : "a1");
}

TEST(PackageDownloaderKey, TheKeyIsThePathOfTheVersionUrl) {
    // Scheme, host, port and query do not enter the key, so a package moved to another server
    // keeps its recorded version.
    EXPECT_EQ(PackageDownloader::keyForUrl("http://127.0.0.1:8470/packages/model_version.txt?x=1"),
              PackageDownloader::keyForUrl("https://cdn.example:99/packages/model_version.txt"));
    // Slashes and blanks become underscores, so the ".." is only part of one file name and cannot
    // lead to another folder.
    EXPECT_EQ(PackageDownloader::keyForUrl("http://h/a/../b v.txt"), "pkg_a_.._b_v.txt");
    // An empty address leaves just the prefix, so the key is never empty.
    EXPECT_EQ(PackageDownloader::keyForUrl(""), "pkg");
}

} // namespace
} // namespace vexbolt::test
