// The procedural models: every vehicle style of the shipped content fits its body box, the
// police car and the ambulance carry their marks, the other named models exist and unknown
// names give nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/game_content.hpp"
#include "render/models.hpp"

namespace {

using engine::Color;
using engine::Vector3;

constexpr const char* kRoadsidePieces[] = {"roadside:trees",    "roadside:trees:a",
                                           "roadside:trees:b",  "roadside:desert",
                                           "roadside:desert:a", "roadside:desert:b"};

bool hasColor(const render::MeshData& m, Color c, bool emissive) {
    for (const auto& v : m.vertices)
        if (std::fabs(v.r - c.r) + std::fabs(v.g - c.g) + std::fabs(v.b - c.b) < 0.12f &&
            (v.emissive > 0.5f) == emissive)
            return true;
    return false;
}

int countSlot(const render::MeshData& m, render::Slot s) {
    int n = 0;
    for (const auto& v : m.vertices) n += static_cast<int>(v.slot) == static_cast<int>(s);
    return n;
}

}  // namespace

TEST(Models, EveryShippedVehicleStyleFitsItsBodyBox) {
    std::ifstream in(GameContent::defaultFolder() / "vehicles.json");
    auto doc = nlohmann::json::parse(in);
    std::set<std::string> seen;
    for (const char* group : {"player", "traffic", "track2"})
        for (const auto& v : doc[group]) {
            const std::string style = v["style"];
            const Vector3 size{v["size"][0], v["size"][1], v["size"][2]};
            SCOPED_TRACE(style);
            EXPECT_TRUE(render::knownVehicleStyle(style));
            auto m = render::buildModel("vehicle:" + style, size);
            ASSERT_TRUE(m.has_value());
            ASSERT_FALSE(m->empty());
            const Vector3 lo = m->boundsMin(), hi = m->boundsMax();
            // Mirrors, wheels and bumpers may stand a little proud of the box.
            EXPECT_NEAR(lo.y, 0.0f, 0.05f) << "stands on the ground";
            EXPECT_LE(hi.y, size.y + 0.35f);
            EXPECT_GE(hi.y, size.y * 0.85f);
            EXPECT_NEAR(hi.x - lo.x, size.x, 0.45f);
            EXPECT_NEAR(hi.z - lo.z, size.z, 0.3f);
            EXPECT_GT(hi.z, 0) << "faces +z";
            EXPECT_NEAR(lo.z, -hi.z, 0.25f) << "centred on its origin";
            EXPECT_GT(countSlot(*m, render::Slot::Body), 0) << "takes the body colour";
            EXPECT_GT(countSlot(*m, render::Slot::Glass) + countSlot(*m, render::Slot::Cabin), 0)
                << "has a cabin";
            seen.insert(style);
        }
    EXPECT_GE(seen.size(), 10u);
}

TEST(Models, PoliceAndAmbulanceCarryTheirMarks) {
    const Color red{1, 0.14f, 0.19f}, blue{0.12f, 0.36f, 1};
    // The light bar's lamps are models of their own, so they can blink; the body keeps the
    // bar's base, and the lamps sit on it, above the roof and inside the body's length.
    auto redLamp = render::buildModel("lightbar:red", {});
    auto blueLamp = render::buildModel("lightbar:blue", {});
    ASSERT_TRUE(redLamp && blueLamp);
    EXPECT_TRUE(hasColor(*redLamp, red, true));
    EXPECT_TRUE(hasColor(*blueLamp, blue, true));
    for (const char* style : {"police", "ambulance"}) {
        SCOPED_TRACE(style);
        const engine::Vector3 size = render::defaultVehicleSize(style);
        auto m = render::buildModel(std::string("vehicle:") + style, size);
        ASSERT_TRUE(m);
        EXPECT_FALSE(hasColor(*m, red, true)) << "no lamp baked into the body";
        const auto bar = render::lightBarOf(style, size);
        ASSERT_TRUE(bar);
        EXPECT_GT(bar->centre.y, size.y * 0.9f);
        EXPECT_LT(std::fabs(bar->centre.z), size.z / 2);
        EXPECT_GT(bar->width, 0.5f);
        EXPECT_LT(bar->width, size.x);
    }
    EXPECT_FALSE(render::lightBarOf("sedan", render::defaultVehicleSize("sedan")));
    auto ambulance =
        render::buildModel("vehicle:ambulance", render::defaultVehicleSize("ambulance"));
    // The cross is drawn in the cabin colour on white panels.
    int crossVerts = 0;
    for (const auto& v : ambulance->vertices)
        crossVerts +=
            static_cast<int>(v.slot) == static_cast<int>(render::Slot::Cabin) && v.r < 0.9f;
    EXPECT_GE(crossVerts, 8 * 4) << "two bars on each of the four crosses";
    auto sedan = render::buildModel("vehicle:sedan", render::defaultVehicleSize("sedan"));
    EXPECT_FALSE(hasColor(*sedan, blue, true)) << "an ordinary car has no light bar";
}

TEST(Models, NamedModelsAndUnknownNames) {
    struct Case {
        const char* name;
        bool exists;
    };
    const Case cases[] = {
        {"headlights", true},
        {"fuelcan", true},
        {"key", true},
        {"marker:start", true},
        {"marker:finish", true},
        {"roadside:trees", true},
        {"roadside:trees:a", true},
        {"roadside:trees:b", true},
        {"roadside:desert", true},
        {"roadside:desert:a", true},
        {"roadside:desert:b", true},
        {"coin", true},
        {"roadside:desert:c", false},
        {"roadside:forest", false},
        {"teapot", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = render::buildModel(c.name, {});
        EXPECT_EQ(m.has_value(), c.exists);
        if (m) {
            EXPECT_FALSE(m->empty());
        }
    }
    // An unknown vehicle style still gives a car, so traffic is never invisible.
    auto odd = render::buildModel("vehicle:hovercraft", {});
    ASSERT_TRUE(odd);
    EXPECT_FALSE(odd->empty());
}

TEST(Models, RoadsidePiecesKeepOffTheRoad) {
    // The road is 16 units wide with shoulders and rails to about 11 units from the centre;
    // the pieces stand on the centre line.
    for (const char* name : kRoadsidePieces)
        for (render::Detail detail : {render::Detail::Near, render::Detail::Far}) {
            SCOPED_TRACE(std::string(name) + (detail == render::Detail::Far ? " far" : " near"));
            auto m = render::buildModel(name, {}, detail);
            ASSERT_TRUE(m);
            for (const auto& v : m->vertices) {
                // Lamp arms reach over the shoulder, high above the traffic.
                if (v.py > 6.0f) continue;
                ASSERT_GT(std::fabs(v.px), 10.3f) << "vertex at x " << v.px << ", y " << v.py;
            }
            EXPECT_EQ(render::roadsideTheme(name),
                      std::string(name).find("desert") != std::string::npos ? 1 : 0);
        }
}

TEST(Models, FarRoadsidePiecesAreLighterAndStandWhereTheNearOnesStand) {
    for (const char* name : kRoadsidePieces) {
        SCOPED_TRACE(name);
        auto nearPiece = render::buildModel(name, {}, render::Detail::Near);
        auto farPiece = render::buildModel(name, {}, render::Detail::Far);
        ASSERT_TRUE(nearPiece && farPiece);
        EXPECT_LT(farPiece->indices.size() * 10, nearPiece->indices.size() * 7)
            << "far " << farPiece->indices.size() << " near " << nearPiece->indices.size();
        // The same trees, rocks and hills in the same places: the outline of the piece is
        // that of the near one within a unit (coarser round shapes are a little smaller).
        for (int axis = 0; axis < 3; ++axis) {
            auto get = [axis](Vector3 v) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; };
            EXPECT_NEAR(get(farPiece->boundsMin()), get(nearPiece->boundsMin()), 1.0f) << axis;
            EXPECT_NEAR(get(farPiece->boundsMax()), get(nearPiece->boundsMax()), 1.0f) << axis;
        }
    }
    // Other models look the same at both details.
    auto nearCar = render::buildModel("vehicle:sedan", {}, render::Detail::Near);
    auto farCar = render::buildModel("vehicle:sedan", {}, render::Detail::Far);
    EXPECT_EQ(nearCar->indices.size(), farCar->indices.size());
}

TEST(Models, TheMarkersSpanTheRoad) {
    for (const char* name : {"marker:start", "marker:finish"}) {
        auto m = render::buildModel(name, {});
        ASSERT_TRUE(m);
        EXPECT_LT(m->boundsMin().x, -8.0f) << name;
        EXPECT_GT(m->boundsMax().x, 8.0f) << name;
        EXPECT_GT(m->boundsMax().y, 5.0f) << name << ": vehicles pass under it";
    }
}

namespace {

// What a model shows from one side, drawn without a texture on a grid of points: at each
// point, whether the nearest surface is a back face (a triangle wound away from the viewer)
// with no front face at its depth. The renderer drops back faces, so such a point would show
// what lies behind instead.
struct BackFaceCount {
    int shown = 0;  // grid points the model covers
    int back = 0;   // of those, points whose nearest surface is a back face
};

BackFaceCount backFacesSeen(const render::MeshData& m, Vector3 look, int grid) {
    const Vector3 d = look.normalized();
    const Vector3 right =
        Vector3::cross(std::fabs(d.y) > 0.9f ? Vector3::right() : Vector3::up(), d).normalized();
    const Vector3 up = Vector3::cross(d, right);
    auto at = [&](std::uint32_t i) {
        const auto& v = m.vertices[i];
        return Vector3{v.px, v.py, v.pz};
    };
    float x0 = 1e30f, x1 = -1e30f, y0 = 1e30f, y1 = -1e30f;
    for (const auto& v : m.vertices) {
        const Vector3 p{v.px, v.py, v.pz};
        x0 = std::min(x0, Vector3::dot(p, right));
        x1 = std::max(x1, Vector3::dot(p, right));
        y0 = std::min(y0, Vector3::dot(p, up));
        y1 = std::max(y1, Vector3::dot(p, up));
    }
    const float cell = std::max(x1 - x0, y1 - y0) / static_cast<float>(grid);
    const size_t points = static_cast<size_t>(grid) * static_cast<size_t>(grid);
    std::vector<float> front(points, 1e30f), back(points, 1e30f);
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const Vector3 a = at(m.indices[t]), b = at(m.indices[t + 1]), c = at(m.indices[t + 2]);
        const Vector3 normal = Vector3::cross(b - a, c - a);
        const float toward = Vector3::dot(normal, d);
        if (toward == 0) continue;  // seen edge on
        const bool facing = toward < 0;
        const float ax = Vector3::dot(a, right), ay = Vector3::dot(a, up);
        const float bx = Vector3::dot(b, right), by = Vector3::dot(b, up);
        const float cx = Vector3::dot(c, right), cy = Vector3::dot(c, up);
        const float area = (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
        const int gx0 = std::max(0, static_cast<int>((std::min({ax, bx, cx}) - x0) / cell));
        const int gx1 = std::min(grid - 1, static_cast<int>((std::max({ax, bx, cx}) - x0) / cell));
        const int gy0 = std::max(0, static_cast<int>((std::min({ay, by, cy}) - y0) / cell));
        const int gy1 = std::min(grid - 1, static_cast<int>((std::max({ay, by, cy}) - y0) / cell));
        for (int gy = gy0; gy <= gy1; ++gy)
            for (int gx = gx0; gx <= gx1; ++gx) {
                const float px = x0 + (static_cast<float>(gx) + 0.5f) * cell;
                const float py = y0 + (static_cast<float>(gy) + 0.5f) * cell;
                const float wa = ((bx - px) * (cy - py) - (cx - px) * (by - py)) / area;
                const float wb = ((cx - px) * (ay - py) - (ax - px) * (cy - py)) / area;
                const float wc = 1 - wa - wb;
                // Front faces take the points on their edges, back faces only inner ones, so
                // a point on the edge between two front faces is not taken for a hole.
                const float edge = facing ? -1e-4f : 1e-4f;
                if (wa < edge || wb < edge || wc < edge) continue;
                const float depth = Vector3::dot(a * wa + b * wb + c * wc, d);
                float& keep = (facing ? front : back)[static_cast<size_t>(gy * grid + gx)];
                keep = std::min(keep, depth);
            }
    }
    BackFaceCount n;
    for (size_t i = 0; i < points; ++i) {
        if (std::min(front[i], back[i]) > 1e29f) continue;
        ++n.shown;
        // Faces that touch (a box on a box) are drawn either way.
        if (back[i] < front[i] - 0.004f) ++n.back;
    }
    return n;
}

}  // namespace

// Every model is made of closed shapes wound outwards, with the marks on them wound to face
// away from the shape: seen from anywhere the game's camera goes (the sides and above), the
// nearest surface is a front face, so drawing only front faces changes nothing.
TEST(Models, EveryModelShowsOnlyFrontFacesFromAboveAndTheSides) {
    std::vector<std::pair<std::string, render::MeshData>> models;
    for (const char* style : {"hatch", "police", "ambulance", "sedan", "coupe", "suv", "pickup",
                              "taxi", "muscle", "rally", "sport", "truck", "bus", "van"})
        models.emplace_back(style, *render::buildModel(std::string("vehicle:") + style, {}));
    for (const char* name :
         {"headlights", "fuelcan", "key", "marker:start", "marker:finish", "lightbar:red", "coin"})
        models.emplace_back(name, *render::buildModel(name, {2.1f, 1.5f, 4.6f}));
    for (const char* name : kRoadsidePieces)
        for (render::Detail detail : {render::Detail::Near, render::Detail::Far})
            models.emplace_back(std::string(name) + (detail == render::Detail::Far ? " far" : ""),
                                *render::buildModel(name, {}, detail));
    for (const auto& [name, mesh] : models) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(mesh.empty());
        const bool roadside = name.find("roadside") != std::string::npos;
        // Not along the axes, where the models' faces are seen edge on.
        for (float elevation : {4.0f, 35.0f, 80.0f})
            for (int step = 0; step < 8; ++step) {
                const float yaw = (static_cast<float>(step) * 45.0f + 10.0f) * engine::kDeg2Rad;
                const float e = elevation * engine::kDeg2Rad;
                const Vector3 look{std::cos(e) * std::sin(yaw), -std::sin(e),
                                   std::cos(e) * std::cos(yaw)};
                const BackFaceCount n = backFacesSeen(mesh, look, roadside ? 400 : 96);
                EXPECT_GT(n.shown, 0);
                // A mark's edge may stand out past the face it is on by a sliver.
                EXPECT_LE(n.back * 100, n.shown)
                    << "seen along " << look.x << ", " << look.y << ", " << look.z << ": " << n.back
                    << " of " << n.shown << " points show a back face";
            }
    }
}
