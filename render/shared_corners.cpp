#include "render/shared_corners.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace render {
namespace {

constexpr std::size_t kNarrowVertices = 65536;

// The words a corner is told apart by: its position, then its flat attributes.
using Words = std::array<std::uint32_t, 6>;

template <class V>
Words wordsOf(const V& v) {
    Words w{};
    std::memcpy(&w[0], &v.px, sizeof(float));
    std::memcpy(&w[1], &v.py, sizeof(float));
    std::memcpy(&w[2], &v.pz, sizeof(float));
    w[3] = v.normal;
    w[4] = std::uint32_t{v.r} | std::uint32_t{v.g} << 8 | std::uint32_t{v.b} << 16 |
           std::uint32_t{v.unused} << 24;
    w[5] = std::uint32_t{v.slot} | std::uint32_t{v.emissive} << 16;
    return w;
}

std::uint64_t hashWords(const Words& w, std::size_t count) {
    std::uint64_t h = 0x9e3779b97f4a7c15ull;
    for (std::size_t i = 0; i < count; ++i) {
        h = (h ^ w[i]) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    }
    return h;
}

// The vertex last made for each of 16384 hash buckets of a corner's first `count` words,
// so one look finds a match among the vertices made recently (a neighbouring quad's corners
// are a few dozen vertices back). A corner that misses gets a vertex of its own, which is
// never wrong, only larger.
class RecentCorners {
  public:
    explicit RecentCorners(std::size_t count) : count_(count) { slots_.fill(kNone); }

    // The vertex at or after `base` in `made` with these words, or kNone; `slot` is where a
    // new one goes.
    std::uint32_t find(const Words& w, const std::vector<UntexturedVertex>& made, std::size_t base,
                       std::uint32_t*& slot) {
        slot = &slots_[hashWords(w, count_) & (kBuckets - 1)];
        const std::uint32_t at = *slot;
        if (at == kNone || at < base) return kNone;
        const Words there = wordsOf(made[at]);
        return std::equal(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(count_), there.begin())
                   ? at
                   : kNone;
    }

    static constexpr std::uint32_t kNone = 0xffffffffu;

  private:
    static constexpr std::size_t kBuckets = 16384;
    std::array<std::uint32_t, kBuckets> slots_{};
    std::size_t count_;
};

}  // namespace

SharedCorners SharedCorners::share(const std::vector<PackedVertex>& vertices,
                                   const std::vector<std::uint32_t>& indices,
                                   std::size_t blockStep) {
    SharedCorners out;
    out.vertices.reserve(vertices.size());
    out.indices.resize(indices.size());
    out.blocks.push_back({0, 0});
    auto byPosition = std::make_unique<RecentCorners>(3);
    auto byCorner = std::make_unique<RecentCorners>(6);
    std::size_t largest = 0;  // vertices of the largest block
    std::size_t base = 0;     // the current block's first vertex
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (blockStep > 0 && i > 0 && i % blockStep == 0 &&
            out.vertices.size() - base + blockStep > kNarrowVertices) {
            largest = std::max(largest, out.vertices.size() - base);
            base = out.vertices.size();
            out.blocks.push_back({i, static_cast<std::uint32_t>(base)});
        }
        const PackedVertex& v = vertices[indices[i]];
        const Words w = wordsOf(v);
        // A triangle's last corner gives its flat attributes; the others only their position.
        const bool provoking = i % 3 == 2;
        std::uint32_t* slot = nullptr;
        std::uint32_t at = (provoking ? *byCorner : *byPosition).find(w, out.vertices, base, slot);
        if (at == RecentCorners::kNone) {
            at = static_cast<std::uint32_t>(out.vertices.size());
            out.vertices.push_back(
                {v.px, v.py, v.pz, v.normal, v.r, v.g, v.b, v.unused, v.slot, v.emissive});
            *slot = at;
            // The new vertex serves later corners of either kind.
            std::uint32_t* other = nullptr;
            if ((provoking ? *byPosition : *byCorner).find(w, out.vertices, base, other) ==
                RecentCorners::kNone)
                *other = at;
        }
        out.indices[i] = static_cast<std::uint32_t>(at - base);
    }
    out.narrow = std::max(largest, out.vertices.size() - base) <= kNarrowVertices;
    return out;
}

}  // namespace render
