/*
 * Adds up frame time and, at each kToggleSeconds, applies the scale isact selects, then flips
 * isact for the next toggle.
 */
#include "race/vehicle_cyron.hpp"

void VehicleCyron::Start() {
    // Must be read before the scale is zeroed below, or the model's own size would be lost.
    initscale = transform().localScale;
    if (revoffset) {
        transform().localScale = engine::Vector3::zero();
        isact = false;
    }
}

void VehicleCyron::Update() {
    timer += engine::Time::deltaTime();
    if (timer >= kToggleSeconds) {
        transform().localScale = isact ? initscale : engine::Vector3::zero();
        isact = !isact;
        timer = 0;
    }
}
