#include "race/neighbour_grid.hpp"

#include <algorithm>

namespace {
// Cell coordinates are kept well inside 32 bits so keys never collide; positions past that
// (a body thrown far off the road) share the outermost cells.
constexpr double kMaxCoord = 1 << 30;
}  // namespace

void NeighbourGrid::reset(int count) {
    for (std::size_t c = 0; c < used_; ++c) cells_[c].ids.clear();
    used_ = 0;
    if (++pass_ == 0) {
        // The pass count wrapped: forget the table's slots for good.
        for (Slot& slot : slots_) slot.pass = 0;
        pass_ = 1;
    }
    cellOf_.assign(static_cast<std::size_t>(std::max(count, 0)), -1);
}

void NeighbourGrid::file(std::size_t c) {
    std::size_t s = slotOf(cells_[c].key);
    while (slots_[s].pass == pass_) s = (s + 1) & (slots_.size() - 1);
    slots_[s] = {cells_[c].key, pass_, static_cast<int>(c)};
}

std::int64_t NeighbourGrid::coord(float v) const {
    const double q = static_cast<double>(v) / static_cast<double>(cell_);
    if (!(q > -kMaxCoord)) return static_cast<std::int64_t>(-kMaxCoord);  // also NaN
    if (q >= kMaxCoord) return static_cast<std::int64_t>(kMaxCoord);
    // floor(q), exactly: the conversion truncates towards zero, one less below zero unless q is
    // whole (std::floor is a library call on this target).
    const auto t = static_cast<std::int64_t>(q);
    return static_cast<double>(t) > q ? t - 1 : t;
}

void NeighbourGrid::place(int id, engine::Vector3 p) {
    if (id < 0 || static_cast<std::size_t>(id) >= cellOf_.size()) return;
    const auto i = static_cast<std::size_t>(id);
    const std::int64_t k = key(coord(p.x), coord(p.z));
    if (cellOf_[i] >= 0) {
        Cell& was = cells_[static_cast<std::size_t>(cellOf_[i])];
        if (was.key == k) return;
        std::erase(was.ids, id);
    }
    int c = find(k);
    if (c < 0) {
        if (used_ == cells_.size()) cells_.emplace_back();
        c = static_cast<int>(used_++);
        cells_[static_cast<std::size_t>(c)].key = k;
        cells_[static_cast<std::size_t>(c)].ids.clear();
        if (used_ * 2 > slots_.size()) {
            // Twice the slots, every cell in use filed again.
            slots_.assign(slots_.size() * 2, Slot{});
            for (std::size_t u = 0; u < used_; ++u) file(u);
        } else {
            file(static_cast<std::size_t>(c));
        }
    }
    cells_[static_cast<std::size_t>(c)].ids.push_back(id);
    cellOf_[i] = c;
}
