/*
 * Drives the engine frame by frame: a step advances the clocks, latches input, runs the game's
 * callbacks in a fixed order, and leaves destructions and scene loads to the end of the frame.
 * Time and SceneManager are thin fronts for the current Runtime, which must exist before they are
 * used, while input and random state sit in statics that its constructor resets. One list owns the
 * game objects and a map of instance ids says which are alive. Destruction takes ids out of that
 * map and a later garbage pass frees the memory, so a pass over behaviours can go on after one of
 * them is destroyed.
 */
#include "engine/runtime.hpp"

#include <spdlog/spdlog.h>

#include <cxxabi.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>
#include <unordered_set>
#include <utility>

namespace engine {

namespace {
Runtime* gCurrent = nullptr;
// Slack for clocks made by repeated addition: a sum can land a hair below a due time, and without
// this the wait would end a frame late.
constexpr double kTimeEpsilon = 1e-9;

// Objects of a subtree in pre-order, stopping at inactive children when `activeOnly`.
void collectSubtree(GameObject* root, bool activeOnly, std::vector<GameObject*>& out) {
    // The root goes in without a test of its own state, so a root that has just been switched off
    // is still collected with `activeOnly` set.
    out.push_back(root);
    Transform& t = root->transform();
    for (int i = 0; i < t.childCount(); ++i) {
        GameObject* c = t.getChild(i)->gameObject();
        if (activeOnly && !c->activeSelf()) continue;
        collectSubtree(c, activeOnly, out);
    }
}

// Belongs to the process and not to a Runtime, so a handler stays set when one Runtime gives way
// to another.
FaultHandler& faultHandler() {
    static FaultHandler handler;
    return handler;
}

std::string className(const Behaviour& b) {
    const char* mangled = typeid(b).name();
    int status = 0;
    // The demangled text is allocated with malloc, hence free as the deleter. If demangling fails
    // the raw name is used.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

std::string objectPath(const GameObject* o) {
    std::string path = o->name;
    // Walks up and puts each ancestor in front: Wheel under Car under World gives World/Car/Wheel.
    for (Transform* t = o->transform().parent(); t; t = t->parent())
        path = t->gameObject()->name + "/" + path;
    return path;
}

}  // namespace

// ---- Routine glue ----

void Routine::promise_type::unhandled_exception() {
    try {
        // Rethrows the exception being handled so that the clauses below can sort it by type.
        throw;
    } catch (const std::exception& e) {
        spdlog::error("routine stopped by an exception: {}", e.what());
    } catch (...) {
        spdlog::error("routine stopped by an unknown exception");
    }
    // Handles now report the routine as finished, and a routine awaiting it carries on: the
    // exception does not travel to the parent.
    state->done = true;
}

bool Routine::Awaiter::await_suspend(std::coroutine_handle<promise_type> parent) {
    Runtime& rt = Runtime::current();
    // The child's frame passes to the scheduler here, and the child runs up to its first wait
    // before startRoutine returns.
    RoutineHandle h = rt.startRoutine(parent.promise().owner, child.release());
    if (!h.isRunning()) return false;  // finished at once: carry on without waiting
    childState = h.state();
    // The parent polls the shared state, which outlives the child's frame. The parent stands
    // before the child in routines_, so when the child ends during the routine pass of frame 10,
    // the parent resumes in frame 11.
    parent.promise().wait = {RoutineWait::Kind::Condition, 0, rt.frame_,
                             [s = childState] { return s->done || s->stopped; }};
    return true;
}

double wait::scaledNow() {
    return Runtime::current().time_;
}
double wait::realNow() {
    return Runtime::current().unscaledTime_;
}
long long wait::frameNow() {
    return Runtime::current().frame_;
}
double wait::durationOf(float seconds) {
    // The shortest text that reads back as the same float is the value the caller wrote.
    char text[32];
    // Starts as the plain conversion, which remains the result if the text conversion fails.
    double widened = seconds;
    auto [end, ec] = std::to_chars(text, text + sizeof text, seconds);
    if (ec == std::errc()) std::from_chars(text, end, widened);
    return widened;
}

// ---- Time ----

float Time::deltaTime() {
    return Runtime::current().deltaTime_;
}
float Time::unscaledDeltaTime() {
    return Runtime::current().unscaledDeltaTime_;
}
float Time::fixedDeltaTime() {
    return static_cast<float>(Runtime::current().fixedStep_);
}
float Time::timeScale() {
    return Runtime::current().timeScale_;
}
void Time::setTimeScale(float scale) {
    // Negative scales become 0, so scaled time cannot run backwards. step() reads the scale at its
    // start, so a change in mid-frame leaves the current deltaTime as it is.
    Runtime::current().timeScale_ = std::max(0.0f, scale);
}
float Time::time() {
    return static_cast<float>(Runtime::current().time_);
}
double Time::timeAsDouble() {
    return Runtime::current().time_;
}
float Time::unscaledTime() {
    return static_cast<float>(Runtime::current().unscaledTime_);
}
float Time::realtimeSinceStartup() {
    // Moves by one fixed step a frame and does not follow a wall clock, so it reads the same
    // throughout a frame.
    return unscaledTime();
}
long long Time::frameCount() {
    return Runtime::current().frame_;
}

// ---- Random ----

std::mt19937& Random::engine() {
    static std::mt19937 gen(1);
    return gen;
}
void Random::initState(std::uint32_t seed) {
    engine().seed(seed);
}
int Random::range(int minInclusive, int maxExclusive) {
    // An empty or reversed range gives its lower bound without drawing, so the random sequence
    // does not advance.
    if (maxExclusive <= minInclusive) return minInclusive;
    auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - minInclusive);
    // The high half of the 64-bit product maps a 32-bit draw onto 0 to span - 1: with a span of 6,
    // a draw of 2147483648 gives 3. The span is worked out in 64 bits because the distance between
    // two ints can overflow an int.
    auto r = (static_cast<std::uint64_t>(engine()()) * span) >> 32;
    return static_cast<int>(minInclusive + static_cast<std::int64_t>(r));
}
float Random::value() {
    // The divisor is the largest possible draw, so 1 can be returned as well as 0.
    return static_cast<float>(engine()() / 4294967295.0);
}
float Random::range(float minInclusive, float maxInclusive) {
    return minInclusive + (maxInclusive - minInclusive) * value();
}
Vector3 Random::insideUnitSphere() {
    while (true) {
        // Draws from the enclosing cube until a point falls inside the ball, which keeps the
        // points evenly spread. Each try takes three draws, so the number used up varies.
        Vector3 v{range(-1.0f, 1.0f), range(-1.0f, 1.0f), range(-1.0f, 1.0f)};
        if (v.sqrMagnitude() <= 1.0f) return v;
    }
}
Quaternion Random::rotation() {
    return Quaternion::euler(range(0.0f, 360.0f), range(0.0f, 360.0f), range(0.0f, 360.0f));
}

// ---- Input ----

namespace {
// Events pass through two stages: the setters write `down` and the latch fields as they arrive,
// and latchInput copies them into the fields that the frame's queries read. The pointer is not
// latched and reads back as last set.
struct InputState {
    bool down = false, held = false;
    bool latchPressed = false, latchLifted = false;
    bool pressed = false, lifted = false;
    bool latchBack = false, back = false;
    bool latchClose = false, close = false;
    Vector2 pointer;
    int vibrations = 0;
    std::function<void()> vibrator;
};
InputState& input() {
    static InputState s;
    return s;
}
// Called once at the start of a step. A press and a lift that both arrive between two steps are
// both seen: pressed and lifted are true for that frame while held is false. Clearing the latches
// makes an event last one frame.
void latchInput() {
    InputState& s = input();
    s.pressed = s.latchPressed;
    s.lifted = s.latchLifted;
    s.held = s.down;
    s.back = s.latchBack;
    s.close = s.latchClose;
    s.latchPressed = s.latchLifted = s.latchBack = s.latchClose = false;
}
}  // namespace

void Input::setFingerDown(bool down) {
    InputState& s = input();
    // Repeating the current state is not a new press or lift.
    if (down == s.down) return;
    s.down = down;
    (down ? s.latchPressed : s.latchLifted) = true;
}
bool Input::fingerHeld() {
    return input().held;
}
bool Input::fingerPressed() {
    return input().pressed;
}
bool Input::fingerLifted() {
    return input().lifted;
}
void Input::pressBack() {
    input().latchBack = true;
}
bool Input::backPressed() {
    return input().back;
}
void Input::requestClose() {
    input().latchClose = true;
}
bool Input::closeRequested() {
    return input().close;
}
void Input::setPointer(Vector2 p) {
    input().pointer = p;
}
Vector2 Input::pointer() {
    return input().pointer;
}
void Input::vibrate() {
    ++input().vibrations;
    if (input().vibrator) input().vibrator();
}
int Input::vibrationCount() {
    return input().vibrations;
}
void Input::setVibrator(std::function<void()> fn) {
    input().vibrator = std::move(fn);
}
void Input::reset() {
    // The fresh state would drop the vibrator, so it is carried across. The vibration count and
    // the pointer do go back to their defaults.
    auto vib = std::move(input().vibrator);
    input() = InputState{};
    input().vibrator = std::move(vib);
}

// ---- SceneManager ----

int SceneManager::registerScene(std::string name, std::function<void()> build) {
    Runtime& rt = Runtime::current();
    rt.sceneTable_.push_back({std::move(name), std::move(build)});
    // The build index is the position in the table, so it follows the order of registration. Where
    // two scenes share a name, lookup by name finds the first.
    return static_cast<int>(rt.sceneTable_.size()) - 1;
}

void SceneManager::loadScene(std::string_view name) {
    Runtime& rt = Runtime::current();
    int idx = rt.sceneIndexOf(name);
    if (idx < 0) {
        spdlog::error("loadScene: no scene named '{}' is registered", name);
        return;
    }
    rt.requestLoad(idx, nullptr);
}

void SceneManager::loadScene(int buildIndex) {
    Runtime& rt = Runtime::current();
    if (buildIndex < 0 || buildIndex >= static_cast<int>(rt.sceneTable_.size())) {
        spdlog::error("loadScene: build index {} is not registered ({} scenes)", buildIndex,
                      rt.sceneTable_.size());
        return;
    }
    rt.requestLoad(buildIndex, nullptr);
}

std::shared_ptr<AsyncOperation> SceneManager::loadSceneAsync(std::string_view name) {
    Runtime& rt = Runtime::current();
    int idx = rt.sceneIndexOf(name);
    if (idx < 0) {
        spdlog::error("loadSceneAsync: no scene named '{}' is registered", name);
        return nullptr;
    }
    return loadSceneAsync(idx);
}

std::shared_ptr<AsyncOperation> SceneManager::loadSceneAsync(int buildIndex) {
    Runtime& rt = Runtime::current();
    if (buildIndex < 0 || buildIndex >= static_cast<int>(rt.sceneTable_.size())) {
        spdlog::error("loadSceneAsync: build index {} is not registered", buildIndex);
        return nullptr;
    }
    // Only queues the load. endOfFrame advances its progress and starts the scene once activation
    // is allowed.
    auto op = std::make_shared<AsyncOperation>();
    op->target_ = buildIndex;
    rt.asyncLoads_.push_back(op);
    return op;
}

Scene SceneManager::activeScene() {
    return Runtime::current().active_;
}
int SceneManager::sceneCountInBuildSettings() {
    return static_cast<int>(Runtime::current().sceneTable_.size());
}
Event<const Scene&>& SceneManager::sceneLoaded() {
    return Runtime::current().sceneLoaded_;
}
Event<const Scene&>& SceneManager::sceneUnloaded() {
    return Runtime::current().sceneUnloaded_;
}

// ---- Runtime ----

Runtime::Runtime() : Runtime(Options{}) {}

Runtime::Runtime(Options options) : options_(options), fixedStep_(options.fixedStep) {
    if (gCurrent) spdlog::warn("a second Runtime replaces the current one");
    // The new Runtime becomes current at once, even if an older one still exists.
    gCurrent = this;
    Random::initState(options.seed);
    Input::reset();
}

Runtime::~Runtime() {
    // Everything goes, survivors and templates included.
    std::vector<ObjectId> roots;
    for (const auto& o : objects_)
        if (o && !o->transform().parent()) roots.push_back(o->instanceId());
    // OnDestroy code runs between these roots, so each id is looked up again and one that is no
    // longer alive is skipped.
    for (ObjectId id : roots) {
        auto it = live_.find(id);
        if (it != live_.end()) destroyNow(static_cast<GameObject*>(it->second));
    }
    collectGarbage();
    // Frees the frames that the garbage pass leaves, such as unfinished routines started without
    // an owner.
    for (auto& r : routines_) r.handle.destroy();
    routines_.clear();
    // A Runtime that has already been replaced must not clear its successor.
    if (gCurrent == this) gCurrent = nullptr;
}

Runtime& Runtime::current() {
    if (!gCurrent) {
        // Ends the process instead of returning null, so callers need no check. Code that may run
        // without a Runtime uses currentOrNull.
        spdlog::critical("no Runtime exists; create one before using the engine");
        std::terminate();
    }
    return *gCurrent;
}
Runtime* Runtime::currentOrNull() {
    return gCurrent;
}

size_t Runtime::objectCount() const {
    // live_ holds registered components as well as game objects, so both are counted.
    return live_.size();
}

void Runtime::addSystem(FrameSystem* system) {
    // Systems step in the order they were added. Only the pointer is kept, so a system must be
    // removed before it goes away.
    systems_.push_back(system);
}
void Runtime::removeSystem(FrameSystem* system) {
    std::erase(systems_, system);
}

GameObject* Runtime::newObject(std::string name, Residence residence, Transform* parent) {
    auto obj = std::unique_ptr<GameObject>(new GameObject(std::move(name)));
    GameObject* raw = obj.get();
    raw->residence_ = residence;
    raw->sceneHandle_ = residence == Residence::Scene ? active_.handle : -2;
    // slot_ mirrors the index in objects_. loadSceneNow relies on it to tell new objects from old,
    // and collectGarbage renumbers it.
    raw->slot_ = objects_.size();
    objects_.push_back(std::move(obj));
    live_[raw->instanceId()] = raw;
    if (parent) {
        // Parent first without waking: the new object has no components yet.
        raw->transform_.parent_ = parent;
        parent->children_.push_back(&raw->transform_);
        // The parent's residence overrides the one asked for, so a child stays or goes with its
        // parent when scenes change.
        raw->residence_ = parent->gameObject()->residence_;
        raw->sceneHandle_ = parent->gameObject()->sceneHandle_;
    }
    GameObject::hierarchyChanged();
    return raw;
}

void Runtime::registerComponent(Component* c) {
    live_[c->instanceId()] = c;
    // Systems hear of a component before its Awake can run.
    for (FrameSystem* s : systems_) s->onComponentAdded(c);
    if (!c->isBehaviour()) return;
    auto* b = static_cast<Behaviour*>(c);
    behaviours_.push_back(b);
    behavioursChanged_ = true;
    // During a scene build Awake is held back until loadSceneNow wakes the whole batch, so an
    // Awake finds the other objects of the scene already made.
    if (!building_ && b->gameObject()->activeInHierarchy()) enableBehaviour(b);
}

// Takes a behaviour through Awake, OnEnable and the Start queue. A flag guards each stage, so
// repeated calls are harmless. Awake also runs for a disabled behaviour as long as its object is
// active; the other two stages need it enabled.
void Runtime::enableBehaviour(Behaviour* b) {
    if (!b->awoken_) {
        // Set before the call, so an Awake that leads back here does not run twice.
        b->awoken_ = true;
        b->Awake();
    }
    // Awake may have destroyed the behaviour or switched its object off.
    if (!isAlive(b) || !b->gameObject()->activeInHierarchy()) return;
    if (b->enabled_ && !b->enabledNotified_) {
        b->enabledNotified_ = true;
        b->OnEnable();
    }
    if (b->enabled_ && !b->started_ && !b->startQueued_) {
        b->startQueued_ = true;
        pendingStart_.push_back(b);
    }
}

void Runtime::disableBehaviour(Behaviour* b) {
    // OnDisable only answers an OnEnable that was sent, so a behaviour that was never enabled gets
    // none.
    if (b->enabledNotified_) {
        b->enabledNotified_ = false;
        b->OnDisable();
    }
}

void Runtime::behaviourEnabledChanged(Behaviour* b, bool enabled) {
    // One not yet awake while a batch is being built waits for the batch's wake.
    if ((building_ && !b->awoken_) || !b->gameObject()->activeInHierarchy()) return;
    if (enabled) {
        enableBehaviour(b);
    } else {
        disableBehaviour(b);
    }
}

void Runtime::wake(GameObject* root) {
    activationChanged(root, true);
}

void Runtime::activationChanged(GameObject* root, bool nowActive) {
    if (building_) return;
    std::vector<GameObject*> objs;
    collectSubtree(root, true, objs);
    // The handlers called below may destroy objects later in the list, so the ids are kept to test
    // each object before its pointer is used.
    std::vector<ObjectId> ids;
    ids.reserve(objs.size());
    for (auto* o : objs) ids.push_back(o->instanceId());
    for (size_t k = 0; k < objs.size(); ++k) {
        if (!isAlive(ids[k])) continue;
        GameObject* o = objs[k];
        if (o->activeInHierarchy() != nowActive) continue;  // changed again meanwhile
        // Components added by a handler are left out, as registerComponent has dealt with them.
        // The second bound in the loop covers a list that has become shorter.
        size_t n = o->components_.size();
        for (size_t i = 0; i < n && i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            if (!c->isBehaviour() || c->destroying_) continue;
            auto* b = static_cast<Behaviour*>(c);
            if (nowActive) {
                enableBehaviour(b);
            } else {
                disableBehaviour(b);
                // Switching the object off ends its routines. Disabling only the behaviour leaves
                // them running, since behaviourEnabledChanged does not come through here.
                stopRoutinesOf(b);
            }
        }
    }
}

// Only marks the routines. One of them may be executing at this moment, for example when it
// switches off its own object, so the frames are destroyed later by runRoutines or collectGarbage.
void Runtime::stopRoutinesOf(Behaviour* b) {
    for (auto& r : routines_)
        if (r.owner == b) r.state->stopped = true;
}

RoutineHandle Runtime::startRoutine(Behaviour* owner, Routine::Handle h) {
    h.promise().owner = owner;
    auto state = h.promise().state;
    // Listed before its first run, so stopRoutinesOf can already reach it during that run.
    routines_.push_back({owner, owner ? owner->instanceId() : 0, h, state});
    h.resume();
    if (h.done()) state->done = true;
    // The routine may have finished in its first run; this lets the next garbage pass free its
    // frame.
    garbage_ = true;
    return RoutineHandle(state);
}

bool Runtime::waitOver(const RoutineWait& w) const {
    // Gives every wait at least one frame: seconds(0) begun in frame 5 ends in frame 6 at the
    // earliest.
    if (frame_ <= w.sinceFrame) return false;
    switch (w.kind) {
        case RoutineWait::Kind::NextFrame:
            return true;
        case RoutineWait::Kind::ScaledTime:
            return time_ + kTimeEpsilon >= w.until;
        case RoutineWait::Kind::RealTime:
            return unscaledTime_ + kTimeEpsilon >= w.until;
        case RoutineWait::Kind::Condition:
            // An empty condition counts as met, because calling an empty std::function throws.
            return !w.condition || w.condition();
    }
    return true;
}

void Runtime::step() {
    // While this is set requestLoad only notes the scene, so a load cannot tear down behaviours
    // that the passes below are walking over.
    inFrame_ = true;
    ++frame_;
    unscaledDeltaTime_ = static_cast<float>(fixedStep_);
    deltaTime_ = static_cast<float>(fixedStep_ * timeScale_);
    unscaledTime_ += fixedStep_;
    // With a step of 0.02 and a scale of 0.5, time_ grows by 0.01 and unscaledTime_ by 0.02. At
    // scale 0 the frame still runs, but scaled time stands still.
    time_ += fixedStep_ * timeScale_;
    latchInput();

    runStarts();
    // Goes by index because a system may add another during its step, which can move the vector's
    // storage.
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->step(deltaTime_);
    runInvocations();
    runRoutines();
    // Behaviours added while a pass runs have not started: neither pass would call them.
    refreshMessageLists();
    // The pointers stay usable for the whole pass, since destroyed behaviours are not freed before
    // endOfFrame. The state is tested just before each call because an earlier Update may have
    // disabled a later behaviour.
    for (Behaviour* b : updating_)
        if (b->ownUpdate_ && b->started_ && b->isActiveAndEnabled())
            guarded(b, "Update", [b] { b->Update(); });
    refreshMessageLists();
    for (Behaviour* b : lateUpdating_)
        if (b->ownLateUpdate_ && b->started_ && b->isActiveAndEnabled())
            guarded(b, "LateUpdate", [b] { b->LateUpdate(); });
    endOfFrame();
    inFrame_ = false;
}

void Runtime::refreshMessageLists() {
    // The lists are kept from frame to frame and rebuilt only when behaviours came or went, or
    // when the static value in Behaviour differs from the one they were made at.
    if (!behavioursChanged_ && listsMadeAt_ == Behaviour::ownMessagesLost_) return;
    updating_.clear();
    lateUpdating_.clear();
    for (Behaviour* b : behaviours_) {
        if (!b) continue;
        if (b->ownUpdate_) updating_.push_back(b);
        if (b->ownLateUpdate_) lateUpdating_.push_back(b);
    }
    behavioursChanged_ = false;
    listsMadeAt_ = Behaviour::ownMessagesLost_;
}

void Runtime::run(int frames) {
    for (int i = 0; i < frames; ++i) step();
}

bool Runtime::runUntil(const std::function<bool()>& done, int maxFrames) {
    // The condition is asked before each step and once after the last, so one that already holds
    // runs no frame, and a maxFrames of 0 still asks once.
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        step();
    }
    return done();
}

FaultHandler Runtime::setFaultHandler(FaultHandler handler) {
    // The old handler is handed back so that the caller can restore it later.
    FaultHandler previous = std::move(faultHandler());
    faultHandler() = std::move(handler);
    return previous;
}

void Runtime::reportFault(Behaviour* b, const char* operation, const char* message) {
    ++faults_;
    // A behaviour may destroy itself and then throw. It has no path by then, but its memory lasts
    // until the garbage pass, so its class name can still be read.
    BehaviourFault fault{isAlive(b) ? objectPath(b->gameObject()) : std::string("(destroyed)"),
                         className(*b), operation, message, frame_};
    spdlog::error("{} on '{}' threw in {}: {}", fault.component, fault.object, fault.operation,
                  fault.message);
    if (faultHandler()) faultHandler()(fault);
}

// Turns an exception from a handler into a fault report, so a behaviour that throws loses that one
// call and the pass goes on with the next.
template <class Fn>
void Runtime::guarded(Behaviour* b, const char* operation, Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        reportFault(b, operation, e.what());
    } catch (...) {
        reportFault(b, operation, "unknown exception");
    }
}

void Runtime::runStarts() {
    std::vector<Behaviour*> batch;
    // Behaviours enabled by a Start land in the emptied queue and get their own Start in the next
    // frame.
    batch.swap(pendingStart_);
    for (Behaviour* b : batch) {
        if (!isAlive(b) || b->destroying_) continue;
        b->startQueued_ = false;
        if (b->started_) continue;
        if (b->isActiveAndEnabled()) {
            // Set before the call, so a Start that throws is not tried again.
            b->started_ = true;
            guarded(b, "Start", [b] { b->Start(); });
        }
        // An inactive or disabled one is queued again when it is enabled.
    }
}

void Runtime::runInvocations() {
    struct Ready {
        double due;
        std::uint64_t seq;
    };
    std::vector<Ready> ready;
    // The frame test limits a repeating call to one run a frame, however short its interval.
    for (const auto& i : invocations_)
        if (i.sinceFrame < frame_ && time_ + kTimeEpsilon >= i.due) ready.push_back({i.due, i.seq});
    // Calls run in order of due time, and the lower sequence number goes first on a tie.
    std::sort(ready.begin(), ready.end(), [](const Ready& a, const Ready& b) {
        return a.due != b.due ? a.due < b.due : a.seq < b.seq;
    });
    for (const Ready& r : ready) {
        // Looked up again by number, because an earlier call may have added or cancelled entries
        // and moved the rest.
        auto it = std::find_if(invocations_.begin(), invocations_.end(),
                               [&](const Invocation& i) { return i.seq == r.seq; });
        if (it == invocations_.end()) continue;  // cancelled by an earlier call
        Invocation inv = *it;
        if (!isAlive(inv.targetId)) {
            invocations_.erase(it);
            continue;
        }
        if (inv.repeat > 0) {
            // Counts from the due time and not from now, so lateness does not add up: a call due
            // at 2.0 with interval 0.5 is next due at 2.5, even if it ran at 2.01. The entry is
            // settled before the call, so the call may cancel itself.
            it->due += inv.repeat;
            it->sinceFrame = frame_;
        } else {
            invocations_.erase(it);
        }
        // A copy: the call may register more calls on its behaviour while it runs.
        const auto call = inv.target->calls_[static_cast<size_t>(inv.call)];
        guarded(inv.target, call.name.c_str(), [&] { call.thunk(inv.target); });
    }
}

void Runtime::runRoutines() {
    // Routines started during the pass have already run to their first wait, so they are left for
    // the next frame.
    size_t n = routines_.size();
    for (size_t i = 0; i < n; ++i) {
        // resume() may start routines (push_back), so no reference is held across it.
        Routine::Handle h = routines_[i].handle;
        auto state = routines_[i].state;
        if (state->done || state->stopped) continue;
        // A routine started without an owner is not tied to the life of any object.
        if (!isAlive(routines_[i].ownerId) && routines_[i].owner) {
            state->stopped = true;
            continue;
        }
        if (!waitOver(h.promise().wait)) continue;
        h.resume();
        if (h.done()) state->done = true;
    }
    // Frames are destroyed after the loop, because erasing inside it would shift the indexes and a
    // routine can be marked as stopped while it is executing.
    std::erase_if(routines_, [](Running& r) {
        if (!r.state->done && !r.state->stopped) return false;
        r.handle.destroy();
        return true;
    });
}

void Runtime::endOfFrame() {
    // Destructions; OnDestroy handlers may ask for more, which happen in the same frame.
    for (int guard = 0; guard < 64; ++guard) {
        std::vector<ObjectId> due;
        std::vector<PendingDestroy> later;
        for (const auto& d : destroyQueue_) {
            if (time_ + kTimeEpsilon >= d.due) {
                due.push_back(d.id);
            } else {
                later.push_back(d);
            }
        }
        // Both queues are swapped out before any handler runs, so new requests do not change the
        // lists being walked.
        destroyQueue_.swap(later);
        std::vector<Component*> comps;
        comps.swap(componentDestroyQueue_);
        if (due.empty() && comps.empty()) break;
        for (ObjectId id : due) {
            auto it = live_.find(id);
            if (it != live_.end()) destroyNow(static_cast<GameObject*>(it->second));
        }
        // A component that went with its object in this round is skipped. Its memory is still
        // there, as collectGarbage comes after the rounds.
        for (Component* c : comps)
            if (isAlive(c)) destroyComponentNow(c);
    }
    collectGarbage();

    for (auto& op : asyncLoads_) {
        // Progress is paced by frames: from 0 it reaches 0.9 in three, and the scene can change in
        // the fourth. It holds at 0.9 while activation is not allowed or another load has taken
        // the pending slot.
        if (op->progress_ < 0.9f) {
            op->progress_ = std::min(0.9f, op->progress_ + 0.3f);
        } else if (op->allowSceneActivation && pendingLoad_ < 0) {
            pendingLoad_ = op->target_;
            op->done_ = true;
            op->progress_ = 1.0f;
        }
    }
    std::erase_if(asyncLoads_, [](const auto& op) { return op->done_; });

    if (pendingLoad_ >= 0) {
        int idx = pendingLoad_;
        // Cleared first, because handlers run by this load may ask for another scene, which then
        // loads at the end of the next frame.
        pendingLoad_ = -1;
        loadSceneNow(idx);
    }
}

void Runtime::destroyNow(GameObject* root) {
    std::vector<GameObject*> objs;
    collectSubtree(root, false, objs);
    // Works in phases over the whole subtree: mark, OnDisable, OnDestroy, tell the systems, and
    // only then leave live_. A handler can therefore still reach the other objects that go with
    // it.
    for (GameObject* o : objs) o->destroying_ = true;
    for (GameObject* o : objs) {
        for (auto& c : o->components_) {
            if (c->isBehaviour()) disableBehaviour(static_cast<Behaviour*>(c.get()));
        }
    }
    for (GameObject* o : objs) {
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            if (!c->isBehaviour()) continue;
            auto* b = static_cast<Behaviour*>(c);
            stopRoutinesOf(b);
            // A behaviour that never had its Awake gets no OnDestroy either.
            if (b->awoken_) b->OnDestroy();
        }
    }
    for (FrameSystem* s : systems_)
        for (GameObject* o : objs) s->onDestroy(o);
    // Only the root is unlinked; the links inside the subtree go with its objects.
    root->transform_.detachFromParent();
    for (GameObject* o : objs) {
        for (auto& c : o->components_) live_.erase(c->instanceId());
        live_.erase(o->instanceId());
    }
    garbage_ = true;
}

void Runtime::destroyComponentNow(Component* c) {
    if (c->isBehaviour()) {
        auto* b = static_cast<Behaviour*>(c);
        disableBehaviour(b);
        stopRoutinesOf(b);
        if (b->awoken_) b->OnDestroy();
    }
    for (FrameSystem* s : systems_) s->onComponentRemoved(c);
    // From here the component counts as gone, but its object keeps the memory until
    // collectGarbage.
    live_.erase(c->instanceId());
    garbage_ = true;
}

void Runtime::collectGarbage() {
    if (!garbage_) return;
    garbage_ = false;
    // Routines of dead owners first: their frames may refer to the owners.
    std::erase_if(routines_, [this](Running& r) {
        bool dead = r.owner && !live_.count(r.ownerId);
        if (!dead && !r.state->done && !r.state->stopped) return false;
        // Handles share this state, so they stop reporting the routine as running once its frame
        // is destroyed.
        r.state->stopped = r.state->stopped || dead;
        r.handle.destroy();
        return true;
    });
    std::erase_if(invocations_, [this](const Invocation& i) { return !live_.count(i.targetId); });
    // The lists of plain pointers are swept before the objects are freed below, since the test
    // reads the id through the pointer.
    if (std::erase_if(behaviours_, [this](Behaviour* b) { return !live_.count(b->instanceId()); }))
        behavioursChanged_ = true;
    std::erase_if(pendingStart_, [this](Behaviour* b) { return !live_.count(b->instanceId()); });
    for (auto& o : objects_) {
        if (!o) continue;
        if (!live_.count(o->instanceId())) {
            o.reset();
            continue;
        }
        std::erase_if(o->components_,
                      [this](const auto& c) { return !live_.count(c->instanceId()); });
    }
    std::erase_if(objects_, [](const auto& o) { return !o; });
    // Closing the gaps has moved objects, so each slot is made to match its index again.
    for (size_t i = 0; i < objects_.size(); ++i) objects_[i]->slot_ = i;
}

int Runtime::sceneIndexOf(std::string_view name) const {
    for (size_t i = 0; i < sceneTable_.size(); ++i)
        if (sceneTable_[i].name == name) return static_cast<int>(i);
    return -1;
}

void Runtime::requestLoad(int index, std::shared_ptr<AsyncOperation>) {
    // In a frame the load waits for its end; one asked for while a scene loads (by an Awake or
    // a sceneLoaded handler) waits for that load to finish.
    if (inFrame_ || loading_) {
        // There is one slot, so the last scene asked for wins.
        pendingLoad_ = index;
        return;
    }
    pendingLoad_ = -1;
    loadSceneNow(index);
    while (pendingLoad_ >= 0) loadSceneNow(std::exchange(pendingLoad_, -1));
}

void Runtime::loadSceneNow(int index) {
    loading_ = true;
    Scene old = active_;
    std::vector<ObjectId> roots;
    for (const auto& o : objects_) {
        // Survivors and templates are passed over here, and their children stay with them.
        if (o && o->residence_ == Residence::Scene && !o->transform_.parent() &&
            live_.count(o->instanceId()))
            roots.push_back(o->instanceId());
    }
    for (ObjectId id : roots) {
        auto it = live_.find(id);
        if (it != live_.end()) destroyNow(static_cast<GameObject*>(it->second));
    }
    collectGarbage();
    sceneUnloaded_(old);

    const SceneEntry& entry = sceneTable_[static_cast<size_t>(index)];
    active_ = Scene{entry.name, index, nextSceneHandle_++};
    // The old scene is already out of the list, so this marks the border: with 3 objects left
    // over, slots from 3 up are new.
    size_t firstNew = objects_.size();
    building_ = true;
    if (entry.build) entry.build();
    building_ = false;
    // Wake what the build made in creation order, as one batch: every new object whose parent
    // is not new itself (a root, or a child of a survivor) wakes with its new subtree.
    std::vector<ObjectId> created;
    for (size_t i = firstNew; i < objects_.size(); ++i) {
        GameObject* o = objects_[i].get();
        if (!o || o->residence_ == Residence::Template) continue;
        const Transform* p = o->transform_.parent();
        if (p && p->gameObject()->slot_ >= firstNew) continue;
        created.push_back(o->instanceId());
    }
    // Waking one object runs game code that may destroy or switch off another, so each is looked
    // up and tested again.
    for (ObjectId id : created) {
        auto it = live_.find(id);
        if (it == live_.end()) continue;
        auto* o = static_cast<GameObject*>(it->second);
        if (o->activeInHierarchy()) wake(o);
    }
    // Handlers run after the batch's Awake and OnEnable, while its Start calls wait for the next
    // step.
    sceneLoaded_(active_);
    loading_ = false;
}

void Runtime::applicationPause(bool paused) {
    // Behaviours added by a handler lie beyond this count and do not get this message.
    size_t n = behaviours_.size();
    for (size_t i = 0; i < n; ++i) {
        Behaviour* b = behaviours_[i];
        if (isAlive(b) && b->awoken_ && b->isActiveAndEnabled())
            guarded(b, "OnApplicationPause", [b, paused] { b->OnApplicationPause(paused); });
    }
}

// Only tells the behaviours; the objects themselves are destroyed with the Runtime.
void Runtime::applicationQuit() {
    size_t n = behaviours_.size();
    for (size_t i = 0; i < n; ++i) {
        Behaviour* b = behaviours_[i];
        if (isAlive(b) && b->awoken_ && b->isActiveAndEnabled())
            guarded(b, "OnApplicationQuit", [b] { b->OnApplicationQuit(); });
    }
}

}  // namespace engine
