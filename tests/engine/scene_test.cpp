// Scenes (build functions, survivors, asynchronous loads) and templates with instantiate().
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/object.hpp"
#include "engine/routine.hpp"
#include "engine/runtime.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/recorder.hpp"

namespace {

// Checks scene loading, objects that survive it, and copying of object hierarchies, mostly by
// comparing the exact order of log lines. Recorder components write their messages to one shared
// log, the build functions and the loaded and unloaded events add their own lines, and take()
// empties the log between phases. A plain load takes effect at once outside a frame and at the end
// of the frame inside one, so many expectations depend on where the call is made. The last tests
// build templates and inspect what instantiate() makes of them. This routine counts its start and
// each resume.
engine::Routine countFrames(int* ticks) {
    while (true) {
        ++*ticks;
        co_await engine::wait::nextFrame();
    }
}

class SceneTest : public ::testing::Test {
  protected:
    SceneTest() {
        engine::SceneManager::sceneUnloaded().subscribe(
            [this](const engine::Scene& s) { log.push_back("unloaded " + s.name); });
        engine::SceneManager::sceneLoaded().subscribe(
            [this](const engine::Scene& s) { log.push_back("loaded " + s.name); });
        // The build function runs at each load of the scene, not here. With two scenes registered
        // by the fixture, the valid build indexes are 0 and 1.
        menu = engine::SceneManager::registerScene("Menu", [this] { build("Menu", "menu"); });
        race = engine::SceneManager::registerScene("Race", [this] { build("Race", "car"); });
    }

    // A scene with one object; the log shows where the build begins and ends.
    void build(const std::string& scene, const std::string& object) {
        log.push_back("build " + scene);
        make(object);
        log.push_back("built " + scene);
    }
    // Uses one id as the object's name and as the prefix of its log lines. The engine owns the
    // result, so the pointer goes stale once the object's scene is unloaded, unless the object was
    // made persistent.
    Recorder* make(const std::string& id, engine::Transform* parent = nullptr) {
        return engine::GameObject::create(id, parent)->addComponent<Recorder>(&log, id);
    }
    // Returns the lines so far and leaves the log empty, so each comparison covers only what
    // happened since the last call.
    Log take() { return std::exchange(log, {}); }

    Log log;  // declared first: the runtime's teardown still writes to it
    engine::Runtime rt;
    int menu = -1, race = -1;
};

TEST_F(SceneTest, LoadAskedForInAFrameReplacesTheSceneAtItsEnd) {
    EXPECT_EQ(engine::SceneManager::sceneCountInBuildSettings(), 2);
    // Belongs to the scene that is active before any load, which the log calls Untitled; the first
    // load has to clear it too.
    make("loose");
    take();
    engine::SceneManager::loadScene("Menu");  // outside a frame: at once
    EXPECT_EQ(take(), (Log{"loose.OnDisable", "loose.OnDestroy", "unloaded Untitled", "build Menu",
                           "built Menu", "menu.Awake", "menu.OnEnable", "loaded Menu"}));
    EXPECT_EQ(engine::SceneManager::activeScene().name, "Menu");
    EXPECT_EQ(engine::SceneManager::activeScene().buildIndex, menu);
    const int menuHandle = engine::SceneManager::activeScene().handle;

    // Start was missing from the load's own messages: it comes in the first frame after, just
    // before Update.
    rt.step();
    EXPECT_EQ(take(), (Log{"menu.Start", "menu.Update", "menu.LateUpdate"}));

    auto* menuRecorder = engine::GameObject::find("menu")->getComponent<Recorder>();
    engine::Ref<Recorder> menuRef = menuRecorder;
    EXPECT_EQ(menuRecorder->gameObject()->sceneHandle(), menuHandle);
    // Asked for in the middle of a frame, so the old scene still gets its LateUpdate before it is
    // torn down. The new car wakes in that frame but has its Start in the next.
    menuRecorder->onUpdate = [] { engine::SceneManager::loadScene("Race"); };
    rt.step();
    EXPECT_EQ(take(), (Log{"menu.Update", "menu.LateUpdate", "menu.OnDisable", "menu.OnDestroy",
                           "unloaded Menu", "build Race", "built Race", "car.Awake", "car.OnEnable",
                           "loaded Race"}));
    EXPECT_FALSE(menuRef);
    EXPECT_EQ(engine::SceneManager::activeScene().name, "Race");
    EXPECT_EQ(engine::SceneManager::activeScene().buildIndex, race);
    // Each load gets a new handle, which tells loaded scenes apart independently of their build
    // index.
    EXPECT_NE(engine::SceneManager::activeScene().handle, menuHandle);

    rt.step();
    EXPECT_EQ(take(), (Log{"car.Start", "car.Update", "car.LateUpdate"}));
}

TEST_F(SceneTest, BuildWakesItsObjectsOnlyAfterItReturns) {
    struct Finder : engine::Behaviour {
        bool sawLater = false;
        // Looks for an object that the build creates after this one. It would find nothing if
        // objects woke as soon as they were created.
        void Awake() override { sawLater = engine::GameObject::find("later") != nullptr; }
    };
    auto* tmpl = engine::GameObject::createTemplate("copy");
    tmpl->addComponent<Recorder>(&log, "copy");
    Recorder* keeper = make("keeper");
    // Keeps this object through the load, so the build has a parent from outside the scene to
    // attach a child to.
    engine::dontDestroyOnLoad(keeper->gameObject());
    Finder* finder = nullptr;
    // Captures locals by reference, so this scene may only be loaded while the test body is
    // running.
    engine::SceneManager::registerScene("Garage", [&] {
        log.push_back("build Garage");
        // This object has no Recorder, so it leaves no lines in the expected log; its result is
        // read from the flag.
        finder = engine::GameObject::create("first")->addComponent<Finder>();
        make("later");
        engine::instantiate(*tmpl);
        make("attached", &keeper->transform());
        Recorder* toggled = make("toggled");
        // Switching off and on during the build leaves no trace: the expected log has a single
        // Awake and OnEnable for this object.
        toggled->setEnabled(false);
        toggled->setEnabled(true);
        log.push_back("built Garage");
    });
    take();
    engine::SceneManager::loadScene("Garage");
    EXPECT_EQ(take(),
              (Log{"unloaded Untitled", "build Garage", "built Garage", "later.Awake",
                   "later.OnEnable", "copy.Awake", "copy.OnEnable", "attached.Awake",
                   "attached.OnEnable", "toggled.Awake", "toggled.OnEnable", "loaded Garage"}));
    EXPECT_TRUE(finder->sawLater) << "an Awake sees every object of its scene";
    // The keeper was created before the load but has not seen a frame yet, so its Start comes
    // here, ahead of the scene's objects. Each phase runs over all objects before the next phase
    // begins.
    rt.step();
    EXPECT_EQ(take(),
              (Log{"keeper.Start", "later.Start", "copy.Start", "attached.Start", "toggled.Start",
                   "keeper.Update", "later.Update", "copy.Update", "attached.Update",
                   "toggled.Update", "keeper.LateUpdate", "later.LateUpdate", "copy.LateUpdate",
                   "attached.LateUpdate", "toggled.LateUpdate"}));
}

TEST_F(SceneTest, LoadAskedForWhileASceneLoadsFollowsIt) {
    struct Forwarder : engine::Behaviour {
        // This runs while the first load is still waking its objects. The request has to wait
        // until that scene has been reported as loaded.
        void Awake() override { engine::SceneManager::loadScene("Menu"); }
    };
    engine::SceneManager::registerScene(
        "Boot", [this] { make("boot")->gameObject()->addComponent<Forwarder>(); });
    // Both loads finish before this call returns. The expected log has no build lines for Boot
    // because its build function does not go through build().
    engine::SceneManager::loadScene("Boot");  // outside a frame
    EXPECT_EQ(take(), (Log{"unloaded Untitled", "boot.Awake", "boot.OnEnable", "loaded Boot",
                           "boot.OnDisable", "boot.OnDestroy", "unloaded Boot", "build Menu",
                           "built Menu", "menu.Awake", "menu.OnEnable", "loaded Menu"}));
    EXPECT_EQ(engine::SceneManager::activeScene().name, "Menu");

    // Inside a frame the second load waits for the end of the next one.
    engine::GameObject::find("menu")->getComponent<Recorder>()->onUpdate = [] {
        engine::SceneManager::loadScene("Boot");
    };
    // The first step ends with Boot loaded, whose Awake asks for Menu again. That request is
    // carried out at the end of the second step.
    rt.step();
    EXPECT_EQ(engine::SceneManager::activeScene().name, "Boot");
    rt.step();
    EXPECT_EQ(engine::SceneManager::activeScene().name, "Menu");
}

TEST_F(SceneTest, SurvivorsKeepRunningAcrossLoads) {
    engine::SceneManager::loadScene("Menu");
    struct Pinger : engine::Behaviour {
        std::vector<long long> at;
        Pinger() { registerCall<&Pinger::Ping>("Ping"); }
        void Ping() { at.push_back(engine::Time::frameCount()); }
    };
    Recorder* keeper = make("keeper");
    Recorder* rider = make("rider", &keeper->transform());
    auto* pinger = keeper->gameObject()->addComponent<Pinger>();
    int ticks = 0;
    keeper->startCoroutine(countFrames(&ticks));
    // Half a second at 60 frames per second is 30 frames. Asked for at frame 0, the call lands in
    // frame 30, well after the load in frame 2.
    pinger->invoke("Ping", 0.5f);
    // Called on the child, yet the parent becomes persistent as well.
    engine::dontDestroyOnLoad(rider->gameObject());  // takes the whole hierarchy along
    EXPECT_EQ(keeper->gameObject()->residence(), engine::Residence::Persistent);
    EXPECT_EQ(rider->gameObject()->residence(), engine::Residence::Persistent);
    engine::Ref<Recorder> menuRef = engine::GameObject::find("menu")->getComponent<Recorder>();

    rt.step();
    // Set after the first frame so that the Start messages are already out of the way, and the
    // load falls in frame 2.
    keeper->onUpdate = [] { engine::SceneManager::loadScene("Race"); };
    take();
    rt.step();
    // Without this the keeper would ask for the scene again in every following frame.
    keeper->onUpdate = nullptr;
    EXPECT_FALSE(menuRef);
    EXPECT_EQ(take(), (Log{"menu.Update", "keeper.Update", "rider.Update", "menu.LateUpdate",
                           "keeper.LateUpdate", "rider.LateUpdate", "menu.OnDisable",
                           "menu.OnDestroy", "unloaded Menu", "build Race", "built Race",
                           "car.Awake", "car.OnEnable", "loaded Race"}));
    rt.run(40);
    // One tick at the start, one in each of the two single steps and 40 from the run: 1 + 2 + 40 =
    // 43. The load cost the routine no frame.
    EXPECT_EQ(ticks, 43);
    EXPECT_EQ(pinger->at, (std::vector<long long>{30}));
    EXPECT_EQ(engine::GameObject::find("rider"), rider->gameObject());
    // Three recorders write Update and LateUpdate for 40 frames, which is 240 lines, and the extra
    // one is the car's Start.
    EXPECT_EQ(take().size(), 40u * 2 * 3 + 1) << "keeper, rider and car update each frame";
}

TEST_F(SceneTest, AsyncLoadHoldsAtNinetyPercentUntilActivationIsAllowed) {
    engine::SceneManager::loadScene("Menu");
    Recorder* keeper = make("keeper");
    // The waiting routine is started on this object. On an object of the Menu scene it would be
    // destroyed by the very load it waits for.
    engine::dontDestroyOnLoad(keeper->gameObject());
    std::shared_ptr<engine::AsyncOperation> op = engine::SceneManager::loadSceneAsync("Race");
    ASSERT_TRUE(op);
    // Must be set before the frames that follow, or the load would be free to activate by itself.
    op->allowSceneActivation = false;

    struct Waiter {
        static engine::Routine run(std::shared_ptr<engine::AsyncOperation> op, long long* at) {
            // The routine holds its own share of the operation and hands it to the awaiter, so the
            // wait does not depend on the caller's pointer.
            co_await engine::wait::done(std::move(op));
            *at = engine::Time::frameCount();
        }
    };
    long long resumedAt = -1;
    keeper->startCoroutine(Waiter::run(op, &resumedAt));

    // Progress rises by 0.3 a frame and reaches 0.9 in the third. The three further frames show
    // that it stays there while activation is held back.
    const float expected[] = {0.3f, 0.6f, 0.9f, 0.9f, 0.9f, 0.9f};
    for (float progress : expected) {
        rt.step();
        EXPECT_FLOAT_EQ(op->progress(), progress) << "frame " << engine::Time::frameCount();
        EXPECT_FALSE(op->isDone());
        EXPECT_EQ(engine::SceneManager::activeScene().name, "Menu");
    }
    op->allowSceneActivation = true;
    // The swap happens in this frame, but too late for its routine pass, so the waiter is still
    // suspended afterwards and resumes in the next one.
    rt.step();
    EXPECT_TRUE(op->isDone());
    EXPECT_FLOAT_EQ(op->progress(), 1.0f);
    EXPECT_EQ(engine::SceneManager::activeScene().name, "Race");
    EXPECT_NE(engine::GameObject::find("car"), nullptr);
    EXPECT_EQ(engine::GameObject::find("menu"), nullptr);
    EXPECT_EQ(resumedAt, -1);
    rt.step();
    EXPECT_EQ(resumedAt, engine::Time::frameCount());
}

TEST_F(SceneTest, AsyncLoadByIndexCompletesByItself) {
    std::shared_ptr<engine::AsyncOperation> op = engine::SceneManager::loadSceneAsync(race);
    ASSERT_TRUE(op);
    float last = 0;
    // Gives up after ten frames, so a load that did not finish would fail the test instead of
    // hanging it.
    EXPECT_TRUE(rt.runUntil(
        [&] {
            EXPECT_GE(op->progress(), last) << "progress never goes back";
            // Kept outside the lambda, so each check compares with the reading before it.
            last = op->progress();
            return op->isDone();
        },
        10));
    EXPECT_EQ(engine::SceneManager::activeScene().name, "Race");
}

TEST_F(SceneTest, UnknownScenesAreLoggedAndIgnored) {
    engine::SceneManager::loadScene("Menu");
    // Turns false if the scene is torn down, which also catches an unwanted reload of Menu that
    // the name check would miss.
    engine::Ref<engine::GameObject> menuObject = engine::GameObject::find("menu");
    struct Case {
        const char* name;
        std::function<void()> load;
    };
    // Two scenes are registered, so index 2 is the first one past the end.
    const Case cases[] = {
        {"name", [] { engine::SceneManager::loadScene("Moon"); }},
        {"index past the end", [] { engine::SceneManager::loadScene(2); }},
        {"negative index", [] { engine::SceneManager::loadScene(-1); }},
        {"async name", [] { EXPECT_EQ(engine::SceneManager::loadSceneAsync("Moon"), nullptr); }},
        {"async index", [] { EXPECT_EQ(engine::SceneManager::loadSceneAsync(7), nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case, so an error from an earlier case cannot satisfy this one.
        LogCapture capture;
        c.load();
        // Leaves time for a load that was wrongly queued to show itself; an asynchronous one needs
        // several frames.
        rt.run(5);
        EXPECT_NE(capture.text().find("[error]"), std::string::npos) << capture.text();
        EXPECT_EQ(engine::SceneManager::activeScene().name, "Menu");
        EXPECT_TRUE(menuObject);
    }
}

// ---- templates and instantiate ----

class Engine : public engine::Component {
  public:
    // A plain value that must arrive in the copy and can then change there without touching the
    // template.
    int power = 0;
};

// Refers into its own hierarchy and outside it; onCloned re-points what was copied.
class Launcher : public engine::Behaviour {
  public:
    // The muzzle and motor are set to parts of the launcher's own hierarchy, while the road is an
    // object outside it.
    engine::Transform* muzzle = nullptr;
    Engine* motor = nullptr;
    engine::GameObject* road = nullptr;
    // Up to this call the copied pointers still refer to the original's parts. The map answers
    // with the counterpart in the new hierarchy.
    void onCloned(const engine::CloneMap& map) override {
        muzzle = map.map(muzzle);
        motor = map.map(motor);
        // The map gives null for an object that was not copied, so the old road is kept. The two
        // fields above have no such fallback and would become null if they pointed outside.
        road = map.map(road) ? map.map(road) : road;
    }
};

// A component that cannot be copied, so instantiate() leaves it out.
class Socket : public engine::Component {
  public:
    // Declaring the deleted copy constructor removes the implicit default one, which
    // addComponent<Socket>() needs.
    Socket() = default;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
};

TEST_F(SceneTest, TemplatesReceiveNoMessages) {
    auto* tmpl = engine::GameObject::createTemplate("car");
    tmpl->addComponent<Recorder>(&log, "car");
    // A child created under a template counts as part of it, as the residence check below shows.
    auto* wheel = engine::GameObject::create("wheel", &tmpl->transform());
    wheel->addComponent<Recorder>(&log, "wheel");
    engine::Ref<engine::GameObject> tmplRef = tmpl;
    EXPECT_EQ(tmpl->residence(), engine::Residence::Template);
    EXPECT_EQ(wheel->residence(), engine::Residence::Template);
    EXPECT_FALSE(wheel->activeInHierarchy());

    rt.run(3);
    rt.applicationPause(true);
    engine::SceneManager::loadScene("Menu");
    take();
    rt.run(3);
    // Only the scene's own object reports: one Start, then three frames of Update and LateUpdate.
    EXPECT_EQ(take(), (Log{"menu.Start", "menu.Update", "menu.LateUpdate", "menu.Update",
                           "menu.LateUpdate", "menu.Update", "menu.LateUpdate"}));
    EXPECT_TRUE(tmplRef) << "a scene load leaves templates alone";
    EXPECT_EQ(engine::GameObject::find("car"), nullptr);
}

TEST_F(SceneTest, InstantiateCopiesTheHierarchyAndWakesTheCopyAtOnce) {
    auto* tmpl = engine::GameObject::createTemplate("car");
    tmpl->tag = "Player";
    tmpl->transform().localPosition = {1, 2, 3};
    tmpl->addComponent<Recorder>(&log, "car");
    tmpl->addComponent<Engine>()->power = 7;
    auto* wheel = engine::GameObject::create("wheel", &tmpl->transform());
    wheel->addComponent<Recorder>(&log, "wheel");
    auto* spare = engine::GameObject::create("spare", &tmpl->transform());
    // The copy keeps this child inactive, so its recorder stays silent: no spare line appears in
    // the expected logs, not even an Awake.
    spare->setActive(false);
    spare->addComponent<Recorder>(&log, "spare");

    // Outside a scene build the copy wakes inside this call, parent before child. Start still
    // waits for the next frame.
    engine::GameObject* copy = engine::instantiate(*tmpl);
    EXPECT_EQ(take(), (Log{"car.Awake", "car.OnEnable", "wheel.Awake", "wheel.OnEnable"}));
    ASSERT_NE(copy, tmpl);
    EXPECT_EQ(copy->name, "car");
    EXPECT_EQ(copy->tag, "Player");
    // Copying a template gives an ordinary scene object; the template state is not carried over.
    EXPECT_EQ(copy->residence(), engine::Residence::Scene);
    EXPECT_TRUE(copy->activeInHierarchy());
    EXPECT_EQ(copy->transform().localPosition, (engine::Vector3{1, 2, 3}));
    // The inactive child is copied and counted as well, so it is wheel and spare.
    ASSERT_EQ(copy->transform().childCount(), 2);
    engine::Transform* spareCopy = copy->transform().find("spare");
    ASSERT_NE(spareCopy, nullptr);
    EXPECT_FALSE(spareCopy->gameObject()->activeSelf());

    Engine* copiedEngine = copy->getComponent<Engine>();
    ASSERT_NE(copiedEngine, nullptr);
    EXPECT_EQ(copiedEngine->power, 7);
    copiedEngine->power = 9;
    EXPECT_EQ(tmpl->getComponent<Engine>()->power, 7) << "the copy has its own components";

    rt.step();
    EXPECT_EQ(take(), (Log{"car.Start", "wheel.Start", "car.Update", "wheel.Update",
                           "car.LateUpdate", "wheel.LateUpdate"}));
    // The template is unchanged by the first copy, so the second wakes with the same messages.
    engine::GameObject* second = engine::instantiate(*tmpl);
    EXPECT_NE(second, copy);
    EXPECT_EQ(take(), (Log{"car.Awake", "car.OnEnable", "wheel.Awake", "wheel.OnEnable"}));
}

TEST_F(SceneTest, OnClonedRemapsReferencesIntoTheCopy) {
    for (bool withUncopyable : {false, true}) {
        SCOPED_TRACE(withUncopyable ? "barrel holds an uncopyable component" : "plain barrel");
        LogCapture capture;
        auto* road = engine::GameObject::create("road");
        auto* tmpl = engine::GameObject::createTemplate("launcher");
        auto* barrel = engine::GameObject::create("barrel", &tmpl->transform());
        auto* muzzle = engine::GameObject::create("muzzle", &barrel->transform());
        // Sits on the same object as the Engine that the launcher refers to. Leaving this
        // component out must not disturb the mapping of its neighbours.
        if (withUncopyable) muzzle->addComponent<Socket>();
        auto* launcher = tmpl->addComponent<Launcher>();
        launcher->muzzle = &muzzle->transform();
        launcher->motor = muzzle->addComponent<Engine>();
        // Created outside the template's hierarchy, so the copy has no counterpart for it.
        launcher->road = road;

        engine::GameObject* copy = engine::instantiate(*tmpl);
        auto* copied = copy->getComponent<Launcher>();
        engine::Transform* copiedMuzzle = copy->transform().find("barrel/muzzle");
        ASSERT_NE(copiedMuzzle, nullptr);
        EXPECT_EQ(copied->muzzle, copiedMuzzle);
        EXPECT_EQ(copied->motor, copiedMuzzle->gameObject()->getComponent<Engine>());
        EXPECT_NE(copied->motor, nullptr);
        EXPECT_EQ(copied->road, road) << "references outside the copied hierarchy stay";
        EXPECT_EQ(launcher->muzzle, &muzzle->transform()) << "the template keeps its own";
        EXPECT_EQ(copiedMuzzle->gameObject()->getComponent<Socket>(), nullptr);
        // Both sides are booleans: an error must be logged in the pass with the uncopyable
        // component and must be absent in the other.
        EXPECT_EQ(capture.text().find("[error]") != std::string::npos, withUncopyable);
    }
}

TEST_F(SceneTest, InstantiateUnderTheOriginalCopiesItOnce) {
    Recorder* car = make("car");
    make("wheel", &car->transform());
    // The source here is a live scene object, not a template, and the copy goes below the very
    // object being copied. If the new child were visited while copying, the copy would end up
    // containing itself.
    engine::GameObject* copy = engine::instantiate(*car->gameObject(), &car->transform());
    // The wheel made earlier is child 0 and the copy is child 1.
    ASSERT_EQ(car->transform().childCount(), 2);
    EXPECT_EQ(car->transform().getChild(1)->gameObject(), copy);
    // The copy holds just the wheel that existed before the call, and no nested car.
    ASSERT_EQ(copy->transform().childCount(), 1);
    EXPECT_EQ(copy->transform().getChild(0)->gameObject()->name, "wheel");
    EXPECT_EQ(copy->transform().getChild(0)->childCount(), 0);
}

}  // namespace
