// Shows one of the two variants (children 0 and 1) of a roadside piece, chosen at random each
// time the piece is enabled.
#pragma once

#include "engine/engine.hpp"

class Randamizer : public engine::Behaviour {
  public:
    void OnEnable() override;
};
