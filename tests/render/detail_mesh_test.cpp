// Splitting a model into cells at two details: every triangle of each detail lands in exactly
// one cell's range of that detail, in the cell of its centroid, inside the cell's sphere.
#include "render/detail_mesh.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace {

using engine::Vector3;
using render::DetailCell;
using render::DetailMesh;
using render::MeshBuilder;
using render::MeshData;

// A triangle as its three corners, to compare triangles across index buffers.
using Corners = std::tuple<float, float, float, float, float, float, float, float, float>;

Corners corners(const MeshData& m, size_t t) {
    auto at = [&](size_t k) { return m.vertices[m.indices[t + k]]; };
    return {at(0).px, at(0).py, at(0).pz, at(1).px, at(1).py,
            at(1).pz, at(2).px, at(2).py, at(2).pz};
}

std::multiset<Corners> triangles(const MeshData& m, std::uint32_t first, std::uint32_t count) {
    std::multiset<Corners> out;
    for (size_t t = first; t < first + count; t += 3) out.insert(corners(m, t));
    return out;
}

// Boxes scattered over several cells, some straddling a cell edge, and a near and a far build
// of them that differ in what they hold.
MeshData scatter(bool far) {
    MeshData m;
    MeshBuilder b(m);
    const Vector3 spots[] = {{-45, 0, -5}, {-5, 1, 5}, {5, 0, 5}, {29.5f, 0, 31}, {70, 2, -70}};
    for (const Vector3& at : spots) {
        b.box(at, {1, 1, 1});
        if (!far) b.sphere(at + Vector3{0, 2, 0}, {1, 1, 1}, 3, 6);
    }
    if (far) b.box({100, 0, 100}, {2, 2, 2});  // a cell only the far detail has
    return m;
}

TEST(DetailMesh, EveryTriangleOnceInTheCellOfItsCentroid) {
    const MeshData nearData = scatter(false), farData = scatter(true);
    const float cell = 30;
    const DetailMesh split = DetailMesh::split(nearData, farData, cell);
    ASSERT_EQ(split.mesh.indices.size(), nearData.indices.size() + farData.indices.size());

    std::multiset<Corners> nearSeen, farSeen;
    for (const DetailCell& c : split.cells) {
        ASSERT_TRUE(c.nearCount > 0 || c.farCount > 0);
        std::set<std::pair<int, int>> keys;
        for (const auto& [first, count, seen] : {std::tuple{c.nearFirst, c.nearCount, &nearSeen},
                                                 std::tuple{c.farFirst, c.farCount, &farSeen}}) {
            for (size_t t = first; t < first + count; t += 3) {
                float cx = 0, cz = 0;
                for (size_t k = 0; k < 3; ++k) {
                    const auto& v = split.mesh.vertices[split.mesh.indices[t + k]];
                    cx += v.px / 3;
                    cz += v.pz / 3;
                    // Inside the cell's sphere.
                    const Vector3 d = Vector3{v.px, v.py, v.pz} - c.centre;
                    EXPECT_LE(d.magnitude(), c.radius + 1e-3f);
                }
                keys.insert({static_cast<int>(std::floor(cx / cell)),
                             static_cast<int>(std::floor(cz / cell))});
            }
            const auto tris = triangles(split.mesh, first, count);
            seen->insert(tris.begin(), tris.end());
        }
        EXPECT_EQ(keys.size(), 1u) << "one cell, one square of the floor plan";
    }
    EXPECT_EQ(nearSeen,
              triangles(nearData, 0, static_cast<std::uint32_t>(nearData.indices.size())));
    EXPECT_EQ(farSeen, triangles(farData, 0, static_cast<std::uint32_t>(farData.indices.size())));
}

TEST(DetailMesh, EmptyDetailsGiveNoCells) {
    const DetailMesh split = DetailMesh::split({}, {}, 30);
    EXPECT_TRUE(split.cells.empty());
    EXPECT_TRUE(split.mesh.empty());
    // A model with no far detail still splits its near one.
    const DetailMesh nearOnly = DetailMesh::split(scatter(false), {}, 30);
    ASSERT_FALSE(nearOnly.cells.empty());
    for (const DetailCell& c : nearOnly.cells) EXPECT_EQ(c.farCount, 0u);
}

}  // namespace
