/*
 * Start does all the work in one pass: it finds or adds the particle system, sets its look,
 * appends the new particles to those already there and writes the list back. One local state
 * derived from seed feeds every draw, so adding or reordering calls to next changes the whole
 * burst.
 */
#include "presentation/impact_burst.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// A small linear congruential generator: a real in [0, 1].
float next(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    // The top 24 bits fit a float exactly, so the largest result is 16777215/16777216.
    return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
}
}  // namespace

void ImpactBurst::Start() {
    auto* ps = getComponent<engine::ParticleSystem>();
    if (!ps) ps = gameObject()->addComponent<engine::ParticleSystem>();
    ps->gravity = gravity;
    ps->startColor = color;
    ps->endColor = endColor;
    std::vector<engine::ParticleSystem::Particle> particles;
    ps->getParticles(particles);
    std::uint32_t state = seed * 2654435761u + 12345u;
    const engine::Vector3 at = transform().position();
    for (int i = 0; i < std::max(0, count); ++i) {
        // A direction on the unit sphere, lifted, then a speed between half and full.
        const float z = next(state) * 2 - 1;
        const float a = next(state) * 6.2831853f;
        // Rounding could push the difference slightly below zero, which sqrt would turn into NaN.
        const float r = std::sqrt(std::max(0.0f, 1 - z * z));
        engine::Vector3 d{r * std::cos(a), z, r * std::sin(a)};
        d.y += upward;
        engine::ParticleSystem::Particle p;
        p.position = at;
        p.velocity = d.normalized() * (speed * (0.5f + 0.5f * next(state)));
        p.color = color;
        p.size = size;
        p.startLifetime = p.remainingLifetime = lifetime * (0.5f + 0.5f * next(state));
        particles.push_back(p);
    }
    ps->setParticles(particles);
}
