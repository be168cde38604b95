// The lifecycle every background worker shares, on a worker that only blocks, pauses and
// hands over.
#include "net/Worker.h"

#include "net/FetchThreadRegistry.h"
#include "support/HttpTestServer.h"
#include "support/WaitUntil.h"
#include "support/WorkerFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <semaphore>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using ocelis::FakeGuiLoop;
using ocelis::TFetchThreadRegistry;
using ocelis::test::HttpAnswer;
using ocelis::test::HttpRequestSeen;
using ocelis::test::HttpTestServer;
using ocelis::test::WaitUntil;
using TBools = std::vector<bool>;

namespace {

// A worker whose loop the test gives; it opens the protected steps to that loop.
class TTestWorker : public ocelis::TWorker {
public:
    using TBody = std::function<void(TTestWorker& self)>;

    TTestWorker(std::shared_ptr<ocelis::Synchronizer> sync, TBody body)
        : TWorker(std::move(sync)), FBody(std::move(body)) {}

    using TWorker::NewClient;
    using TWorker::Pause;
    using TWorker::PostLatest;
    using TWorker::Synchronize;

    // Set before Resume: ends blocking work of the test's own.
    std::function<void()> OnAbortWork;

protected:
    void Execute() override { FBody(*this); }
    void AbortWork() override {
        if (OnAbortWork)
            OnAbortWork();
    }

private:
    TBody FBody;
};

using TTestWorkerRef = ocelis::TWorkerRef<TTestWorker>;

// The process-wide hand-over for one scope.
struct TDefaultHandOver {
    explicit TDefaultHandOver(std::shared_ptr<ocelis::Synchronizer> sync) {
        ocelis::SetDefaultSynchronizer(std::move(sync));
    }
    ~TDefaultHandOver() { ocelis::SetDefaultSynchronizer(nullptr); }
};

class TWorkerTest : public ocelis::test::TWorkerFixture {
protected:
    void TearDown() override {
        // A failed test may leave a worker blocked; it must not outlive the test's state.
        if (!Freed()) {
            ADD_FAILURE() << "a worker outlived its test";
            TFetchThreadRegistry::Instance().StopAll(0ms);
        }
        TWorkerFixture::TearDown();
    }

    static TTestWorker* Start(std::shared_ptr<ocelis::Synchronizer> sync, TTestWorker::TBody body) {
        auto* w = new TTestWorker(std::move(sync), std::move(body));
        w->Resume();
        return w;
    }
};

} // namespace

TEST_F(TWorkerTest, AWorkerFreesItselfWhenItsLoopEndsAndItsReferencesThenFindNothing) {
    struct TCase {
        const char* Name;
        TTestWorker::TBody Body;
        bool Terminate; // by the window, through its reference
    };
    const std::vector<TCase> cases = {
        {"returns", [](TTestWorker&) {}, false},
        {"throws", [](TTestWorker&) { throw std::runtime_error("lost"); }, false},
        // Terminate cuts an hour's pause short.
        {"pauses until terminated",
         [](TTestWorker& self) {
             while (!self.Terminated())
                 self.Pause(1h);
         },
         true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* w = new TTestWorker(Loop, c.Body);
        const TTestWorkerRef ref(w);
        EXPECT_TRUE(ref.Alive()); // suspended
        w->Resume();
        if (c.Terminate) {
            EXPECT_TRUE(ref.Alive());
            TTestWorkerRef(ref).Terminate();
        }
        ASSERT_TRUE(Serve([] { return Freed(); }));
        EXPECT_FALSE(ref.Exists());
        EXPECT_FALSE(ref.Alive());
        EXPECT_FALSE(ref.With([](TTestWorker&) { ADD_FAILURE() << "reached a freed worker"; }));
        // A window that closes after its worker has gone does no harm.
        TTestWorkerRef(ref).Stop();
    }
    EXPECT_FALSE(TTestWorkerRef().Exists());
}

TEST_F(TWorkerTest, ATerminatedWorkerStillCompletesTheHandOverOnItsWay) {
    struct TCase {
        const char* Name;
        bool Posted;    // PostLatest, else Synchronize
        bool ByHandler; // the handler stops its own worker through the window's reference
    };
    for (const TCase& c : {TCase{"terminated while it waits", false, false},
                           TCase{"its handler stops it", false, true},
                           // The reference's lock is held around a posted call.
                           TCase{"its posted handler stops it", true, true}}) {
        SCOPED_TRACE(c.Name);
        TTestWorkerRef ref;
        int delivered = 0;
        TBools handedOver; // by the worker; read once it is gone
        const auto handler = [&] {
            ++delivered;
            if (c.ByHandler)
                ref.Stop();
        };
        auto* w = new TTestWorker(Loop, [&](TTestWorker& self) {
            if (c.Posted)
                self.PostLatest([&](ocelis::TWorker&) { handler(); });
            while (!self.Terminated()) {
                if (c.Posted)
                    self.Pause(1h);
                else
                    handedOver.push_back(self.Synchronize(handler));
            }
        });
        ref = TTestWorkerRef(w);
        w->Resume();
        if (!c.ByHandler) {
            ASSERT_TRUE(WaitUntil([&] { return Loop->Pending() == 1; }, 10s));
            TTestWorkerRef(ref).Terminate();
        }
        ASSERT_TRUE(Serve([] { return Freed(); }));
        EXPECT_EQ(delivered, 1);
        EXPECT_EQ(handedOver, c.Posted ? TBools{} : TBools{true});
    }
}

TEST_F(TWorkerTest, AWorkerStoppedForShutdownHandsNothingMoreOver) {
    // Either waiting in a hand-over when the application shuts down (which cancels it), or
    // pausing when asked to stop; every later hand-over is skipped.
    for (const bool waiting : {true, false}) {
        SCOPED_TRACE(waiting ? "waiting in a hand-over" : "pausing");
        const auto loop = std::make_shared<FakeGuiLoop>();
        const TDefaultHandOver handOver(loop);
        int delivered = 0;
        TBools handedOver;
        Start(nullptr, [&](TTestWorker& self) {
            if (waiting)
                handedOver.push_back(self.Synchronize([&] { ++delivered; }));
            else
                self.Pause(1h);
            handedOver.push_back(self.Synchronize([&] { ++delivered; }));
            self.PostLatest([&](ocelis::TWorker&) { ++delivered; });
        });
        if (waiting) {
            ASSERT_TRUE(WaitUntil([&] { return loop->Pending() == 1; }, 10s));
            EXPECT_TRUE(ocelis::ShutdownFetchThreads(1000ms));
        } else {
            EXPECT_TRUE(TFetchThreadRegistry::Instance().StopAll(1000ms));
        }
        EXPECT_TRUE(Freed());
        EXPECT_EQ(loop->ProcessPending(), 0);
        EXPECT_EQ(loop->Served(), 0);
        EXPECT_EQ(delivered, 0);
        EXPECT_EQ(handedOver, waiting ? (TBools{false, false}) : TBools{false});
    }
}

// A stop that comes while a hand-over waits for a GUI loop that still serves: the call is
// served, but what it carries does not run.
TEST_F(TWorkerTest, AStopWhileAHandOverWaitsSkipsItsHandler) {
    int delivered = 0;
    TBools handedOver;
    Start(Loop,
          [&](TTestWorker& self) { handedOver.push_back(self.Synchronize([&] { ++delivered; })); });
    ASSERT_TRUE(WaitUntil([&] { return Loop->Pending() == 1; }, 10s));
    TFetchThreadRegistry::Instance().StopAll(0ms);
    ASSERT_TRUE(Serve([] { return Freed(); }));
    EXPECT_EQ(Loop->Served(), 1);
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(handedOver, TBools{false});
}

TEST_F(TWorkerTest, StoppingEveryWorkerEndsABlockedReadOrBlockedWorkWithinTheBound) {
    enum class TWay { StopAllWhileServing, StopAllAfterTheLoopEnded, ShutdownFetchThreads };
    const std::pair<TWay, const char*> ways[] = {
        {TWay::StopAllWhileServing, "StopAll while the GUI serves"},
        {TWay::StopAllAfterTheLoopEnded, "StopAll after the GUI loop ended"},
        {TWay::ShutdownFetchThreads, "ShutdownFetchThreads"}};
    // What the worker blocks in: a read of this path, or (null) work of its own.
    const char* const blocks[] = {"/no-answer", "/half-a-body", nullptr};
    // Far beyond the bound, yet short of the test's time-out when the stop fails.
    constexpr std::chrono::milliseconds kBlock{10000};
    HttpTestServer server([](const HttpRequestSeen& r) {
        HttpAnswer a;
        if (r.Target == "/half-a-body")
            a.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
        return a.Stall();
    });
    int round = 0;
    for (const char* path : blocks)
        for (const auto& [way, wayName] : ways) {
            SCOPED_TRACE(std::string(path ? path : "work of its own") + ", " + wayName);
            const auto loop = std::make_shared<FakeGuiLoop>();
            const TDefaultHandOver handOver(loop);
            std::counting_semaphore<> blocked{0}, aborted{0};
            bool readFailed = false;
            int delivered = 0;
            auto* w = new TTestWorker(nullptr, [&](TTestWorker& self) {
                if (!path) {
                    blocked.release();
                    aborted.try_acquire_for(kBlock);
                } else {
                    ocelis::TFetchTiming timing;
                    timing.HeadReadTimeout = static_cast<int32_t>(kBlock.count());
                    THttpClient& http = self.NewClient(timing);
                    std::string body;
                    try {
                        http.Get(server.Url(path), body);
                    } catch (const EHttpError&) {
                        readFailed = true;
                    }
                }
                self.Synchronize([&] { ++delivered; });
            });
            w->OnAbortWork = [&] { aborted.release(); };
            const TTestWorkerRef ref(w);
            w->Resume();
            if (!path)
                ASSERT_TRUE(blocked.try_acquire_for(10s));
            else
                ASSERT_TRUE(server.WaitForRequests(++round, 10s));

            const auto began = std::chrono::steady_clock::now();
            bool stopped = false;
            if (way == TWay::StopAllWhileServing) {
                std::thread stopper(
                    [&] { stopped = TFetchThreadRegistry::Instance().StopAll(1000ms); });
                // The GUI serves hand-overs until its loop ends.
                EXPECT_TRUE(loop->RunUntil([] { return Freed(); }, 10s));
                stopper.join();
            } else if (way == TWay::StopAllAfterTheLoopEnded) {
                loop->Shutdown();
                stopped = TFetchThreadRegistry::Instance().StopAll(1000ms);
            } else {
                stopped = ocelis::ShutdownFetchThreads(1000ms);
            }
            EXPECT_TRUE(stopped);
            EXPECT_LT(std::chrono::steady_clock::now() - began, 1000ms);
            if (!Freed()) {
                ADD_FAILURE() << "still running after the stop";
                // It must not outlive this round's state.
                TFetchThreadRegistry::Instance().WaitUntilEmpty(3 * kBlock);
            }
            EXPECT_EQ(readFailed, path != nullptr);
            EXPECT_EQ(delivered, 0);
            // The window's reference survives the worker.
            EXPECT_FALSE(ref.Alive());
            TTestWorkerRef(ref).Stop();
        }
}

TEST_F(TWorkerTest, PostLatestDeliversTheNewestValueOnceAndNothingOnceTheWorkerIsGone) {
    std::vector<int> seen;
    std::promise<void> posted, served;
    std::future<void> servedFuture = served.get_future();
    Start(Loop, [&](TTestWorker& self) {
        for (int v : {1, 2, 3})
            self.PostLatest([&seen, v](ocelis::TWorker&) { seen.push_back(v); });
        posted.set_value();
        servedFuture.wait_for(10s);
        self.PostLatest([&seen](ocelis::TWorker&) { seen.push_back(4); });
    });
    // The loop does not serve while the worker posts.
    ASSERT_EQ(posted.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(Loop->Pending(), 1u);
    EXPECT_EQ(Loop->ProcessPending(), 1);
    EXPECT_EQ(seen, std::vector<int>{3});
    served.set_value();
    // The last value is still on its way when the worker frees itself.
    ASSERT_TRUE(WaitUntil([] { return Freed(); }, 10s));
    EXPECT_EQ(Loop->ProcessPending(), 1);
    EXPECT_EQ(seen, std::vector<int>{3});
}

TEST_F(TWorkerTest, WithoutAGuiLoopNothingIsHandedOverAndAnEndedLoopEndsTheWorker) {
    struct TCase {
        const char* Name;
        bool Ended; // else no hand-over at all: neither its own nor the default
        TBools HandedOver;
    };
    for (const TCase& c : {TCase{"no hand-over at all", false, {false, false, false}},
                           TCase{"the GUI loop has ended", true, {false}}}) {
        SCOPED_TRACE(c.Name);
        ASSERT_EQ(ocelis::DefaultSynchronizer(), nullptr);
        if (c.Ended)
            Loop->Shutdown();
        int delivered = 0;
        TBools handedOver;
        Start(c.Ended ? Loop : nullptr, [&](TTestWorker& self) {
            for (int i = 0; i < 3 && !self.Terminated(); ++i)
                handedOver.push_back(self.Synchronize([&] { ++delivered; }));
        });
        ASSERT_TRUE(WaitUntil([] { return Freed(); }, 10s));
        EXPECT_EQ(handedOver, c.HandedOver);
        EXPECT_EQ(delivered, 0);
    }
}

TEST_F(TWorkerTest, WithoutFreeOnTerminateTheOwnerWaitsForTheWorkerAndDeletesIt) {
    int handedOver = 0;
    auto w = std::make_unique<TTestWorker>(Loop, [&](TTestWorker& self) {
        while (!self.Terminated())
            self.Synchronize([&] { ++handedOver; });
    });
    w->FreeOnTerminate = false;
    const TTestWorkerRef ref(w.get());
    w->Resume();
    ASSERT_TRUE(Serve([&] { return handedOver >= 2; }));
    w->Terminate();
    std::atomic<bool> joined{false};
    std::thread joiner([&] {
        w->WaitFor();
        joined = true;
    });
    // Hand-overs still come until the worker sees the flag.
    EXPECT_TRUE(Serve([&] { return joined.load(); }));
    joiner.join();
    // Ended but not freed: still registered and still reachable.
    EXPECT_FALSE(Freed());
    EXPECT_TRUE(ref.Exists());
    EXPECT_FALSE(ref.Alive());
    w.reset();
    EXPECT_TRUE(Freed());
    EXPECT_FALSE(ref.Exists());
}

TEST_F(TWorkerTest, EveryClientOfAWorkerSendsTheCredentialsItsWorkerLearnt) {
    // A camera that takes any Digest answer and challenges everything else.
    HttpTestServer server([](const HttpRequestSeen& r) {
        if (r.Raw.find("\r\nAuthorization: Digest ") != std::string::npos)
            return ocelis::test::Reply(ocelis::test::MakeResponse(200, "OK", {}, "img"));
        return ocelis::test::Reply(ocelis::test::MakeResponse(
            401, "Unauthorized", {R"(WWW-Authenticate: Digest realm="cam", nonce="n", qop="auth")"},
            ""));
    });
    const std::string url = "http://user:secret@127.0.0.1:" + std::to_string(server.Port()) + "/";
    for (int worker = 0; worker < 2; ++worker) {
        Start(Loop, [&](TTestWorker& self) {
            for (int client = 0; client < 3; ++client) {
                std::string body;
                self.NewClient(ocelis::TFetchTiming()).Get(url, body);
            }
        });
        ASSERT_TRUE(Serve([] { return Freed(); }));
    }
    // Each worker starts clean; its later clients send up front, counting on.
    const char* want[] = {nullptr, "nc=00000001", "nc=00000002", "nc=00000003",
                          nullptr, "nc=00000001", "nc=00000002", "nc=00000003"};
    const std::vector<HttpRequestSeen> reqs = server.Requests();
    ASSERT_EQ(reqs.size(), std::size(want));
    for (std::size_t i = 0; i < reqs.size(); ++i) {
        const std::size_t at = reqs[i].Raw.find("\r\nAuthorization: ");
        EXPECT_EQ(at != std::string::npos, want[i] != nullptr) << i;
        if (want[i]) {
            EXPECT_NE(reqs[i].Raw.find(want[i], at), std::string::npos) << reqs[i].Raw;
        }
    }
}
