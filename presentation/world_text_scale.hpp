// Makes the world texts under its object follow the object's scale: a world text is drawn at
// its character size whatever its transform's scale, so the tutorial overlay (grown from scale
// 0 when Play is pressed) scales each text's character size with it.
#pragma once

#include <vector>

#include "engine/components.hpp"
#include "engine/engine.hpp"

class WorldTextScale : public engine::Behaviour {
  public:
    void Awake() override;
    void LateUpdate() override;

  private:
    struct Entry {
        engine::Ref<engine::TextMesh> text;
        float size;
    };
    std::vector<Entry> texts_;
};
