// Fewer vertices for flat-shaded meshes drawn without a texture (the models and the roadside
// strips): llvmpipe keeps every vertex buffer in ordinary memory, and a flat quad has four
// corners of its own although most of them stand where a neighbour's corner stands.
//
// A triangle takes its normal, colour, slot and glow (the mesh shaders' flat outputs) from its
// last corner, the provoking vertex; its other corners only give their position (and their uv,
// which the programs without a texture never read). So a last corner may share a vertex with
// the same position and flat attributes, any other corner one with the same position, and the
// picture stays the same pixel for pixel: every triangle keeps its corners in their order, at
// their exact positions, with the flat attributes it had. The shared vertices keep no uv.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/packed_vertex.hpp"

namespace render {

struct SharedCorners {
    // Where a run of indices starts and the vertex its indices count from.
    struct Block {
        std::size_t firstIndex = 0;
        std::uint32_t baseVertex = 0;
    };

    std::vector<UntexturedVertex> vertices;
    // As many as were given, in the same order; each counts from its block's base vertex.
    std::vector<std::uint32_t> indices;
    std::vector<Block> blocks;  // in order; the first starts at index 0
    bool narrow = false;        // every index fits 16 bits

    // Shares the corners of the triangles `indices` (three a triangle) of `vertices` with
    // vertices made recently for earlier corners (one look each, in a table of the latest
    // ones; a corner that finds none gets a vertex of its own). With
    // `blockStep` > 0, a new block may start at any multiple of `blockStep` indices, and does
    // when the next step could take its block past 65536 vertices, so every index fits 16
    // bits; with 0 there is one block, narrow when it has at most 65536 vertices.
    static SharedCorners share(const std::vector<PackedVertex>& vertices,
                               const std::vector<std::uint32_t>& indices, std::size_t blockStep);
};

}  // namespace render
