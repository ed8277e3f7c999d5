/*
 * OnEnable zeroes the scales and schedules Animate, which queues one tween per object.
 */
#include "presentation/my_tweener.hpp"

void MyTweener::OnEnable() {
    cancelInvoke("Animate");
    Clearr();
    invoke("Animate", delay);
    edlay = 0;
}

void MyTweener::Clearr() {
    for (engine::GameObject* o : anims)
        if (o) o->transform().localScale = engine::Vector3::zero();
}

void MyTweener::Animate() {
    for (engine::GameObject* o : anims) {
        if (o) {
            engine::Tween::stop(o);
            engine::TweenArgs args;
            args.to(scalevalues);
            args.time = timee;
            args.delay = edlay;
            args.ease = easingmethod;
            engine::Tween::scaleTo(o, args);
        }
        // Null entries use up their turn too: with 0.25, the third entry starts at 0.5 even if the
        // second is null.
        edlay += deltachange;
    }
}
