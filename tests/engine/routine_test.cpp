// Routines: waits against the frame clocks, stopping, nesting and failures.
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/object.hpp"
#include "engine/routine.hpp"
#include "engine/runtime.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using Log = std::vector<std::string>;

// Steps a runtime frame by frame and checks when coroutines attached to a behaviour resume, what
// ends them and whether their locals are destroyed. The small routines below report through
// pointers to variables owned by the test: a frame number, a tick count, log lines or a flag set
// by FrameGuard. Those variables have to outlive the routine, which decides the order of fixture
// members and some of the cleanup. Two parameterised suites cover the kinds of wait and the ways
// of stopping; single tests cover start order, nesting and exceptions.
struct Host : engine::Behaviour {
    int updates = 0;
    void Update() override { ++updates; }
};

// Sets a flag when the routine frame holding it is destroyed.
class FrameGuard {
  public:
    explicit FrameGuard(bool* gone) : gone_(gone) {}
    // A copy would set the flag when it died, while the routine's frame was still alive.
    FrameGuard(const FrameGuard&) = delete;
    FrameGuard& operator=(const FrameGuard&) = delete;
    ~FrameGuard() { *gone_ = true; }

  private:
    bool* gone_;
};

// The wait is passed as a function and called inside the body, so the awaiter is made in the frame
// where waiting begins. Taking it by value keeps it in the coroutine frame; a reference to the
// caller's temporary would dangle after the first suspension.
engine::Routine resumeAfter(std::function<engine::wait::Awaiter()> wait, long long* resumedAt) {
    co_await wait();
    *resumedAt = engine::Time::frameCount();
}

// Ticks once when started and once per resume, so n frames after the start the count is n + 1. The
// loop has no exit, so the guard fires only when something destroys the frame from outside.
engine::Routine ticker(bool* gone, int* ticks) {
    FrameGuard guard(gone);
    while (true) {
        ++*ticks;
        co_await engine::wait::nextFrame();
    }
}

engine::Routine twoSteps(Log* log) {
    log->push_back("before");
    co_await engine::wait::nextFrame();
    log->push_back("after");
}

class RoutineTest : public ::testing::Test {
  protected:
    // Members are destroyed in reverse order, so the log outlives the runtime and any routine
    // still holding a pointer to it.
    Log log;
    engine::Runtime rt;
    // Initialised after rt, so the object is created while the runtime exists. The pointer does
    // not own the behaviour.
    Host* host = engine::GameObject::create("host")->addComponent<Host>();
};

// ---- waits ----

struct WaitCase {
    const char* name;
    float timeScale;
    std::function<engine::wait::Awaiter()> wait;
    long long frames;  // frames from the start of the wait to the resume; 0 for never
};
// GoogleTest finds this overload by argument lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const WaitCase& c, std::ostream* os) {
    *os << c.name;
}

class WaitTest : public ::testing::TestWithParam<WaitCase> {
  protected:
    engine::Runtime rt;
};

TEST_P(WaitTest, ResumesWhenTheWaitEnds) {
    const WaitCase& c = GetParam();
    engine::Time::setTimeScale(c.timeScale);
    // Moves the frame counter off its starting value, so the wait has to be measured as a
    // difference and not as an absolute frame.
    rt.run(3);
    auto* host = engine::GameObject::create("host")->addComponent<Host>();
    // No frame has this number, so it stands for a routine that has not resumed.
    long long resumedAt = -1;
    const long long from = engine::Time::frameCount();
    engine::RoutineHandle h = host->startCoroutine(resumeAfter(c.wait, &resumedAt));
    EXPECT_TRUE(h.isRunning());
    // Five spare frames let a late resume show up as a wrong count instead of no resume: the half
    // speed second expects 120 and runs 125. A wait that must not end gets 600 frames, ten times
    // the length of an unscaled second.
    rt.run(c.frames ? static_cast<int>(c.frames) + 5 : 600);
    if (c.frames == 0) {
        EXPECT_EQ(resumedAt, -1);
        EXPECT_TRUE(h.isRunning());
    } else {
        EXPECT_EQ(resumedAt - from, c.frames);
        EXPECT_FALSE(h.isRunning());
    }
}

// One second is 60 frames at full speed, so a frame advances the clock by 1/60 s and 0.1 s takes
// 6. Scaled waits stretch with the time scale: at 0.5 a second needs 120 frames, and at 0 it does
// not end. Real waits take 60 frames at either scale. The last lambda turns each name into a test
// name, which GoogleTest requires to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Clocks, WaitTest,
    ::testing::Values(
        WaitCase{"SecondAtFullSpeed", 1.0f, [] { return engine::wait::seconds(1.0f); }, 60},
        WaitCase{"SecondAtHalfSpeed", 0.5f, [] { return engine::wait::seconds(1.0f); }, 120},
        WaitCase{"SecondWhilePaused", 0.0f, [] { return engine::wait::seconds(1.0f); }, 0},
        WaitCase{"TenthOfASecond", 1.0f, [] { return engine::wait::seconds(0.1f); }, 6},
        WaitCase{"RealSecondAtHalfSpeed", 0.5f, [] { return engine::wait::realSeconds(1.0f); }, 60},
        WaitCase{"RealSecondWhilePaused", 0.0f, [] { return engine::wait::realSeconds(1.0f); }, 60},
        // Every wait lasts at least until the next frame.
        WaitCase{"ZeroSeconds", 1.0f, [] { return engine::wait::seconds(0.0f); }, 1},
        WaitCase{"ZeroSecondsWhilePaused", 0.0f, [] { return engine::wait::seconds(0.0f); }, 1},
        WaitCase{"ZeroRealSeconds", 1.0f, [] { return engine::wait::realSeconds(0.0f); }, 1},
        WaitCase{"NextFrame", 1.0f, [] { return engine::wait::nextFrame(); }, 1},
        WaitCase{"NextFrameWhilePaused", 0.0f, [] { return engine::wait::nextFrame(); }, 1},
        WaitCase{"ConditionAlreadyTrue", 1.0f,
                 [] { return engine::wait::until([] { return true; }); }, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RoutineTest, StartRunsTheBodyAtOnceUpToTheFirstWait) {
    // The first log line is there before any frame has been stepped, so the body runs inside
    // startCoroutine itself.
    engine::RoutineHandle h = host->startCoroutine(twoSteps(&log));
    EXPECT_EQ(log, (Log{"before"}));
    EXPECT_TRUE(h.isRunning());
    rt.step();
    EXPECT_EQ(log, (Log{"before", "after"}));
    EXPECT_FALSE(h.isRunning());
}

TEST_F(RoutineTest, WaitBegunBeforeTheRoutinePassStillLastsToTheNextFrame) {
    // Delayed calls run before routines in a frame; a wait begun in one must not end in the
    // same frame's routine pass.
    struct Starter : engine::Behaviour {
        long long zeroAt = -1, nextAt = -1;
        // Makes the method reachable by the string that invoke() is given below.
        Starter() { registerCall<&Starter::Begin>("Begin"); }
        void Begin() {
            startCoroutine(resumeAfter([] { return engine::wait::seconds(0.0f); }, &zeroAt));
            startCoroutine(resumeAfter([] { return engine::wait::nextFrame(); }, &nextAt));
        }
    };
    auto* starter = host->gameObject()->addComponent<Starter>();
    // Even with no delay the call waits for the next step. Begin therefore runs in frame 1, and
    // both waits may end in frame 2 at the earliest.
    starter->invoke("Begin", 0.0f);
    rt.step();
    EXPECT_EQ(starter->zeroAt, -1);
    EXPECT_EQ(starter->nextAt, -1);
    rt.step();
    EXPECT_EQ(starter->zeroAt, 2);
    EXPECT_EQ(starter->nextAt, 2);
}

TEST_F(RoutineTest, UntilResumesInTheFrameAfterItsConditionHolds) {
    bool open = false;
    long long resumedAt = -1;
    host->startCoroutine(
        resumeAfter([&open] { return engine::wait::until([&open] { return open; }); }, &resumedAt));
    // The counter of a fresh runtime starts at 0, so this finishes frame 5. The flag is then set
    // between frames, and the sixth step is the first that can see it.
    rt.run(5);
    EXPECT_EQ(resumedAt, -1);
    open = true;
    rt.step();
    EXPECT_EQ(resumedAt, 6);
}

TEST_F(RoutineTest, RoutineStartedByARoutineIsNotResumedInTheSameFrame) {
    // A static function receives its state as parameters, which are kept in the coroutine frame.
    // The captures of a lambda would stay in the lambda object and be lost with it.
    struct Outer {
        static engine::Routine run(Host* host, Log* log) {
            co_await engine::wait::nextFrame();
            // Runs in the routine pass of frame 1. The inner routine logs its first line inside
            // this call, but its own wait must not be ended by the pass that is still going on.
            host->startCoroutine(twoSteps(log));
        }
    };
    host->startCoroutine(Outer::run(host, &log));
    rt.step();
    EXPECT_EQ(log, (Log{"before"}));
    rt.step();
    EXPECT_EQ(log, (Log{"before", "after"}));
}

TEST_F(RoutineTest, InactiveObjectCannotStartARoutine) {
    LogCapture capture;
    host->gameObject()->setActive(false);
    // The argument is evaluated before startCoroutine can refuse it. The empty log therefore also
    // shows that calling a routine function runs none of its body.
    engine::RoutineHandle h = host->startCoroutine(twoSteps(&log));
    // A refused start gives an empty handle, which can still be asked whether it is running.
    EXPECT_FALSE(h);
    EXPECT_FALSE(h.isRunning());
    EXPECT_TRUE(log.empty()) << "the body must not run";
    EXPECT_NE(capture.text().find("inactive"), std::string::npos) << capture.text();
}

// ---- stopping ----

// What a stopping action can reach: the routine's behaviour, its object's parent, its handle.
struct Stoppable {
    Host* host;
    engine::GameObject* parent;
    engine::RoutineHandle handle;
};

struct StopCase {
    const char* name;
    // A plain function pointer takes lambdas without captures, so whatever an action touches has
    // to come through Stoppable.
    void (*act)(const Stoppable&);
    bool stops;
    int lastTicks;  // a destroyed object lives, and its routines run, to the end of the frame
};
void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class StopTest : public ::testing::TestWithParam<StopCase> {
  protected:
    // Declared before the runtime: a routine still running at teardown writes `gone`.
    bool gone = false;
    int ticks = 0;
    engine::Runtime rt;
};

TEST_P(StopTest, StoppedRoutineNeverResumesAndDropsItsFrame) {
    const StopCase& c = GetParam();
    auto* parent = engine::GameObject::create("parent");
    auto* host = engine::GameObject::create("host", &parent->transform())->addComponent<Host>();
    // Some actions destroy these objects and leave the raw pointers dangling. The refs turn false
    // in that case, so the waking step further down is skipped for objects that are gone.
    engine::Ref<engine::GameObject> parentRef = parent;
    engine::Ref<Host> hostRef = host;
    engine::RoutineHandle h = host->startCoroutine(ticker(&gone, &ticks));
    rt.run(3);
    // One tick from the start plus one for each of the three frames.
    ASSERT_EQ(ticks, 4);

    c.act({host, parent, h});
    // The action was taken between frames. Stopping or deactivating works before this step, so the
    // count stays at 4; destruction waits for the end of the frame, so its routine pass still
    // gives a fifth tick.
    rt.step();
    if (!c.stops) {
        EXPECT_EQ(ticks, 5);
        EXPECT_TRUE(h.isRunning());
        EXPECT_FALSE(gone);
        // The ticker is still running here and is dropped with the runtime, when its guard writes
        // to the fixture's flag.
        return;
    }
    EXPECT_EQ(ticks, c.lastTicks);
    EXPECT_FALSE(h.isRunning());
    EXPECT_TRUE(gone) << "the routine's locals are destroyed with its frame";

    // Waking the object again does not bring the routine back.
    if (parentRef) parentRef->setActive(true);
    if (hostRef) hostRef->gameObject()->setActive(true);
    rt.run(3);
    EXPECT_EQ(ticks, c.lastTicks);
}

// Deactivating the object or its parent ends the routine, while disabling the behaviour alone does
// not; that is the one case where the routine goes on.
INSTANTIATE_TEST_SUITE_P(
    Ways, StopTest,
    ::testing::Values(
        StopCase{"StopCoroutine", [](const Stoppable& s) { s.host->stopCoroutine(s.handle); }, true,
                 4},
        StopCase{"StopAllCoroutines", [](const Stoppable& s) { s.host->stopAllCoroutines(); }, true,
                 4},
        StopCase{"DeactivateObject",
                 [](const Stoppable& s) { s.host->gameObject()->setActive(false); }, true, 4},
        StopCase{"DeactivateParent", [](const Stoppable& s) { s.parent->setActive(false); }, true,
                 4},
        StopCase{"DestroyObject", [](const Stoppable& s) { engine::destroy(s.host->gameObject()); },
                 true, 5},
        StopCase{"DestroyParent", [](const Stoppable& s) { engine::destroy(s.parent); }, true, 5},
        StopCase{"DestroyBehaviour", [](const Stoppable& s) { engine::destroy(s.host); }, true, 5},
        StopCase{"DisablingTheBehaviourKeepsItRunning",
                 [](const Stoppable& s) { s.host->setEnabled(false); }, false, 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RoutineTest, RoutineThatDeactivatesItsObjectRunsOnlyToItsNextWait) {
    struct Self {
        static engine::Routine run(Host* host, bool* gone, int* steps) {
            FrameGuard guard(gone);
            co_await engine::wait::nextFrame();
            // Deactivation does not cut off a body that is already executing, so the increment
            // after it still happens. The next co_await is where the routine ends, which leaves
            // the count at 1 after three frames.
            host->gameObject()->setActive(false);
            ++*steps;
            co_await engine::wait::nextFrame();
            ++*steps;
        }
    };
    bool gone = false;
    int steps = 0;
    host->startCoroutine(Self::run(host, &gone, &steps));
    rt.run(3);
    EXPECT_EQ(steps, 1);
    EXPECT_TRUE(gone);
}

// ---- nesting ----

engine::Routine child(Log* log, int frames, bool* gone) {
    FrameGuard guard(gone);
    log->push_back("child begins");
    // With zero frames the loop does not suspend, so the child finishes inside the parent's
    // co_await.
    for (int i = 0; i < frames; ++i) co_await engine::wait::nextFrame();
    log->push_back("child ends");
}

engine::Routine parent(Log* log, int childFrames, bool* childGone) {
    log->push_back("parent begins");
    // Starts the child and holds the parent until the child is done. The parent's handle reports
    // running for that whole time.
    co_await child(log, childFrames, childGone);
    log->push_back("parent resumes");
}

TEST_F(RoutineTest, AwaitedRoutineThatFinishesAtOnceDoesNotHoldTheParent) {
    bool childGone = false;
    engine::RoutineHandle h = host->startCoroutine(parent(&log, 0, &childGone));
    // All four lines appear without a single step, so awaiting a routine costs no frame of its
    // own.
    EXPECT_EQ(log, (Log{"parent begins", "child begins", "child ends", "parent resumes"}));
    EXPECT_FALSE(h.isRunning());
}

TEST_F(RoutineTest, ParentWaitsForItsAwaitedRoutine) {
    bool childGone = false;
    engine::RoutineHandle h = host->startCoroutine(parent(&log, 2, &childGone));
    EXPECT_EQ(log, (Log{"parent begins", "child begins"}));
    rt.step();
    EXPECT_EQ(log, (Log{"parent begins", "child begins"}));
    EXPECT_TRUE(h.isRunning());
    rt.run(2);  // the child ends in the second frame; the parent goes on by the third
    EXPECT_EQ(log, (Log{"parent begins", "child begins", "child ends", "parent resumes"}));
    EXPECT_FALSE(h.isRunning());
    EXPECT_TRUE(childGone);
}

TEST_F(RoutineTest, DeactivationStopsTheParentAndItsAwaitedRoutine) {
    bool childGone = false;
    engine::RoutineHandle h = host->startCoroutine(parent(&log, 5, &childGone));
    rt.step();
    host->gameObject()->setActive(false);
    rt.step();
    EXPECT_FALSE(h.isRunning());
    EXPECT_TRUE(childGone);
    host->gameObject()->setActive(true);
    // Twice the five frames the child needed, so a child or parent that had survived would have
    // logged its next line by now.
    rt.run(10);
    EXPECT_EQ(log, (Log{"parent begins", "child begins"}));
}

// ---- failures ----

engine::Routine failing(bool* gone, bool atOnce) {
    FrameGuard guard(gone);
    // Chooses where the exception appears: inside startCoroutine when atOnce is true, or in a
    // later routine pass. In both cases the guard is destroyed as the stack unwinds.
    if (!atOnce) co_await engine::wait::nextFrame();
    throw std::runtime_error("wheel came off");
}

TEST_F(RoutineTest, ExceptionIsLoggedAndEndsOnlyThatRoutine) {
    for (bool atOnce : {true, false}) {
        SCOPED_TRACE(atOnce ? "thrown at once" : "thrown after a wait");
        LogCapture capture;
        bool failedGone = false, tickerGone = false;
        int ticks = 0;
        engine::RoutineHandle t = host->startCoroutine(ticker(&tickerGone, &ticks));
        // On the first pass the throw happens during this call. It has to end up in the log and
        // not in the test body.
        engine::RoutineHandle f = host->startCoroutine(failing(&failedGone, atOnce));
        // The host is shared by both passes and keeps counting: the first pass ends at 4 updates,
        // three frames plus the clean-up step, so only the difference is meaningful.
        const int updatesBefore = host->updates;
        rt.run(3);
        EXPECT_FALSE(f.isRunning());
        EXPECT_TRUE(failedGone);
        EXPECT_NE(capture.text().find("wheel came off"), std::string::npos) << capture.text();
        EXPECT_TRUE(t.isRunning());
        // One tick at the start and three from the frames: the failing neighbour did not cost the
        // ticker a resume.
        EXPECT_EQ(ticks, 4);
        EXPECT_EQ(host->updates - updatesBefore, 3);
        // The ticker points at variables of this loop pass, so it must be ended before they go out
        // of scope. StopTest checks for the dropped frame after one more step, hence the step that
        // follows.
        host->stopCoroutine(t);
        rt.step();
    }
}

}  // namespace
