// Tweens: move, scale, rotate, punch-scale and value tweens on scene objects, with ease types,
// delays, loop types, local or world space, per-step callbacks and completion callbacks by
// name.
//
// Defaults for what a call leaves out: time 1 s, delay 0, ease easeOutExpo, loop none, world
// space. Tweens run on scaled game time (unless ignoreTimeScale), stepped once per frame
// between the physics step and the delayed calls, in the order they were started. A tween
// whose object is destroyed ends silently; a completion callback by name runs the named
// registered call (Behaviour::registerCall) on every behaviour of the target object that has
// one, and is logged when none has.
//
// Axis targets are optional: a move with only x and y leaves z where it is.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/math.hpp"
#include "engine/object.hpp"

namespace engine {

enum class EaseType {
    linear,
    easeInQuad,
    easeOutQuad,
    easeInOutQuad,
    easeInCubic,
    easeOutCubic,
    easeInOutCubic,
    easeInQuart,
    easeOutQuart,
    easeInOutQuart,
    easeInQuint,
    easeOutQuint,
    easeInOutQuint,
    easeInSine,
    easeOutSine,
    easeInOutSine,
    easeInExpo,
    easeOutExpo,
    easeInOutExpo,
    easeInCirc,
    easeOutCirc,
    easeInOutCirc,
    easeInBack,
    easeOutBack,
    easeInOutBack,
    easeInElastic,
    easeOutElastic,
    easeInOutElastic,
    easeInBounce,
    easeOutBounce,
    easeInOutBounce,
    spring,
};

enum class LoopType { none, loop, pingPong };

// The ease curve: t in [0, 1] to progress (0 at 0, 1 at 1; back and elastic overshoot).
float ease(EaseType type, float t);
// Name lookup for data ("easeOutQuad"); nullopt for an unknown name.
std::optional<EaseType> easeFromName(std::string_view name);
std::optional<LoopType> loopFromName(std::string_view name);

struct TweenArgs {
    std::optional<float> x, y, z;  // target (or start, for the From tweens) per axis
    float time = 1.0f;
    float delay = 0;
    EaseType ease = EaseType::easeOutExpo;
    LoopType loop = LoopType::none;
    bool isLocal = false;  // position and rotation in the parent's space
    bool ignoreTimeScale = false;
    // Completion: a registered call by name on `onCompleteTarget` (default: the tweened
    // object), and / or a function.
    std::string onComplete;
    GameObject* onCompleteTarget = nullptr;
    std::function<void()> onCompleteFn;
    // Every step, with the eased value (value tweens) or the eased progress (others).
    std::function<void(float)> onUpdate;

    TweenArgs& to(Vector3 v) {
        x = v.x;
        y = v.y;
        z = v.z;
        return *this;
    }
};

// A running tween's handle (0 = none).
using TweenId = int;

class Tween {
  public:
    static TweenId moveTo(GameObject* target, const TweenArgs& args);
    static TweenId moveFrom(GameObject* target, const TweenArgs& args);
    static TweenId scaleTo(GameObject* target, const TweenArgs& args);
    static TweenId scaleFrom(GameObject* target, const TweenArgs& args);
    // Euler angles in degrees.
    static TweenId rotateTo(GameObject* target, const TweenArgs& args);
    // Scales up by `amount` and springs back to the starting scale over args.time (ease
    // ignored; punch curve).
    static TweenId punchScale(GameObject* target, Vector3 amount, const TweenArgs& args);
    // Tweens a number from `from` to `to`, reporting it through args.onUpdate; `owner` ties
    // the tween's life to an object.
    static TweenId valueTo(GameObject* owner, float from, float to, const TweenArgs& args);

    static void stop(TweenId id);
    // Removes every tween of the object (and, with includeChildren, of its descendants).
    static void stop(GameObject* target, bool includeChildren = false);
    static int count(GameObject* target);
    static int countAll();
    // Drops every tween (a new runtime starts with none).
    static void clear();
};

}  // namespace engine
