// Exceptions that escape a behaviour's step are caught by the runtime, reported, and the frame
// goes on.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/object.hpp"
#include "engine/runtime.hpp"

namespace {

// Throws once from the step named in `throwIn` ("Start", "Update", "LateUpdate", "Later"), or
// from every Update with "EveryUpdate"; counts the Updates it was given.
class Thrower : public engine::Behaviour {
  public:
    explicit Thrower(std::string step) : throwIn(std::move(step)) {
        // The name has to be registered before Start passes it to invoke. An unregistered name is
        // logged and dropped, and the "Later" case would then report nothing.
        registerCall<&Thrower::Later>("Later");
    }
    void Start() override {
        if (throwIn == "Start") throw std::runtime_error("start failed");
        // With "Start" the throw above skips this line, so that case schedules no delayed call.
        // Otherwise Start runs in frame 1 and the call in frame 2, hence the 2 in the "Later"
        // case.
        invoke("Later", 0.0f);  // runs in the next frame
    }
    void Update() override {
        // Counted before the throw, so an Update that fails still counts as given.
        ++updates;
        if (throwIn == "EveryUpdate") throw std::runtime_error("update failed");
    }
    void LateUpdate() override {
        // LateUpdate comes every frame, so without the flag three frames would give three faults
        // where one is expected. The flag is set before the throw because nothing after a throw
        // runs.
        if (throwIn == "LateUpdate" && !thrown) {
            thrown = true;
            throw 42;  // not a std::exception
        }
    }
    void Later() {
        if (throwIn == "Later") throw std::logic_error("delayed call failed");
    }

    std::string throwIn;
    bool thrown = false;
    int updates = 0;
};

class Counter : public engine::Behaviour {
  public:
    void Update() override { ++updates; }
    int updates = 0;
};

struct FaultCase {
    std::string step;
    std::string operation;
    std::string message;
    long long frame;
};

class FaultTest : public ::testing::TestWithParam<FaultCase> {
  protected:
    void SetUp() override {
        // The handler is set on the class, not on `rt`, and it captures `this`. The old one is
        // kept so that TearDown can put it back before `faults` is destroyed.
        previous = engine::Runtime::setFaultHandler(
            [this](const engine::BehaviourFault& f) { faults.push_back(f); });
    }
    void TearDown() override { engine::Runtime::setFaultHandler(previous); }

    engine::FaultHandler previous;
    std::vector<engine::BehaviourFault> faults;
    engine::Runtime rt;
};

TEST_P(FaultTest, IsReportedWithObjectComponentAndOperationAndTheFrameGoesOn) {
    const FaultCase& c = GetParam();
    auto* root = engine::GameObject::create("Level");
    auto* car = engine::GameObject::create("Car", &root->transform());
    auto* thrower = car->addComponent<Thrower>(c.step);
    // Created after the thrower, so its Update comes later in the same frame and would be missed
    // if a fault cut the frame short.
    auto* after = engine::GameObject::create("After")->addComponent<Counter>();

    rt.run(3);

    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].object, "Level/Car");
    EXPECT_NE(faults[0].component.find("Thrower"), std::string::npos) << faults[0].component;
    EXPECT_EQ(faults[0].operation, c.operation);
    // A thrown int has no what() to read, so the runtime supplies "unknown exception" as the
    // message.
    EXPECT_EQ(faults[0].message, c.message);
    EXPECT_EQ(faults[0].frame, c.frame);
    EXPECT_EQ(rt.faultCount(), 1);
    // Later behaviours of the same frame ran, and the faulty one keeps its Updates.
    EXPECT_EQ(after->updates, 3);
    EXPECT_EQ(thrower->updates, 3);
}

INSTANTIATE_TEST_SUITE_P(Steps, FaultTest,
                         ::testing::Values(FaultCase{"Start", "Start", "start failed", 1},
                                           FaultCase{"Later", "Later", "delayed call failed", 2},
                                           FaultCase{"LateUpdate", "LateUpdate",
                                                     "unknown exception", 1}),
                         [](const auto& info) { return info.param.step; });

TEST(FaultRepeat, AStepThatThrowsEveryFrameIsReportedEveryFrame) {
    std::vector<long long> frames;
    // The inner block destroys the runtime while this handler is still set, and the old handler
    // returns before `frames` goes out of scope.
    auto previous = engine::Runtime::setFaultHandler(
        [&](const engine::BehaviourFault& f) { frames.push_back(f.frame); });
    {
        engine::Runtime rt;
        engine::GameObject::create("Bad")->addComponent<Thrower>("EveryUpdate");
        rt.run(3);
    }
    engine::Runtime::setFaultHandler(previous);
    EXPECT_EQ(frames, (std::vector<long long>{1, 2, 3}));
}

}  // namespace
