// CPU-side triangle geometry for the procedural models: boxes, extruded side profiles,
// cylinders, cones and low-poly spheres, each vertex carrying its colour source. A vertex's
// slot says where its colour comes from when drawn: the object's body colour (times the vertex
// colour), its cabin colour, its cabin colour as tinted glass, or the fixed vertex colour.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/math.hpp"

namespace render {

enum class Slot : int { Body = 0, Cabin = 1, Glass = 2, Fixed = 3 };

struct Vertex {
    float px, py, pz;
    float nx, ny, nz;
    float r, g, b;
    float slot;      // a Slot value
    float emissive;  // 0 lit, 1 glows at full colour
    float u, v;
};

struct MeshData {
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;
    bool empty() const { return indices.empty(); }
    // Axis-aligned bounds of the vertices (zero when empty).
    engine::Vector3 boundsMin() const;
    engine::Vector3 boundsMax() const;
};

// Appends shapes to a MeshData with the current colour, slot and emission.
class MeshBuilder {
  public:
    explicit MeshBuilder(MeshData& out) : out_(out) {}

    MeshBuilder& color(engine::Color c, Slot slot = Slot::Fixed);
    MeshBuilder& slot(Slot s);
    MeshBuilder& emissive(float e);

    // A flat quad a, b, c, d (in order around its edge); the normal follows the winding.
    void quad(engine::Vector3 a, engine::Vector3 b, engine::Vector3 c, engine::Vector3 d);
    void triangle(engine::Vector3 a, engine::Vector3 b, engine::Vector3 c);
    // A flat quad wound so that its front faces `outward` (a mark on a face, seen from outside).
    void quadFacing(engine::Vector3 a, engine::Vector3 b, engine::Vector3 c, engine::Vector3 d,
                    engine::Vector3 outward);
    // An axis-aligned box from its centre and half extents, optionally turned about y.
    void box(engine::Vector3 center, engine::Vector3 half, float yawDegrees = 0);
    // A box between two corners.
    void boxMinMax(engine::Vector3 lo, engine::Vector3 hi);
    // A side profile (points as (z, y), in order around the outline, either way round; convex,
    // or at least seen whole from its centroid) extruded along x from x0 to x1.
    void profile(const std::vector<engine::Vector2>& zy, float x0, float x1);
    // A prism along an axis: `sides` faces, capped.
    void cylinder(engine::Vector3 a, engine::Vector3 b, float radius, int sides);
    // A cone from a base centre to a tip.
    void cone(engine::Vector3 base, engine::Vector3 tip, float radius, int sides);
    // A low-poly ellipsoid.
    void sphere(engine::Vector3 center, engine::Vector3 radii, int rings, int segments);

    // Everything appended after `first` vertex is moved by a yaw turn and an offset.
    size_t mark() const { return out_.vertices.size(); }
    void transformSince(size_t first, float yawDegrees, engine::Vector3 offset);

  private:
    void push(engine::Vector3 p, engine::Vector3 n, float u = 0, float v = 0);
    MeshData& out_;
    engine::Color color_ = engine::Color::white();
    Slot slot_ = Slot::Fixed;
    float emissive_ = 0;
};

}  // namespace render
