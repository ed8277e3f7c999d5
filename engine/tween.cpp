// The tween runner: one frame system that steps every running tween of the current runtime.
//
// A tween waits out its delay, then captures where its object is (the start of a To tween,
// the destination of a From tween was captured at the call) and moves it along the ease
// curve. When a tween begins, a running tween of the same kind on the same object (move,
// scale, rotate or punch) is dropped, so the newest call wins; value tweens never replace
// each other. Tweens of an inactive object wait until it is shown again.
#include "engine/tween.hpp"

#include <spdlog/spdlog.h>

#include <cstdint>
// tweeny's headers need <cstdint> first
#include <tweeny/tweeny.h>

#include <array>
#include <vector>

#include "engine/runtime.hpp"

namespace engine {

namespace {

// Slack, in seconds, for summed frame times that land just short of a delay or length: with a
// length of 1, an elapsed 0.9999995 already counts as ended instead of costing one more frame.
constexpr double kEndEpsilon = 1e-6;

struct EaseName {
    const char* name;
    EaseType type;
};
// Searched by easeFromName. The size must match the list: a larger one would leave entries with a
// null name for the search to compare against.
constexpr std::array<EaseName, 32> kEaseNames{{
    {"linear", EaseType::linear},
    {"easeInQuad", EaseType::easeInQuad},
    {"easeOutQuad", EaseType::easeOutQuad},
    {"easeInOutQuad", EaseType::easeInOutQuad},
    {"easeInCubic", EaseType::easeInCubic},
    {"easeOutCubic", EaseType::easeOutCubic},
    {"easeInOutCubic", EaseType::easeInOutCubic},
    {"easeInQuart", EaseType::easeInQuart},
    {"easeOutQuart", EaseType::easeOutQuart},
    {"easeInOutQuart", EaseType::easeInOutQuart},
    {"easeInQuint", EaseType::easeInQuint},
    {"easeOutQuint", EaseType::easeOutQuint},
    {"easeInOutQuint", EaseType::easeInOutQuint},
    {"easeInSine", EaseType::easeInSine},
    {"easeOutSine", EaseType::easeOutSine},
    {"easeInOutSine", EaseType::easeInOutSine},
    {"easeInExpo", EaseType::easeInExpo},
    {"easeOutExpo", EaseType::easeOutExpo},
    {"easeInOutExpo", EaseType::easeInOutExpo},
    {"easeInCirc", EaseType::easeInCirc},
    {"easeOutCirc", EaseType::easeOutCirc},
    {"easeInOutCirc", EaseType::easeInOutCirc},
    {"easeInBack", EaseType::easeInBack},
    {"easeOutBack", EaseType::easeOutBack},
    {"easeInOutBack", EaseType::easeInOutBack},
    {"easeInElastic", EaseType::easeInElastic},
    {"easeOutElastic", EaseType::easeOutElastic},
    {"easeInOutElastic", EaseType::easeInOutElastic},
    {"easeInBounce", EaseType::easeInBounce},
    {"easeOutBounce", EaseType::easeOutBounce},
    {"easeInOutBounce", EaseType::easeInOutBounce},
    {"spring", EaseType::spring},
}};

// A damped overshoot that settles on 1: the cosine swings past the end while (1 - t)^2.2
// fades it out.
float springCurve(float t) {
    // Runs from 0 at t = 0 and first crosses 1 at t = 0.2. At t = 0.4 the cosine is -1 and the
    // fade 0.6^2.2 is about 0.325, so the curve stands at about 1.325 before it swings back.
    return 1.0f - std::pow(1.0f - t, 2.2f) * std::cos(2.5f * kPi * t);
}

// The punch: a decaying wobble around 0, normalised so its first swing reaches 1.
float punchCurveRaw(float t) {
    // One swing lasts 0.3 of the tween, so the sign flips every 0.15. The highest point, about
    // 0.63, comes near t = 0.06.
    return std::pow(2.0f, -10.0f * t) * std::sin(t * 2.0f * kPi / 0.3f);
}
float punchCurve(float t) {
    // The peak is found by sampling 999 points on the first call and kept for later ones.
    static const float peak = [] {
        float best = 0;
        for (int i = 1; i < 1000; ++i) best = std::max(best, punchCurveRaw(i / 1000.0f));
        return best;
    }();
    // The raw curve is still slightly off 0 at t = 1, so the ends are forced to 0; otherwise a
    // finished punch would leave the object a little off its rest scale.
    if (t <= 0.0f || t >= 1.0f) return 0.0f;
    return punchCurveRaw(t) / peak;
}

// The shortest way round from a to b in degrees.
float deltaAngle(float a, float b) {
    // From 350 to 10 the remainder is -340, which becomes +20; from 10 to 350 it is 340, which
    // becomes -20. The result stays within -180 to 180.
    float d = std::fmod(b - a, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d < -180.0f) d += 360.0f;
    return d;
}

// A beginning tween replaces only its own kind. Scale and Punch both drive localScale but count as
// different kinds, so neither drops the other.
enum class Kind { Move, Scale, Rotate, Punch, Value };

struct Running {
    TweenId id = 0;
    Kind kind = Kind::Move;
    GameObject* target = nullptr;  // null only for a value tween without an owner
    // Taken when the tween is added. Liveness is checked through this id, so a target pointer is
    // not followed after its object is gone.
    ObjectId targetId = 0;
    TweenArgs args;
    // A tween is not stepped in the frame that created it; its delay and time start counting in a
    // later frame.
    long long createdFrame = 0;
    bool begun = false;
    bool done = false;
    bool backwards = false;  // the return half of a ping-pong
    double waited = 0;       // of the delay
    double elapsed = 0;      // within the current cycle
    // Filled in by begin, except for value tweens, which set them at the call and use only x.
    Vector3 from, to;
    std::optional<Vector3> presetTo;  // From tweens: where they end, fixed at the call
    // The base is the rest scale captured by begin; the amount is what the first swing adds to it
    // at its peak.
    Vector3 punchBase, punchAmount;
};

// Entries are ended by setting `done` and erased only after a pass, because callbacks run inside
// step and may stop, clear or start tweens while running_ is being walked.
class TweenSystem final : public FrameSystem {
  public:
    void step(float dt) override;
    void onDestroy(GameObject* object) override {
        for (auto* list : {&running_, &pending_})
            for (Running& r : *list)
                if (r.target == object) r.done = true;
    }

    // Makes sure the system is stepped by the current runtime; tweens of an earlier runtime
    // are dropped. Returns false when no runtime exists.
    bool attach(bool registerIfMissing) {
        Runtime* rt = Runtime::currentOrNull();
        // The pointer match alone is not enough: a new runtime could sit at the old one's address
        // without having this system registered.
        if (rt && rt == runtime_ && rt->hasSystem(this)) return true;
        running_.clear();
        pending_.clear();
        runtime_ = nullptr;
        // Queries pass false: with no matching runtime they find nothing to visit, and they do not
        // register the system as a side effect.
        if (!rt || !registerIfMissing) return false;
        rt->addSystem(this);
        runtime_ = rt;
        return true;
    }

    // Returns the new tween's id, counted from 1, or 0 when it could not be started. The tween
    // does not touch its object here; that waits for begin.
    TweenId add(Running r) {
        if (!attach(true)) {
            spdlog::error("tween: no Runtime exists; create one before starting tweens");
            return 0;
        }
        r.id = ++nextId_;
        r.createdFrame = Time::frameCount();
        r.targetId = r.target ? r.target->instanceId() : 0;
        (stepping_ ? pending_ : running_).push_back(std::move(r));
        // `r` has been moved from by now, so the id comes from the counter.
        return nextId_;
    }

    // Visits pending_ too, so a tween started by a callback can be stopped or counted within the
    // same pass. `fn` must not start tweens, since a push_back could move the entries being
    // walked.
    template <class Fn>
    void forEach(Fn&& fn) {
        if (!attach(false)) return;
        for (auto* list : {&running_, &pending_})
            for (Running& r : *list)
                if (!r.done) fn(r);
    }

    void clear() {
        for (auto* list : {&running_, &pending_})
            for (Running& r : *list) r.done = true;
        // During a pass the entries must stay in place; step erases the marked ones when it
        // finishes.
        if (!stepping_) {
            running_.clear();
            pending_.clear();
        }
    }

  private:
    void begin(Running& r);
    void apply(Running& r, float progress);
    void complete(Running& r);

    // The runtime this system was last registered with. It is only compared, never dereferenced,
    // so it may outlive the object it points to.
    Runtime* runtime_ = nullptr;
    std::vector<Running> running_;
    std::vector<Running> pending_;  // started while stepping; join after the pass
    bool stepping_ = false;
    // The last id handed out. It is not reset by clear or by a new runtime, so an old id cannot
    // stop a newer tween.
    TweenId nextId_ = 0;
};

TweenSystem& system() {
    static TweenSystem s;
    return s;
}

// Reads the property the kind animates, in the space the call chose; scale is local whatever
// isLocal says. The target must not be null.
Vector3 current(const Running& r) {
    const Transform& t = r.target->transform();
    switch (r.kind) {
        case Kind::Move:
            return r.args.isLocal ? t.localPosition : t.position();
        case Kind::Scale:
        case Kind::Punch:
            return t.localScale;
        case Kind::Rotate:
            return r.args.isLocal ? t.localEulerAngles() : t.eulerAngles();
        case Kind::Value:
            break;
    }
    return {};
}

// The counterpart of current. Both must use the same space for a kind, or a tween would start from
// a value that does not match where the object stands.
void set(Running& r, Vector3 v) {
    Transform& t = r.target->transform();
    switch (r.kind) {
        case Kind::Move:
            if (r.args.isLocal)
                t.localPosition = v;
            else
                t.setPosition(v);
            break;
        case Kind::Scale:
        case Kind::Punch:
            t.localScale = v;
            break;
        case Kind::Rotate:
            if (r.args.isLocal)
                t.setLocalEulerAngles(v);
            else
                t.setEulerAngles(v);
            break;
        case Kind::Value:
            break;
    }
}

// The axes a call names, the rest from `base`.
Vector3 axes(const TweenArgs& a, Vector3 base) {
    // With only y = 5 given and a base of (1, 2, 3), the result is (1, 5, 3).
    return {a.x.value_or(base.x), a.y.value_or(base.y), a.z.value_or(base.z)};
}

// Runs once per tween, when its delay is over, so the start is where the object stands then and
// not where it was at the call.
void TweenSystem::begin(Running& r) {
    r.begun = true;
    if (r.kind != Kind::Value) {
        // The newest tween of a kind wins; a punch keeps the rest scale of the one it cuts
        // short, so repeated punches never make the object grow.
        std::optional<Vector3> restScale;
        for (auto* list : {&running_, &pending_}) {
            for (Running& o : *list) {
                // A tween still waiting out its delay is left alone; it will drop this one when
                // its own turn to begin comes.
                if (&o == &r || o.done || !o.begun || o.kind != r.kind || o.target != r.target)
                    continue;
                if (o.kind == Kind::Punch) restScale = o.punchBase;
                o.done = true;
            }
        }
        if (r.kind == Kind::Punch) {
            r.punchBase = restScale.value_or(r.target->transform().localScale);
            return;
        }
    } else {
        return;  // from and to were set at the call
    }
    // A dropped tween leaves the object where it last put it, so the new one carries on from there
    // without a jump.
    r.from = current(r);
    // For a From tween the axes in args name the start, already applied at the call, so the
    // destination has to come from presetTo.
    r.to = r.presetTo ? *r.presetTo : axes(r.args, r.from);
    if (r.kind == Kind::Rotate) {
        // The end angle is rewritten relative to the start: 350 to 10 becomes 350 to 370, so the
        // interpolation turns 20 degrees forward instead of 340 back.
        r.to = {r.from.x + deltaAngle(r.from.x, r.to.x), r.from.y + deltaAngle(r.from.y, r.to.y),
                r.from.z + deltaAngle(r.from.z, r.to.z)};
    }
}

// Shows the tween at `progress` of its cycle. What onUpdate receives depends on the kind: the
// wobble for a punch, the interpolated number for a value tween, and the eased fraction for the
// others.
void TweenSystem::apply(Running& r, float progress) {
    if (r.kind == Kind::Punch) {
        float p = punchCurve(progress);
        set(r, r.punchBase + Vector3::scale(r.punchAmount, Vector3::one() * p));
        if (r.args.onUpdate) r.args.onUpdate(p);
        return;
    }
    float e = ease(r.args.ease, progress);
    if (r.kind == Kind::Value) {
        // The ends are assigned rather than computed, so rounding cannot leave the last value
        // slightly off `to`.
        float v = progress >= 1.0f ? r.to.x : r.from.x + (r.to.x - r.from.x) * e;
        if (progress <= 0.0f) v = r.from.x;
        if (r.args.onUpdate) r.args.onUpdate(v);
        return;
    }
    // Unclamped, because curves such as back, elastic and spring leave the 0 to 1 range on purpose
    // and the object has to follow them past its ends.
    Vector3 v = progress >= 1.0f   ? r.to
                : progress <= 0.0f ? r.from
                                   : Vector3::lerpUnclamped(r.from, r.to, e);
    set(r, v);
    if (r.args.onUpdate) r.args.onUpdate(e);
}

// Called at the end of every cycle, so a looping tween reports each time round. The named call
// goes first, then the function.
void TweenSystem::complete(Running& r) {
    const std::string& name = r.args.onComplete;
    if (!name.empty()) {
        // The named call goes to the tween's own object unless the caller chose another. With
        // neither, as for a value tween without an owner, only the function runs.
        GameObject* to = r.args.onCompleteTarget ? r.args.onCompleteTarget : r.target;
        if (to && isAlive(to)) {
            bool ran = false;
            // Copy first: a completion may add components.
            std::vector<Behaviour*> behaviours = to->getComponents<Behaviour>();
            // Every behaviour that knows the name gets the call, not just the first. Each is
            // checked again because an earlier call may have destroyed it.
            for (Behaviour* b : behaviours)
                if (isAlive(b) && b->callNow(name)) ran = true;
            if (!ran)
                spdlog::warn(
                    "tween: completion '{}' is not a registered call on any behaviour "
                    "of '{}'",
                    name, to->name);
        }
    }
    if (r.args.onCompleteFn) r.args.onCompleteFn();
}

void TweenSystem::step(float dt) {
    // Only the runtime the tweens were started under may advance them.
    if (Runtime::currentOrNull() != runtime_) return;
    stepping_ = true;
    long long frame = Time::frameCount();
    float unscaled = Time::unscaledDeltaTime();
    for (size_t i = 0; i < running_.size(); ++i) {
        // New tweens wait in pending_, so running_ does not move under this reference.
        Running& r = running_[i];
        if (r.done || r.createdFrame >= frame) continue;
        if (r.target && !isAlive(r.targetId)) {
            r.done = true;  // its object is gone: end without a word
            continue;
        }
        // Neither the delay nor the tween's own time advances while the object is hidden, so it
        // later resumes where it stopped.
        if (r.target && !r.target->activeInHierarchy()) continue;
        double d = r.args.ignoreTimeScale ? unscaled : dt;
        if (!r.begun) {
            r.waited += d;
            if (r.waited + kEndEpsilon < r.args.delay) continue;
            // Time left over from the delay counts towards the tween: with a delay of 0.5 and
            // steps of 0.3, the second step reaches 0.6 and the tween begins 0.1 in. A negative
            // delay counts as none.
            d = r.waited - std::max(0.0f, r.args.delay);
            begin(r);
        }
        r.elapsed += d;
        // A zero or negative time ends on the first step, which also keeps the division below from
        // seeing a zero length.
        double length = std::max(0.0f, r.args.time);
        bool ended = r.elapsed + kEndEpsilon >= length;
        if (!ended) {
            float p = static_cast<float>(r.elapsed / length);
            // The return half feeds the curve mirrored progress (0.25 becomes 0.75), so it
            // retraces the outward path backwards.
            apply(r, r.backwards ? 1.0f - p : p);
            continue;
        }
        // The exact end is applied before any completion runs, so callbacks see the object at its
        // final place.
        apply(r, r.backwards ? 0.0f : 1.0f);
        switch (r.args.loop) {
            case LoopType::none:
                r.done = true;
                break;
            case LoopType::loop:
            // With a length of 1 and 1.25 elapsed, the next cycle starts at 0.25. One length is
            // taken off per step, so a frame longer than several cycles is worked off over the
            // following steps.
            case LoopType::pingPong:
                // Carry the overshoot into the next cycle so loops keep exact time.
                r.elapsed = length > 0 ? std::max(0.0, r.elapsed - length) : 0.0;
                // A plain loop goes back to its start straight away. A punch has no `from` and its
                // curve has already returned it to the rest scale.
                if (r.args.loop == LoopType::pingPong)
                    r.backwards = !r.backwards;
                else if (r.kind != Kind::Punch)
                    set(r, r.from);
                break;
        }
        // Callbacks last: they may start, stop or clear tweens (which only marks entries
        // while the pass runs, so `r` stays valid).
        complete(r);
    }
    stepping_ = false;
    std::erase_if(running_, [](const Running& r) { return r.done; });
    // A tween started and stopped within the same pass never joins. The survivors are moved only
    // now, when no reference into running_ is held any more.
    for (Running& r : pending_)
        if (!r.done) running_.push_back(std::move(r));
    pending_.clear();
}

// Copies the arguments, so the caller's need not outlive the call. The id, creation frame and
// target id are filled in by add.
Running make(Kind kind, GameObject* target, const TweenArgs& args) {
    Running r;
    r.kind = kind;
    r.target = target;
    r.args = args;
    return r;
}

// `what` names the public call in the error message. A null target gives id 0, which Tween::stop
// ignores.
TweenId start(Kind kind, GameObject* target, const TweenArgs& args, const char* what) {
    if (!target) {
        spdlog::error("tween: {} needs an object; got none", what);
        return 0;
    }
    return system().add(make(kind, target, args));
}

// From tweens: jump to the given start now, tween back to where the object is.
TweenId startFrom(Kind kind, GameObject* target, const TweenArgs& args, const char* what) {
    if (!target) {
        spdlog::error("tween: {} needs an object; got none", what);
        return 0;
    }
    Running r = make(kind, target, args);
    // Must be read before the jump below, or the tween would end at its own starting point.
    Vector3 here = current(r);
    r.presetTo = here;
    set(r, axes(args, here));
    return system().add(std::move(r));
}

}  // namespace

float ease(EaseType type, float t) {
    using E = tweeny::easing;
    // Every curve is exact at both ends and input outside 0 to 1 is clamped; in between, some
    // curves go below 0 or above 1.
    if (t <= 0.0f) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    switch (type) {
        case EaseType::linear:
            return t;
        case EaseType::easeInQuad:
            return E::quadraticIn.run(t, 0.0f, 1.0f);
        case EaseType::easeOutQuad:
            return E::quadraticOut.run(t, 0.0f, 1.0f);
        case EaseType::easeInOutQuad:
            return E::quadraticInOut.run(t, 0.0f, 1.0f);
        case EaseType::easeInCubic:
            return E::cubicIn.run(t, 0.0f, 1.0f);
        case EaseType::easeOutCubic:
            return E::cubicOut.run(t, 0.0f, 1.0f);
        case EaseType::easeInOutCubic:
            return E::cubicInOut.run(t, 0.0f, 1.0f);
        case EaseType::easeInQuart:
            return E::quarticIn.run(t, 0.0f, 1.0f);
        case EaseType::easeOutQuart:
            return E::quarticOut.run(t, 0.0f, 1.0f);
        case EaseType::easeInOutQuart:
            return E::quarticInOut.run(t, 0.0f, 1.0f);
        case EaseType::easeInQuint:
            return E::quinticIn.run(t, 0.0f, 1.0f);
        case EaseType::easeOutQuint:
            return E::quinticOut.run(t, 0.0f, 1.0f);
        case EaseType::easeInOutQuint:
            return E::quinticInOut.run(t, 0.0f, 1.0f);
        case EaseType::easeInSine:
            return E::sinusoidalIn.run(t, 0.0f, 1.0f);
        case EaseType::easeOutSine:
            return E::sinusoidalOut.run(t, 0.0f, 1.0f);
        case EaseType::easeInOutSine:
            return E::sinusoidalInOut.run(t, 0.0f, 1.0f);
        case EaseType::easeInExpo:
            return E::exponentialIn.run(t, 0.0f, 1.0f);
        case EaseType::easeOutExpo:
            return E::exponentialOut.run(t, 0.0f, 1.0f);
        case EaseType::easeInOutExpo:
            return E::exponentialInOut.run(t, 0.0f, 1.0f);
        case EaseType::easeInCirc:
            return E::circularIn.run(t, 0.0f, 1.0f);
        case EaseType::easeOutCirc:
            return E::circularOut.run(t, 0.0f, 1.0f);
        case EaseType::easeInOutCirc:
            return E::circularInOut.run(t, 0.0f, 1.0f);
        case EaseType::easeInBack:
            return E::backIn.run(t, 0.0f, 1.0f);
        case EaseType::easeOutBack:
            return E::backOut.run(t, 0.0f, 1.0f);
        case EaseType::easeInOutBack:
            return E::backInOut.run(t, 0.0f, 1.0f);
        case EaseType::easeInElastic:
            return E::elasticIn.run(t, 0.0f, 1.0f);
        case EaseType::easeOutElastic:
            return E::elasticOut.run(t, 0.0f, 1.0f);
        case EaseType::easeInOutElastic:
            return E::elasticInOut.run(t, 0.0f, 1.0f);
        case EaseType::easeInBounce:
            return E::bounceIn.run(t, 0.0f, 1.0f);
        case EaseType::easeOutBounce:
            return E::bounceOut.run(t, 0.0f, 1.0f);
        case EaseType::easeInOutBounce:
            return E::bounceInOut.run(t, 0.0f, 1.0f);
        case EaseType::spring:
            return springCurve(t);
    }
    // Reached only by a value that is none of the cases above; it is treated as linear.
    return t;
}

// The match is exact, upper and lower case included. An unknown name gives nothing, which leaves
// the choice of a default to the caller.
std::optional<EaseType> easeFromName(std::string_view name) {
    for (const auto& e : kEaseNames)
        if (name == e.name) return e.type;
    return std::nullopt;
}

std::optional<LoopType> loopFromName(std::string_view name) {
    if (name == "none") return LoopType::none;
    if (name == "loop") return LoopType::loop;
    if (name == "pingPong") return LoopType::pingPong;
    return std::nullopt;
}

TweenId Tween::moveTo(GameObject* target, const TweenArgs& args) {
    return start(Kind::Move, target, args, "moveTo");
}
TweenId Tween::moveFrom(GameObject* target, const TweenArgs& args) {
    return startFrom(Kind::Move, target, args, "moveFrom");
}
TweenId Tween::scaleTo(GameObject* target, const TweenArgs& args) {
    return start(Kind::Scale, target, args, "scaleTo");
}
TweenId Tween::scaleFrom(GameObject* target, const TweenArgs& args) {
    return startFrom(Kind::Scale, target, args, "scaleFrom");
}
TweenId Tween::rotateTo(GameObject* target, const TweenArgs& args) {
    return start(Kind::Rotate, target, args, "rotateTo");
}

// `amount` is added to the rest scale at the peak: a scale of 1 with an amount of 0.3 swings up to
// 1.3 first and ends at 1 again. The axes in args are not used.
TweenId Tween::punchScale(GameObject* target, Vector3 amount, const TweenArgs& args) {
    if (!target) {
        spdlog::error("tween: punchScale needs an object; got none");
        return 0;
    }
    Running r = make(Kind::Punch, target, args);
    r.punchAmount = amount;
    return system().add(std::move(r));
}

// Moves no object; the number reaches the caller through onUpdate. An owner ties the tween to an
// object: it waits while that object is inactive and ends when it is destroyed.
TweenId Tween::valueTo(GameObject* owner, float from, float to, const TweenArgs& args) {
    Running r = make(Kind::Value, owner, args);
    r.from = {from, 0, 0};
    r.to = {to, 0, 0};
    return system().add(std::move(r));
}

// Ends the tween where it is: the object keeps its current state and no completion is called.
void Tween::stop(TweenId id) {
    if (id == 0) return;
    system().forEach([id](Running& r) {
        if (r.id == id) r.done = true;
    });
}

void Tween::stop(GameObject* target, bool includeChildren) {
    if (!target) return;
    system().forEach([&](Running& r) {
        if (!r.target) return;
        // The liveness check must come before the transform is read; comparing the pointers alone
        // does not touch the object.
        if (r.target == target || (includeChildren && isAlive(r.targetId) &&
                                   r.target->transform().isChildOf(&target->transform())))
            r.done = true;
    });
}

// Tweens still waiting out their delay are included. A null target counts the value tweens that
// have no owner.
int Tween::count(GameObject* target) {
    int n = 0;
    system().forEach([&](Running& r) {
        if (r.target == target && (!target || isAlive(r.targetId))) ++n;
    });
    return n;
}

int Tween::countAll() {
    int n = 0;
    system().forEach([&](Running& r) {
        // Tweens whose object is gone stay in the list until step reaches them, so they are left
        // out here.
        if (!r.target || isAlive(r.targetId)) ++n;
    });
    return n;
}

// Drops everything without calling completions, and works without a runtime too.
void Tween::clear() {
    system().clear();
}

}  // namespace engine
