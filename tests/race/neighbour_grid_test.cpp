// The overtake pass's grid: a search around a point meets every vehicle closer than the cell
// size, wherever the vehicles are and however they moved since they were placed.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "race/neighbour_grid.hpp"

namespace {

TEST(NeighbourGrid, MeetsEveryVehicleWithinTheCellSize) {
    constexpr float kCell = 320.0f;
    std::mt19937 rng(11);
    struct Spread {
        const char* name;
        float extent;  // vehicles within +-extent on x and z
    };
    for (const Spread s : {Spread{"clustered", 100.0f}, Spread{"along a road", 5000.0f},
                           Spread{"around the origin", 700.0f}, Spread{"far out", 3e7f},
                           Spread{"past the outermost cells", 1e12f}}) {
        SCOPED_TRACE(s.name);
        std::uniform_real_distribution<float> pos(-s.extent, s.extent);
        std::vector<engine::Vector3> at(300);
        for (auto& p : at) p = {pos(rng), pos(rng) * 0.01f, pos(rng)};
        NeighbourGrid grid(kCell);
        grid.reset(static_cast<int>(at.size()));
        for (std::size_t i = 0; i < at.size(); ++i) grid.place(static_cast<int>(i), at[i]);
        // Some vehicles move after they were placed, as respawned ones do within a pass.
        for (std::size_t i = 0; i < at.size(); i += 7) {
            at[i] = {pos(rng), 0, pos(rng)};
            grid.place(static_cast<int>(i), at[i]);
        }
        for (std::size_t q = 0; q < at.size(); ++q) {
            std::multiset<int> met;
            grid.forEachNear(at[q], [&](int id) { met.insert(id); });
            for (std::size_t i = 0; i < at.size(); ++i) {
                const float d = (at[i] - at[q]).magnitude();
                if (d < kCell) {
                    EXPECT_EQ(met.count(static_cast<int>(i)), 1u) << q << " " << i;
                }
            }
            EXPECT_EQ(met.size(), std::set<int>(met.begin(), met.end()).size()) << "once each";
        }
    }
}

}  // namespace
