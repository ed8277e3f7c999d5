// The road's centre line: a closed chain of quadratic Bezier segments sampled into points about
// 9 units apart. Everything that moves in a level positions itself by index into UniformPoints.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine.hpp"

class Path_Game : public engine::Behaviour {
  public:
    std::vector<engine::Vector3> path;  // control points p0, p1, p2, ...: odd count, at least 3
    int divisions = 0;                  // kept for the scene; the sampling does not use it
    bool Inscreatepoints = false;       // editor aid: rebuild `path` from the children
    static std::vector<engine::Vector3> UniformPoints;

    static engine::Vector3 GetPoint(engine::Vector3 p0, engine::Vector3 p1, engine::Vector3 p2,
                                    float t);
    // Fills UniformPoints from `path`. An unusable path (even count or fewer than 3 points) is
    // logged and leaves UniformPoints as it was; returns whether sampling happened.
    bool SetCurve();
    void SetPath();
    // Editor aid: `path` from the children's positions, in child order.
    void RebuildFromChildren();
    // Reads control points from a JSON file {"points": [[x, y, z], ...]}; false (logged) on a
    // missing or malformed file.
    bool LoadControlPoints(const std::filesystem::path& file);

    void Start() override;
};
