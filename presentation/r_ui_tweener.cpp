/*
 * Turns each entry of targetset into an engine tween and starts it. Awake records rest scales and
 * sizes the id list, both matched to targetset by index, and AnimateSet runs it again when the
 * number of entries has changed.
 */
#include "presentation/r_ui_tweener.hpp"

#include <spdlog/spdlog.h>

void RUITweener::Awake() {
    restScale_.clear();
    // An entry without an object still gets a placeholder scale, which keeps the indexes aligned.
    for (const Targets& t : targetset)
        restScale_.push_back(t.twobject ? t.twobject->transform().localScale
                                        : engine::Vector3::one());
    running_.assign(targetset.size(), 0);
}

void RUITweener::OnEnable() {
    AnimateSet();
}

void RUITweener::AnimateSet() {
    ++animateCount;
    if (running_.size() != targetset.size()) Awake();  // the set was changed after start
    for (size_t i = 0; i < targetset.size(); ++i) {
        const Targets& t = targetset[i];
        if (!t.twobject) continue;
        engine::TweenArgs args;
        args.to(t.targetvalue);
        args.time = t.time;
        args.delay = t.delay;
        args.ease = t.easetype;
        args.isLocal = t.islocal;
        args.loop = t.looptype;
        switch (t.animtype) {
            case Targets::Animtype::scaleto:
                running_[i] = engine::Tween::scaleTo(t.twobject, args);
                break;
            case Targets::Animtype::moveto:
                running_[i] = engine::Tween::moveTo(t.twobject, args);
                break;
            case Targets::Animtype::rotateto:
                running_[i] = engine::Tween::rotateTo(t.twobject, args);
                break;
            case Targets::Animtype::punchscale:
                // Stopped before the scale is restored, so the old punch cannot write over the
                // rest scale that the new one starts from.
                engine::Tween::stop(running_[i]);
                t.twobject->transform().localScale = restScale_[i];
                running_[i] = engine::Tween::punchScale(t.twobject, t.targetvalue, args);
                break;
            // Reached by a value outside the enum, which is logged and skipped while the remaining
            // entries still run.
            default:
                spdlog::warn("RUITweener: tween kind {} on '{}' is not one of 0 to 3",
                             static_cast<int>(t.animtype), t.twobject->name);
                break;
        }
    }
}
