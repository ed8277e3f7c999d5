// The frame loop and its clocks, scenes, random numbers and input.
//
// One Runtime exists at a time; it owns every object. Runtime::step() runs one frame of the
// fixed time step (1/60 s):
//   1. input edges are latched (finger pressed / lifted this frame);
//   2. Start for components that are awake, active and enabled and have not started yet;
//   3. frame systems (physics: bodies follow their objects, trigger entries are sent);
//   4. delayed calls whose time has come, in due order;
//   5. routines whose wait has ended, in start order;
//   6. Update on every started, active and enabled behaviour, in creation order;
//   7. LateUpdate, likewise;
//   8. end of frame: delayed and requested destructions, then a requested scene load.
// Anything created during a frame starts in the next one; lists are never changed while they
// are walked.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.hpp"
#include "engine/object.hpp"

namespace engine {

// A list of callbacks; subscribe() returns a token for unsubscribe().
template <class... Args>
class Event {
  public:
    using Fn = std::function<void(Args...)>;
    int subscribe(Fn fn) {
        handlers_.push_back({++next_, std::move(fn)});
        return next_;
    }
    void unsubscribe(int token) {
        std::erase_if(handlers_, [token](const auto& h) { return h.first == token; });
    }
    void clear() { handlers_.clear(); }
    void operator()(Args... args) const {
        auto copy = handlers_;  // a handler may unsubscribe while we call
        for (auto& h : copy) h.second(args...);
    }

  private:
    std::vector<std::pair<int, Fn>> handlers_;
    int next_ = 0;
};

// The frame clocks. deltaTime is the fixed step times the time scale.
class Time {
  public:
    static float deltaTime();
    static float unscaledDeltaTime();
    static float fixedDeltaTime();
    static float timeScale();
    static void setTimeScale(float scale);
    static float time();  // scaled seconds since start
    static double timeAsDouble();
    static float unscaledTime();  // unscaled seconds since start
    // Seconds of real time since start: one fixed step per frame, which equals wall time when
    // frames run at their fixed rate and keeps headless runs exact.
    static float realtimeSinceStartup();
    static long long frameCount();  // frames run so far
};

// One seed for the whole run. Integer ranges exclude their upper end, real ranges include both.
class Random {
  public:
    static void initState(std::uint32_t seed);
    static int range(int minInclusive, int maxExclusive);
    static float range(float minInclusive, float maxInclusive);
    static float value();  // [0, 1]
    static Vector3 insideUnitSphere();
    static Quaternion rotation();

  private:
    static std::mt19937& engine();
};

// The finger: mouse button, touch, space bar, a controller button, or the autopilot. Set it
// at any time; edges are latched at the start of the next frame, so a press and a release
// between two frames are both seen.
class Input {
  public:
    static void setFingerDown(bool down);
    static bool fingerHeld();
    static bool fingerPressed();  // went down since the previous frame
    static bool fingerLifted();   // went up since the previous frame
    // The back key (Escape, a controller's B): pressed since the previous frame.
    static void pressBack();
    static bool backPressed();
    // The window's close button, pressed since the previous frame (the framework asks before
    // the game ends).
    static void requestClose();
    static bool closeRequested();
    // Pointer position in window pixels, for the UI.
    static void setPointer(Vector2 p);
    static Vector2 pointer();
    // Device vibration (a short rumble on a connected controller).
    static void vibrate();
    static int vibrationCount();
    static void setVibrator(std::function<void()> fn);
    static void reset();
};

// A loaded scene.
struct Scene {
    std::string name;
    int buildIndex = -1;
    int handle = 0;
    bool isValid() const { return handle != 0; }
};

// Progress of an asynchronous scene load. progress rises to 0.9 while loading; with
// allowSceneActivation false it holds there, otherwise the scene replaces the current one at
// the end of a frame and isDone becomes true (progress 1).
class AsyncOperation {
  public:
    float progress() const { return progress_; }
    bool isDone() const { return done_; }
    bool allowSceneActivation = true;

  private:
    friend class Runtime;
    friend class SceneManager;
    float progress_ = 0;
    bool done_ = false;
    int target_ = -1;
};

class SceneManager {
  public:
    // Registers a scene; its build index is the registration order. `build` creates the
    // scene's objects.
    static int registerScene(std::string name, std::function<void()> build);
    // Replaces the active scene at the end of the frame (at once outside a frame; asked for
    // while a scene is loading, right after that load). Unknown names or indices are logged and
    // ignored.
    static void loadScene(std::string_view name);
    static void loadScene(int buildIndex);
    static std::shared_ptr<AsyncOperation> loadSceneAsync(std::string_view name);
    static std::shared_ptr<AsyncOperation> loadSceneAsync(int buildIndex);
    static Scene activeScene();
    static int sceneCountInBuildSettings();
    static Event<const Scene&>& sceneLoaded();
    static Event<const Scene&>& sceneUnloaded();
};

// Something stepped once per frame after Start and before the delayed calls (physics).
class FrameSystem {
  public:
    virtual ~FrameSystem() = default;
    virtual void step(float dt) = 0;
    // Called before an object is destroyed, so the system can drop what it holds for it.
    virtual void onDestroy(GameObject*) {}
    // Called when a component is attached to an object (also to a template or a copy), and
    // before a single component is destroyed, so a system keeps its own list of the
    // components it handles instead of searching the objects every frame.
    virtual void onComponentAdded(Component*) {}
    virtual void onComponentRemoved(Component*) {}
};

// An exception that escaped one step of a behaviour. The runtime catches it, hands it to the
// fault handler (the crash-report service when one is installed, else only the error log) and
// carries on with the next behaviour; the faulty one is stepped again next frame.
struct BehaviourFault {
    std::string object;     // the object's path from its root, "Root/Child"
    std::string component;  // the behaviour's class name
    std::string operation;  // "Start", "Update", "LateUpdate", a delayed call's name, ...
    std::string message;    // what() of the exception, or "unknown exception"
    long long frame = 0;
};
using FaultHandler = std::function<void(const BehaviourFault&)>;

class Runtime {
  public:
    struct Options {
        std::uint32_t seed = 1;
        double fixedStep = 1.0 / 60.0;
    };
    Runtime();
    explicit Runtime(Options options);
    ~Runtime();  // destroys every object (OnDisable, OnDestroy)
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    static Runtime& current();
    static Runtime* currentOrNull();

    // Runs one frame.
    void step();
    void run(int frames);
    // Steps until `done` is true or `maxFrames` ran; returns whether `done` became true.
    bool runUntil(const std::function<bool()>& done, int maxFrames);

    // Application notifications to every active behaviour.
    void applicationPause(bool paused);
    void applicationQuit();

    void addSystem(FrameSystem* system);
    void removeSystem(FrameSystem* system);
    bool hasSystem(const FrameSystem* system) const {
        return std::find(systems_.begin(), systems_.end(), system) != systems_.end();
    }

    // Live objects, in creation order (for the renderer and the inspector).
    template <class Fn>
    void forEachObject(Fn&& fn) const {
        for (const auto& o : objects_)
            if (o) fn(*o);
    }
    size_t objectCount() const;
    bool inFrame() const { return inFrame_; }

    // Where caught behaviour exceptions go (after the error log line); one handler for the
    // process, empty for none. Returns the handler it replaced.
    static FaultHandler setFaultHandler(FaultHandler handler);
    // Faults caught so far by this runtime.
    long long faultCount() const { return faults_; }

  private:
    friend class Time;
    friend class GameObject;
    friend class Transform;
    friend class Behaviour;
    friend class SceneManager;
    friend class Object;
    friend bool isAlive(ObjectId);
    friend GameObject* instantiate(const GameObject&, Transform*);
    friend void destroy(GameObject*, float);
    friend void destroy(Component*);
    friend void dontDestroyOnLoad(GameObject*);
    friend double wait::scaledNow();
    friend double wait::realNow();
    friend long long wait::frameNow();
    friend struct Routine::Awaiter;

    struct Invocation {
        Behaviour* target;
        ObjectId targetId;
        int call;
        double due;
        double repeat;  // 0 for a single call
        long long sinceFrame;
        std::uint64_t seq;
    };
    struct Running {
        Behaviour* owner;
        ObjectId ownerId;
        Routine::Handle handle;
        std::shared_ptr<RoutineState> state;
    };
    struct SceneEntry {
        std::string name;
        std::function<void()> build;
    };
    struct PendingDestroy {
        ObjectId id;
        double due;
    };

    GameObject* newObject(std::string name, Residence residence, Transform* parent);
    void registerComponent(Component* c);
    void wake(GameObject* root);
    void activationChanged(GameObject* root, bool nowActive);
    void enableBehaviour(Behaviour* b);
    void disableBehaviour(Behaviour* b);
    void behaviourEnabledChanged(Behaviour* b, bool enabled);
    void stopRoutinesOf(Behaviour* b);
    RoutineHandle startRoutine(Behaviour* owner, Routine::Handle h);
    void resumeRoutine(Running& r);
    bool waitOver(const RoutineWait& w) const;

    // Runs one step of `b`, catching what escapes it.
    template <class Fn>
    void guarded(Behaviour* b, const char* operation, Fn&& fn);
    void reportFault(Behaviour* b, const char* operation, const char* message);

    void runStarts();
    void refreshMessageLists();
    void runInvocations();
    void runRoutines();
    void endOfFrame();
    void destroyNow(GameObject* object);
    void destroyComponentNow(Component* c);
    void collectGarbage();
    void loadSceneNow(int index);
    void requestLoad(int index, std::shared_ptr<AsyncOperation> op);
    int sceneIndexOf(std::string_view name) const;

    Options options_;
    double fixedStep_;
    double time_ = 0, unscaledTime_ = 0;
    float timeScale_ = 1;
    float deltaTime_ = 0, unscaledDeltaTime_ = 0;
    long long frame_ = 0;
    long long faults_ = 0;
    bool inFrame_ = false;

    std::vector<std::unique_ptr<GameObject>> objects_;
    std::unordered_map<ObjectId, Object*> live_;
    std::vector<Behaviour*> behaviours_;
    // The behaviours in behaviours_' order that may have an Update (a LateUpdate) of their
    // own; made again from it when it changed or one of them turned out to have none.
    std::vector<Behaviour*> updating_, lateUpdating_;
    bool behavioursChanged_ = true;
    std::uint64_t listsMadeAt_ = 0;
    std::vector<Behaviour*> pendingStart_;
    std::vector<Invocation> invocations_;
    std::uint64_t invokeSeq_ = 0;
    std::vector<Running> routines_;
    std::vector<PendingDestroy> destroyQueue_;
    std::vector<Component*> componentDestroyQueue_;
    std::vector<FrameSystem*> systems_;
    bool garbage_ = false;
    bool building_ = false;  // objects created now wake when the batch is complete

    std::vector<SceneEntry> sceneTable_;
    Scene active_{"Untitled", -1, 1};
    int nextSceneHandle_ = 2;
    int pendingLoad_ = -1;
    bool loading_ = false;  // a scene is being replaced; further loads wait for it
    std::vector<std::shared_ptr<AsyncOperation>> asyncLoads_;
    Event<const Scene&> sceneLoaded_, sceneUnloaded_;
};

}  // namespace engine
