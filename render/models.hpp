// The procedural models the scene names: vehicles by style ("vehicle:<style>"), the headlight
// flash, the fuel can, the key, the start and finish gantries, the roadside pieces of both
// themes and the coin. Built once per name (and vehicle size) and kept on the GPU by the
// renderer. Models stand on y = 0 and face +z.
#pragma once

#include <optional>
#include <string>

#include "engine/math.hpp"
#include "render/mesh_builder.hpp"

namespace render {

// The vehicle style of a "vehicle:<style>" name, or empty for other names.
std::string vehicleStyle(const std::string& model);
// Whether the style is one the builder knows (others are drawn as a generic car).
bool knownVehicleStyle(const std::string& style);
// A plausible body box (width, height, length) for a style, used when the object has no box.
engine::Vector3 defaultVehicleSize(const std::string& style);

// How finely a model is built. Far roadside pieces have fewer sides on their trunks, cones and
// spheres and leave out details a pixel or less across (fence posts, reflectors); every piece
// stands where it stands at full detail. Other models look the same at both.
enum class Detail { Near, Far };

// Builds the named model. `size` is the body box of vehicles and the vehicle the headlights
// belong to; other models ignore it. Unknown names give nothing.
std::optional<MeshData> buildModel(const std::string& name, engine::Vector3 size,
                                   Detail detail = Detail::Near);

// A coin one unit across, standing upright and facing +z; the body colour is its gold.
MeshData buildCoin();

// The roadside theme a piece belongs to (0 countryside, 1 desert), or -1 for other models.
int roadsideTheme(const std::string& model);

// Where the lamps of a vehicle's light bar sit in the body's frame: `centre` of the bar (the
// red lamp's centre is width/4 to the left, the blue one's width/4 to the right), each lamp
// width/2 - 0.04 wide. None for styles without a light bar.
struct LightBar {
    engine::Vector3 centre;
    float width = 0;
};
std::optional<LightBar> lightBarOf(const std::string& style, engine::Vector3 size);

}  // namespace render
