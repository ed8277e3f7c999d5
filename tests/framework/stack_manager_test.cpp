// The back-button stack: the latest page handles a press and pops itself when it closes.
#include <gtest/gtest.h>

#include "engine/engine.hpp"
#include "framework/stack_manager.hpp"

class StackManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Log::initConsole();
        stack = engine::GameObject::create("Stack")->addComponent<StackManager>();
    }
    engine::Runtime rt;
    StackManager* stack = nullptr;
};

TEST_F(StackManagerTest, TwoPagesCloseLatestFirst) {
    ASSERT_EQ(StackManager::Registered(), stack);
    std::vector<std::string> closed;
    auto open = [&](const std::string& page) {
        CallMethod m = CallMethod::NonParameterized([&, page] {
            closed.push_back(page);
            stack->RemoveLast();
        });
        m.owner = page;
        stack->Push(m);
    };
    open("first");
    open("second");
    EXPECT_TRUE(stack->HandleBack());
    EXPECT_TRUE(stack->HandleBack());
    EXPECT_FALSE(stack->HandleBack());
    EXPECT_EQ(closed, (std::vector<std::string>{"second", "first"}));
}

TEST_F(StackManagerTest, APageIsNotPushedTwiceInARow) {
    CallMethod m = CallMethod::NonParameterized([] {});
    m.owner = "settings";
    stack->Push(m);
    stack->Push(m);
    EXPECT_EQ(stack->pages.size(), 1u);
}

TEST_F(StackManagerTest, EachKindCallsItsOwnCallable) {
    std::string got;
    stack->Push(CallMethod::Parameterized([&](const std::string& p) { got = "param:" + p; }, "x"));
    stack->HandleBack();
    EXPECT_EQ(got, "param:x");
    stack->Push(CallMethod::WithGameObject([&](engine::GameObject* g) { got = g->name; }));
    stack->HandleBack();
    EXPECT_EQ(got, "BTN_BACK");
    CallMethod empty;  // no callable: logged, nothing runs
    stack->Push(empty);
    EXPECT_TRUE(stack->HandleBack());
    EXPECT_EQ(stack->pages.size(), 3u) << "handlers remove their own entries";
}
