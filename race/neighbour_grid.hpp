// Vehicles bucketed by ground position (x, z) in square cells, so a search for the vehicles
// within one cell size of a point looks at the 3 x 3 cells around it instead of every vehicle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/math.hpp"

class NeighbourGrid {
  public:
    // `cell` must be at least the largest search radius.
    explicit NeighbourGrid(float cell) : cell_(cell) {}

    // Forgets every vehicle; ids 0 to count - 1 can then be placed.
    void reset(int count);
    // Puts vehicle `id` in the cell of `p`, moving it out of the cell it was in.
    void place(int id, engine::Vector3 p);
    // Calls f(id) for every placed vehicle in the cells around `p`: every vehicle closer to
    // `p` than the cell size, and some farther ones, in no particular order.
    template <class F>
    void forEachNear(engine::Vector3 p, F&& f) const {
        const std::int64_t cx = coord(p.x), cz = coord(p.z);
        for (std::int64_t x = cx - 1; x <= cx + 1; ++x) {
            for (std::int64_t z = cz - 1; z <= cz + 1; ++z) {
                const int c = find(key(x, z));
                if (c < 0) continue;
                for (const int id : cells_[static_cast<std::size_t>(c)].ids) f(id);
            }
        }
    }

  private:
    std::int64_t coord(float v) const;
    static std::int64_t key(std::int64_t x, std::int64_t z) { return (x << 32) ^ (z & 0xffffffff); }
    // The index of the cell with this key among those in use, or -1.
    int find(std::int64_t k) const {
        for (std::size_t s = slotOf(k);; s = (s + 1) & (slots_.size() - 1)) {
            const Slot& slot = slots_[s];
            if (slot.pass != pass_) return -1;
            if (slot.key == k) return slot.cell;
        }
    }
    std::size_t slotOf(std::int64_t k) const {
        const auto h = static_cast<std::uint64_t>(k) * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(h >> 40) & (slots_.size() - 1);
    }
    // Files cell `c` under its key (the table has room: it is kept at most half full).
    void file(std::size_t c);

    struct Cell {
        std::int64_t key = 0;
        std::vector<int> ids;
    };
    // An open-addressed table from a cell's key to its index; slots of earlier passes count as
    // empty, so a pass starts with no clearing.
    struct Slot {
        std::int64_t key = 0;
        std::uint32_t pass = 0;
        int cell = -1;
    };
    float cell_;
    // The cells in use this pass are the first `used_`; later ones keep their storage.
    std::vector<Cell> cells_;
    std::size_t used_ = 0;
    std::vector<Slot> slots_ = std::vector<Slot>(64);  // a power of two
    std::uint32_t pass_ = 1;
    std::vector<int> cellOf_;  // by id: its cell's index, -1 while not placed
};
