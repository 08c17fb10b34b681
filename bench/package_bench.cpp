// Unpacking the two content packages the build makes, against the `unzip` program unpacking the
// same packages in the same run (target: at most 1.5 times its time). Each iteration runs both,
// in alternating order, so the load of the machine weighs on both alike. `unzip` is spawned
// directly (no shell) and waited for; its process start is part of its time, as it is of every
// use of it.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A scratch folder on the same file system as the data folder would be.
fs::path scratch() {
    std::string templ = (fs::temp_directory_path() / "vexbolt-bench-XXXXXX").string();
    return mkdtemp(templ.data()) != nullptr ? fs::path(templ) : fs::path();
}

void BM_UnpackAgainstUnzip(benchmark::State& state) {
    const fs::path dir = scratch();
    engine::UnpackLimits limits;
    limits.allowedFolders = {"res", "models", "sound", "objects"};
    double oursMs = 0, unzipMs = 0;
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
        auto theirs = [&] {
            fs::create_directories(dir / "unzip");
            const auto start = Clock::now();
            for (const char* zip : kZips) {
                if (!runUnzip((kPackages / zip).string(), (dir / "unzip" / zip).string())) {
                    state.SkipWithError("unzip failed (Debian package 'unzip')");
                }
            }
            unzipMs += millisSince(start);
        };
        if (iteration++ % 2 == 0) {
            ours();
            theirs();
        } else {
            theirs();
            ours();
        }
        state.PauseTiming();
        engine::removeTree((dir / "ours").string());
        engine::removeTree((dir / "unzip").string());
        state.ResumeTiming();
    }
    engine::removeTree(dir.string());
    const double n = static_cast<double>(iteration);
    state.counters["ours_ms"] = oursMs / n;
    state.counters["unzip_ms"] = unzipMs / n;
    state.counters["ratio"] = unzipMs > 0 ? oursMs / unzipMs : 0;
    state.counters["MB"] = static_cast<double>(bytes) / n / (1 << 20);
}
BENCHMARK(BM_UnpackAgainstUnzip)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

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
