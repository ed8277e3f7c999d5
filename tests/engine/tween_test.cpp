// Tweens: ease curves, timing against the fixed step, loops, spaces, From and punch tweens,
// completion callbacks, replacement and stopping.
#include "engine/tween.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/object.hpp"
#include "engine/runtime.hpp"
#include "tests/support/expect_vector.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using engine::EaseType;
using engine::GameObject;
using engine::LoopType;
using engine::Tween;
using engine::TweenArgs;
using engine::TweenId;
using engine::Vector3;

constexpr float kTol = 1e-4f;

// With a linear curve the moved value is proportional to the elapsed time, so the expected numbers
// can be worked out by hand. Callers set the axes they want; the rest stay unset.
TweenArgs linear(float time, float delay = 0) {
    TweenArgs a;
    a.time = time;
    a.delay = delay;
    a.ease = EaseType::linear;
    return a;
}

// Runs its registered calls into a log.
struct Listener : engine::Behaviour {
    // The test owns the vector, which has to stay alive for as long as a step may call Done.
    std::vector<std::string>* log = nullptr;
    explicit Listener(std::vector<std::string>* l) : log(l) {
        // Registering the name is what lets a tween's onComplete string reach this method.
        registerCall<&Listener::Done>("Done");
    }
    void Done() { log->push_back(gameObject()->name + ".Done"); }
};

class TweenTest : public ::testing::Test {
  protected:
    // Declared before obj because members are initialised in order, and the object has to be
    // created with the runtime already in place.
    engine::Runtime rt;
    GameObject* obj = GameObject::create("obj");
    // A second is 60 steps. Rounding keeps a product that falls just short of a whole number from
    // losing a frame.
    int framesFor(float seconds) const { return static_cast<int>(std::lround(seconds * 60)); }
};

// ---- curves ----

TEST(EaseTest, EveryCurveStartsAtZeroAndEndsAtOne) {
    // The loop counts up from 0 to the value of spring, so a curve placed after spring in the enum
    // would go unchecked.
    for (int i = 0; i <= static_cast<int>(EaseType::spring); ++i) {
        auto type = static_cast<EaseType>(i);
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(engine::ease(type, 0.0f), 0.0f);
        EXPECT_FLOAT_EQ(engine::ease(type, 1.0f), 1.0f);
        // Out of range inputs clamp to the ends.
        EXPECT_FLOAT_EQ(engine::ease(type, -0.5f), 0.0f);
        EXPECT_FLOAT_EQ(engine::ease(type, 1.5f), 1.0f);
    }
}

TEST(EaseTest, CurvesHaveTheirShape) {
    struct Case {
        EaseType type;
        float t;
        float low, high;  // the value at t lies in [low, high]
    };
    // The narrow bands hold exact values, such as 0.5 squared = 0.25 for easeInQuad. The
    // exponential curves sit at 1 - 2^-5 = 0.969 and 2^-5 = 0.031 halfway. The back, elastic and
    // spring rows only prove that the curve leaves the 0 to 1 range, or passes 1, at that point.
    const Case cases[] = {
        {EaseType::linear, 0.25f, 0.2499f, 0.2501f},
        {EaseType::easeInQuad, 0.5f, 0.2499f, 0.2501f},
        {EaseType::easeOutQuad, 0.5f, 0.7499f, 0.7501f},
        {EaseType::easeInOutCubic, 0.5f, 0.4999f, 0.5001f},
        {EaseType::easeOutExpo, 0.5f, 0.96f, 0.98f},
        {EaseType::easeInExpo, 0.5f, 0.02f, 0.04f},
        {EaseType::easeOutBack, 0.7f, 1.01f, 1.2f},   // overshoots the end
        {EaseType::easeInBack, 0.3f, -0.2f, -0.01f},  // pulls back before starting
        {EaseType::easeOutElastic, 0.15f, 1.01f, 1.5f},
        {EaseType::easeOutBounce, 0.5f, 0.7f, 0.8f},
        {EaseType::spring, 0.4f, 1.01f, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        float v = engine::ease(c.type, c.t);
        EXPECT_GE(v, c.low);
        EXPECT_LE(v, c.high);
    }
}

TEST(EaseTest, NamesRoundTripAndUnknownNamesAreNone) {
    EXPECT_EQ(engine::easeFromName("easeOutQuad"), EaseType::easeOutQuad);
    EXPECT_EQ(engine::easeFromName("spring"), EaseType::spring);
    EXPECT_EQ(engine::easeFromName("linear"), EaseType::linear);
    // An unknown or empty name gives no value instead of falling back to some default curve.
    EXPECT_EQ(engine::easeFromName("easeOutWobble"), std::nullopt);
    EXPECT_EQ(engine::easeFromName(""), std::nullopt);
    EXPECT_EQ(engine::loopFromName("pingPong"), LoopType::pingPong);
    EXPECT_EQ(engine::loopFromName("loop"), LoopType::loop);
    EXPECT_EQ(engine::loopFromName("none"), LoopType::none);
    EXPECT_EQ(engine::loopFromName("bounce"), std::nullopt);
}

// ---- timing ----

TEST_F(TweenTest, EndsOnTheFrameWhereDelayPlusTimeHaveElapsed) {
    TweenArgs a = linear(4, 2);
    a.x = 10;
    bool done = false;
    a.onCompleteFn = [&] { done = true; };
    Tween::moveTo(obj, a);

    // This is 119 of the 120 delay frames. The next step completes the delay with x still at 0,
    // allowing for a rounding error in the summed time.
    rt.run(framesFor(2) - 1);  // the delay: nothing moves
    EXPECT_FLOAT_EQ(obj->transform().localPosition.x, 0.0f);
    rt.step();
    EXPECT_NEAR(obj->transform().localPosition.x, 0.0f, 1e-4f);
    rt.run(framesFor(2));  // halfway
    EXPECT_NEAR(obj->transform().localPosition.x, 5.0f, 1e-3f);
    // This brings the total to 359 frames, one short of 6 s, so the tween must be neither finished
    // nor reported.
    rt.run(framesFor(2) - 1);
    EXPECT_LT(obj->transform().localPosition.x, 10.0f);
    EXPECT_FALSE(done);
    rt.step();  // 6 s after the call
    // The last step must land on the target itself, not near it, and the finished tween is gone in
    // the same frame.
    EXPECT_FLOAT_EQ(obj->transform().localPosition.x, 10.0f);
    EXPECT_TRUE(done);
    EXPECT_EQ(Tween::count(obj), 0);
}

TEST_F(TweenTest, DefaultsAreOneSecondEaseOutExpo) {
    TweenArgs a;
    a.x = 1;
    Tween::moveTo(obj, a);
    rt.run(framesFor(0.5f));
    // The target is 1 and the start 0, so the position equals the eased fraction directly.
    EXPECT_NEAR(obj->transform().localPosition.x, engine::ease(EaseType::easeOutExpo, 0.5f), 1e-3f);
    rt.run(framesFor(0.5f));
    EXPECT_FLOAT_EQ(obj->transform().localPosition.x, 1.0f);
    EXPECT_EQ(Tween::countAll(), 0);
}

TEST_F(TweenTest, StartedDuringAFrameRunsFromTheNextOne) {
    // A tween started in Update is first stepped in the next frame, so it still takes its full
    // time.
    struct Starter : engine::Behaviour {
        void Start() override {
            TweenArgs a = linear(1);
            a.x = 6;
            Tween::moveTo(gameObject(), a);
        }
    };
    obj->addComponent<Starter>();
    rt.step();  // Start runs and starts the tween
    EXPECT_FLOAT_EQ(obj->transform().localPosition.x, 0.0f);
    // Thirty frames after the starting one give half of 6. Had the starting frame counted as well,
    // x would be 3.1, outside the tolerance.
    rt.run(framesFor(0.5f));
    EXPECT_NEAR(obj->transform().localPosition.x, 3.0f, 1e-3f);
}

TEST_F(TweenTest, TimeScaleAppliesUnlessIgnored) {
    GameObject* free = GameObject::create("free");
    TweenArgs a = linear(1);
    a.x = 1;
    Tween::moveTo(obj, a);
    // The same arguments are reused with one flag changed. The first tween must keep running with
    // the flag as it was when it was started.
    a.ignoreTimeScale = true;
    Tween::moveTo(free, a);
    // A scale of 0 stops scaled time while frames go on, so only the tween that ignores the scale
    // advances.
    engine::Time::setTimeScale(0);
    rt.run(framesFor(1));
    EXPECT_FLOAT_EQ(obj->transform().localPosition.x, 0.0f);
    EXPECT_FLOAT_EQ(free->transform().localPosition.x, 1.0f);
    // The scale is set through a static call and not on this fixture's runtime, so it is put back
    // to 1 for whatever runs next.
    engine::Time::setTimeScale(1);
}

TEST_F(TweenTest, LoopRestartsAndPingPongReturns) {
    struct Case {
        LoopType loop;
        float afterSeconds;
        float expectedX;
    };
    // A looping tween jumps back to 0 after each second, so 1.25 s is a quarter of the way: 2.5. A
    // ping-pong tween spends every other second coming back, so the same moment is a quarter of
    // the return: 7.5.
    const Case cases[] = {
        {LoopType::loop, 0.5f, 5},         {LoopType::loop, 1.25f, 2.5f},
        {LoopType::loop, 2.5f, 5},         {LoopType::pingPong, 0.5f, 5},
        {LoopType::pingPong, 1.25f, 7.5f}, {LoopType::pingPong, 2.0f, 0},
        {LoopType::pingPong, 3.0f, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.loop) << " at " << c.afterSeconds);
        GameObject* o = GameObject::create("looper");
        TweenArgs a = linear(1);
        a.loop = c.loop;
        a.x = 10;
        int completions = 0;
        a.onCompleteFn = [&] { ++completions; };
        Tween::moveTo(o, a);
        rt.run(framesFor(c.afterSeconds));
        EXPECT_NEAR(o->transform().localPosition.x, c.expectedX, 1e-3f);
        EXPECT_EQ(Tween::count(o), 1);  // loops never end by themselves
        // The cast drops the fraction: 1.25 s gives 1 and 3.0 s gives 3, so each leg of a
        // ping-pong counts as a cycle. The small addition guards against a whole number stored
        // slightly low.
        EXPECT_EQ(completions, static_cast<int>(c.afterSeconds + 1e-3f));  // once per cycle
        // The callback refers to completions, which ends with this pass. A loop left running would
        // call into it during the next case.
        Tween::stop(o);
    }
}

// ---- spaces and axes ----

TEST_F(TweenTest, LocalAndWorldMovesUnderATurnedMovedParent) {
    GameObject* parent = GameObject::create("parent");
    parent->transform().localPosition = {100, 0, 0};
    parent->transform().localRotation = engine::Quaternion::euler(0, 0, 90);
    struct Case {
        bool isLocal;
        Vector3 expectedLocal;
        // For the world move the local result is the target seen from the parent: (10, 0, 0) minus
        // (100, 0, 0) is (-90, 0, 0), which turned back by 90 degrees about z is (0, 90, 0).
        Vector3 expectedWorld;
    };
    // Local (10, 0, 0) under a 90 degree turn about z lies at world (100, 10, 0).
    const Case cases[] = {
        {true, {10, 0, 0}, {100, 10, 0}},
        {false, {0, 90, 0}, {10, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.isLocal);
        GameObject* child = GameObject::create("child", &parent->transform());
        TweenArgs a = linear(0.5f);
        a.to({10, 0, 0});
        a.isLocal = c.isLocal;
        Tween::moveTo(child, a);
        rt.run(framesFor(0.5f));
        expectNear(child->transform().localPosition, c.expectedLocal);
        expectNear(child->transform().position(), c.expectedWorld);
    }
}

TEST_F(TweenTest, AxesLeftOutStayWhereTheyAre) {
    obj->transform().localPosition = {1, 2, 3};
    obj->transform().localScale = {2, 2, 2};
    TweenArgs move = linear(0.5f);
    move.x = 5;
    move.y = 6;
    Tween::moveTo(obj, move);
    // Moving and scaling are different kinds, so both run on the object at once.
    TweenArgs scale = linear(0.5f);
    scale.z = 4;
    Tween::scaleTo(obj, scale);
    rt.run(framesFor(0.5f));
    expectNear(obj->transform().localPosition, {5, 6, 3});
    expectNear(obj->transform().localScale, {2, 2, 4});
}

TEST_F(TweenTest, RotateToTakesTheShortWayRound) {
    // From 350 to 10 is 20 degrees across the seam but 340 the other way. The linear halfway point
    // tells the two apart, since both end at 10.
    obj->transform().setLocalEulerAngles({0, 0, 350});
    TweenArgs a = linear(1);
    a.z = 10;
    a.isLocal = true;
    Tween::rotateTo(obj, a);
    rt.run(framesFor(0.5f));
    EXPECT_NEAR(obj->transform().localEulerAngles().z, 0.0f, 0.01f);  // through 360, not 180
    rt.run(framesFor(0.5f));
    EXPECT_NEAR(obj->transform().localEulerAngles().z, 10.0f, 0.01f);
}

TEST_F(TweenTest, FromTweensJumpNowAndReturn) {
    obj->transform().localPosition = {3, 4, 0};
    obj->transform().localScale = {1, 1, 1};
    // The given x is where the move starts; the position held at the call, x = 3, is where it
    // ends. The axis left out, y, keeps its 4 throughout.
    TweenArgs move = linear(0.5f, 1);
    move.x = -10;
    move.isLocal = true;
    Tween::moveFrom(obj, move);
    TweenArgs scale = linear(0.5f);
    scale.x = 0.25f;
    scale.y = 0.25f;
    Tween::scaleFrom(obj, scale);
    // Both jump at the call, before any frame (and before the move's delay).
    expectNear(obj->transform().localPosition, {-10, 4, 0});
    expectNear(obj->transform().localScale, {0.25f, 0.25f, 1});
    // The move needs its 1 s delay plus 0.5 s, while the scale is done after 0.5 s and has to stay
    // put.
    rt.run(framesFor(1.5f));
    expectNear(obj->transform().localPosition, {3, 4, 0});
    expectNear(obj->transform().localScale, {1, 1, 1});
}

// ---- punch and value ----

TEST_F(TweenTest, PunchSwellsAndSpringsBackToTheStartScale) {
    obj->transform().localScale = {2, 2, 2};
    TweenArgs a;
    a.time = 1;
    // The amounts are added on top of the current scale, so x should swell from 2 to about 3,
    // while z, with an amount of 0, must not stir in any frame.
    Tween::punchScale(obj, {1, 1, 0}, a);
    float peak = 0;
    for (int i = 0; i < framesFor(1); ++i) {
        rt.step();
        // The scale is only seen once per frame and may step past the exact top, which is why the
        // peak gets a wide tolerance.
        peak = std::max(peak, obj->transform().localScale.x);
        EXPECT_FLOAT_EQ(obj->transform().localScale.z, 2.0f);
    }
    EXPECT_NEAR(peak, 3.0f, 0.05f);
    expectNear(obj->transform().localScale, {2, 2, 2});
}

TEST_F(TweenTest, RepeatedPunchesDoNotGrowTheObject) {
    TweenArgs a;
    a.time = 0.5f;
    for (int i = 0; i < 5; ++i) {
        Tween::punchScale(obj, {0.5f, 0.5f, 0.5f}, a);
        // Five of the punch's 30 frames leave the object enlarged when the next punch arrives.
        // Taking that size as the new resting scale would let it grow with each round, so the end
        // must still be (1, 1, 1).
        rt.run(5);  // cut each one short near its peak
    }
    EXPECT_EQ(Tween::count(obj), 1);
    rt.run(framesFor(0.5f));
    expectNear(obj->transform().localScale, {1, 1, 1});
}

TEST_F(TweenTest, ValueToReportsEveryStepAndEndsOnTheTarget) {
    std::vector<float> seen;
    TweenArgs a = linear(0.1f);
    a.onUpdate = [&](float v) { seen.push_back(v); };
    Tween::valueTo(obj, 10, 20, a);
    rt.run(framesFor(0.2f));
    // A tween of 0.1 s lasts 6 frames, and the other 6 frames that were run must add no calls.
    // ASSERT stops the test here, since back() on an empty list below would be undefined.
    ASSERT_EQ(seen.size(), 6u);
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
    EXPECT_FLOAT_EQ(seen.back(), 20.0f);
    // Value tweens do not replace each other.
    Tween::valueTo(obj, 0, 1, a);
    Tween::valueTo(obj, 0, 1, a);
    // A tween replaces another only when it begins, so one frame has to pass before the count
    // proves that both survive.
    rt.step();
    EXPECT_EQ(Tween::count(obj), 2);
}

// ---- completion, replacement, stopping ----

TEST_F(TweenTest, CompletionByNameRunsOnEveryBehaviourThatHasIt) {
    std::vector<std::string> log;
    GameObject* other = GameObject::create("other");
    obj->addComponent<Listener>(&log);
    obj->addComponent<Listener>(&log);
    other->addComponent<Listener>(&log);

    TweenArgs a = linear(0.1f);
    a.x = 1;
    a.onComplete = "Done";
    Tween::moveTo(obj, a);
    // The first tween was started without a target, so its completion goes to the tweened object.
    // This one moves obj but reports to other.
    a.onCompleteTarget = other;
    bool fn = false;
    a.onCompleteFn = [&] { fn = true; };
    Tween::scaleTo(obj, a);
    rt.run(framesFor(0.1f));
    // Both tweens end in the same frame, so the exact order shows that they complete in the order
    // they were started, and that each of the two listeners on obj is called.
    EXPECT_EQ(log, (std::vector<std::string>{"obj.Done", "obj.Done", "other.Done"}));
    EXPECT_TRUE(fn);
}

TEST_F(TweenTest, UnknownCompletionNameIsLogged) {
    LogCapture capture;
    TweenArgs a = linear(0.1f);
    a.x = 1;
    // No behaviour registers this name. That must show up in the log with the name in it, so that
    // a mistyped completion can be found.
    a.onComplete = "Nothing";
    Tween::moveTo(obj, a);
    rt.run(framesFor(0.1f));
    EXPECT_NE(capture.text().find("Nothing"), std::string::npos);
}

TEST_F(TweenTest, DestroyedObjectEndsItsTweensSilently) {
    LogCapture capture;
    std::vector<std::string> log;
    obj->addComponent<Listener>(&log);
    TweenArgs a = linear(1);
    a.x = 1;
    a.onComplete = "Done";
    bool fn = false;
    a.onCompleteFn = [&] { fn = true; };
    Tween::moveTo(obj, a);
    // The value tween changes nothing on the object, yet it has to end with it as well.
    Tween::valueTo(obj, 0, 1, a);
    rt.run(10);
    engine::destroy(obj);
    rt.run(framesFor(1));
    EXPECT_EQ(Tween::countAll(), 0);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(fn);
    // Any line logged since the start of the test would fail this, so dropping the tweens must not
    // even give a warning.
    EXPECT_EQ(capture.text(), "");
}

TEST_F(TweenTest, InactiveObjectWaitsUntilShown) {
    TweenArgs a = linear(1);
    a.x = 1;
    Tween::moveTo(obj, a);
    rt.run(framesFor(0.5f));
    obj->setActive(false);
    // Two seconds are far more than the half second the tween has left, so if it kept running
    // while inactive it would have reached 1.
    rt.run(framesFor(2));
    EXPECT_NEAR(obj->transform().localPosition.x, 0.5f, 1e-3f);
    obj->setActive(true);
    rt.run(framesFor(0.5f));
    EXPECT_FLOAT_EQ(obj->transform().localPosition.x, 1.0f);
}

TEST_F(TweenTest, NewTweenOfTheSameKindReplacesTheRunningOne) {
    TweenArgs first = linear(1);
    first.x = 10;
    Tween::moveTo(obj, first);
    TweenArgs scale = linear(1);
    scale.x = 3;
    Tween::scaleTo(obj, scale);  // another kind: both run
    rt.run(framesFor(0.5f));
    TweenArgs second = linear(0.5f);
    second.x = -1;
    Tween::moveTo(obj, second);
    rt.step();  // the second begins and drops the first
    EXPECT_EQ(Tween::count(obj), 2);
    // The second move ends at frame 30 of these 31, and the scale passes its own 60 frames. Had
    // the first move survived, it would have pulled x towards 10.
    rt.run(framesFor(0.5f));
    EXPECT_FLOAT_EQ(obj->transform().localPosition.x, -1.0f);
    EXPECT_FLOAT_EQ(obj->transform().localScale.x, 3.0f);
}

TEST_F(TweenTest, DelayedTweenTakesOverOnlyWhenItBegins) {
    // A staged sequence: grow now, shrink after a second.
    TweenArgs grow = linear(1);
    grow.x = 2;
    Tween::scaleTo(obj, grow);
    TweenArgs shrink = linear(1, 1);
    shrink.x = 0;
    // Both tweens are of the same kind, but the delayed one must leave the running one alone
    // during its delay. After 1 s the object has grown fully to 2, and only then does shrinking
    // start, from that size.
    Tween::scaleTo(obj, shrink);
    rt.run(framesFor(1));
    EXPECT_FLOAT_EQ(obj->transform().localScale.x, 2.0f);
    rt.run(framesFor(1));
    EXPECT_FLOAT_EQ(obj->transform().localScale.x, 0.0f);
}

TEST_F(TweenTest, StopByIdObjectAndChildren) {
    GameObject* child = GameObject::create("child", &obj->transform());
    GameObject* grandchild = GameObject::create("grandchild", &child->transform());
    GameObject* other = GameObject::create("other");
    TweenArgs a = linear(1);
    a.x = 1;
    TweenId id = Tween::moveTo(obj, a);
    Tween::scaleTo(obj, a);
    Tween::moveTo(child, a);
    Tween::moveTo(grandchild, a);
    Tween::moveTo(other, a);
    EXPECT_NE(id, 0);
    EXPECT_EQ(Tween::countAll(), 5);

    // Stopping by id removes just the move, so the scale tween on the same object is left.
    Tween::stop(id);
    EXPECT_EQ(Tween::count(obj), 1);
    // Without the second argument, only the object's own tweens stop and the grandchild's goes on.
    Tween::stop(child);
    EXPECT_EQ(Tween::count(child), 0);
    EXPECT_EQ(Tween::count(grandchild), 1);
    // The flag reaches the whole subtree, down to the grandchild through a child that has no
    // tweens of its own any more.
    Tween::stop(obj, true);
    EXPECT_EQ(Tween::count(obj), 0);
    EXPECT_EQ(Tween::count(grandchild), 0);
    EXPECT_EQ(Tween::countAll(), 1);
    rt.run(framesFor(1));
    // The move was stopped before a single frame ran, so obj never left 0.
    EXPECT_FLOAT_EQ(obj->transform().localPosition.x, 0.0f);
    EXPECT_FLOAT_EQ(other->transform().localPosition.x, 1.0f);
}

TEST_F(TweenTest, CompletionMayStartAndStopTweens) {
    // The sweep pattern: on completion put the object back and start again.
    int cycles = 0;
    // A std::function, because a lambda held in auto could not refer to itself. The callback keeps
    // references to the locals of this test, so they must outlive the tweens it starts.
    std::function<void()> again = [&] {
        ++cycles;
        obj->transform().localPosition.x = 0;
        TweenArgs a = linear(0.5f);
        a.x = 1;
        a.onCompleteFn = again;
        Tween::moveTo(obj, a);
    };
    again();
    // The first call was made directly and not by a finished tween, so the count is reset to cover
    // completions only.
    cycles = 0;
    rt.run(framesFor(2));
    // A restart begins stepping in the next frame and still takes its full time, so no frame
    // is lost between cycles.
    EXPECT_EQ(cycles, 4);
    EXPECT_EQ(Tween::count(obj), 1);

    TweenArgs b = linear(0.1f);
    // This empties the list of tweens from inside a completion, while they are being stepped. The
    // restarting tween above, with most of its 30 frames still to go, must vanish too.
    b.onCompleteFn = [] { Tween::clear(); };
    // A value tween has no need of an object, so null is accepted here, unlike for moveTo and
    // punchScale.
    Tween::valueTo(nullptr, 0, 1, b);
    rt.run(framesFor(0.1f));
    EXPECT_EQ(Tween::countAll(), 0);
}

TEST_F(TweenTest, MissingObjectIsLoggedAndGivesNoTween) {
    LogCapture capture;
    // The id 0 stands for no tween, so a real tween never gets it.
    EXPECT_EQ(Tween::moveTo(nullptr, TweenArgs{}), 0);
    EXPECT_EQ(Tween::punchScale(nullptr, {1, 1, 1}, TweenArgs{}), 0);
    EXPECT_NE(capture.text().find("moveTo"), std::string::npos);
}

TEST(TweenRuntimeTest, ANewRuntimeStartsWithNoTweensAndStillSteps) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The runtime lives for one round only. The second round's zero count shows that the tween
        // left unfinished by the first did not carry over to the new runtime.
        engine::Runtime rt;
        EXPECT_EQ(Tween::countAll(), 0);
        GameObject* o = GameObject::create("o");
        TweenArgs a = linear(0.5f);
        a.x = 1;
        Tween::moveTo(o, a);
        GameObject* left = GameObject::create("left");
        TweenArgs longer = linear(100);
        Tween::moveTo(left, longer);  // still running when this runtime goes
        rt.run(30);
        EXPECT_FLOAT_EQ(o->transform().localPosition.x, 1.0f);
    }
}

}  // namespace
