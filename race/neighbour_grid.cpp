#include "race/neighbour_grid.hpp"

#include <algorithm>
#include <cmath>

namespace {
// Cell coordinates are kept well inside 32 bits so keys never collide; positions past that
// (a body thrown far off the road) share the outermost cells.
constexpr double kMaxCoord = 1 << 30;
}  // namespace

void NeighbourGrid::reset(int count) {
    for (auto& [k, ids] : cells_) ids.clear();
    cellOf_.assign(static_cast<std::size_t>(std::max(count, 0)), 0);
    placed_.assign(static_cast<std::size_t>(std::max(count, 0)), false);
}

std::int64_t NeighbourGrid::coord(float v) const {
    const double c = std::floor(static_cast<double>(v) / static_cast<double>(cell_));
    if (!(c > -kMaxCoord)) return static_cast<std::int64_t>(-kMaxCoord);  // also NaN
    if (c > kMaxCoord) return static_cast<std::int64_t>(kMaxCoord);
    return static_cast<std::int64_t>(c);
}

void NeighbourGrid::place(int id, engine::Vector3 p) {
    if (id < 0 || static_cast<std::size_t>(id) >= cellOf_.size()) return;
    const auto i = static_cast<std::size_t>(id);
    const std::int64_t k = key(coord(p.x), coord(p.z));
    if (placed_[i]) {
        if (cellOf_[i] == k) return;
        std::erase(cells_[cellOf_[i]], id);
    }
    cells_[k].push_back(id);
    cellOf_[i] = k;
    placed_[i] = true;
}
