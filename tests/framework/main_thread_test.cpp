// The main-thread queue: cross-thread producers, pass cadence under the time scale, order.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "engine/engine.hpp"
#include "framework/main_thread.hpp"

// Exercises the queue through the static MainThread::Call, which takes either a plain callable or
// one with a std::any argument. The fixture adds the component without stepping, so each test
// decides when the queue starts; all but the first test step once before queuing. Queued work runs
// inside a later step of the runtime, so results are read only after stepping.
class MainThreadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Log::initConsole();
        queue = engine::GameObject::create("MainThread")->addComponent<MainThread>();
    }
    engine::Runtime rt;
    MainThread* queue = nullptr;
};

TEST_F(MainThreadTest, EntriesQueuedBeforeTheQueueStartsAreDropped) {
    int ran = 0;
    // No step has run yet, so both forms of entry come before the component's start and are lost,
    // not deferred: three frames later the count is still 0.
    MainThread::Call([&] { ++ran; });
    MainThread::Call([&](std::any) { ++ran; }, 1);
    rt.run(3);
    EXPECT_EQ(ran, 0);
}

TEST_F(MainThreadTest, ThreeEntriesFromAnotherThreadRunInOrderInOnePass) {
    rt.step();  // the queue starts
    std::vector<int> order;
    std::thread producer([&] {
        for (int i = 0; i < 3; ++i) MainThread::Call([&order, i] { order.push_back(i); });
    });
    // Joining before the step puts all three calls ahead of the pass, so a single pass has to take
    // them all.
    producer.join();
    rt.step();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST_F(MainThreadTest, NothingRunsWhileTimeIsStopped) {
    rt.step();
    int ran = 0;
    MainThread::Call([&] { ++ran; });
    engine::Time::setTimeScale(0);
    rt.run(30);
    EXPECT_EQ(ran, 0);
    engine::Time::setTimeScale(1);
    // The entry outlives the thirty stopped frames and runs exactly once after the scale is back
    // at 1.
    rt.run(2);
    EXPECT_EQ(ran, 1);
}

TEST_F(MainThreadTest, ParameterizedFirstAndEntriesQueuedDuringAPassRunInThatPass) {
    rt.step();
    std::vector<std::string> order;
    // f1 is queued first yet runs after c:a, because parameterized entries go first; each child
    // still runs within the same step.
    MainThread::Call([&] {
        order.push_back("f1");
        MainThread::Call([&] { order.push_back("f1-child"); });
    });
    MainThread::Call(
        [&](std::any p) {
            order.push_back("c:" + std::any_cast<std::string>(p));
            MainThread::Call([&](std::any) { order.push_back("c-child"); }, 0);
        },
        std::string("a"));
    rt.step();
    EXPECT_EQ(order, (std::vector<std::string>{"c:a", "c-child", "f1", "f1-child"}));
}

TEST_F(MainThreadTest, AFailingEntryIsLoggedAndTheRestStillRun) {
    rt.step();
    int ran = 0;
    MainThread::Call([] { throw std::runtime_error("boom"); });
    MainThread::Call([&] { ++ran; });
    rt.step();
    MainThread::Call([&] { ++ran; });
    rt.step();
    EXPECT_EQ(ran, 2);
}

TEST_F(MainThreadTest, ManyProducersWhileTheMainThreadDrains) {
    rt.step();
    constexpr int kThreads = 4, kEach = 2000;
    std::atomic<bool> go{false};
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        producers.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < kEach; ++i) {
                if (i % 2)
                    MainThread::Call([&seen, t, i] { seen[t].push_back(i); });
                else
                    MainThread::Call(
                        [&seen, t](std::any p) { seen[t].push_back(std::any_cast<int>(p)); }, i);
            }
        });
    }
    go = true;
    std::atomic<bool> joined{false};
    // Joining on a helper thread leaves this one free to keep stepping while the producers are
    // still queuing.
    std::thread joiner([&] {
        for (auto& p : producers) p.join();
        joined = true;
    });
    while (!joined) rt.step();
    joiner.join();
    // Entries queued after the last pass of the loop may still be waiting; this step drains them.
    rt.step();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kEach));
        // Each list keeps its producer's order.
        std::vector<int> evens, odds;
        // The two forms of entry keep no order between them, so 0, 2, 1, 3 is valid; splitting by
        // parity checks each form alone.
        for (int v : seen[t]) (v % 2 ? odds : evens).push_back(v);
        EXPECT_TRUE(std::is_sorted(evens.begin(), evens.end()));
        EXPECT_TRUE(std::is_sorted(odds.begin(), odds.end()));
    }
}
