/*
 * Switches both variants off before enabling the chosen one, so a single variant shows whichever
 * was left active by an earlier enable or the scene.
 */
#include "race/randamizer.hpp"

#include <spdlog/spdlog.h>

void Randamizer::OnEnable() {
    engine::Transform& self = transform();
    if (self.childCount() < 2) {
        spdlog::error("Randamizer on '{}' needs two variant children; has {}", name(),
                      self.childCount());
        return;
    }
    const int r = engine::Random::range(0, 2);
    self.getChild(0)->gameObject()->setActive(false);
    self.getChild(1)->gameObject()->setActive(false);
    self.getChild(r)->gameObject()->setActive(true);
}
