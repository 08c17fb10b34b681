// Unpacking the two content packages the build makes, against two floors unpacking the same
// packages in the same run: the least the work takes, libzip (the library the game uses) reading
// every entry into a file of its own with no checks, and the `unzip` program (target: at most 1.5
// times its time), spawned directly (no shell) and waited for, its two process starts part of its
// time. Each iteration runs all three, in an order that turns with the iteration, so the load of
// the machine weighs on each alike; the figures are the medians of 5 repetitions.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <zip.h>

#include "engine/package_unpack.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path kPackages = fs::path(VEXBOLT_RESOURCE_DIR).parent_path() / "packages";
const char* const kZips[] = {"model.zip", "resource.zip"};

bool runUnzip(const std::string& zip, const std::string& folder) {
    std::vector<std::string> argv = {"unzip", "-qq", "-o", zip, "-d", folder};
    std::vector<char*> args;
    for (std::string& arg : argv) {
        args.push_back(arg.data());
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "unzip", nullptr, nullptr, args.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The floor: every file entry of `zip` read by libzip and written to a file under `folder`, its
// folders made on the way; nothing checked. False when the archive cannot be read.
bool unpackWithLibzip(const std::string& zip, const fs::path& folder) {
    int error = 0;
    zip_t* archive = zip_open(zip.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) {
        return false;
    }
    std::vector<char> buffer(1 << 16);
    std::set<fs::path> made; // folders made already
    auto makeFolder = [&](const fs::path& path) {
        if (made.insert(path).second) {
            fs::create_directories(path);
        }
    };
    bool ok = true;
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < entries && ok; ++i) {
        const std::string name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
        const fs::path out = folder / name;
        if (name.ends_with("/")) {
            makeFolder(out.parent_path());
            continue;
        }
        makeFolder(out.parent_path());
        zip_file_t* in = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ok = in != nullptr && fd >= 0;
        zip_int64_t n = 0;
        while (ok && (n = zip_fread(in, buffer.data(), buffer.size())) > 0) {
            ok = ::write(fd, buffer.data(), static_cast<size_t>(n)) == n;
        }
        ok = ok && n == 0;
        if (fd >= 0) {
            ::close(fd);
        }
        if (in != nullptr) {
            zip_fclose(in);
        }
    }
    zip_close(archive);
    return ok;
}

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A scratch folder on the same file system as the data folder would be.
fs::path scratch() {
    std::string templ = (fs::temp_directory_path() / "vexbolt-bench-XXXXXX").string();
    return mkdtemp(templ.data()) != nullptr ? fs::path(templ) : fs::path();
}

void BM_UnpackAgainstFloors(benchmark::State& state) {
    const fs::path dir = scratch();
    engine::UnpackLimits limits;
    limits.allowedFolders = {"res", "models", "sound", "objects"};
    double oursMs = 0, libzipMs = 0, unzipMs = 0;
    uint64_t bytes = 0;
    long iteration = 0;
    for (auto _ : state) {
        auto ours = [&] {
            const auto start = Clock::now();
            for (const char* zip : kZips) {
                engine::UnpackResult r =
                    engine::unpackPackage((kPackages / zip).string(), (dir / "ours" / zip).string(), limits);
                if (!r.ok) {
                    state.SkipWithError(r.error.c_str());
                }
                bytes += r.bytesWritten;
            }
            oursMs += millisSince(start);
        };
        auto libzip = [&] {
            const auto start = Clock::now();
            for (const char* zip : kZips) {
                if (!unpackWithLibzip((kPackages / zip).string(), dir / "libzip" / zip)) {
                    state.SkipWithError("libzip could not unpack a package");
                }
            }
            libzipMs += millisSince(start);
        };
        auto unzip = [&] {
            fs::create_directories(dir / "unzip");
            const auto start = Clock::now();
            for (const char* zip : kZips) {
                if (!runUnzip((kPackages / zip).string(), (dir / "unzip" / zip).string())) {
                    state.SkipWithError("unzip failed (Debian package 'unzip')");
                }
            }
            unzipMs += millisSince(start);
        };
        switch (iteration++ % 3) {
        case 0:
            ours(), libzip(), unzip();
            break;
        case 1:
            libzip(), unzip(), ours();
            break;
        default:
            unzip(), ours(), libzip();
            break;
        }
        state.PauseTiming();
        for (const char* part : {"ours", "libzip", "unzip"}) {
            engine::removeTree((dir / part).string());
        }
        state.ResumeTiming();
    }
    engine::removeTree(dir.string());
    const double n = static_cast<double>(iteration);
    state.counters["ours_ms"] = oursMs / n;
    state.counters["libzip_ms"] = libzipMs / n;
    state.counters["unzip_ms"] = unzipMs / n;
    state.counters["ratio_libzip"] = libzipMs > 0 ? oursMs / libzipMs : 0;
    state.counters["ratio_unzip"] = unzipMs > 0 ? oursMs / unzipMs : 0;
    state.counters["MB"] = static_cast<double>(bytes) / n / (1 << 20);
}
BENCHMARK(BM_UnpackAgainstFloors)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(12)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

// What the install adds to the unpack before it records the version: flushing the file system,
// so that the version never describes content a power cut could take back.
void BM_SyncAfterUnpack(benchmark::State& state) {
    const fs::path dir = scratch();
    double syncMs = 0;
    long iteration = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const char* zip : kZips) {
            engine::unpackPackage((kPackages / zip).string(), (dir / zip).string(), {});
        }
        state.ResumeTiming();
        const auto start = Clock::now();
        const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
        syncfs(fd);
        close(fd);
        syncMs += millisSince(start);
        ++iteration;
        state.PauseTiming();
        engine::removeTree((dir / kZips[0]).string());
        engine::removeTree((dir / kZips[1]).string());
        state.ResumeTiming();
    }
    engine::removeTree(dir.string());
    state.counters["sync_ms"] = syncMs / static_cast<double>(iteration);
}
BENCHMARK(BM_SyncAfterUnpack)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
