// Staggered pop-in of a group: when shown, every object of the group shrinks to nothing, then
// after `delay` they grow back one after another, `deltachange` seconds apart.
#pragma once

#include <vector>

#include "engine/engine.hpp"
#include "engine/tween.hpp"

class MyTweener : public engine::Behaviour {
  public:
    MyTweener() { registerCall<&MyTweener::Animate>("Animate"); }

    std::vector<engine::GameObject*> anims;
    float timee = 1;  // each object's grow time
    float delay = 0;  // before the first object grows
    float deltachange = 0.25f;
    engine::EaseType easingmethod = engine::EaseType::linear;
    engine::Vector3 scalevalues = engine::Vector3::one();
    float edlay = 0;  // running delay of the next object

    // Shrinks every object of the group to scale 0.
    void Clearr();
    // Grows the group back, staggered.
    void Animate();

    void OnEnable() override;
};
