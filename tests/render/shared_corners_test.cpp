// Flat-shaded meshes with shared corners draw the same triangles: every corner keeps its exact
// position, every triangle's last corner its flat attributes, and every index fits 16 bits
// when blocks may start at chunk boundaries.
#include "render/shared_corners.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "render/mesh_builder.hpp"

namespace {

using engine::Color;
using engine::Vector3;
using render::PackedVertex;
using render::SharedCorners;

bool samePosition(const PackedVertex& a, const render::UntexturedVertex& b) {
    return std::memcmp(&a.px, &b.px, 3 * sizeof(float)) == 0;
}

bool sameFlatAttributes(const PackedVertex& a, const render::UntexturedVertex& b) {
    return a.normal == b.normal && a.r == b.r && a.g == b.g && a.b == b.b && a.slot == b.slot &&
           a.emissive == b.emissive;
}

// What each corner of `shared` draws against what it drew before.
void expectSameTriangles(const render::MeshData& mesh, const SharedCorners& shared) {
    const std::vector<PackedVertex> before = render::packVertices(mesh.vertices);
    ASSERT_EQ(shared.indices.size(), mesh.indices.size());
    ASSERT_FALSE(shared.blocks.empty());
    ASSERT_EQ(shared.blocks[0].firstIndex, 0u);
    size_t block = 0;
    for (size_t i = 0; i < mesh.indices.size(); ++i) {
        while (block + 1 < shared.blocks.size() && shared.blocks[block + 1].firstIndex <= i)
            ++block;
        const size_t at = shared.blocks[block].baseVertex + size_t{shared.indices[i]};
        ASSERT_LT(at, shared.vertices.size()) << "corner " << i;
        const PackedVertex& was = before[mesh.indices[i]];
        const render::UntexturedVertex& now = shared.vertices[at];
        EXPECT_TRUE(samePosition(was, now)) << "corner " << i;
        if (i % 3 == 2) {
            EXPECT_TRUE(sameFlatAttributes(was, now)) << "last corner " << i;
        }
        if (shared.narrow) {
            EXPECT_LT(shared.indices[i], 65536u) << "corner " << i;
        }
    }
}

TEST(SharedCornersTest, NeighbouringQuadsShareWhatTheirTrianglesDoNotTellApart) {
    // Two quads with the edge (0,0,1)-(1,0,1) in common; the second one as the case says.
    struct Case {
        const char* what;
        float secondY;  // height of the second quad's far edge: 0 lies in the first one's plane
        Color secondColour;
        size_t vertices;
    };
    const Color grey{0.5f, 0.5f, 0.5f};
    const Case cases[] = {
        // The second quad's first triangle ends on a corner of its own; its second one ends on
        // the common edge, where the first quad's last corner stands with the same normal.
        {"in one plane, one colour", 0, grey, 6},
        {"folded along the edge", 0.5f, grey, 7},
        {"in one plane, another colour", 0, Color{0.2f, 0.6f, 0.2f}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        render::MeshData mesh;
        render::MeshBuilder b(mesh);
        b.color(grey);
        b.quad({0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0});
        b.color(c.secondColour);
        b.quad({0, 0, 1}, {0, c.secondY, 2}, {1, c.secondY, 2}, {1, 0, 1});
        const SharedCorners shared = SharedCorners::share(render::packVertices(mesh.vertices),
                                                          mesh.indices, /*blockStep=*/0);
        EXPECT_EQ(shared.vertices.size(), c.vertices);
        EXPECT_TRUE(shared.narrow);
        expectSameTriangles(mesh, shared);
    }
}

TEST(SharedCornersTest, BlocksKeepEveryIndexWithin16Bits) {
    // 20000 quads apart from each other: 80000 vertices, none to share.
    render::MeshData mesh;
    render::MeshBuilder b(mesh);
    for (int i = 0; i < 20000; ++i) {
        const auto x = static_cast<float>(i % 200), z = static_cast<float>(i / 200);
        b.quad({x, 0, z}, {x, 0, z + 0.5f}, {x + 0.5f, 0, z + 0.5f}, {x + 0.5f, 0, z});
    }
    const std::vector<PackedVertex> packed = render::packVertices(mesh.vertices);
    const size_t step = 6 * 512;  // a chunk of 1024 triangles
    const SharedCorners inBlocks = SharedCorners::share(packed, mesh.indices, step);
    EXPECT_TRUE(inBlocks.narrow);
    EXPECT_EQ(inBlocks.vertices.size(), 80000u);
    ASSERT_EQ(inBlocks.blocks.size(), 2u);
    EXPECT_EQ(inBlocks.blocks[1].firstIndex % step, 0u) << "a block starts with a chunk";
    expectSameTriangles(mesh, inBlocks);

    const SharedCorners whole = SharedCorners::share(packed, mesh.indices, /*blockStep=*/0);
    EXPECT_FALSE(whole.narrow) << "one block past 65536 vertices needs 32-bit indices";
    EXPECT_EQ(whole.blocks.size(), 1u);
    expectSameTriangles(mesh, whole);
}

}  // namespace
