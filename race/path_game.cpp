#include "race/path_game.hpp"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/json_file.hpp"
#include "race/poly_creator.hpp"

using engine::Vector3;

std::vector<Vector3> Path_Game::UniformPoints;

namespace {

constexpr int kStepsPerSegment = 20000;
constexpr float kSpacing = 9.0f;

}  // namespace

Vector3 Path_Game::GetPoint(Vector3 p0, Vector3 p1, Vector3 p2, float t) {
    float u = 1.0f - t;
    return p0 * (u * u) + p1 * (2.0f * t * u) + p2 * (t * t);
}

bool Path_Game::SetCurve() {
    const size_t count = path.size();
    if (count < 3 || count % 2 == 0) {
        spdlog::error("road path needs an odd number of control points, at least 3; got {}", count);
        return false;
    }
    // Every level samples the same road: the points of the last path sampled are kept for the
    // life of the process and handed out again when the control points are the same, bit for
    // bit.
    static std::vector<Vector3> sampledPath, sampledPoints;
    if (sampledPath.size() == count &&
        std::memcmp(sampledPath.data(), path.data(), count * sizeof(Vector3)) == 0) {
        UniformPoints = sampledPoints;
        return true;
    }

    // The control polygon is never shorter than the curve, so this bounds the point count and
    // the list never grows while sampling.
    float polygon = 0;
    for (size_t i = 1; i < count; ++i) polygon += Vector3::distance(path[i - 1], path[i]);
    std::vector<Vector3> points;
    points.reserve(static_cast<size_t>(polygon / kSpacing) + 2);

    // A segment is walked in kStepsPerSegment steps of t, keeping each sample that is kSpacing
    // or more from the last kept point. A step moves the curve at most `reach` (the longest of
    // the segment's two control legs, doubled, per unit of t), so while the last sample is
    // short by some distance, the samples that cannot make it up are skipped; the kept samples
    // are computed exactly as when every step is tried.
    const float limit = kSpacing * kSpacing;
    Vector3 last = path[0];
    points.push_back(last);
    for (size_t i = 0; i + 1 < count; i += 2) {
        const Vector3 a = path[i], b = path[i + 1], c = path[i + 2];
        const double reach =
            2.0 * std::max(Vector3::distance(a, b), Vector3::distance(b, c)) / kStepsPerSegment;
        // Rounding of a sample and of its distance, with room to spare.
        const double largest = std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(a.z),
                                         std::fabs(b.x), std::fabs(b.y), std::fabs(b.z),
                                         std::fabs(c.x), std::fabs(c.y), std::fabs(c.z)});
        const double usable = (kSpacing - 1e-3 - 1e-4 * largest) / (1.0 + 1e-3);
        for (int j = 0; j < kStepsPerSegment;) {
            const float t = static_cast<float>(j) / static_cast<float>(kStepsPerSegment);
            const float u = 1.0f - t;
            const float wa = u * u, wb = 2.0f * t * u, wc = t * t;
            const float x = a.x * wa + b.x * wb + c.x * wc;
            const float y = a.y * wa + b.y * wb + c.y * wc;
            const float z = a.z * wa + b.z * wb + c.z * wc;
            const float dx = x - last.x, dy = y - last.y, dz = z - last.z;
            const float d2 = dx * dx + dy * dy + dz * dz;
            if (d2 >= limit) {
                last = {x, y, z};
                points.push_back(last);
            }
            const double room = usable - std::sqrt(static_cast<double>(d2 >= limit ? 0.0f : d2));
            int skip = 1;
            if (room > 0) {
                skip = reach > 0
                           ? static_cast<int>(std::min<double>(room / reach, kStepsPerSegment))
                           : kStepsPerSegment;
                skip = std::max(skip, 1);
            }
            j += skip;
        }
    }
    sampledPath = path;
    sampledPoints = points;
    UniformPoints = std::move(points);
    return true;
}

void Path_Game::SetPath() {
    if (PolyCreator::main) PolyCreator::main->CreateParallelVertexes(UniformPoints);
}

void Path_Game::RebuildFromChildren() {
    engine::Transform& self = transform();
    path.clear();
    path.reserve(static_cast<size_t>(self.childCount()));
    for (int i = 0; i < self.childCount(); ++i) path.push_back(self.getChild(i)->position());
}

bool Path_Game::LoadControlPoints(const std::filesystem::path& file) {
    engine::JsonFile f = engine::readJsonFile(file);
    if (!f.opened) {
        spdlog::error("road path: cannot open '{}'", file.string());
        return false;
    }
    if (!f.ok()) {
        spdlog::error("road path: '{}' is not valid JSON", file.string());
        return false;
    }
    // Coordinates stay well inside what float arithmetic along the road keeps exact enough.
    constexpr float kMaxCoordinate = 1e6f;
    const engine::JsonFields fields(f.doc, "road path: " + file.filename().string());
    if (!f.doc.is_object() || !fields.find("points") || !fields.find("points")->is_array()) {
        spdlog::error("road path: '{}' has no \"points\" array", file.string());
        return false;
    }
    std::vector<Vector3> points = fields.vec3s("points", {}, -kMaxCoordinate, kMaxCoordinate);
    if (points.size() != fields.find("points")->size()) return false;  // logged
    path = std::move(points);
    return true;
}

void Path_Game::Start() {
    SetCurve();
    SetPath();
}
