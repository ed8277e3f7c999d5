// The procedural models: every vehicle style of the shipped content fits its body box, the
// police car and the ambulance carry their marks, the other named models exist and unknown
// names give nothing.
#include <gtest/gtest.h>

#include <cmath>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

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
