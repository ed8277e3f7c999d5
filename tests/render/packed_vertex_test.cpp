// The GPU form of mesh vertices: each field read back the way OpenGL reads it lands on the
// original value, to the precision of its packed type.
#include "render/packed_vertex.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using render::PackedVertex;
using render::Vertex;

// What the GL reads from a half float (normal numbers and zero, the only ones packed).
float fromHalf(std::uint16_t h) {
    if ((h & 0x7c00) == 0) return 0;
    return std::ldexp(1.0f + static_cast<float>(h & 0x3ff) / 1024.0f, ((h >> 10) & 0x1f) - 15);
}

// What the GL reads from a signed normalized 10-bit field.
float fromSnorm10(std::uint32_t bits) {
    int v = static_cast<int>(bits & 0x3ff);
    if (v >= 512) v -= 1024;
    return std::max(static_cast<float>(v) / 511.0f, -1.0f);
}

// Half a step of each packed type, plus the float rounding of a value that lies on the half.
constexpr float kNormalStep = 0.5f / 511 + 1e-6f;
constexpr float kColourStep = 0.5f / 255 + 1e-6f;

TEST(PackedVertexTest, EveryFieldReadsBackToItsValue) {
    const float s = std::sqrt(1.0f / 3.0f);
    const std::vector<Vertex> in{
        {1.5f, -2.25f, 1e4f, 0, 1, 0, 0.47f, 0.45f, 0.41f, 0, 0, 0.25f, 1234.5f},
        {-3, 0, 7, s, -s, s, 1, 0, 0.5f, 1, 1, -0.5f, 0},
        {0, 0, 0, -1, 0, 0, 0.949f, 0.761f, 0.196f, 2, 0.35f, 0, 0},
        {0, 0, 0, 0, 0, -1, 0, 1, 1, 3, 0.8f, 1, 1},
    };
    const std::vector<PackedVertex> out = render::packVertices(in);
    ASSERT_EQ(out.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        SCOPED_TRACE(i);
        const Vertex& a = in[i];
        const PackedVertex& p = out[i];
        EXPECT_EQ(p.px, a.px);  // positions and uvs are not packed
        EXPECT_EQ(p.py, a.py);
        EXPECT_EQ(p.pz, a.pz);
        EXPECT_EQ(p.u, a.u);
        EXPECT_EQ(p.v, a.v);
        EXPECT_NEAR(fromSnorm10(p.normal), a.nx, kNormalStep);
        EXPECT_NEAR(fromSnorm10(p.normal >> 10), a.ny, kNormalStep);
        EXPECT_NEAR(fromSnorm10(p.normal >> 20), a.nz, kNormalStep);
        EXPECT_NEAR(p.r / 255.0f, a.r, kColourStep);
        EXPECT_NEAR(p.g / 255.0f, a.g, kColourStep);
        EXPECT_NEAR(p.b / 255.0f, a.b, kColourStep);
        EXPECT_EQ(fromHalf(p.slot), a.slot);  // the shader rounds it to a whole slot
        EXPECT_NEAR(fromHalf(p.emissive), a.emissive, a.emissive / 2048);
    }
}

TEST(PackedVertexTest, ValuesOutsideTheirRangeAreClampedNotWrapped) {
    Vertex v{};
    v.nx = 1.7f;
    v.ny = -3;
    v.r = 1.4f;
    v.g = -0.2f;
    v.emissive = -1;
    v.slot = 1e-6f;  // below the half's normal range
    const PackedVertex p = render::packVertices({v}).front();
    EXPECT_FLOAT_EQ(fromSnorm10(p.normal), 1);
    EXPECT_FLOAT_EQ(fromSnorm10(p.normal >> 10), -1);
    EXPECT_EQ(p.r, 255);
    EXPECT_EQ(p.g, 0);
    EXPECT_EQ(fromHalf(p.emissive), 0);
    EXPECT_EQ(fromHalf(p.slot), 0);
}

}  // namespace
