/*
 * Recomputes each size from the one recorded in Awake, so scaling never compounds: size 2 at world
 * scale 0.5 gives 1.
 */
#include "presentation/world_text_scale.hpp"

void WorldTextScale::Awake() {
    texts_.clear();
    for (engine::TextMesh* t : gameObject()->getComponentsInChildren<engine::TextMesh>(true))
        texts_.push_back({t, t->characterSize});
    LateUpdate();
}

void WorldTextScale::LateUpdate() {
    for (const Entry& e : texts_)
        if (engine::TextMesh* t = e.text.get())
            t->characterSize = e.size * t->transform().lossyScale().y;
}
