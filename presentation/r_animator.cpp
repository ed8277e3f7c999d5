/*
 * Moves an object by frame time along the curve that init sets up; seq gates Update, which ends by
 * destroying the component.
 */
#include "presentation/r_animator.hpp"

void RAnimator::MoveTo(engine::GameObject* mtarget, engine::Vector3 initpos, engine::Vector3 cp,
                       engine::Vector3 finalpos, float timee) {
    if (!mtarget) return;
    mtarget->addComponent<RAnimator>();
    mtarget->getComponent<RAnimator>()->init(initpos, cp, finalpos, timee);
}

void RAnimator::init(engine::Vector3 t1, engine::Vector3 t2, engine::Vector3 t3, float ttl) {
    p1 = t1;
    p2 = t2;
    p3 = t3;
    totaltime = ttl;
    seq = 0;
    v = 0;
}

void RAnimator::Update() {
    if (seq != 0 && seq != 1) return;
    seq = 1;
    // At v 0.5, e is 0.75 and u is 0.25, weighting start, control and end by 0.0625, 0.375 and
    // 0.5625.
    const float e = 1.0f - (1.0f - v) * (1.0f - v);
    const float u = 1.0f - e;
    transform().setPosition(p1 * (u * u) + p2 * (2.0f * e * u) + p3 * (e * e));
    v += totaltime > 0 ? engine::Time::deltaTime() / totaltime : 1.0f;
    if (v >= 1.0f) {
        // The last step can carry v past 1, so the end point is set exactly.
        transform().setPosition(p3);
        transform().localScale = engine::Vector3::zero();
        seq = -1;
        engine::destroy(this);
    }
}
