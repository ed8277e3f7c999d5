// The main-thread callback queue the platform stand-ins share.
#include "platform/callback_queue.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using platform::CallbackQueue;

TEST(CallbackQueueTest, PumpRunsInPostOrderAndLeavesLatePostsForTheNextPump) {
    CallbackQueue queue;
    std::vector<int> ran;
    queue.post([&] { ran.push_back(1); });
    queue.post([&] {
        ran.push_back(2);
        queue.post([&] { ran.push_back(3); });  // posted from inside a callback
    });
    EXPECT_TRUE(ran.empty()) << "nothing runs before the pump";
    queue.pump();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    queue.pump();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(CallbackQueueTest, PostsFromOtherThreadsAllArriveOnThePumpingThread) {
    CallbackQueue queue;
    const auto main = std::this_thread::get_id();
    int count = 0;
    bool onMain = true;
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            for (int i = 0; i < 100; ++i)
                queue.post([&] {
                    ++count;
                    onMain = onMain && std::this_thread::get_id() == main;
                });
        });
    for (auto& t : workers) t.join();
    queue.pump();
    EXPECT_EQ(count, 400);
    EXPECT_TRUE(onMain);
}

TEST(CallbackQueueTest, ClearDropsWhatIsQueued) {
    CallbackQueue queue;
    bool ran = false;
    queue.post([&] { ran = true; });
    queue.clear();
    queue.pump();
    EXPECT_FALSE(ran);
}
