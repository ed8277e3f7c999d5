/*
 * Turns simple shapes into flat-shaded triangles appended to a MeshData. The larger shapes work
 * out corner points, choose a winding by testing the face normal against an outward direction, and
 * hand over to quad or triangle, which compute the normal and call push. Each face gets vertices
 * of its own, so edges stay hard. Colour, slot and emission are builder state that push copies
 * into a vertex, so they must be set before the shape they apply to.
 */
#include "render/mesh_builder.hpp"

#include <cmath>

namespace render {

using engine::Color;
using engine::Vector2;
using engine::Vector3;

Vector3 MeshData::boundsMin() const {
    if (vertices.empty()) return {};
    // Starting from a real vertex rather than from zero keeps the origin out of the bounds of a
    // mesh that lies away from it.
    Vector3 lo{vertices[0].px, vertices[0].py, vertices[0].pz};
    for (const auto& v : vertices)
        lo = {std::min(lo.x, v.px), std::min(lo.y, v.py), std::min(lo.z, v.pz)};
    return lo;
}

Vector3 MeshData::boundsMax() const {
    if (vertices.empty()) return {};
    Vector3 hi{vertices[0].px, vertices[0].py, vertices[0].pz};
    for (const auto& v : vertices)
        hi = {std::max(hi.x, v.px), std::max(hi.y, v.py), std::max(hi.z, v.pz)};
    return hi;
}

MeshBuilder& MeshBuilder::color(Color c, Slot slot) {
    color_ = c;
    slot_ = slot;
    return *this;
}

MeshBuilder& MeshBuilder::slot(Slot s) {
    slot_ = s;
    return *this;
}

MeshBuilder& MeshBuilder::emissive(float e) {
    emissive_ = e;
    return *this;
}

// The values follow the field order of Vertex, because the braces fill it by position; a new field
// there needs a matching entry here.
void MeshBuilder::push(Vector3 p, Vector3 n, float u, float v) {
    out_.vertices.push_back({p.x, p.y, p.z, n.x, n.y, n.z, color_.r, color_.g, color_.b,
                             static_cast<float>(slot_), emissive_, u, v});
}

void MeshBuilder::triangle(Vector3 a, Vector3 b, Vector3 c) {
    Vector3 n = Vector3::cross(b - a, c - a).normalized();
    // Indices count from the start of the whole mesh, so the vertex count is taken before the
    // three pushes.
    auto base = static_cast<std::uint32_t>(out_.vertices.size());
    push(a, n);
    push(b, n);
    push(c, n);
    out_.indices.insert(out_.indices.end(), {base, base + 1, base + 2});
}

void MeshBuilder::quad(Vector3 a, Vector3 b, Vector3 c, Vector3 d) {
    Vector3 n = Vector3::cross(b - a, c - a);
    // If a, b and c lie on one line, or two of them coincide, their cross product is zero. The
    // other half of the quad, a, c, d, then supplies the normal.
    if (n.sqrMagnitude() < 1e-12f) n = Vector3::cross(c - a, d - a);
    n = n.normalized();
    auto base = static_cast<std::uint32_t>(out_.vertices.size());
    push(a, n, 0, 0);
    push(b, n, 1, 0);
    push(c, n, 1, 1);
    push(d, n, 0, 1);
    out_.indices.insert(out_.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

void MeshBuilder::quadFacing(Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 outward) {
    if (Vector3::dot(Vector3::cross(b - a, c - a), outward) >= 0)
        quad(a, b, c, d);
    else
        quad(a, d, c, b);
}

void MeshBuilder::boxMinMax(Vector3 lo, Vector3 hi) {
    box((lo + hi) * 0.5f, (hi - lo) * 0.5f);
}

// Builds the box around the origin first, so a face's middle is also its outward direction, then
// turns it and moves it to c. The vertex count has to be taken before the first face, or
// transformSince would miss part of the box.
void MeshBuilder::box(Vector3 c, Vector3 h, float yawDegrees) {
    size_t first = mark();
    // Each face is wound so its normal points away from the centre.
    Vector3 p[8] = {{-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {h.x, h.y, -h.z}, {-h.x, h.y, -h.z},
                    {-h.x, -h.y, h.z},  {h.x, -h.y, h.z},  {h.x, h.y, h.z},  {-h.x, h.y, h.z}};
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 4, 7, 3},
                             {1, 2, 6, 5}, {3, 7, 6, 2}, {0, 1, 5, 4}};
    for (const auto& f : faces) {
        Vector3 a = p[f[0]], b = p[f[1]], cc = p[f[2]], d = p[f[3]];
        Vector3 mid = (a + cc) * 0.5f;
        if (Vector3::dot(Vector3::cross(b - a, cc - a), mid) >= 0) {
            quad(a, b, cc, d);
        } else {
            quad(a, d, cc, b);
        }
    }
    transformSince(first, yawDegrees, c);
}

// Closes the two ends with triangle fans around the mean of the points and joins them with one
// quad per outline edge. x0 must be the smaller x, since the cap there is turned towards -x. Fewer
// than three points add nothing.
void MeshBuilder::profile(const std::vector<Vector2>& zy, float x0, float x1) {
    if (zy.size() < 3) return;
    const size_t n = zy.size();
    // Side caps as fans; the outline's winding decides which way they face, so orient each.
    Vector3 centroid{};
    for (auto p : zy) centroid += Vector3{0, p.y, p.x};
    centroid = centroid / static_cast<float>(n);
    for (float x : {x0, x1}) {
        Vector3 outward = x == x0 ? Vector3{-1, 0, 0} : Vector3{1, 0, 0};
        Vector3 c{x, centroid.y, centroid.z};
        for (size_t i = 0; i < n; ++i) {
            Vector3 a{x, zy[i].y, zy[i].x};
            Vector3 b{x, zy[(i + 1) % n].y, zy[(i + 1) % n].x};
            if (Vector3::dot(Vector3::cross(a - c, b - c), outward) >= 0) {
                triangle(c, a, b);
            } else {
                triangle(c, b, a);
            }
        }
    }
    // Around the outline, each side facing away from the inside: to the outline's right when
    // it runs anticlockwise (z right, y up), else to its left. (Which side the centroid lies
    // on says nothing for a side of a dented outline, such as a bonnet below the windscreen.)
    float twiceArea = 0;
    for (size_t i = 0; i < n; ++i) {
        Vector2 p = zy[i], q = zy[(i + 1) % n];
        // The shoelace sum: positive for an anticlockwise outline, negative for a clockwise one.
        // The square (0,0), (1,0), (1,1), (0,1) gives 0 + 1 + 1 + 0 = 2, twice its area.
        twiceArea += p.x * q.y - q.x * p.y;
    }
    const float turn = twiceArea >= 0 ? 1.0f : -1.0f;
    for (size_t i = 0; i < n; ++i) {
        Vector2 p = zy[i], q = zy[(i + 1) % n];
        Vector3 a{x0, p.y, p.x}, b{x0, q.y, q.x}, c{x1, q.y, q.x}, d{x1, p.y, p.x};
        // For the bottom edge of that square, p = (0,0) and q = (1,0), the vector is (0, -1, 0),
        // which points down and out.
        quadFacing(a, b, c, d, Vector3{0, -(q.x - p.x), q.y - p.y} * turn);
    }
}

void MeshBuilder::cylinder(Vector3 a, Vector3 b, float radius, int sides) {
    Vector3 axis = (b - a).normalized();
    // The helper must not be parallel to the axis, or the cross product below would vanish; a
    // nearly vertical axis therefore takes the x direction.
    Vector3 ref = std::fabs(axis.y) < 0.9f ? Vector3::up() : Vector3::right();
    Vector3 u = Vector3::cross(axis, ref).normalized();
    Vector3 v = Vector3::cross(axis, u).normalized();
    auto ring = [&](int i, Vector3 c) {
        float t = 2 * engine::kPi * static_cast<float>(i) / static_cast<float>(sides);
        return c + (u * std::cos(t) + v * std::sin(t)) * radius;
    };
    for (int i = 0; i < sides; ++i) {
        Vector3 a0 = ring(i, a), a1 = ring(i + 1, a), b0 = ring(i, b), b1 = ring(i + 1, b);
        Vector3 mid = (a0 + b1) * 0.5f;
        // The point on the axis level with the face's middle, so that mid - centre points straight
        // out from the axis.
        Vector3 centre = a + axis * Vector3::dot(mid - a, axis);
        if (Vector3::dot(Vector3::cross(a1 - a0, b1 - a0), mid - centre) >= 0) {
            quad(a0, a1, b1, b0);
        } else {
            quad(a0, b0, b1, a1);
        }
        // Caps.
        if (Vector3::dot(Vector3::cross(a0 - a, a1 - a), -axis) >= 0) {
            triangle(a, a0, a1);
        } else {
            triangle(a, a1, a0);
        }
        if (Vector3::dot(Vector3::cross(b0 - b, b1 - b), axis) >= 0) {
            triangle(b, b0, b1);
        } else {
            triangle(b, b1, b0);
        }
    }
}

// Each step adds one slanted triangle to the tip and one triangle of the base disc, both turned
// outwards, so a cone of 8 sides has 16 triangles.
void MeshBuilder::cone(Vector3 base, Vector3 tip, float radius, int sides) {
    Vector3 axis = (tip - base).normalized();
    Vector3 ref = std::fabs(axis.y) < 0.9f ? Vector3::up() : Vector3::right();
    Vector3 u = Vector3::cross(axis, ref).normalized();
    Vector3 v = Vector3::cross(axis, u).normalized();
    for (int i = 0; i < sides; ++i) {
        float t0 = 2 * engine::kPi * static_cast<float>(i) / static_cast<float>(sides);
        float t1 = 2 * engine::kPi * static_cast<float>(i + 1) / static_cast<float>(sides);
        Vector3 p0 = base + (u * std::cos(t0) + v * std::sin(t0)) * radius;
        Vector3 p1 = base + (u * std::cos(t1) + v * std::sin(t1)) * radius;
        Vector3 mid = (p0 + p1) * 0.5f;
        if (Vector3::dot(Vector3::cross(p1 - p0, tip - p0), mid - base) >= 0) {
            triangle(p0, p1, tip);
        } else {
            triangle(p0, tip, p1);
        }
        if (Vector3::dot(Vector3::cross(p0 - base, p1 - base), -axis) >= 0) {
            triangle(base, p0, p1);
        } else {
            triangle(base, p1, p0);
        }
    }
}

// Rings run from the top pole (ring 0) to the bottom one, and segments run around y. The first and
// last ring shrink to a point at the pole, so they are made of triangles and the rings between
// them of quads. At least 2 rings are needed: with 1, the first branch would join the two poles
// directly. With 5 rings and 8 segments there are 8 + 8 + 3 * 8 * 2 = 64 triangles.
void MeshBuilder::sphere(Vector3 c, Vector3 r, int rings, int segments) {
    auto point = [&](int ring, int seg) {
        float phi = engine::kPi * static_cast<float>(ring) / static_cast<float>(rings);
        float th = 2 * engine::kPi * static_cast<float>(seg) / static_cast<float>(segments);
        return Vector3{std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th)};
    };
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            Vector3 a = point(i, j), b = point(i + 1, j), d = point(i, j + 1),
                    e = point(i + 1, j + 1);
            auto s = [&](Vector3 p) { return c + Vector3::scale(p, r); };
            // Taken on the unit sphere around the origin, where a point is its own outward
            // direction; the offset c cancels out in the differences below.
            Vector3 mid = (a + e) * 0.5f;
            if (i == 0) {
                if (Vector3::dot(Vector3::cross(s(b) - s(a), s(e) - s(a)), mid) >= 0)
                    triangle(s(a), s(b), s(e));
                else
                    triangle(s(a), s(e), s(b));
            } else if (i == rings - 1) {
                if (Vector3::dot(Vector3::cross(s(b) - s(a), s(d) - s(a)), mid) >= 0)
                    triangle(s(a), s(b), s(d));
                else
                    triangle(s(a), s(d), s(b));
            } else if (Vector3::dot(Vector3::cross(s(b) - s(a), s(e) - s(a)), mid) >= 0) {
                quad(s(a), s(b), s(e), s(d));
            } else {
                quad(s(a), s(d), s(e), s(b));
            }
        }
}

// Turns about the y axis through the origin and then moves, so shapes meant to spin in place must
// be built around the origin. Normals are turned but not moved, and indices stay valid because no
// vertex changes its place in the list.
void MeshBuilder::transformSince(size_t first, float yawDegrees, Vector3 offset) {
    engine::Quaternion q = engine::Quaternion::angleAxis(yawDegrees, Vector3::up());
    for (size_t i = first; i < out_.vertices.size(); ++i) {
        Vertex& v = out_.vertices[i];
        Vector3 p = q * Vector3{v.px, v.py, v.pz} + offset;
        Vector3 n = q * Vector3{v.nx, v.ny, v.nz};
        v.px = p.x;
        v.py = p.y;
        v.pz = p.z;
        v.nx = n.x;
        v.ny = n.y;
        v.nz = n.z;
    }
}

}  // namespace render
