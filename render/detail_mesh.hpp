// A large model (a stretch of roadside) split into cells of its floor plan, each cell built at
// two details: the renderer culls it cell by cell and draws the cells far from the camera at
// the lower detail. Both details share one vertex and index buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/math.hpp"
#include "render/mesh_builder.hpp"

namespace render {

struct DetailCell {
    // Index ranges (first index, index count) of the cell's triangles at each detail.
    std::uint32_t nearFirst = 0, nearCount = 0;
    std::uint32_t farFirst = 0, farCount = 0;
    // A sphere around the cell's triangles at both details, in the model's frame.
    engine::Vector3 centre;
    float radius = 0;
};

struct DetailMesh {
    MeshData mesh;  // the near detail's vertices, then the far one's
    std::vector<DetailCell> cells;

    // Splits both details into square cells of `cellSize` on the x-z plane (a triangle belongs
    // to the cell of its centroid). Every triangle of `near` lies in some cell's near range,
    // every triangle of `far` in its far range, in their original order within a cell.
    static DetailMesh split(const MeshData& near, const MeshData& far, float cellSize);
};

}  // namespace render
