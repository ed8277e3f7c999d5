// Dresses a roadside piece in the current theme: picks the mesh texture by the roadside theme
// number before the first frame.
#pragma once

#include <string>
#include <vector>

#include "engine/components.hpp"
#include "engine/engine.hpp"

class Test : public engine::Behaviour {
  public:
    std::vector<std::string> textures;    // by theme number
    engine::MeshRenderer* mat = nullptr;  // the piece's own material

    void SetTexture(int no);

    void Start() override;
};
