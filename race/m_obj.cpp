/*
 * Moves an icon one frame further along its curve, easing out, and clears act when the flight time
 * is used up.
 */
#include "race/m_obj.hpp"

void MObj::SimulateMove() {
    const float e = 1.0f - (1.0f - tval) * (1.0f - tval);  // ease-out
    if (ob) {
        const float u = 1.0f - e;
        ob->setPosition(initpos * (u * u) + cp * (2.0f * e * u) + finalpos * (e * e));
    }
    tval = totaltime > 0 ? tval + engine::Time::deltaTime() / totaltime : 1.0f;

    // The first half holds one alpha; at tval 0.75 it is 0.25, or 0.75 with revfade.
    float alpha = tval <= 0.5f ? (revfade ? 0.0f : 1.0f) : (revfade ? tval : 1.0f - tval);
    if (ob) {
        if (auto* image = ob->gameObject()->getComponent<engine::Image>())
            image->color.a = engine::mathf::clamp01(alpha);
    }
    if (tval >= 1.0f) {
        tval = 1.0f;
        act = false;
    }
}
