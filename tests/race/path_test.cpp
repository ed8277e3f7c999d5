// The road: sampling the Bezier chain into uniform points, the surface mesh built from them,
// loading control points and the shipped track.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/components.hpp"
#include "engine/engine.hpp"
#include "race/path_game.hpp"
#include "race/poly_creator.hpp"
#include "tests/support/expect_vector.hpp"
#include "tests/support/log_capture.hpp"

using engine::GameObject;
using engine::Vector2;
using engine::Vector3;

namespace {

// Text for failure messages; the default stream precision of six digits is enough to find a point
// but not to compare one.
std::string str(Vector3 v) {
    std::ostringstream s;
    s << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return s.str();
}

// Evenly spaced control points from `from` along `dir`, `count` of them, `gap` apart.
std::vector<Vector3> lineOfPoints(Vector3 from, Vector3 dir, int count, float gap) {
    std::vector<Vector3> out;
    // Each point is worked out from the start rather than from its neighbour, so rounding does not
    // pile up along the line. A count of 0 gives an empty list.
    for (int i = 0; i < count; ++i) out.push_back(from + dir * (gap * static_cast<float>(i)));
    return out;
}

// Base of the road tests. The sampled points and the current mesh creator are static and outlive a
// test, so they are reset around each one, while the runtime is a member and is new for each test.
class PathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Path_Game::UniformPoints.clear();
        PolyCreator::main = nullptr;
    }
    void TearDown() override { Path_Game::UniformPoints.clear(); }

    // Needs the fixture's runtime. The points are put in after the component is added but before
    // any step, so a test can either call SetCurve itself or let the first step do the sampling.
    Path_Game* makePath(std::vector<Vector3> points) {
        auto* p = GameObject::create("Road")->addComponent<Path_Game>();
        p->path = std::move(points);
        return p;
    }

    engine::Runtime rt;
};

// ---- sampling ----

TEST_F(PathTest, StraightControlPointsGiveEvenPointsOnTheLine) {
    // (3, 0, 4) has length 5, so the direction is (0.6, 0, 0.8): a slanted line exercises two axes
    // at once.
    const Vector3 dir = Vector3(3, 0, 4).normalized();
    const Vector3 from{10, 2, -5};
    Path_Game* p = makePath(lineOfPoints(from, dir, 7, 50));  // 3 segments, 300 units
    ASSERT_TRUE(p->SetCurve());

    const auto& up = Path_Game::UniformPoints;
    // 300 units hold 33 gaps of a little over 9, which makes 34 points with the first; the bound
    // leaves one spare.
    ASSERT_GE(up.size(), 33u);
    EXPECT_EQ(up[0], from);  // exactly the first control point, not a sample near it
    for (size_t i = 0; i < up.size(); ++i) {
        // The offset is split into a part along the line and a remainder. The length of the
        // remainder is the distance from the line, wherever along it the point lies.
        Vector3 off = up[i] - from;
        float along = Vector3::dot(off, dir);
        EXPECT_LT((off - dir * along).magnitude(), 1e-3f) << "point " << i << " off the line";
        if (i > 0) {
            // Each segment is 100 units long and is tried in 20000 steps of 0.005, so a gap can
            // pass 9 only by about one such step. The limit of 9.05 leaves room for rounding.
            float gap = Vector3::distance(up[i - 1], up[i]);
            EXPECT_GE(gap, 9.0f) << "point " << i;
            EXPECT_LT(gap, 9.05f) << "point " << i;
        }
    }
    // The last point is the last sample 9 or more past its predecessor: within 9 of the end.
    EXPECT_LT(Vector3::distance(up.back(), from + dir * 300.0f), 9.05f);
}

TEST_F(PathTest, EndOfLastSegmentIsKeptOnlyWhenNineAway) {
    // One segment of exactly 18 units: t = 1 is never sampled, so only the start and the
    // sample at 9 are kept.
    Path_Game* p = makePath({{0, 0, 0}, {0, 0, 9}, {0, 0, 18}});
    ASSERT_TRUE(p->SetCurve());
    // At t = 0.5 the curve is at 0.5 × 9 + 0.25 × 18 = 9, which counts because a distance of
    // exactly 9 is enough. The largest t is 0.99995, at 17.9991, just short of another 9.
    ASSERT_EQ(Path_Game::UniformPoints.size(), 2u);
    expectNear(Path_Game::UniformPoints[1], {0, 0, 9}, "second point", 1e-5f);
}

// The sampling rule tried at every one of the 20000 steps of each segment, with nothing
// skipped: what SetCurve must give, bit for bit.
std::vector<Vector3> sampleEveryStep(const std::vector<Vector3>& cp) {
    // Needs an odd count of at least 3, as each segment reads three points and shares its last
    // with the next. The first control point is kept without any test.
    std::vector<Vector3> out{cp[0]};
    // The last kept point is carried over from segment to segment, so the spacing runs on through
    // the joints instead of starting anew at each.
    Vector3 last = cp[0];
    for (size_t i = 0; i + 1 < cp.size(); i += 2) {
        // t stops one step short of 1. The end of a segment is tried as step 0 of the next, so a
        // shared control point is not tried twice.
        for (int j = 0; j < 20000; ++j) {
            // The results are compared exactly, so the float type and the order of these products
            // and sums matter: regrouping them can change the last bit of a point.
            const float t = static_cast<float>(j) / 20000.0f, u = 1.0f - t;
            const float wa = u * u, wb = 2.0f * t * u, wc = t * t;
            const Vector3 p{cp[i].x * wa + cp[i + 1].x * wb + cp[i + 2].x * wc,
                            cp[i].y * wa + cp[i + 1].y * wb + cp[i + 2].y * wc,
                            cp[i].z * wa + cp[i + 1].z * wb + cp[i + 2].z * wc};
            const float dx = p.x - last.x, dy = p.y - last.y, dz = p.z - last.z;
            // Compares squares, 81 being 9 × 9, which avoids a root at each step. The assignment
            // inside the call makes the kept point the new reference.
            if (dx * dx + dy * dy + dz * dz >= 81.0f) out.push_back(last = p);
        }
    }
    return out;
}

TEST_F(PathTest, SamplesAreThoseOfEveryStepTried) {
    std::vector<Vector3> shipped;
    {
        Path_Game* road = makePath({});
        ASSERT_TRUE(road->LoadControlPoints(std::filesystem::path(LANERUSH_ASSET_DIR) / "road" /
                                            "track.json"));
        shipped = road->path;
    }
    // Each row strains a way of skipping steps. Hairpins come back towards points already passed,
    // and near 90000 neighbouring floats are about 0.008 apart. Coinciding control points give a
    // curve with no speed at its start or none at all. In the last row the first sample past 9
    // falls only in the third segment, as the whole run spans about 10.8 units.
    const struct {
        const char* name;
        std::vector<Vector3> points;
    } cases[] = {
        {"the shipped road", shipped},
        {"hairpins", {{0, 0, 0}, {40, 0, 200}, {80, 0, 0}, {120, 0, -200}, {5, 3, 1}}},
        {"far from the origin", {{90000, 0, -70000}, {90300, 10, -69800}, {90050, 0, -69500}}},
        {"a control leg of no length", {{0, 0, 0}, {0, 0, 0}, {0, 0, 100}}},
        {"a segment that stays put", {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}, {5, 5, 50}, {60, 5, 50}}},
        {"segments shorter than a spacing",
         {{0, 0, 0}, {1, 0, 2}, {2, 0, 3}, {3, 0, 5}, {4, 0, 6}, {5, 0, 8}, {6, 0, 9}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Path_Game* p = makePath(c.points);
        ASSERT_TRUE(p->SetCurve());
        // Exact equality of the whole list: one sample more, one less or one taken a step later
        // fails.
        EXPECT_EQ(Path_Game::UniformPoints, sampleEveryStep(c.points));
    }
}

TEST_F(PathTest, UnusableControlPointCountsAreRejected) {
    struct Case {
        int count;
    };
    // 0, 1 and 2 are too few for a segment; 4 is enough for one but leaves a point over.
    const Case cases[] = {{0}, {1}, {2}, {4}};
    // Points from an earlier road, not empty on purpose: a SetCurve that cleared the list before
    // checking its input would be caught.
    const std::vector<Vector3> previous = {{1, 2, 3}, {4, 5, 6}};
    for (const auto& c : cases) {
        Path_Game::UniformPoints = previous;
        Path_Game* p = makePath(lineOfPoints({0, 0, 0}, {0, 0, 1}, c.count, 40));
        // A new capture per count, so the message found must carry this row's number.
        LogCapture log;
        EXPECT_FALSE(p->SetCurve()) << c.count << " points";
        EXPECT_EQ(Path_Game::UniformPoints, previous) << c.count << " points";
        EXPECT_NE(log.text().find("[error] road path needs an odd number of control points, at "
                                  "least 3; got " +
                                  std::to_string(c.count)),
                  std::string::npos)
            << log.text();
    }
}

TEST_F(PathTest, StartSamplesThenBuildsTheMesh) {
    GameObject* meshObj = GameObject::create("RoadMesh");
    auto* renderer = meshObj->addComponent<engine::MeshRenderer>();
    auto* poly = meshObj->addComponent<PolyCreator>();
    // Two segments of 100 units, enough for the more than 20 points asked for below.
    makePath(lineOfPoints({0, 0, 0}, {0, 0, 1}, 5, 50));
    // Start-up does all the work here: the test calls neither SetCurve nor the mesh builder.
    rt.step();

    const size_t n = Path_Game::UniformPoints.size();
    ASSERT_GT(n, 20u);
    EXPECT_EQ(PolyCreator::main, poly);
    EXPECT_EQ(renderer->model, "road");
    auto* filter = meshObj->getComponent<engine::MeshFilter>();
    ASSERT_NE(filter, nullptr);
    // The creator points at the mesh inside the filter rather than at a copy, so what it builds is
    // what the filter holds.
    EXPECT_EQ(poly->_ms, &filter->mesh);
    // Two vertices for each road point, plus the first pair once more to close the strip.
    EXPECT_EQ(filter->mesh.vertices.size(), 2 * n + 2);
    EXPECT_EQ(filter->mesh.normals.size(), 2 * n + 2);
}

TEST_F(PathTest, StartWithoutRoadMeshStillSamples) {
    // There is no creator here, and SetUp left PolyCreator::main null, so start-up has to sample
    // the road without a mesh to hand it to.
    makePath(lineOfPoints({0, 0, 0}, {0, 0, 1}, 3, 50));
    rt.step();
    EXPECT_GT(Path_Game::UniformPoints.size(), 10u);
}

TEST_F(PathTest, RebuildFromChildrenTakesChildPositionsInOrder) {
    Path_Game* p = makePath({});
    GameObject* root = p->gameObject();
    // The parent is moved so that local and world positions differ. The child at (5, 0, 60) must
    // come out as (105, 0, 60), which shows that the path holds world positions.
    root->transform().localPosition = {100, 0, 0};
    const std::vector<Vector3> local = {{0, 0, 0}, {0, 0, 30}, {5, 0, 60}};
    for (size_t i = 0; i < local.size(); ++i)
        GameObject::create(fmt::format("p{}", i), &root->transform())->transform().localPosition =
            local[i];
    p->RebuildFromChildren();
    ASSERT_EQ(p->path.size(), 3u);
    for (size_t i = 0; i < local.size(); ++i)
        expectNear(p->path[i], local[i] + Vector3(100, 0, 0), "child " + std::to_string(i));
}

// ---- mesh ----

class RoadMeshTest : public PathTest {
  protected:
    void SetUp() override {
        // The base must run first: it sets PolyCreator::main to null, and adding the creator
        // afterwards makes it the main one. The other way round, main would stay null.
        PathTest::SetUp();
        obj = GameObject::create("RoadMesh");
        poly = obj->addComponent<PolyCreator>();
    }
    GameObject* obj = nullptr;
    PolyCreator* poly = nullptr;
};

TEST_F(RoadMeshTest, ThreePointsGiveTheClosedStrip) {
    poly->CreateParallelVertexes(std::vector<Vector3>{{0, 0, 0}, {0, 0, 9}, {0, 0, 18}});

    // Heading +z, so the left side is -x.
    const std::vector<Vector3> vertices = {{-8, 0, 0},  {8, 0, 0},  {-8, 0, 9}, {8, 0, 9},
                                           {-8, 0, 18}, {8, 0, 18}, {-8, 0, 0}, {8, 0, 0}};
    // Each odd vertex k from 3 on closes a quad with the triangles (k-2, k-3, k-1) and (k-2, k-1,
    // k). For k = 3 that is 1, 0, 2 and 1, 2, 3. This winding is what turns the faces upwards.
    const std::vector<int> triangles = {1, 0, 2, 1, 2, 3, 3, 2, 4, 3, 4, 5, 5, 4, 6, 5, 6, 7};
    // The first coordinate grows by 2 per pair; the second is 1 on the left and 0 on the right.
    // The closing pair lies where the first does but has 6 instead of 0, so it needs vertices of
    // its own.
    const std::vector<Vector2> uv = {{0, 1}, {0, 0}, {2, 1}, {2, 0},
                                     {4, 1}, {4, 0}, {6, 1}, {6, 0}};
    EXPECT_EQ(poly->vertexlist, vertices);
    EXPECT_EQ(poly->indexlist, triangles);
    EXPECT_EQ(poly->uvlist, uv);

    // The mesh filter (added on creation) gets everything, facing up.
    auto* filter = obj->getComponent<engine::MeshFilter>();
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(obj->getComponent<engine::MeshRenderer>(), nullptr);  // never added
    const engine::Mesh& m = filter->mesh;
    EXPECT_EQ(m.vertices, vertices);
    EXPECT_EQ(m.triangles, triangles);
    EXPECT_EQ(m.uv, uv);
    // Vertices 0 to 3 belong only to the two forward quads. Vertices 4 and 5 are shared with the
    // closing quad, so their normals are left out of the check below.
    ASSERT_EQ(m.normals.size(), vertices.size());
    // The strip faces up; only the closing quad folds back, since this path is not a loop.
    for (size_t i = 0; i < 4; ++i)
        expectNear(m.normals[i], {0, 1, 0}, "normal " + std::to_string(i));
    EXPECT_EQ(m.tangents.size(), vertices.size());
}

TEST_F(RoadMeshTest, LeftVertexIsOnTheLeftOfTravel) {
    struct Case {
        const char* name;
        Vector3 dir;
    };
    const Case cases[] = {
        {"+z", {0, 0, 1}}, {"+x", {1, 0, 0}}, {"-z", {0, 0, -1}}, {"diagonal", {-3, 0, 4}}};
    for (const auto& c : cases) {
        // The creator appends to what it holds, so without this the second direction would be
        // judged by the vertices of the first.
        poly->vertexlist.clear();
        // A start away from the origin and off the ground, so that a builder that left out the
        // point's own position would fail.
        const Vector3 p0{5, 1, -7};
        const Vector3 d = c.dir.normalized();
        poly->CreateParallelVertexes(std::vector<Vector3>{p0, p0 + d * 9.0f});
        // The engine's own idea of "left" for something facing d.
        GameObject* probe = GameObject::create("probe");
        probe->transform().setForward(d);
        const Vector3 left = -probe->transform().right();
        // Two pairs and the closing pair. The check must stop the test, as the vertices are
        // indexed next.
        ASSERT_EQ(poly->vertexlist.size(), 6u) << c.name;
        expectNear(poly->vertexlist[0], p0 + left * 8.0f, std::string(c.name) + " left");
        expectNear(poly->vertexlist[1], p0 - left * 8.0f, std::string(c.name) + " right");
    }
}

TEST_F(RoadMeshTest, EachPairFollowsTheIncomingDirection) {
    // A right-angle bend: the first pair uses the first step's direction, the third pair the
    // direction it was reached from.
    poly->CreateParallelVertexes(std::vector<Vector3>{{0, 0, 0}, {0, 0, 9}, {9, 0, 9}});
    const auto& v = poly->vertexlist;
    ASSERT_EQ(v.size(), 8u);
    // Heading +z, left is -x. The corner point was also reached along +z and keeps that side. The
    // last was reached along +x, where left is +z, so it spreads to z = 9 + 8 = 17 and 9 - 8 = 1.
    expectNear(v[0], {-8, 0, 0}, "pair 0 left");
    expectNear(v[2], {-8, 0, 9}, "pair 1 left");
    expectNear(v[4], {9, 0, 17}, "pair 2 left");
    expectNear(v[5], {9, 0, 1}, "pair 2 right");
}

TEST_F(RoadMeshTest, WidthFollowsDist) {
    // The distance from the middle to one edge, so the strip becomes 6 wide. It has to be set
    // before the build that should use it.
    poly->dist = 3;
    poly->CreateParallelVertexes(std::vector<Vector3>{{0, 0, 0}, {0, 0, 9}});
    expectNear(poly->vertexlist[0], {-3, 0, 0}, "left");
}

TEST_F(RoadMeshTest, SecondCallAppendsAndReindexesEverything) {
    const std::vector<Vector3> pts = {{0, 0, 0}, {0, 0, 9}, {0, 0, 18}};
    poly->CreateParallelVertexes(pts);
    poly->CreateParallelVertexes(pts);
    // Each call adds 3 × 2 + 2 = 8 vertices, the closing pair included.
    EXPECT_EQ(poly->vertexlist.size(), 16u);
    EXPECT_EQ(poly->uvlist.size(), 16u);
    // The indices are made anew over all 16 vertices instead of being added to: 42, not the 18 of
    // the first build plus 42.
    EXPECT_EQ(poly->indexlist.size(), 7u * 6u);  // odd vertices 3, 5, ..., 15
    // Vertex 15 is the right one of pair 7, and the numbering of pairs runs on over both calls: 7
    // × 2 = 14.
    EXPECT_EQ(poly->uvlist[15], Vector2(14, 0));
}

// Each level lays the road again from the same points: a mesh built earlier may be handed out
// again, but only when it is the mesh those points and that width give.
TEST_F(RoadMeshTest, ARoadBuiltAgainIsTheMeshItsPointsAndWidthGive) {
    const std::vector<Vector3> bend = {{0, 0, 0}, {0, 0, 9}, {9, 0, 9}, {9, 0, 18}};
    const std::vector<Vector3> other = {{0, 0, 0}, {0, 0, 9}, {-9, 0, 9}, {-9, 0, 18}};
    struct Case {
        const char* what;
        std::vector<Vector3> points;
        float dist;
    };
    // The order of the rows matters, as each is built right after the one above. The second
    // changes only the width and the third only the points, so a match on one of the two alone
    // would be found out.
    const Case cases[] = {
        {"the same points again", bend, 8},
        {"another width", bend, 3},
        {"other points", other, 8},
        {"the first points once more", bend, 8},
    };
    // What a fresh build gives: each after an unrelated road, so none can be handed out again.
    const auto freshMesh = [](const Case& c) {
        GameObject::create("unrelated")
            ->addComponent<PolyCreator>()
            ->CreateParallelVertexes(std::vector<Vector3>{{100, 0, 0}, {100, 0, 9}});
        GameObject* o = GameObject::create("fresh");
        auto* p = o->addComponent<PolyCreator>();
        p->dist = c.dist;
        p->CreateParallelVertexes(c.points);
        // Returned by value: the wanted mesh is a copy that later builds cannot change.
        return o->getComponent<engine::MeshFilter>()->mesh;
    };
    std::vector<engine::Mesh> want;
    for (const Case& c : cases) want.push_back(freshMesh(Case{c.what, c.points, c.dist}));
    // Interleaved builds: the mesh kept from the last one must never leak into the next.
    poly->CreateParallelVertexes(bend);
    // The build just above used the same points at the default width of 8, so the first row is the
    // one that may be given a finished mesh.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        GameObject* o = GameObject::create("again");
        auto* p = o->addComponent<PolyCreator>();
        p->dist = c.dist;
        p->CreateParallelVertexes(c.points);
        const engine::Mesh& got = o->getComponent<engine::MeshFilter>()->mesh;
        EXPECT_EQ(got.vertices, want[i].vertices) << c.what;
        EXPECT_EQ(got.triangles, want[i].triangles) << c.what;
        EXPECT_EQ(got.uv, want[i].uv) << c.what;
        EXPECT_EQ(got.normals, want[i].normals) << c.what;
        EXPECT_EQ(got.tangents, want[i].tangents) << c.what;
        // The revision is compared as well, so a mesh handed out again must not be told apart from
        // a new one by its counter.
        EXPECT_EQ(got.revision, want[i].revision) << c.what;
        // The creator's own lists have to be filled even when the mesh is handed out again,
        // because a later call on that creator appends to them.
        EXPECT_EQ(p->vertexlist, want[i].vertices) << c.what;
        EXPECT_EQ(p->indexlist, want[i].triangles) << c.what;
        EXPECT_EQ(p->uvlist, want[i].uv) << c.what;
    }
    // A creator that already holds vertices appends to them, as on its first build.
    poly->CreateParallelVertexes(bend);
    // Four points give 10 vertices, and the second build on this creator brings them to 20.
    EXPECT_EQ(poly->vertexlist.size(), 2 * (bend.size() * 2 + 2));
}

TEST_F(RoadMeshTest, TooFewPointsBuildNothing) {
    LogCapture log;
    poly->CreateParallelVertexes(std::vector<Vector3>{{0, 0, 0}});
    poly->CreateParallelVertexes(std::vector<Vector3>{});
    EXPECT_TRUE(poly->vertexlist.empty());
    // The filter is there although nothing was built, as it comes with the creator; only its mesh
    // stays empty.
    EXPECT_TRUE(obj->getComponent<engine::MeshFilter>()->mesh.vertices.empty());
    EXPECT_NE(log.text().find("[error] road mesh needs at least 2 points"), std::string::npos);
}

TEST_F(RoadMeshTest, ChildFormOffsetsEachChildAcrossTheObjectForward) {
    // Object faces +z. First child: (1, 0, 0) x f = (0, -1, 0); second child lies straight
    // ahead of the first, so its offset direction is zero.
    GameObject::create("a", &obj->transform())->transform().localPosition = {0, 0, 0};
    GameObject::create("b", &obj->transform())->transform().localPosition = {0, 0, 10};
    GameObject::create("c", &obj->transform())->transform().localPosition = {10, 0, 10};
    poly->CreateParallelVertexes(2.0f);
    const auto& v = poly->vertexlist;
    // Two vertices per child and no closing pair, unlike the form that takes a list of points.
    ASSERT_EQ(v.size(), 6u);
    expectNear(v[0], {0, 0, 0}, "a");
    expectNear(v[1], {0, -2, 0}, "a moved");
    expectNear(v[2], {0, 0, 10}, "b");
    expectNear(v[3], {0, 0, 10}, "b moved by zero");
    // The cross product has length 10 but the vertex moves by 2: only its direction is used,
    // scaled by the argument.
    expectNear(v[5], {10, -2, 10}, "c moved");  // (10, 0, 0) x (0, 0, 1) = (0, -10, 0)
    EXPECT_TRUE(poly->indexlist.empty());       // this form builds no triangles
}

TEST_F(RoadMeshTest, DestroyedCreatorIsNoLongerMain) {
    EXPECT_EQ(PolyCreator::main, poly);
    engine::destroy(obj);
    // main is read only after a full step, so that a destruction put off until the end of the
    // frame has been carried out.
    rt.step();
    EXPECT_EQ(PolyCreator::main, nullptr);
}

// ---- control points from a file ----

class ControlPointFileTest : public PathTest {
  protected:
    void SetUp() override {
        PathTest::SetUp();
        // A folder of this run's own: runs side by side (and other users) never share it.
        std::string name =
            (std::filesystem::temp_directory_path() / "lanerush-road-XXXXXX").string();
        // mkdtemp replaces the six X characters inside the buffer it is given, so it needs the
        // string's own writable data. The folder member is set only after this has succeeded.
        ASSERT_NE(mkdtemp(name.data()), nullptr) << "cannot make a temporary folder";
        folder = name;
    }
    void TearDown() override {
        // With an error code, a folder that cannot be removed does not throw out of the clean-up,
        // and the base still gets its turn.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        PathTest::TearDown();
    }
    // Returns the path, so that it can be passed straight to the loader. The name is fixed, so
    // each call replaces the text of the one before.
    std::filesystem::path write(const std::string& text) {
        auto file = folder / "track.json";
        std::ofstream(file) << text;
        return file;
    }
    std::filesystem::path folder;
};

TEST_F(ControlPointFileTest, ReadsPointsAndIgnoresOtherKeys) {
    Path_Game* p = makePath({});
    ASSERT_TRUE(p->LoadControlPoints(
        write(R"({"comment": "x", "points": [[0, 0, 0], [1.5, 0, 2], [-3, 4, 5e2]]})")));
    // Whole numbers, fractions and exponents all count as coordinates: 5e2 is read as 500.
    EXPECT_EQ(p->path, (std::vector<Vector3>{{0, 0, 0}, {1.5f, 0, 2}, {-3, 4, 500}}));
}

TEST_F(ControlPointFileTest, MalformedFilesAreLoggedAndLeaveThePath) {
    struct Case {
        const char* name;
        const char* text;  // null: no file at all
        const char* logged;
    };
    // Points are counted from 0 in the messages, so a bad second point is reported as points[1].
    // The value 1e30 would still fit in a float, so its row tests the stated limit and not an
    // overflow.
    const Case cases[] = {
        {"missing file", nullptr, "cannot open"},
        {"not JSON", "{\"points\": [[0, 0, 0]", "not valid JSON"},
        {"no points", R"({"pts": []})", "no \"points\" array"},
        {"points not a list", R"({"points": 3})", "no \"points\" array"},
        {"top level a list", R"([[0, 0, 0]])", "no \"points\" array"},
        {"two coordinates", R"({"points": [[0, 0, 0], [1, 2]]})",
         R"("points[1]" should be [x, y, z])"},
        {"text coordinate", R"({"points": [[0, "0", 0]]})", R"("points[0]" should be [x, y, z])"},
        {"point an object", R"({"points": [{"x": 1}]})", R"("points[0]" should be [x, y, z])"},
        {"coordinate out of range", R"({"points": [[0, 0, 0], [0, 1e30, 0]]})",
         R"("points[1]" should be [x, y, z] of numbers from -1000000 to 1000000, not array)"},
    };
    for (const auto& c : cases) {
        // A marker point that occurs in none of the files: a loader that cleared the path or
        // filled it halfway would change it.
        Path_Game* p = makePath({{7, 7, 7}});
        auto file = c.text ? write(c.text) : folder / "absent.json";
        LogCapture log;
        EXPECT_FALSE(p->LoadControlPoints(file)) << c.name;
        EXPECT_EQ(p->path, (std::vector<Vector3>{{7, 7, 7}})) << c.name;
        // The prefix and the reason are looked for separately, so the wording between them is left
        // free.
        EXPECT_NE(log.text().find("[error] road path: "), std::string::npos) << c.name;
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << c.name << ": " << log.text();
    }
}

// ---- the shipped road ----

class ShippedTrackTest : public PathTest {
  protected:
    void SetUp() override {
        PathTest::SetUp();
        road = makePath({});
        // A fatal failure in SetUp keeps the test body from running, so no test works on an empty
        // road.
        ASSERT_TRUE(road->LoadControlPoints(std::filesystem::path(LANERUSH_ASSET_DIR) / "road" /
                                            "track.json"));
    }
    Path_Game* road = nullptr;
};

TEST_F(ShippedTrackTest, IsAClosedFlatLoopWithAnOddCount) {
    const auto& cp = road->path;
    ASSERT_GE(cp.size(), 3u);
    // Each segment adds two points to the first one, so n segments have 2n + 1.
    EXPECT_EQ(cp.size() % 2, 1u);
    // Compared exactly: the loop closes only if the file repeats its first point as its last.
    EXPECT_EQ(cp.front(), cp.back());
    for (size_t i = 0; i < cp.size(); ++i) EXPECT_EQ(cp[i].y, 0.0f) << "control point " << i;
}

TEST_F(ShippedTrackTest, SamplesIntoALongEvenlySpacedGentleLoop) {
    ASSERT_TRUE(road->SetCurve());
    const auto& up = Path_Game::UniformPoints;
    // 3000 points at 9 or more apart mean a road of at least 26991 units.
    ASSERT_GE(up.size(), 3000u);
    EXPECT_EQ(up[0], road->path[0]);

    // Closing the loop: the last point is short of the first by less than a spacing, but not
    // so close that the two nearly coincide.
    const float closing = Vector3::distance(up.back(), up.front());
    EXPECT_LT(closing, 9.3f);
    EXPECT_GT(closing, 1.0f);

    float minGap = 1e9f, maxGap = 0, minRadius = 1e9f;
    size_t sharpest = 0;
    for (size_t i = 1; i < up.size(); ++i) {
        float gap = Vector3::distance(up[i - 1], up[i]);
        minGap = std::min(minGap, gap);
        maxGap = std::max(maxGap, gap);
        // Radius of the turn at point i (the point after the last is the first).
        const Vector3 a = (up[i] - up[i - 1]).normalized();
        // The index wraps at the last point, so the turn onto the closing step is measured too.
        // The length of that step is not part of the gaps; it was checked above.
        const Vector3 b = (up[(i + 1) % up.size()] - up[i]).normalized();
        // Rounding can lift the product of two unit vectors just over 1, where acos gives no
        // number; the clamp prevents that.
        const float turn = std::acos(std::clamp(Vector3::dot(a, b), -1.0f, 1.0f));
        // Radius is length over angle: a gap of 9 with a turn of 0.03 radians gives 300. Nearly
        // straight steps are left out, as they would divide by almost zero.
        if (turn > 1e-6f && gap / turn < minRadius) {
            minRadius = gap / turn;
            sharpest = i;
        }
    }
    // The sampling rule itself keeps gaps from falling below 9. How far they exceed it depends on
    // the length of one step along the longest segments.
    EXPECT_GE(minGap, 9.0f);
    EXPECT_LE(maxGap, 9.3f);
    EXPECT_GE(minRadius, 300.0f) << "at point " << sharpest << " " << str(up[sharpest]);
}

}  // namespace
