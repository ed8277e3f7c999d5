// What a mesh vertex takes on the GPU: 32 bytes instead of the 52 of a MeshData vertex, so the
// driver's copy of the road's strips and the models is 40% smaller (llvmpipe keeps every vertex
// buffer in ordinary memory). Position and uv stay floats; the normal becomes three signed
// 10-bit fractions, the colour unsigned byte fractions, the slot and the glow half floats. The
// mesh shaders still read every attribute as floats, at the locations they always had.
#pragma once

#include <cstdint>
#include <vector>

#include "render/mesh_builder.hpp"

namespace render {

struct PackedVertex {
    float px, py, pz;
    std::uint32_t normal;  // x | y << 10 | z << 20, each a signed 10-bit fraction
    std::uint8_t r, g, b, unused;
    std::uint16_t slot, emissive;  // half floats
    float u, v;
};
static_assert(sizeof(PackedVertex) == 32);

// A PackedVertex without its uv, for meshes drawn only by the programs without a texture,
// which read none: 24 bytes.
struct UntexturedVertex {
    float px, py, pz;
    std::uint32_t normal;
    std::uint8_t r, g, b, unused;
    std::uint16_t slot, emissive;
};
static_assert(sizeof(UntexturedVertex) == 24);

// The vertices as the GPU gets them; colours and glow are clamped to 0..1, normals to -1..1.
std::vector<PackedVertex> packVertices(const std::vector<Vertex>& vertices);

// Points the bound vertex array's attributes 0-4 (position, normal, colour, slot and glow, uv)
// at the bound buffer of PackedVertex, or of UntexturedVertex with its stride. The attributes
// keep their places either way, so the driver shades both with one build of each program;
// the uv of an UntexturedVertex reads what follows it (the next vertex's position, and 8 bytes
// more at the buffer's end), which no program that draws it reads. Needs a current OpenGL 3.3
// context.
void setPackedVertexLayout(int stride = sizeof(PackedVertex));

}  // namespace render
