// Lifecycle messages, activation, destruction, delayed calls, the frame clocks and input.
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/object.hpp"
#include "engine/runtime.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/recorder.hpp"

namespace {

class LifecycleTest : public ::testing::Test {
  protected:
    // A new object named `id` with one Recorder logging under the same id.
    Recorder* make(const std::string& id, engine::Transform* parent = nullptr) {
        // On an active object addComponent sends Awake and OnEnable before it returns, so both are
        // already in the log when the caller gets the pointer.
        return engine::GameObject::create(id, parent)->addComponent<Recorder>(&log, id);
    }
    // The entries logged since the last call.
    Log take() { return std::exchange(log, {}); }

    Log log;  // declared first: the runtime's teardown still writes to it
    engine::Runtime rt;
};

TEST_F(LifecycleTest, FirstFramesRunStartThenUpdateAndLateUpdateInCreationOrder) {
    Recorder* a = make("a");
    a->gameObject()->addComponent<Recorder>(&log, "a2");
    make("b");
    // No frame has run yet: these messages come from adding the components, one component at a
    // time.
    EXPECT_EQ(take(),
              (Log{"a.Awake", "a.OnEnable", "a2.Awake", "a2.OnEnable", "b.Awake", "b.OnEnable"}));
    rt.step();
    // A frame runs in phases across all behaviours: every Start, then every Update, then every
    // LateUpdate. It doesn't finish one object before it turns to the next.
    EXPECT_EQ(take(), (Log{"a.Start", "a2.Start", "b.Start", "a.Update", "a2.Update", "b.Update",
                           "a.LateUpdate", "a2.LateUpdate", "b.LateUpdate"}));
    rt.step();
    EXPECT_EQ(take(), (Log{"a.Update", "a2.Update", "b.Update", "a.LateUpdate", "a2.LateUpdate",
                           "b.LateUpdate"}));
}

// The loop passes over a behaviour once its class turned out to have no Update (or no
// LateUpdate) of its own; the other message keeps coming, to every instance of a class with it.
struct OnlyUpdate : engine::Behaviour {
    explicit OnlyUpdate(Log* l) : log(l) {}
    void Update() override { log->push_back("Update"); }
    Log* log;
};
struct Neither : engine::Behaviour {};
struct OnlyLateUpdate : engine::Behaviour {
    explicit OnlyLateUpdate(Log* l) : log(l) {}
    void LateUpdate() override { log->push_back("LateUpdate"); }
    Log* log;
};

TEST_F(LifecycleTest, ABehaviourWithOnlyOneOfUpdateAndLateUpdateGetsItEveryFrame) {
    auto* go = engine::GameObject::create("o");
    // Added before OnlyUpdate, yet its entry comes second in each frame, because the phase decides
    // the order before creation does.
    go->addComponent<OnlyLateUpdate>(&log);
    go->addComponent<OnlyUpdate>(&log);
    go->addComponent<Neither>();
    for (int frame = 0; frame < 3; ++frame) {
        rt.step();
        EXPECT_EQ(take(), (Log{"Update", "LateUpdate"})) << "frame " << frame;
    }
    // A later instance of the class starts out called, like the first.
    go->addComponent<OnlyUpdate>(&log);
    rt.run(2);
    EXPECT_EQ(take(), (Log{"Update", "Update", "LateUpdate", "Update", "Update", "LateUpdate"}));
}

TEST_F(LifecycleTest, InactiveObjectWakesWhenFirstActivated) {
    auto* go = engine::GameObject::create("s");
    // Switched off before the component is added; otherwise addComponent would send Awake and
    // OnEnable at once and there would be no first activation to observe.
    go->setActive(false);
    go->addComponent<Recorder>(&log, "s");
    rt.run(3);
    EXPECT_EQ(take(), Log{});
    go->setActive(true);
    EXPECT_EQ(take(), (Log{"s.Awake", "s.OnEnable"}));
    rt.step();
    EXPECT_EQ(take(), (Log{"s.Start", "s.Update", "s.LateUpdate"}));
}

TEST_F(LifecycleTest, DisabledBehaviourAwakesButStartsOnlyOnceEnabled) {
    Recorder* r = make("r");
    take();
    // The behaviour has had Awake and OnEnable but no frame yet, so its Start is still owed. It
    // stays owed through the two frames below and is sent in the first frame after enabling.
    r->setEnabled(false);
    EXPECT_EQ(take(), (Log{"r.OnDisable"}));
    rt.run(2);
    EXPECT_EQ(take(), Log{});

    r->setEnabled(true);
    EXPECT_EQ(take(), (Log{"r.OnEnable"}));
    rt.step();
    EXPECT_EQ(take(), (Log{"r.Start", "r.Update", "r.LateUpdate"}));

    // Start is sent once, however often the behaviour is toggled.
    r->setEnabled(false);
    r->setEnabled(true);
    rt.step();
    // Toggling between frames sends OnDisable and OnEnable immediately, even though the behaviour
    // ends up as it began. The frame then goes straight to Update because Start has been sent.
    EXPECT_EQ(take(), (Log{"r.OnDisable", "r.OnEnable", "r.Update", "r.LateUpdate"}));
}

TEST_F(LifecycleTest, BehaviourDisabledDuringAwakeGetsNoOnEnable) {
    struct ShutsItself : engine::Behaviour {
        Log* log = nullptr;
        void Awake() override {
            log->push_back("Awake");
            // Runs between Awake and the point where OnEnable would be sent, so the behaviour is
            // already disabled by then and gets neither OnEnable nor a Start in the next frame.
            setEnabled(false);
        }
        void OnEnable() override { log->push_back("OnEnable"); }
        void Start() override { log->push_back("Start"); }
    };
    auto* go = engine::GameObject::create("x");
    // Keeps Awake from running inside addComponent, when `log` is still null. It is sent by
    // setActive(true), after the pointer has been filled in.
    go->setActive(false);
    go->addComponent<ShutsItself>()->log = &log;
    go->setActive(true);
    rt.step();
    EXPECT_EQ(take(), (Log{"Awake"}));
}

// Objects made, woken, switched off and destroyed by another component's Update.
TEST_F(LifecycleTest, ChangesMadeDuringUpdateFollowTheFrameOrder) {
    Recorder* director = make("d");
    Recorder* victim = make("v");
    auto* sleeperObject = engine::GameObject::create("s");
    sleeperObject->setActive(false);
    Recorder* sleeper = sleeperObject->addComponent<Recorder>(&log, "s");
    Recorder* target = make("t");
    engine::Ref<Recorder> victimRef = victim;
    rt.step();
    take();

    director->onUpdate = [&] {
        make("n");
        sleeper->gameObject()->setActive(true);
        target->gameObject()->setActive(false);
        engine::destroy(victim->gameObject());
        EXPECT_TRUE(victimRef) << "destruction waits for the end of the frame";
        // Makes the hook run once. In the next frame it would create a second "n" and reach for
        // `victim`, which is gone by then.
        director->onUpdate = nullptr;
    };
    rt.step();
    // Waking and switching off take effect at once: "t" loses its Update in this very frame. "n"
    // and "s" are awake but wait for the next frame to get Start and Update. "v" still gets Update
    // and LateUpdate, and its OnDisable and OnDestroy close the frame.
    EXPECT_EQ(take(),
              (Log{"d.Update", "n.Awake", "n.OnEnable", "s.Awake", "s.OnEnable", "t.OnDisable",
                   "v.Update", "d.LateUpdate", "v.LateUpdate", "v.OnDisable", "v.OnDestroy"}));
    EXPECT_FALSE(victimRef);

    rt.step();
    // Start follows the order of waking, "n" before "s". Update and LateUpdate follow the order in
    // which the components were created, and the one on "s" existed before "n" was made.
    EXPECT_EQ(take(), (Log{"n.Start", "s.Start", "d.Update", "s.Update", "n.Update", "d.LateUpdate",
                           "s.LateUpdate", "n.LateUpdate"}));
}

TEST_F(LifecycleTest, ComponentCreatedDuringStartStartsNextFrame) {
    Recorder* a = make("a");
    struct SpawnsInStart : engine::Behaviour {
        std::function<void()> spawn;
        // `spawn` is filled in after addComponent returns. That is early enough, because Start
        // waits for the next step, whereas an Awake would find the function empty.
        void Start() override { spawn(); }
    };
    a->gameObject()->addComponent<SpawnsInStart>()->spawn = [&] { make("late"); };
    take();
    rt.step();
    // "late" wakes in the middle of the Start phase but isn't added to the Starts being sent, and
    // without a Start it gets no Update in this frame either.
    EXPECT_EQ(take(), (Log{"a.Start", "late.Awake", "late.OnEnable", "a.Update", "a.LateUpdate"}));
    rt.step();
    EXPECT_EQ(take(),
              (Log{"late.Start", "a.Update", "late.Update", "a.LateUpdate", "late.LateUpdate"}));
}

TEST_F(LifecycleTest, DeactivatingAParentReachesItsEnabledSubtreeOnly) {
    Recorder* parent = make("p");
    engine::Transform* pt = &parent->transform();
    make("c", pt);
    make("off", pt)->setEnabled(false);
    // "asleep" is switched off itself and "off" has its behaviour disabled, so toggling the parent
    // changes nothing for either and neither shows up in the lists below. "c2" sits between the
    // parent and "asleep" and does follow the parent.
    make("asleep", &make("c2", pt)->transform())->gameObject()->setActive(false);
    rt.step();
    take();

    parent->gameObject()->setActive(false);
    EXPECT_EQ(take(), (Log{"p.OnDisable", "c.OnDisable", "c2.OnDisable"}));
    EXPECT_FALSE(parent->isActiveAndEnabled());
    rt.run(2);
    EXPECT_EQ(take(), Log{});

    parent->gameObject()->setActive(true);
    EXPECT_EQ(take(), (Log{"p.OnEnable", "c.OnEnable", "c2.OnEnable"}));
    rt.step();
    // There are no Start entries, since these three had theirs in the step before the parent was
    // switched off.
    EXPECT_EQ(take(), (Log{"p.Update", "c.Update", "c2.Update", "p.LateUpdate", "c.LateUpdate",
                           "c2.LateUpdate"}));
}

TEST_F(LifecycleTest, ReparentingUnderAnInactiveObjectDisables) {
    Recorder* parked = make("parked");
    parked->gameObject()->setActive(false);
    Recorder* car = make("car");
    take();
    // The car's own active flag isn't touched; the new parent makes it inactive in the hierarchy.
    // Moving it back to the root therefore enables it again without a setActive call.
    car->transform().setParent(&parked->transform());
    EXPECT_EQ(take(), (Log{"car.OnDisable"}));
    car->transform().setParent(nullptr);
    EXPECT_EQ(take(), (Log{"car.OnEnable"}));
}

// Whether an object is active is remembered between changes: each change above it (or to it)
// shows in the next answer, however deep the object sits.
TEST_F(LifecycleTest, ActiveInHierarchyFollowsEveryChangeAboveIt) {
    using engine::GameObject;
    // Each case applies one change to the chain top, mid, leaf or to the separate `other`, and
    // `active` is what the leaf must answer afterwards.
    const struct {
        const char* name;
        std::function<void(GameObject& top, GameObject& mid, GameObject& leaf, GameObject& other)>
            change;
        bool active;
    } cases[] = {
        {"top switched off", [](auto& top, auto&, auto&, auto&) { top.setActive(false); }, false},
        {"top off and on again",
         [](auto& top, auto&, auto&, auto&) {
             top.setActive(false);
             top.setActive(true);
         },
         true},
        {"moved under an inactive object",
         [](auto&, auto& mid, auto&, auto& other) {
             other.setActive(false);
             mid.transform().setParent(&other.transform());
         },
         false},
        {"moved out from under an inactive top",
         [](auto& top, auto& mid, auto&, auto&) {
             top.setActive(false);
             mid.transform().setParent(nullptr);
         },
         true},
        {"moved under a template",
         [](auto&, auto& mid, auto&, auto&) {
             mid.transform().setParent(&GameObject::createTemplate("tmpl")->transform());
         },
         false},
        {"itself switched off", [](auto&, auto&, auto& leaf, auto&) { leaf.setActive(false); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* top = GameObject::create("top");
        GameObject* mid = GameObject::create("mid", &top->transform());
        GameObject* leaf = GameObject::create("leaf", &mid->transform());
        GameObject* other = GameObject::create("other");
        // Asking before the change gives the runtime an answer to remember. Without these two
        // questions a remembered answer that the change failed to drop would go unnoticed.
        ASSERT_TRUE(leaf->activeInHierarchy());
        ASSERT_TRUE(mid->activeInHierarchy());
        c.change(*top, *mid, *leaf, *other);
        EXPECT_EQ(leaf->activeInHierarchy(), c.active);
    }
}

TEST_F(LifecycleTest, DestroyedObjectTakesItsChildrenAtTheEndOfTheFrame) {
    Recorder* parent = make("p");
    Recorder* child = make("c", &parent->transform());
    Recorder* other = make("o");
    engine::Ref<Recorder> parentRef = parent;
    engine::Ref<Recorder> childRef = child;
    engine::Ref<engine::GameObject> childObject = child->gameObject();
    // The id is a plain value taken while the object lives, so it can still be asked about after
    // the object's memory is gone, which the raw pointers can't.
    const engine::ObjectId childId = child->gameObject()->instanceId();
    const size_t before = rt.objectCount();
    rt.step();
    take();

    engine::destroy(parent->gameObject());
    // The object is marked at once, but it and its child stay alive and get one more full frame
    // before the Refs turn empty.
    EXPECT_TRUE(parent->gameObject()->isDestroying());
    EXPECT_TRUE(childRef);
    rt.step();
    // The whole subtree gets OnDisable first, parent before child, and then OnDestroy in the same
    // order. No OnDestroy comes before the last OnDisable.
    EXPECT_EQ(take(),
              (Log{"p.Update", "c.Update", "o.Update", "p.LateUpdate", "c.LateUpdate",
                   "o.LateUpdate", "p.OnDisable", "c.OnDisable", "p.OnDestroy", "c.OnDestroy"}));
    EXPECT_FALSE(parentRef);
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(childObject);
    EXPECT_EQ(childRef.get(), nullptr);
    EXPECT_FALSE(engine::isAlive(childId));
    EXPECT_TRUE(engine::isAlive(other));
    EXPECT_EQ(rt.objectCount(), before - 4);  // two objects and their two components
    EXPECT_EQ(engine::GameObject::find("c"), nullptr);
}

TEST_F(LifecycleTest, DestroyingASleepingObjectSendsNothing) {
    auto* go = engine::GameObject::create("asleep");
    go->setActive(false);
    go->addComponent<Recorder>(&log, "asleep");
    engine::Ref<engine::GameObject> ref = go;
    engine::destroy(go);
    rt.step();
    // The component never woke, so there is no Awake or OnEnable to balance and it goes without
    // OnDisable or OnDestroy.
    EXPECT_EQ(take(), Log{});
    EXPECT_FALSE(ref);
}

TEST_F(LifecycleTest, DestroyingAComponentLeavesItsObject) {
    Recorder* keep = make("keep");
    Recorder* gone = keep->gameObject()->addComponent<Recorder>(&log, "gone");
    engine::Ref<Recorder> goneRef = gone;
    rt.step();
    take();
    engine::destroy(gone);
    EXPECT_EQ(keep->gameObject()->getComponent<Recorder>(), keep);
    // A component marked for destruction is left out of lookups right away, although it still gets
    // its Update and LateUpdate in the next frame.
    EXPECT_EQ(keep->gameObject()->getComponents<Recorder>().size(), 1u);
    rt.step();
    EXPECT_EQ(take(), (Log{"keep.Update", "gone.Update", "keep.LateUpdate", "gone.LateUpdate",
                           "gone.OnDisable", "gone.OnDestroy"}));
    EXPECT_FALSE(goneRef);
    EXPECT_EQ(keep->gameObject()->components().size(), 1u);
    rt.step();
    EXPECT_EQ(take(), (Log{"keep.Update", "keep.LateUpdate"}));
}

TEST_F(LifecycleTest, DestructionAskedForInOnDestroyHappensInTheSameFrame) {
    Recorder* first = make("first");
    Recorder* second = make("second");
    struct TakesAlong : engine::Behaviour {
        engine::GameObject* other = nullptr;
        // Called while the runtime is already carrying out the frame's destructions, so the
        // request has to be picked up by the same pass and not left for the next frame.
        void OnDestroy() override { engine::destroy(other); }
    };
    first->gameObject()->addComponent<TakesAlong>()->other = second->gameObject();
    engine::Ref<Recorder> secondRef = second;
    engine::destroy(first->gameObject());
    rt.step();
    EXPECT_FALSE(secondRef);
}

TEST_F(LifecycleTest, ApplicationMessagesReachActiveEnabledBehavioursOnly) {
    make("on");
    make("off")->setEnabled(false);
    make("inactive")->gameObject()->setActive(false);
    rt.step();
    take();
    rt.applicationPause(true);
    rt.applicationPause(false);
    // Each of the three messages is sent during the call itself; no step is needed before the log
    // is read.
    rt.applicationQuit();
    EXPECT_EQ(take(), (Log{"on.Pause", "on.Resume", "on.Quit"}));
}

// ---- delayed calls ----

class Caller : public engine::Behaviour {
  public:
    // Registering in the constructor makes both names known before anything can call invoke on the
    // object. The methods note the frame they ran in, so a test can check when a call came and how
    // often.
    Caller() {
        registerCall<&Caller::Ping>("Ping");
        registerCall<&Caller::Pong>("Pong");
    }
    void Ping() { pings.push_back(engine::Time::frameCount()); }
    void Pong() { pongs.push_back(engine::Time::frameCount()); }
    std::vector<long long> pings, pongs;
};

struct DelayCase {
    const char* name;
    float timeScale;
    float delay;
    long long frames;  // frames from the call to its firing; 0 for never
};
void PrintTo(const DelayCase& c, std::ostream* os) {
    *os << c.name;
}

class DelayedCallTest : public ::testing::TestWithParam<DelayCase> {
  protected:
    engine::Runtime rt;
};

TEST_P(DelayedCallTest, FiresAfterTheDelayInScaledTime) {
    const DelayCase& c = GetParam();
    engine::Time::setTimeScale(c.timeScale);
    rt.run(5);  // the call is made in the middle of a run
    auto* caller = engine::GameObject::create("caller")->addComponent<Caller>();
    caller->invoke("Ping", c.delay);
    EXPECT_TRUE(caller->isInvoking("Ping"));
    const long long from = engine::Time::frameCount();
    // The ten extra frames would reveal a call that fires twice. For a call that must not fire,
    // 600 frames are ten seconds of unscaled time.
    rt.run(c.frames ? static_cast<int>(c.frames) + 10 : 600);
    if (c.frames == 0) {
        EXPECT_TRUE(caller->pings.empty());
        EXPECT_TRUE(caller->isInvoking("Ping"));
    } else {
        // A frame is 1/60 s, multiplied by the time scale. At double speed 0.3 s takes 0.3 /
        // (2/60) = 9 frames, so a call made after frame 5 fires in frame 14.
        EXPECT_EQ(caller->pings, (std::vector<long long>{from + c.frames}));
        EXPECT_FALSE(caller->isInvoking("Ping"));
    }
}

TEST_P(DelayedCallTest, DelayedDestroyWaitsInScaledTime) {
    const DelayCase& c = GetParam();
    engine::Time::setTimeScale(c.timeScale);
    rt.run(5);
    auto* go = engine::GameObject::create("doomed");
    engine::Ref<engine::GameObject> ref = go;
    engine::destroy(go, c.delay);
    const long long from = engine::Time::frameCount();
    if (c.frames == 0) {
        rt.run(600);
        EXPECT_TRUE(ref);
        return;
    }
    // Stops one frame short, so the two checks pin down the exact frame. For 0.1 s that is five
    // frames with the object alive and gone after the sixth; with no delay it is run(0) and then
    // one step.
    rt.run(static_cast<int>(c.frames) - 1);
    EXPECT_TRUE(ref) << "gone after " << engine::Time::frameCount() - from << " frames";
    rt.step();
    EXPECT_FALSE(ref);
}

INSTANTIATE_TEST_SUITE_P(Scales, DelayedCallTest,
                         ::testing::Values(DelayCase{"OneSecondAtFullSpeed", 1.0f, 1.0f, 60},
                                           DelayCase{"OneSecondAtHalfSpeed", 0.5f, 1.0f, 120},
                                           DelayCase{"OneSecondWhilePaused", 0.0f, 1.0f, 0},
                                           DelayCase{"TenthOfASecond", 1.0f, 0.1f, 6},
                                           DelayCase{"ThreeTenthsAtDoubleSpeed", 2.0f, 0.3f, 9},
                                           DelayCase{"NoDelayMeansNextFrame", 1.0f, 0.0f, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

class InvokeTest : public ::testing::Test {
  protected:
    engine::Runtime rt;
    // Members are initialised in the order they are declared, so the runtime has to stay above
    // this one: it must exist before an object is created.
    Caller* caller = engine::GameObject::create("caller")->addComponent<Caller>();
};

TEST_F(InvokeTest, RepeatingCallKeepsItsPeriodUntilCancelled) {
    caller->invokeRepeating("Ping", 0.5f, 0.25f);
    rt.run(80);
    // The first call comes after 0.5 s, in frame 30, and the rest 0.25 s or 15 frames apart. The
    // next would be in frame 90, so it is still pending when cancelInvoke drops it.
    EXPECT_EQ(caller->pings, (std::vector<long long>{30, 45, 60, 75}));
    caller->cancelInvoke("Ping");
    EXPECT_FALSE(caller->isInvoking());
    rt.run(60);
    EXPECT_EQ(caller->pings.size(), 4u);
}

TEST_F(InvokeTest, CancelByNameLeavesOtherNames) {
    caller->invoke("Ping", 0.1f);
    caller->invoke("Pong", 0.1f);
    caller->cancelInvoke("Ping");
    EXPECT_FALSE(caller->isInvoking("Ping"));
    EXPECT_TRUE(caller->isInvoking("Pong"));
    rt.run(20);
    EXPECT_TRUE(caller->pings.empty());
    EXPECT_EQ(caller->pongs.size(), 1u);
}

TEST_F(InvokeTest, CancelAllDropsEveryPendingCall) {
    caller->invoke("Ping", 0.1f);
    // With no initial delay this would fire in the very next frame, so an empty `pongs` shows that
    // the cancel also caught a call that was about to run.
    caller->invokeRepeating("Pong", 0.0f, 0.1f);
    auto* other = engine::GameObject::create("other")->addComponent<Caller>();
    other->invoke("Ping", 0.1f);
    caller->cancelInvoke();
    EXPECT_FALSE(caller->isInvoking());
    rt.run(20);
    EXPECT_TRUE(caller->pings.empty());
    EXPECT_TRUE(caller->pongs.empty());
    EXPECT_EQ(other->pings.size(), 1u) << "another behaviour's calls are not touched";
}

TEST_F(InvokeTest, CallsDueInTheSameFrameRunInDueOrder) {
    std::vector<std::string> order;
    struct Both : engine::Behaviour {
        std::vector<std::string>* order = nullptr;
        Both() {
            registerCall<&Both::Late>("Late");
            registerCall<&Both::Early>("Early");
        }
        void Late() { order->push_back("Late"); }
        void Early() { order->push_back("Early"); }
    };
    auto* both = engine::GameObject::create("both")->addComponent<Both>();
    both->order = &order;
    both->invoke("Late", 0.1f);
    // 0.09 s is 5.4 frames and 0.1 s is 6, so both fall due in frame 6. "Late" was scheduled
    // first, which shows that the due time decides and not the order of the invoke calls.
    both->invoke("Early", 0.09f);
    rt.run(6);  // both come due in the sixth frame
    EXPECT_EQ(order, (std::vector<std::string>{"Early", "Late"}));
}

TEST_F(InvokeTest, UnknownNameIsLoggedAndIgnored) {
    LogCapture capture;
    caller->invoke("Teleport", 0.1f);
    caller->invokeRepeating("Teleport", 0.1f, 0.1f);
    caller->cancelInvoke("Teleport");
    EXPECT_FALSE(caller->isInvoking());
    EXPECT_NE(capture.text().find("Teleport"), std::string::npos) << capture.text();
    rt.run(20);
}

TEST_F(InvokeTest, DisabledBehaviourStillReceivesItsCall) {
    caller->invoke("Ping", 0.1f);
    // Disabling stops Update but not delayed calls; code that wants them to stop has to call
    // cancelInvoke as well.
    caller->setEnabled(false);
    rt.run(10);
    EXPECT_EQ(caller->pings.size(), 1u);
}

TEST_F(InvokeTest, DestroyingTheObjectDropsItsCalls) {
    caller->invokeRepeating("Ping", 0.1f, 0.1f);
    // The period is 6 frames, so seven frames give one call, and the next, in frame 12, is still
    // pending when the object is destroyed.
    rt.run(7);
    ASSERT_EQ(caller->pings.size(), 1u);
    engine::destroy(caller->gameObject());
    rt.run(30);  // a call left behind would reach freed memory
    EXPECT_EQ(engine::GameObject::find("caller"), nullptr);
}

TEST_F(InvokeTest, CallCanCancelItselfAndScheduleAgain) {
    struct Chain : engine::Behaviour {
        std::vector<long long> at;
        Chain() { registerCall<&Chain::Hop>("Hop"); }
        void Hop() {
            at.push_back(engine::Time::frameCount());
            // Ends the repeating call, which would otherwise return 6 frames later, in frame 36.
            // It has to come before the invoke, because cancelling by name would also drop the new
            // "Hop".
            cancelInvoke("Hop");
            // Each hop schedules the next one 30 frames ahead while there are fewer than three
            // entries: frame 30 leads to 60 and 60 to 90, where the chain stops.
            if (at.size() < 3) invoke("Hop", 0.5f);
        }
    };
    auto* chain = engine::GameObject::create("chain")->addComponent<Chain>();
    chain->invokeRepeating("Hop", 0.5f, 0.1f);
    rt.run(200);
    EXPECT_EQ(chain->at, (std::vector<long long>{30, 60, 90}));
}

// ---- clocks and input ----

TEST_F(LifecycleTest, ClocksFollowTheTimeScale) {
    engine::Time::setTimeScale(0.5f);
    rt.run(60);
    EXPECT_EQ(engine::Time::frameCount(), 60);
    // Sixty frames of 1/60 s make 1 s of unscaled time and, at half speed, 0.5 s of scaled time.
    // The tolerance allows for rounding as the steps add up.
    EXPECT_NEAR(engine::Time::time(), 0.5f, 1e-5f);
    EXPECT_NEAR(engine::Time::unscaledTime(), 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(engine::Time::deltaTime(), 0.5f / 60.0f);
    EXPECT_FLOAT_EQ(engine::Time::unscaledDeltaTime(), 1.0f / 60.0f);
    engine::Time::setTimeScale(-1.0f);
    // A negative scale is raised to 0, so the game clock can stand still but not run backwards;
    // after one more frame it still reads 0.5.
    EXPECT_EQ(engine::Time::timeScale(), 0.0f);
    rt.step();
    EXPECT_EQ(engine::Time::deltaTime(), 0.0f);
    EXPECT_NEAR(engine::Time::time(), 0.5f, 1e-5f);
}

TEST_F(LifecycleTest, FingerEdgesBetweenFramesAreBothSeenOnce) {
    engine::Input::setFingerDown(true);
    engine::Input::setFingerDown(false);
    EXPECT_FALSE(engine::Input::fingerPressed()) << "edges show from the next frame";
    rt.step();
    // Both edges were kept for this frame although the finger was already up when it began. A
    // touch shorter than a frame is thus not lost, while fingerHeld tells the latest state, which
    // is up.
    EXPECT_TRUE(engine::Input::fingerPressed());
    EXPECT_TRUE(engine::Input::fingerLifted());
    EXPECT_FALSE(engine::Input::fingerHeld());
    rt.step();
    EXPECT_FALSE(engine::Input::fingerPressed());
    EXPECT_FALSE(engine::Input::fingerLifted());

    engine::Input::setFingerDown(true);
    rt.step();
    EXPECT_TRUE(engine::Input::fingerPressed());
    EXPECT_TRUE(engine::Input::fingerHeld());
    rt.step();
    EXPECT_FALSE(engine::Input::fingerPressed());
    // The press is an edge and lasts one frame; the hold lasts until the finger is reported up.
    EXPECT_TRUE(engine::Input::fingerHeld());
}

}  // namespace
