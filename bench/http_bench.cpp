// The HTTP client against its floors, on loopback.
//
// BM_RequestOverhead: one GET of the game server's "/ping" at a time, answered through the client's
// worker thread and the main-thread queue, against a bare libcurl easy handle (kept alive, like the
// client's connections) asking the same server in the same run, the two alternating. "ratio" is
// client time over bare time per request (target: at most 1.2). Beside them, the least machinery
// of the client's design: the same bare handle on a thread of its own, each request handed to it
// and its answer handed back through a condition variable each way ("handoff_us"). "handoff_ratio"
// (handoff over bare) is what the two thread hand-offs alone cost; "client_over_handoff" what the
// client adds on top of them (its queue, libcurl's multi interface, the main-thread queue).
//
// BM_FrameWithRequestsInFlight: a frame of a busy scene (1,000 nodes running actions) while 20
// requests wait on a server that holds them, against frames of the same scene with none in flight,
// in alternating blocks of 50 frames. "ratio" is the frame time with requests over the frame time without
// (target: no measurable difference, i.e. about 1.0).
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

#include "engine/action.h"
#include "engine/http.h"
#include "engine/node.h"
#include "engine/stage.h"
#include "server/game_server.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

void BM_RequestOverhead(benchmark::State& state) {
    vexbolt::server::ServerConfig config;
    config.serverKey = "ServerKey0123456789abcdefghijklm";
    config.userKey = "0123456789abcdef0123456789abcdef";
    config.port = 0;
    config.storeEnabled = false;
    config.packagesDir = std::string(VEXBOLT_RESOURCE_DIR) + "/../packages";
    config.dataDir =
        (std::filesystem::temp_directory_path() / ("vexbolt-http-bench-" + std::to_string(getpid())))
            .string();
    config.log = [](const std::string&) {};
    vexbolt::server::GameServer server;
    std::string error;
    if (server.start(config, &error) < 0) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string url = server.baseUrl() + "ping";

    engine::Stage::resetForTesting();
    engine::Stage& stage = engine::Stage::instance();
    engine::HttpClient& client = engine::HttpClient::instance();
    CURL* bare = curl_easy_init();
    curl_easy_setopt(bare, CURLOPT_URL, url.c_str());
    curl_easy_setopt(bare, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(bare, CURLOPT_NOSIGNAL, 1L);

    auto ours = [&] {
        bool answered = false;
        engine::HttpRequest request;
        request.url = url;
        client.send(request, [&](const engine::HttpResponse& r) { answered = r.status == 200; });
        while (!answered) {
            client.waitForTransfers(5);
            stage.step(0);
        }
    };
    auto floor = [&] { curl_easy_perform(bare); };

    // The hand-off floor: a thread of its own with a bare handle of its own, woken for each request
    // and waking the caller with the answer.
    CURL* handed = curl_easy_init();
    curl_easy_setopt(handed, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handed, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(handed, CURLOPT_NOSIGNAL, 1L);
    std::mutex handMutex;
    std::condition_variable handWake;
    bool asked = false, answeredByHand = false, quit = false;
    std::thread hand([&] {
        std::unique_lock<std::mutex> lock(handMutex);
        for (;;) {
            handWake.wait(lock, [&] { return asked || quit; });
            if (quit) {
                return;
            }
            asked = false;
            lock.unlock();
            curl_easy_perform(handed);
            lock.lock();
            answeredByHand = true;
            handWake.notify_all();
        }
    });
    auto handoff = [&] {
        std::unique_lock<std::mutex> lock(handMutex);
        asked = true;
        answeredByHand = false;
        handWake.notify_all();
        handWake.wait(lock, [&] { return answeredByHand; });
    };

    ours(); // every connection open before timing
    floor();
    handoff();
    double oursMs = 0, floorMs = 0, handoffMs = 0;
    long n = 0;
    const std::function<void()> contenders[] = {ours, floor, handoff};
    double* sums[] = {&oursMs, &floorMs, &handoffMs};
    for (auto _ : state) {
        // Each iteration runs all three, starting with a different one in turn.
        for (int k = 0; k < 3; ++k) {
            const int which = static_cast<int>((n + k) % 3);
            const auto t = Clock::now();
            contenders[which]();
            *sums[which] += millisSince(t);
        }
        ++n;
    }
    {
        std::lock_guard<std::mutex> lock(handMutex);
        quit = true;
    }
    handWake.notify_all();
    hand.join();
    curl_easy_cleanup(handed);
    curl_easy_cleanup(bare);
    client.shutdown(1);
    server.stop();
    std::filesystem::remove_all(config.dataDir);
    state.counters["client_us"] = 1000 * oursMs / n;
    state.counters["bare_us"] = 1000 * floorMs / n;
    state.counters["handoff_us"] = 1000 * handoffMs / n;
    state.counters["ratio"] = oursMs / floorMs;
    state.counters["handoff_ratio"] = handoffMs / floorMs;
    state.counters["client_over_handoff"] = oursMs / handoffMs;
    engine::Stage::resetForTesting();
}
BENCHMARK(BM_RequestOverhead)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_FrameWithRequestsInFlight(benchmark::State& state) {
    constexpr int kInFlight = 20;
    constexpr int kBlock = 50; // frames timed in a row before switching between with and without
    httplib::Server holder;
    std::mutex mutex;
    std::condition_variable released;
    int generation = 0;
    std::atomic<int> held{0};
    holder.new_task_queue = [] { return new httplib::ThreadPool(kInFlight + 4); };
    holder.Get("/hold", [&](const httplib::Request&, httplib::Response& res) {
        std::unique_lock<std::mutex> lock(mutex);
        const int mine = generation;
        held += 1;
        released.wait_for(lock, std::chrono::seconds(30), [&] { return generation != mine; });
        res.set_content("ok", "text/plain");
    });
    const int port = holder.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { holder.listen_after_bind(); });
    while (!holder.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    engine::Stage::resetForTesting();
    engine::Stage& stage = engine::Stage::instance();
    {
        engine::AutoreleasePool::Scope pool;
        engine::Scene* scene = engine::Scene::create();
        stage.runWithScene(scene);
        for (int i = 0; i < 1000; ++i) {
            engine::Node* node = engine::Node::create();
            scene->addChild(node);
            node->runAction(engine::RepeatForever::create(engine::Sequence::create(
                {engine::MoveBy::create(0.5f, {10, 0}), engine::FadeTo::create(0.25f, 128),
                 engine::MoveBy::create(0.5f, {-10, 0})})));
        }
    }
    engine::HttpClient client;
    client.setTimeoutForRead(60);
    const float dt = 1.0f / 60;
    // Puts 20 requests in flight and waits until the server holds them all.
    auto fill = [&] {
        held = 0;
        for (int i = 0; i < kInFlight; ++i) {
            engine::HttpRequest request;
            request.url = "http://127.0.0.1:" + std::to_string(port) + "/hold";
            client.sendImmediately(request, [](const engine::HttpResponse&) {});
        }
        while (held < kInFlight) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    };
    // Lets them all finish and their answers run.
    auto drain = [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            generation += 1;
        }
        released.notify_all();
        client.waitForTransfers(10);
        stage.step(dt);
    };
    double busyMs = 0, idleMs = 0;
    long busyFrames = 0, idleFrames = 0;
    bool withRequests = true;
    int inBlock = 0;
    fill();
    for (auto _ : state) {
        const auto t = Clock::now();
        stage.step(dt);
        const double ms = millisSince(t);
        (withRequests ? busyMs : idleMs) += ms;
        (withRequests ? busyFrames : idleFrames) += 1;
        if (++inBlock == kBlock) {
            inBlock = 0;
            state.PauseTiming();
            if (withRequests) {
                drain();
            } else {
                fill();
            }
            withRequests = !withRequests;
            state.ResumeTiming();
        }
    }
    if (withRequests) {
        drain();
    }
    holder.stop();
    serving.join();
    state.counters["in_flight_us"] = 1000 * busyMs / std::max(1L, busyFrames);
    state.counters["none_us"] = 1000 * idleMs / std::max(1L, idleFrames);
    state.counters["ratio"] = (busyMs / std::max(1L, busyFrames)) / (idleMs / std::max(1L, idleFrames));
    engine::Stage::resetForTesting();
}
BENCHMARK(BM_FrameWithRequestsInFlight)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
