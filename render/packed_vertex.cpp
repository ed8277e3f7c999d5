/*
 * Converts mesh vertices to their packed form and tells OpenGL how to read them back.
 * packVertices() encodes the fields through the small helpers, and setPackedVertexLayout()
 * declares matching types and offsets, so a change to one encoding needs the same change in the
 * other.
 */
#include "render/packed_vertex.hpp"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace render {
namespace {

std::uint32_t packNormal(float x, float y, float z) {
    // Masking to ten bits keeps a negative value's two's complement sign from spilling into its
    // neighbours: -1 becomes -511, stored as 0x201.
    auto bits = [](float f) {
        const long q = std::lround(std::clamp(f, -1.0f, 1.0f) * 511.0f);
        return static_cast<std::uint32_t>(q) & 0x3ffu;
    };
    return bits(x) | bits(y) << 10 | bits(z) << 20;
}

std::uint8_t packUnit(float f) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f));
}

// A half float of f in 0..2048 (exact for the slots' whole numbers); 0 below the half's
// smallest normal value, and for anything not above 0.
std::uint16_t packHalf(float f) {
    // Written as a negated test so that NaN also gives 0.
    if (!(f > 0)) return 0;
    int e = 0;
    const float m = std::frexp(std::min(f, 2048.0f), &e);  // f = m * 2^e, m in [0.5, 1)
    if (e < -13) return 0;
    const long mantissa = std::lround((m * 2 - 1) * 1024);  // 1024 carries into the exponent
    // For 3, m is 0.75 and e is 2, so the exponent field is 16 and the mantissa 512: 0x4200.
    return static_cast<std::uint16_t>(((e + 14) << 10) + mantissa);
}

}  // namespace

std::vector<PackedVertex> packVertices(const std::vector<Vertex>& vertices) {
    std::vector<PackedVertex> out(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
        const Vertex& v = vertices[i];
        out[i] = {v.px,
                  v.py,
                  v.pz,
                  packNormal(v.nx, v.ny, v.nz),
                  packUnit(v.r),
                  packUnit(v.g),
                  packUnit(v.b),
                  0,
                  packHalf(v.slot),
                  packHalf(v.emissive),
                  v.u,
                  v.v};
    }
    return out;
}

void setPackedVertexLayout(int stride) {
    const auto step = static_cast<GLsizei>(stride);
    auto at = [](size_t offset) { return reinterpret_cast<void*>(offset); };
    for (GLuint i = 0; i < 5; ++i) glEnableVertexAttribArray(i);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, step, at(offsetof(PackedVertex, px)));
    // OpenGL accepts this packed type only with four components; the top two bits stay 0 and the
    // shader's vec3 ignores them.
    glVertexAttribPointer(1, 4, GL_INT_2_10_10_10_REV, GL_TRUE, step,
                          at(offsetof(PackedVertex, normal)));
    glVertexAttribPointer(2, 3, GL_UNSIGNED_BYTE, GL_TRUE, step, at(offsetof(PackedVertex, r)));
    glVertexAttribPointer(3, 2, GL_HALF_FLOAT, GL_FALSE, step, at(offsetof(PackedVertex, slot)));
    glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, step, at(offsetof(PackedVertex, u)));
}

}  // namespace render
