// Vehicles bucketed by ground position (x, z) in square cells, so a search for the vehicles
// within one cell size of a point looks at the 3 x 3 cells around it instead of every vehicle.
#pragma once

#include <cstdint>
#include <unordered_map>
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
                const auto it = cells_.find(key(x, z));
                if (it == cells_.end()) continue;
                for (const int id : it->second) f(id);
            }
        }
    }

  private:
    std::int64_t coord(float v) const;
    static std::int64_t key(std::int64_t x, std::int64_t z) { return (x << 32) ^ (z & 0xffffffff); }

    float cell_;
    std::unordered_map<std::int64_t, std::vector<int>> cells_;
    std::vector<std::int64_t> cellOf_;  // by id: the key of its cell, when placed
    std::vector<bool> placed_;
};
