/*
 * Sorts the triangles of both details into floor cells by centroid, then gives the cells of either
 * detail one common numbering. Each cell's triangles are written as one unbroken index run per
 * detail, while a box collects their corners. The boxes finally become the bounding spheres.
 */
#include "render/detail_mesh.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace render {

namespace {

using engine::Vector3;
using CellKey = std::pair<int, int>;  // x column, z row

struct CellBox {
    // Starts inside out so that the first vertex sets both corners. Each cell comes from at least
    // one triangle, so no box stays in this state.
    Vector3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    void add(const Vertex& v) {
        lo = {std::min(lo.x, v.px), std::min(lo.y, v.py), std::min(lo.z, v.pz)};
        hi = {std::max(hi.x, v.px), std::max(hi.y, v.py), std::max(hi.z, v.pz)};
    }
};

// Triangle numbers of one detail, by cell.
std::map<CellKey, std::vector<size_t>> byCell(const MeshData& m, float cellSize) {
    std::map<CellKey, std::vector<size_t>> cells;
    // An incomplete triangle at the end of the index list is skipped.
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        float x = 0, z = 0;
        for (size_t k = 0; k < 3; ++k) {
            const Vertex& v = m.vertices[m.indices[t + k]];
            x += v.px / 3;
            z += v.pz / 3;
        }
        // Rounding down keeps cells equal in size across zero: with cellSize 10, x = -3 falls in
        // column -1, while a plain cast would put it in column 0 together with x = 3.
        const CellKey key{static_cast<int>(std::floor(x / cellSize)),
                          static_cast<int>(std::floor(z / cellSize))};
        cells[key].push_back(t);
    }
    return cells;
}

}  // namespace

DetailMesh DetailMesh::split(const MeshData& near, const MeshData& far, float cellSize) {
    DetailMesh out;
    if (cellSize <= 0) cellSize = 1;
    const auto nearCells = byCell(near, cellSize), farCells = byCell(far, cellSize);
    std::map<CellKey, size_t> cellOf;
    for (const auto* cells : {&nearCells, &farCells})
        for (const auto& [key, tris] : *cells) cellOf.emplace(key, 0);
    size_t n = 0;
    // The map is ordered, so cells are numbered by x column, then by z row.
    for (auto& [key, index] : cellOf) index = n++;
    out.cells.resize(n);
    std::vector<CellBox> boxes(n);

    out.mesh.vertices = near.vertices;
    out.mesh.vertices.insert(out.mesh.vertices.end(), far.vertices.begin(), far.vertices.end());
    auto append = [&](const MeshData& m, const std::map<CellKey, std::vector<size_t>>& cells,
                      std::uint32_t base, bool isNear) {
        for (const auto& [key, tris] : cells) {
            DetailCell& c = out.cells[cellOf.at(key)];
            CellBox& box = boxes[cellOf.at(key)];
            // The range starts where the buffer ends now, so nothing else may append indices until
            // count is taken. A cell absent from this detail keeps its count of 0.
            const auto first = static_cast<std::uint32_t>(out.mesh.indices.size());
            for (size_t t : tris)
                for (size_t k = 0; k < 3; ++k) {
                    const std::uint32_t i = m.indices[t + k];
                    out.mesh.indices.push_back(base + i);
                    // Near and far corners go into the same box, so the sphere holds whichever
                    // detail is drawn.
                    box.add(m.vertices[i]);
                }
            const auto count = static_cast<std::uint32_t>(out.mesh.indices.size()) - first;
            (isNear ? c.nearFirst : c.farFirst) = first;
            (isNear ? c.nearCount : c.farCount) = count;
        }
    };
    append(near, nearCells, 0, true);
    // Far vertices follow the near ones in the buffer: with 100 near vertices, far index 5 becomes
    // 105.
    append(far, farCells, static_cast<std::uint32_t>(near.vertices.size()), false);
    for (size_t i = 0; i < n; ++i) {
        out.cells[i].centre = (boxes[i].lo + boxes[i].hi) * 0.5f;
        // Half the box diagonal reaches every corner: a box of 6 by 0 by 8 has diagonal 10 and
        // radius 5.
        out.cells[i].radius = (boxes[i].hi - boxes[i].lo).magnitude() * 0.5f;
    }
    return out;
}

}  // namespace render
