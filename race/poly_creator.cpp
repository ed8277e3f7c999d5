/*
 * Turns road points into a closed strip mesh. The overload taking points adds one vertex on each
 * side of every point, repeats the first pair at the end, then calls CreatePoly, which derives
 * indices and texture coordinates and copies the lists into the MeshFilter's mesh. The result goes
 * into a record shared by the whole process, so a later call with identical input copies it
 * instead of building. Neither overload clears vertexlist, so vertices already there become part
 * of the same strip.
 */
#include "race/poly_creator.hpp"

#include <spdlog/spdlog.h>

#include <cstring>

using engine::Vector2;
using engine::Vector3;

PolyCreator* PolyCreator::main = nullptr;

namespace {

// Every level lays the same road: the mesh built from the last points is kept for the life of
// the process and handed out again when the points and the width are the same, bit for bit.
struct BuiltRoad {
    std::vector<Vector3> points;
    float dist = 0;
    std::vector<Vector3> vertices;
    std::vector<int> indices;
    std::vector<Vector2> uv;
    std::vector<Vector3> normals, tangents;

    // The vertex check rejects the record before its first build. Comparing bytes means 0.0 and
    // -0.0 count as different, which only costs a rebuild.
    bool builtFrom(const std::vector<Vector3>& p, float d) const {
        return !vertices.empty() && points.size() == p.size() &&
               std::memcmp(&dist, &d, sizeof d) == 0 &&
               std::memcmp(points.data(), p.data(), p.size() * sizeof(Vector3)) == 0;
    }
};

BuiltRoad& lastRoad() {
    static BuiltRoad road;
    return road;
}

}  // namespace

void PolyCreator::Awake() {
    main = this;
    auto* filter = getComponent<engine::MeshFilter>();
    if (!filter) filter = gameObject()->addComponent<engine::MeshFilter>();
    _ms = &filter->mesh;
    if (auto* renderer = getComponent<engine::MeshRenderer>()) renderer->model = "road";
}

void PolyCreator::OnDestroy() {
    // A newer instance may already have taken over main in its Awake; the check keeps this one
    // from clearing that registration.
    if (main == this) main = nullptr;
}

void PolyCreator::CreateParallelVertexes(const std::vector<Vector3>& points) {
    if (points.size() < 2) {
        spdlog::error("road mesh needs at least 2 points; got {}", points.size());
        return;
    }
    const size_t first = vertexlist.size();
    BuiltRoad& built = lastRoad();
    // The record holds a whole mesh, so it can stand in only when nothing was in vertexlist before
    // this call.
    if (first == 0 && built.builtFrom(points, dist)) {
        vertexlist = built.vertices;
        indexlist = built.indices;
        uvlist = built.uv;
        engine::Mesh& mesh = meshOf();
        mesh.vertices = vertexlist;
        mesh.triangles = indexlist;
        mesh.uv = uvlist;
        mesh.normals = built.normals;
        mesh.tangents = built.tangents;
        mesh.revision += 2;  // as the two recalculations bump it
        return;
    }
    vertexlist.reserve(first + points.size() * 2 + 2);
    for (size_t i = 0; i < points.size(); ++i) {
        // The first point has no predecessor and uses the segment leaving it; the others use the
        // segment arriving at them.
        Vector3 d = i == 0 ? points[1] - points[0] : points[i] - points[i - 1];
        Vector3 s = Vector3::cross(d.normalized(), Vector3::up()) * dist;
        vertexlist.push_back(points[i] + s);  // left of the direction of travel
        vertexlist.push_back(points[i] - s);  // right
    }
    // Close the strip onto its start.
    vertexlist.push_back(vertexlist[first]);
    vertexlist.push_back(vertexlist[first + 1]);
    CreatePoly();
    // With earlier vertices in the list the mesh would not match these points alone, so it is not
    // recorded. CreatePoly has set _ms by now, which makes the reads below valid.
    if (first == 0) {
        built.points = points;
        built.dist = dist;
        built.vertices = vertexlist;
        built.indices = indexlist;
        built.uv = uvlist;
        built.normals = _ms->normals;
        built.tangents = _ms->tangents;
    }
}

// Takes its centre line from the child transforms and only appends vertex pairs; the mesh stays as
// it was until CreatePoly runs.
void PolyCreator::CreateParallelVertexes(float distance) {
    engine::Transform& self = transform();
    const Vector3 f = self.forward();
    Vector3 previous;
    for (int i = 0; i < self.childCount(); ++i) {
        Vector3 c = self.getChild(i)->position();
        Vector3 along = i == 0 ? Vector3::right() : c - previous;
        vertexlist.push_back(c);
        vertexlist.push_back(c + Vector3::cross(along, f).normalized() * distance);
        previous = c;
    }
}

engine::Mesh& PolyCreator::meshOf() {
    if (!_ms) {
        auto* filter = getComponent<engine::MeshFilter>();
        if (!filter) filter = gameObject()->addComponent<engine::MeshFilter>();
        _ms = &filter->mesh;
    }
    return *_ms;
}

void PolyCreator::CreatePoly() {
    indexlist.clear();
    uvlist.clear();
    const int count = static_cast<int>(vertexlist.size());
    indexlist.reserve(static_cast<size_t>(count) * 3);
    uvlist.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Each odd vertex from 3 on completes a quad with the pair before it. For i = 3 the
        // triangles are 1,0,2 and 1,2,3. Two points give 4 + 2 vertices, hence two quads and 12
        // indices.
        if (i >= 3 && i % 2 == 1) {
            indexlist.insert(indexlist.end(), {i - 2, i - 3, i - 1, i - 2, i - 1, i});
            uvlist.push_back({static_cast<float>(i - 1), 0});
        } else if (i % 2 == 0) {
            // Both vertices of a pair share the first coordinate, the even index: vertices 4 and 5
            // get (4, 1) and (4, 0).
            uvlist.push_back({static_cast<float>(i), 1});
        } else {
            uvlist.push_back({static_cast<float>(i - 1), 0});
        }
    }

    meshOf();
    _ms->vertices = vertexlist;
    _ms->triangles = indexlist;
    _ms->uv = uvlist;
    _ms->recalculateNormals();
    _ms->recalculateTangents();
}
