// Throws "test exception please ignore" on its first frame and then on every 61st, to check
// that crash reporting catches what escapes a frame step. Available to scenes; the shipped
// scenes do not carry it.
#pragma once

#include <cstdint>

#include "engine/object.hpp"

class CrashlyticsTester : public engine::Behaviour {
  public:
    std::int32_t updatesBeforeException = 0;

    void Start() override;
    void Update() override;
};
