/*
 * Runs the HTTP client against a real server on the loopback address and checks its answers,
 * progress reports, time-outs, size caps, downloads to files, queueing, shutdown and destruction.
 * The fixture gives each test its own server, whose paths answer at once, slowly, partly or not
 * until released. Transfers go on in the background, but their callbacks wait for a stepped frame
 * or for `shutdown()`. A test therefore sends, steps frames and then looks at the locals its
 * callbacks filled by reference. Server handlers run on other threads, so what they share with the
 * test is atomic or behind the server's mutex.
 */
#include "engine/http.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "stage_fixture.h"
#include "test_paths.h"

namespace vexbolt::test {
namespace {

using namespace std::chrono_literals;

// A loopback HTTP server on a free port. "/hold" answers only once `release()` ran (or after 10 s).
class LoopbackServer {
public:
    static constexpr size_t kBigSize = 3u << 20;

    // The order matters: handlers first, then the bind that yields the port, then the listening
    // thread, then a wait until it runs.
    LoopbackServer() {
        server_.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello", "text/plain");
        });
        server_.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.body + "|" + req.get_header_value("Content-Type"), "text/plain");
        });
        server_.Get("/big", [this](const httplib::Request& req, httplib::Response& res) {
            {
                // The handler runs on a worker thread while the test reads the value through
                // `lastRange()`.
                std::lock_guard<std::mutex> lock(mutex_);
                lastRange_ = req.get_header_value("Range");
            }
            // The library answers a Range request with 206 and the bytes asked for.
            res.set_content(std::string(kBigSize, 'b'), "application/octet-stream");
        });
        // One byte over the default cap, the shortest body the client has to refuse without a cap
        // of its own.
        server_.Get("/huge", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(engine::HttpClient::kDefaultMaxBodyBytes + 1, 'h'),
                            "application/json");
        });
        // 10 blocks of 100 bytes, 150 ms apart: slow, but never silent for long.
        server_.Get("/drip", [](const httplib::Request&, httplib::Response& res) {
            // The provider is called again and again until 1000 bytes are out; `offset` is what
            // has been sent so far, so 0 marks the first call.
            res.set_content_provider(1000, "application/octet-stream",
                                     [](size_t offset, size_t, httplib::DataSink& sink) {
                                         // The first block leaves at once and the nine others wait
                                         // 150 ms each: 1.35 s in all.
                                         if (offset > 0) {
                                             std::this_thread::sleep_for(150ms);
                                         }
                                         sink.write(std::string(100, 'd').data(), 100);
                                         return true;
                                     });
        });
        // 100 bytes of 1000, then silence until released.
        server_.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(1000, "application/octet-stream",
                                     [this](size_t offset, size_t, httplib::DataSink& sink) {
                                         // The second call comes with `offset` 100. It blocks, and
                                         // its false then breaks the answer off with 900 bytes
                                         // still owed.
                                         if (offset > 0) {
                                             std::unique_lock<std::mutex> lock(mutex_);
                                             // The predicate covers a release that came before the
                                             // wait as well as spurious wake-ups; the 10 s keep a
                                             // forgotten release from blocking the server for
                                             // good.
                                             released_.wait_for(lock, 10s, [this] { return release_; });
                                             return false;
                                         }
                                         sink.write(std::string(100, 's').data(), 100);
                                         return true;
                                     });
        });
        server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("nope", "text/plain");
        });
        server_.Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
            // Counted before the wait, so a test can see how many requests are at the server while
            // none is answered yet.
            holding_ += 1;
            std::unique_lock<std::mutex> lock(mutex_);
            released_.wait_for(lock, 10s, [this] { return release_; });
            res.set_content("held", "text/plain");
        });
        // A held request occupies its worker until the release. The pool must have more threads
        // than a test holds requests, or "/hello" would get stuck at the server and the overtaking
        // test would prove nothing about the client. The server takes ownership of the pool.
        server_.new_task_queue = [] { return new httplib::ThreadPool(16); };
        // Binding here and not in the thread means `port_` is set before anyone can call `url()`.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // `stop()` acts on a running server only. If the constructor returned earlier, a very
        // short test could call it too soon and then wait forever in `join()`.
        while (!server_.is_running()) {
            std::this_thread::sleep_for(1ms);
        }
    }
    // Releases first: stopping waits for the handlers at work, and a held one would otherwise
    // delay the end of the test by up to 10 s. The join comes before the members go, since the
    // handlers use the mutex and the condition variable.
    ~LoopbackServer() {
        release();
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // One way: `release_` is not set back, so later requests to "/hold" are answered at once. The
    // flag changes under the mutex, so a handler between its check and its sleep cannot miss the
    // notification.
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        release_ = true;
        released_.notify_all();
    }
    // Counts arrivals and does not fall when a request is answered.
    int holding() const { return holding_; }
    std::string lastRange() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lastRange_;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    // Guards `release_` and `lastRange_`, and is the mutex `released_` waits with.
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
    std::atomic<int> holding_{0};
    std::string lastRange_;
};

// Leaves all but the URL at its default; tests change the returned request for a POST, a cap or a
// download.
engine::HttpRequest get(const std::string& url) {
    engine::HttpRequest request;
    request.url = url;
    return request;
}

// Each client is a local of its test, so it is destroyed before the fixture's server stops.
class HttpClientTest : public StageTest {
protected:
    // Steps frames until every callback of `client` ran, for at most `seconds` of real time.
    void pump(engine::HttpClient& client, double seconds = 10) {
        // Running out of time is no failure here: the function just returns, and the caller's own
        // checks must notice that a callback did not run.
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // Both halves are needed: the wait lets transfers finish without spinning, and the step
        // runs the callbacks. A request stays pending until its callback has run, so a finished
        // transfer alone does not end the loop.
        while (client.pendingCount() > 0 && std::chrono::steady_clock::now() < until) {
            client.waitForTransfers(0.05);
            step(1.0f / 60);
        }
    }

    LoopbackServer server_;
    TempDir dir_;
};

TEST_F(HttpClientTest, GetAndPostAnswerOnTheMainThreadInALaterFrame) {
    engine::HttpClient client;
    const std::thread::id mainThread = std::this_thread::get_id();
    engine::HttpResponse got;
    engine::HttpResponse posted;
    int calls = 0;
    client.send(get(server_.url("/hello")), [&](const engine::HttpResponse& response) {
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        got = response;
        calls += 1;
    });
    engine::HttpRequest post = get(server_.url("/echo"));
    post.method = engine::HttpRequest::Method::Post;
    // Already form-encoded: it has to arrive unchanged, not with "%2B" encoded a second time as
    // "%252B". The request names no content type, so the one echoed back comes from the client.
    post.body = "data=a%2Bb";
    client.send(post, [&](const engine::HttpResponse& response) {
        posted = response;
        calls += 1;
    });
    // Waits for both transfers without stepping a frame, which separates "finished" from
    // "answered": two requests are still pending and no callback has run.
    ASSERT_TRUE(client.waitForTransfers(5));
    EXPECT_EQ(calls, 0) << "answers wait for the main-thread queue";
    EXPECT_EQ(client.pendingCount(), 2u);
    step(1.0f / 60);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(client.pendingCount(), 0u);
    EXPECT_TRUE(got.succeeded);
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, "hello");
    EXPECT_TRUE(got.error.empty());
    EXPECT_EQ(posted.status, 200);
    EXPECT_EQ(posted.body, "data=a%2Bb|application/x-www-form-urlencoded");
}

TEST_F(HttpClientTest, ProgressRisesOnTheMainThreadBeforeTheAnswer) {
    engine::HttpClient client;
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<std::pair<uint64_t, uint64_t>> reports;
    bool answered = false;
    size_t reportsAfterAnswer = 0;
    client.send(
        get(server_.url("/big")),
        [&](const engine::HttpResponse& response) {
            answered = true;
            EXPECT_EQ(response.body.size(), LoopbackServer::kBigSize);
        },
        [&](uint64_t received, uint64_t total) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            reports.emplace_back(received, total);
            // Adds 1 for a report that comes after the answer and 0 for one before it, so the sum
            // must stay 0.
            reportsAfterAnswer += answered;
        });
    pump(client);
    ASSERT_TRUE(answered);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reportsAfterAnswer, 0u);
    // At most one report per percent, rising, ending with the whole body.
    EXPECT_LE(reports.size(), 101u);
    // Percents are whole numbers: of 3,145,728 bytes, 31,457 are still 0 and 31,458 are 1. The
    // values 0 to 100 make the limit of 101 reports, and each report must reach a higher percent
    // than the one before.
    for (size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].second, LoopbackServer::kBigSize);
        EXPECT_LE(reports[i].first, LoopbackServer::kBigSize);
        if (i > 0) {
            EXPECT_GT(reports[i].first * 100 / LoopbackServer::kBigSize,
                      reports[i - 1].first * 100 / LoopbackServer::kBigSize);
        }
    }
    EXPECT_EQ(reports.back().first, LoopbackServer::kBigSize);
}

TEST_F(HttpClientTest, FailuresAreReportedNotThrown) {
    // A closed port, a scheme the client refuses, and a status the server chose.
    engine::HttpClient client;
    // `succeeded` tells that an answer arrived, whatever its status: a 404 counts as success,
    // while a request without an answer has status 0 and an error text.
    struct Case {
        std::string url;
        bool succeeded;
        long status;
    };
    const Case cases[] = {
        {"http://127.0.0.1:1/", false, 0},
        {"file:///etc/passwd", false, 0},
        {"not a url", false, 0},
        {server_.url("/missing"), true, 404},
    };
    // Sized before the first send, because the callbacks write into the elements by index, in
    // whatever order the answers come.
    std::vector<engine::HttpResponse> responses(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        client.send(get(cases[i].url), [&responses, i](const engine::HttpResponse& r) { responses[i] = r; });
    }
    pump(client);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].url);
        EXPECT_EQ(responses[i].succeeded, cases[i].succeeded);
        EXPECT_EQ(responses[i].status, cases[i].status);
        EXPECT_EQ(responses[i].error.empty(), cases[i].succeeded);
    }
    EXPECT_EQ(responses[3].body, "nope");
}

TEST_F(HttpClientTest, ASilentServerTimesOutAfterTheReadTimeout) {
    engine::HttpClient client;
    // Connect and read together allow 0.6 s, while the server would hold the request for 10 s. The
    // bound of 4 s below leaves room for a slow machine and still tells the two apart.
    client.setTimeoutForConnect(0.3);
    client.setTimeoutForRead(0.3);
    engine::HttpResponse response;
    // Preset to true, so the check for a failure passes only if the callback really wrote the
    // response.
    response.succeeded = true;
    const auto start = std::chrono::steady_clock::now();
    client.send(get(server_.url("/hold")), [&](const engine::HttpResponse& r) { response = r; });
    pump(client);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(response.succeeded);
    EXPECT_FALSE(response.error.empty());
    EXPECT_LT(took, 4.0) << "the time-out ends the request, not the server";
}

TEST_F(HttpClientTest, OnlySilenceEndsATransferWithoutATotalLimit) {
    // The drip takes about 1.4 s, longer than connect + read time-outs of 0.5 s each would allow
    // in all; the stall sends a tenth and then nothing.
    engine::HttpClient client;
    client.setTimeoutForConnect(0.5);
    client.setTimeoutForRead(0.5);
    const std::string file = dir_.file("stalled.part");
    auto request = [&](const std::string& path, double total) {
        engine::HttpRequest r = get(server_.url(path));
        r.totalTimeout = total;
        return r;
    };
    engine::HttpResponse unlimited, limited, stalled;
    client.send(request("/drip", engine::HttpRequest::kNoLimit),
                [&](const engine::HttpResponse& r) { unlimited = r; });
    // A total of 0 selects the default, here 0.5 + 0.5 = 1 s. The drip needs 1.35 s and is cut
    // off, although none of its gaps reaches the read time-out.
    client.send(request("/drip", 0), [&](const engine::HttpResponse& r) { limited = r; });
    engine::HttpRequest stall = request("/stall", engine::HttpRequest::kNoLimit);
    // Going to a file lets the test see the 100 bytes that came before the silence.
    stall.saveTo = file;
    const auto start = std::chrono::steady_clock::now();
    client.send(stall, [&](const engine::HttpResponse& r) { stalled = r; });
    pump(client);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(unlimited.succeeded) << unlimited.error;
    EXPECT_EQ(unlimited.body, std::string(1000, 'd'));
    EXPECT_FALSE(limited.succeeded) << "the default total is connect + read";
    EXPECT_FALSE(stalled.succeeded);
    EXPECT_EQ(stalled.error, "nothing arrived for 0.5 s");
    EXPECT_LT(took, 3.0) << "the silence ends the request, not the server";
    // What came before the stall stays in the file, for a resume.
    EXPECT_EQ(stalled.savedBytes, 100u);
    EXPECT_EQ(readFile(file), std::string(100, 's'));
}

TEST_F(HttpClientTest, AnswersAreCappedByKind) {
    engine::HttpClient client;
    struct Case {
        const char* path;
        uint64_t cap; // 0: the default, a JSON answer's
        bool succeeded;
    };
    // The cap is inclusive: 3,145,728 bytes pass a cap of 3,145,728 and fail one of 3,145,727. The
    // first two rows do the same for the default, with a body one byte too long and one well
    // within it.
    const Case cases[] = {
        {"/huge", 0, false},
        {"/big", 0, true},
        {"/big", LoopbackServer::kBigSize, true},
        {"/big", LoopbackServer::kBigSize - 1, false},
    };
    std::vector<engine::HttpResponse> responses(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        engine::HttpRequest request = get(server_.url(cases[i].path));
        request.maxBodyBytes = cases[i].cap;
        client.send(request, [&responses, i](const engine::HttpResponse& r) { responses[i] = r; });
    }
    pump(client);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::string(cases[i].path) + " capped at " + std::to_string(cases[i].cap));
        EXPECT_EQ(responses[i].succeeded, cases[i].succeeded);
        if (!cases[i].succeeded) {
            EXPECT_EQ(responses[i].error, "the answer is longer than the client accepts");
            // A refused answer leaves no partial body behind.
            EXPECT_TRUE(responses[i].body.empty());
        }
    }
}

TEST_F(HttpClientTest, ABodySavedToAFileResumesFromWhatTheFileHolds) {
    engine::HttpClient client;
    const std::string whole(LoopbackServer::kBigSize, 'b');
    struct Case {
        const char* what;
        std::string before; // the file before the request
        bool resume;
        std::string range; // the request's Range header
    };
    // In the second case the file holds 1000 bytes, so the client asks for "bytes=1000-", gets 206
    // and appends the other 3,144,728. With no file there is nothing to resume and the request
    // goes out without a range. In the third, the 50 stale bytes must be overwritten, not kept in
    // front.
    const Case cases[] = {
        {"a new file", "", true, ""},
        {"a part that goes on", whole.substr(0, 1000), true, "bytes=1000-"},
        {"a stale file, not resumed", std::string(50, 'x'), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = dir_.file("big.part");
        // The rounds share one file name, so what the last round downloaded must go, or the next
        // would resume from it.
        std::filesystem::remove(file);
        if (!c.before.empty()) {
            writeFile(file, c.before);
        }
        engine::HttpRequest request = get(server_.url("/big"));
        request.saveTo = file;
        request.resume = c.resume;
        engine::HttpResponse response;
        client.send(request, [&](const engine::HttpResponse& r) { response = r; });
        pump(client);
        EXPECT_TRUE(response.succeeded) << response.error;
        EXPECT_EQ(response.status, c.range.empty() ? 200 : 206);
        EXPECT_EQ(server_.lastRange(), c.range);
        EXPECT_TRUE(response.body.empty()) << "the body is on disk only";
        // Counts the whole file, including the bytes that were there before a resume.
        EXPECT_EQ(response.savedBytes, LoopbackServer::kBigSize);
        // Compared as a bool, so that a mismatch does not print two strings of 3 MiB.
        EXPECT_TRUE(readFile(file) == whole);
    }
}

TEST_F(HttpClientTest, ADownloadToAFileThatTakesNoMoreFails) {
    engine::HttpClient client;
    engine::HttpRequest request = get(server_.url("/big"));
    request.saveTo = "/dev/full"; // every write fails: the disk is full
    engine::HttpResponse response;
    // True beforehand, so an unanswered request cannot pass as the expected failure.
    response.succeeded = true;
    client.send(request, [&](const engine::HttpResponse& r) { response = r; });
    pump(client);
    EXPECT_FALSE(response.succeeded);
    EXPECT_EQ(response.error, "the answer could not be written to /dev/full");
}

TEST_F(HttpClientTest, ImmediateRequestsOvertakeAFullQueue) {
    engine::HttpClient client;
    std::vector<std::string> order;
    // Two more than may be in flight, so two must wait inside the client.
    for (size_t i = 0; i < engine::HttpClient::kMaxQueuedInFlight + 2; ++i) {
        client.send(get(server_.url("/hold")), [&](const engine::HttpResponse&) { order.push_back("held"); });
    }
    // Every queued slot is busy with a request the server holds.
    for (int i = 0; i < 200 && server_.holding() < int(engine::HttpClient::kMaxQueuedInFlight); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(server_.holding(), int(engine::HttpClient::kMaxQueuedInFlight))
        << "queued requests wait their turn";
    client.sendImmediately(get(server_.url("/hello")),
                           [&](const engine::HttpResponse& r) { order.push_back(r.body); });
    // `pump()` would not do here: the held requests keep the pending count above zero, so it would
    // go on until its own 10 s limit. This loop ends with the first answer, after about 5 s at the
    // latest.
    for (int i = 0; i < 500 && order.empty(); ++i) {
        std::this_thread::sleep_for(10ms);
        step(1.0f / 60);
    }
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), "hello");
    // Frees the held requests; the two still queued then find the flag set and are answered
    // without a wait.
    server_.release();
    pump(client);
    // All the held requests, the two extra ones among them, plus the immediate one.
    EXPECT_EQ(order.size(), engine::HttpClient::kMaxQueuedInFlight + 3);
}

TEST_F(HttpClientTest, ShutdownAnswersFinishedRequestsAndCancelsTheRest) {
    engine::HttpClient client;
    engine::HttpResponse quick, held;
    client.send(get(server_.url("/hello")), [&](const engine::HttpResponse& r) { quick = r; });
    client.send(get(server_.url("/hold")), [&](const engine::HttpResponse& r) { held = r; });
    // "/hello" is answered well within the 0.3 s; "/hold" would take 10 s and is cancelled when
    // they are over.
    client.shutdown(0.3);
    // Both callbacks ran inside shutdown, without a frame.
    EXPECT_EQ(client.pendingCount(), 0u);
    EXPECT_TRUE(quick.succeeded);
    EXPECT_EQ(quick.body, "hello");
    EXPECT_FALSE(held.succeeded);
    EXPECT_EQ(held.error, "cancelled");
    // The client takes requests again afterwards.
    engine::HttpResponse again;
    client.send(get(server_.url("/hello")), [&](const engine::HttpResponse& r) { again = r; });
    pump(client);
    EXPECT_EQ(again.body, "hello");
}

TEST_F(HttpClientTest, AnswersAfterTheClientIsGoneTouchNothing) {
    // The callback owns an object; destroying the client destroys it without running the callback,
    // and the answer queued for the main thread afterwards finds nobody.
    auto owned = std::make_shared<int>(7);
    // Expires only when the last copy of the callback is gone, which shows whether the client let
    // go of it.
    std::weak_ptr<int> watch = owned;
    bool ran = false;
    {
        engine::HttpClient client;
        client.send(get(server_.url("/hello")), [owned, &ran](const engine::HttpResponse&) { ran = true; });
        // Drops the test's own reference; from here on the callback alone keeps the object alive.
        owned.reset();
        // Lets the transfer finish without a frame, so the client is destroyed while its answer
        // still waits in the main-thread queue.
        client.waitForTransfers(5);
    }
    EXPECT_TRUE(watch.expired());
    // Runs that queue now that the client is gone; `ran` lives outside the block, so a callback
    // that did run would show.
    step(1.0f / 60);
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace vexbolt::test
