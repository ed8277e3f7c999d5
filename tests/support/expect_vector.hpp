// Component-wise closeness of two vectors, with a note naming what was compared.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/math.hpp"

inline void expectNear(engine::Vector3 a, engine::Vector3 b, const std::string& what,
                       float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}

inline void expectNear(engine::Vector3 a, engine::Vector3 b, float eps = 1e-4f) {
    expectNear(a, b, std::string(), eps);
}
