/*
 * Builds the meshes of the game's objects from a model name: cars, boxy vehicles, roadside pieces,
 * gantries, pickups and lamps. buildModel picks the builder and passes it one MeshBuilder, whose
 * colour, slot and emission carry over from shape to shape, so a glowing part within a larger
 * model sets the emission back to 0. Vehicles stand on y = 0, centred on x and z, with the front
 * at +z. lightBarOf repeats the arithmetic that places the police and ambulance bars, so both
 * sides must change together.
 */
#include "render/models.hpp"

#include <spdlog/spdlog.h>

#include <array>
#include <cmath>
#include <random>

namespace render {

using engine::Color;
using engine::Vector2;
using engine::Vector3;

namespace {

// Takes 0xRRGGBB: 0xff9a1a splits into 255, 154 and 26, which become 1.0, 0.60 and 0.10.
constexpr Color rgb(unsigned hex) {
    return {static_cast<float>((hex >> 16) & 0xff) / 255.0f,
            static_cast<float>((hex >> 8) & 0xff) / 255.0f, static_cast<float>(hex & 0xff) / 255.0f,
            1.0f};
}

const Color kTyre = rgb(0x141416);
const Color kRim = rgb(0xa9aeb5);
const Color kTrim = rgb(0x26272b);
const Color kHeadlight = rgb(0xfff6d8);
const Color kTaillight = rgb(0xe0141a);
const Color kIndicator = rgb(0xff9a1a);
const Color kPoliceRed = rgb(0xff2430);
const Color kPoliceBlue = rgb(0x1e5bff);
const Color kChrome = rgb(0xc9ced6);
const Color kDarkGlass = rgb(0x1c2633);

// How a car's body is shaped: fractions of the body box.
struct CarShape {
    float belt = 0.55f;        // top of the lower body (of the height)
    float cabinRear = -0.30f;  // cabin foot, rear and front (of the length, -0.5..0.5)
    float cabinFront = 0.18f;
    float roofRear = -0.22f;  // roof edge, rear and front
    float roofFront = 0.02f;
    // buildCar measures nose and tail between the ground clearance and the belt: with a clearance
    // of 0.19 and a belt at 0.825, a nose of 0.75 puts the front edge at 0.19 + 0.635 * 0.75 =
    // 0.67.
    float nose = 0.75f;  // front face height (of the belt height)
    float tail = 0.9f;
    // How far the flat top stops short of the end face: on a length of 4.6, 0.08 begins the slope
    // 0.37 behind the front.
    float hoodBevel = 0.08f;  // of the length
    float tailBevel = 0.04f;
};

// Each branch sets only what differs from the defaults, which sedan, police and taxi use as they
// are. In every shape cabinRear < roofRear < roofFront < cabinFront holds, which makes the
// windscreen and the rear window lean inwards; a new style should keep that order.
CarShape shapeOf(const std::string& style) {
    CarShape s;
    if (style == "hatch") {
        s.cabinRear = -0.46f, s.cabinFront = 0.16f, s.roofRear = -0.44f, s.roofFront = -0.02f;
    } else if (style == "coupe" || style == "sport") {
        s.belt = 0.52f, s.cabinRear = -0.26f, s.cabinFront = 0.16f, s.roofRear = -0.14f,
        s.roofFront = 0.0f, s.nose = 0.55f, s.hoodBevel = 0.12f;
    } else if (style == "muscle") {
        s.belt = 0.56f, s.cabinRear = -0.24f, s.cabinFront = 0.12f, s.roofRear = -0.16f,
        s.roofFront = 0.0f, s.nose = 0.85f;
    } else if (style == "suv") {
        s.belt = 0.52f, s.cabinRear = -0.46f, s.cabinFront = 0.2f, s.roofRear = -0.45f,
        s.roofFront = 0.08f, s.nose = 0.85f, s.tail = 0.95f;
    } else if (style == "rally") {
        s.cabinRear = -0.4f, s.cabinFront = 0.16f, s.roofRear = -0.36f, s.roofFront = 0.0f;
    } else if (style == "pickup") {
        s.belt = 0.55f, s.cabinRear = -0.08f, s.cabinFront = 0.2f, s.roofRear = -0.07f,
        s.roofFront = 0.1f, s.nose = 0.9f;
    }
    return s;
}

// Lays each tyre along x as a cylinder with a smaller rim disc on its outer end. The centre height
// equals the radius, so the tyres touch y = 0. With dualRear another pair follows 2.1 radii behind
// axleRear, just clear of the first because two tyres in line need 2 radii.
void wheels(MeshBuilder& b, Vector3 size, float radius, float axleFront, float axleRear,
            bool dualRear = false) {
    const float width = std::min(0.38f, size.x * 0.16f);
    // Puts the tyre's outer face 0.02 outside the body whatever its width: for size.x = 2.1 the
    // width is 0.336, x is 0.902, and 0.902 + 0.168 = 1.07 against a body side at 1.05.
    const float x = size.x / 2 - width / 2 + 0.02f;
    for (float z : {axleFront, axleRear})
        for (float side : {-1.0f, 1.0f}) {
            b.color(kTyre);
            b.cylinder({side * (x - width / 2), radius, z}, {side * (x + width / 2), radius, z},
                       radius, 12);
            b.color(kRim);
            b.cylinder({side * (x + width / 2), radius, z},
                       {side * (x + width / 2 + 0.02f), radius, z}, radius * 0.55f, 8);
            // Comparing floats exactly works here because z is a copy of axleRear.
            if (dualRear && z == axleRear) {
                b.color(kTyre);
                b.cylinder({side * (x - width / 2), radius, z - radius * 2.1f},
                           {side * (x + width / 2), radius, z - radius * 2.1f}, radius, 12);
                b.color(kRim);
                b.cylinder({side * (x + width / 2), radius, z - radius * 2.1f},
                           {side * (x + width / 2 + 0.02f), radius, z - radius * 2.1f},
                           radius * 0.55f, 8);
            }
        }
}

// Head- and taillights on the front and rear faces, and bumpers.
void lamps(MeshBuilder& b, Vector3 size, float frontY, float rearY, float frontZ, float rearZ) {
    const float lw = size.x * 0.17f, lh = std::max(0.12f, size.y * 0.07f);
    // The lamp's outer edge stays 6% of the width inside the body side: at size.x = 2.1 the lamp
    // is 0.357 wide and lx = 1.05 - 0.1785 - 0.126 = 0.7455. buildHeadlights repeats this formula
    // to put its faces ahead of these lamps.
    const float lx = size.x / 2 - lw / 2 - size.x * 0.06f;
    b.emissive(1);
    for (float side : {-1.0f, 1.0f}) {
        b.color(kHeadlight);
        b.box({side * lx, frontY, frontZ + 0.02f}, {lw / 2, lh / 2, 0.04f});
        b.color(kTaillight);
        b.box({side * lx, rearY, rearZ - 0.02f}, {lw / 2, lh / 2, 0.04f});
        b.color(kIndicator);
        b.box({side * (lx + lw / 2 + 0.06f), frontY, frontZ + 0.01f}, {0.05f, lh / 2, 0.03f});
    }
    b.emissive(0);
}

void bumpers(MeshBuilder& b, Vector3 size, float y, float frontZ, float rearZ) {
    b.color(kTrim);
    b.box({0, y, frontZ}, {size.x / 2 + 0.02f, 0.12f, 0.1f});
    b.box({0, y, rearZ}, {size.x / 2 + 0.02f, 0.12f, 0.1f});
}

// Glass panes on a cabin between its foot (y0) and roof (y1): windscreen, rear window and a
// side window on each side, a little outside the cabin's faces.
void cabinGlass(MeshBuilder& b, float halfW, float y0, float y1, float footRear, float footFront,
                float roofRear, float roofFront, float topHalfW) {
    b.color(kDarkGlass, Slot::Glass);
    const float e = 0.015f;
    auto lerp = [](Vector3 p, Vector3 q, float t) { return p + (q - p) * t; };
    // Windscreen: from the front foot to the front roof edge.
    {
        Vector3 bl{-halfW, y0, footFront}, br{halfW, y0, footFront};
        Vector3 tl{-topHalfW, y1, roofFront}, tr{topHalfW, y1, roofFront};
        Vector3 n = Vector3::cross(br - bl, tl - bl).normalized();
        if (n.z < 0) n = -n;
        // Pulls a corner a tenth of the way to the pane's centre, which leaves a frame of cabin
        // around the glass, then lifts it by e along the normal. Without the lift, glass and cabin
        // would share a plane and flicker.
        auto in = [&](Vector3 p, Vector3 c, float t) { return lerp(p, c, t) + n * e; };
        Vector3 c = (bl + br + tl + tr) * 0.25f;
        b.quadFacing(in(bl, c, 0.1f), in(br, c, 0.1f), in(tr, c, 0.1f), in(tl, c, 0.1f), n);
    }
    {
        Vector3 bl{-halfW, y0, footRear}, br{halfW, y0, footRear};
        Vector3 tl{-topHalfW, y1, roofRear}, tr{topHalfW, y1, roofRear};
        Vector3 n = Vector3::cross(br - bl, tl - bl).normalized();
        // With y1 above y0 the cross product points to +z, as for the windscreen, so the rear pane
        // has to turn it round.
        if (n.z > 0) n = -n;
        Vector3 c = (bl + br + tl + tr) * 0.25f;
        auto in = [&](Vector3 p, float t) { return lerp(p, c, t) + n * e; };
        b.quadFacing(in(bl, 0.12f), in(br, 0.12f), in(tr, 0.12f), in(tl, 0.12f), n);
    }
    for (float side : {-1.0f, 1.0f}) {
        Vector3 p0{side * halfW, y0, footRear}, p1{side * halfW, y0, footFront};
        Vector3 p2{side * topHalfW, y1, roofFront}, p3{side * topHalfW, y1, roofRear};
        Vector3 c = (p0 + p1 + p2 + p3) * 0.25f;
        // The side panes move straight out along x by 0.03 instead of along their slightly tilted
        // normal. The pillar below uses 1.5 times as much, 0.045, and so lies in front of the
        // glass.
        Vector3 out{side * e * 2, 0, 0};
        auto in = [&](Vector3 p, float t) { return lerp(p, c, t) + out; };
        b.quadFacing(in(p0, 0.14f), in(p1, 0.14f), in(p2, 0.14f), in(p3, 0.14f), out);
        // The B pillar splits the side window.
        b.color(Color{0.1f, 0.1f, 0.11f}, Slot::Cabin);
        float zm = (footRear + footFront) * 0.5f + 0.1f;
        float zt = (roofRear + roofFront) * 0.5f + 0.05f;
        b.quadFacing(Vector3{side * halfW, y0, zm - 0.06f} + out * 1.5f,
                     Vector3{side * halfW, y0, zm + 0.06f} + out * 1.5f,
                     Vector3{side * topHalfW, y1, zt + 0.06f} + out * 1.5f,
                     Vector3{side * topHalfW, y1, zt - 0.06f} + out * 1.5f, out);
        // Back to glass for the pane on the other side; the pillar has changed the builder's
        // colour and slot.
        b.color(kDarkGlass, Slot::Glass);
    }
}

// The light bar's base; its two lamps are objects of their own ("lightbar:red" and
// "lightbar:blue" at lightBarOf()), so they can blink.
void lightBar(MeshBuilder& b, float y, float z, float width) {
    // y is the surface the bar stands on, and the base reaches from there to y + 0.08. lightBarOf
    // centres the lamps at y + 0.14; with a half height of 0.07 they start at y + 0.07, sunk 0.01
    // into the base.
    b.color(kTrim);
    b.box({0, y + 0.04f, z}, {width / 2, 0.04f, 0.18f});
}

// One lamp of a light bar, centred on its object: a unit-wide lamp scaled to its half of the
// bar by the object.
void buildLightBarLamp(MeshBuilder& b, bool red) {
    b.emissive(1);
    b.color(red ? kPoliceRed : kPoliceBlue);
    b.box({0, 0, 0}, {0.5f, 0.07f, 0.15f});
    b.emissive(0);
}

// A red cross on a face: `at` is the centre, `right` and `up` span the face, `out` is the
// offset off the face.
void redCross(MeshBuilder& b, Vector3 at, Vector3 right, Vector3 up, Vector3 out, float s) {
    b.color(rgb(0xffffff));
    // Draws a rectangle given by two corners in the plane of right and up, k times out away from
    // the face. The vector out does two jobs: its length is the gap and its direction decides
    // which way the rectangle faces.
    auto q = [&](float x0, float y0, float x1, float y1, float k) {
        Vector3 o = at + out * k;
        b.quadFacing(o + right * x0 + up * y0, o + right * x1 + up * y0, o + right * x1 + up * y1,
                     o + right * x0 + up * y1, out);
    };
    q(-s * 0.62f, -s * 0.62f, s * 0.62f, s * 0.62f, 1.0f);  // white square behind
    b.color(Color{0.85f, 0.1f, 0.14f}, Slot::Cabin);
    // The arms sit at 1.6 times the offset, in front of the white square at 1.0. For s = 1 each
    // arm is 1.0 long and 0.32 wide on a square of 1.24. Their slot draws them in the object's
    // cabin colour.
    q(-s * 0.16f, -s * 0.5f, s * 0.16f, s * 0.5f, 1.6f);
    q(-s * 0.5f, -s * 0.16f, s * 0.5f, s * 0.16f, 1.6f);
}

// Assembles a car from shared parts (lower body, cabin, glass, roof, lamps, wheels) and then adds
// the extras of its style. Heights come from the belt, clearance and top lines, which follow
// size.y, while z positions follow the length, so another size mostly keeps the proportions. A
// style without a branch at the end stays the plain car.
void buildCar(MeshBuilder& b, const std::string& style, Vector3 size) {
    const CarShape s = shapeOf(style);
    const float L = size.z / 2, W = size.x / 2, H = size.y;
    // A height of 1.5 gives a radius of 0.345 and a clearance of 0.19; the clamp takes over below
    // a height of about 1.3 and above about 1.83.
    const float radius = std::clamp(H * 0.23f, 0.3f, 0.42f);
    const float clearance = radius * 0.55f;
    const float belt = H * s.belt;
    // Lower body, seen from the side.
    b.color(rgb(0xffffff), Slot::Body);
    // Points are (z, y), starting at the rear bottom edge and running forward, up the nose and
    // back over the top.
    std::vector<Vector2> lower = {{-L, clearance},
                                  {L, clearance},
                                  {L, clearance + (belt - clearance) * s.nose},
                                  {L - size.z * s.hoodBevel, belt},
                                  {-L + size.z * s.tailBevel, belt},
                                  {-L, clearance + (belt - clearance) * s.tail}};
    b.profile(lower, -W, W);
    // Wheel arches: dark boxes just inside the body sides.
    const float axleF = L - radius * 1.55f, axleR = -L + radius * 1.55f;
    b.color(Color{0.06f, 0.06f, 0.07f});
    for (float z : {axleF, axleR})
        for (float side : {-1.0f, 1.0f})
            b.box({side * (W - 0.05f), radius * 0.95f, z}, {0.07f, radius * 0.75f, radius * 1.15f});
    // Cabin.
    const float top = H * 0.97f;
    // The cabin gives up a tenth of the half width at its foot and 22% at the roof. lightBarOf
    // repeats the 0.22, and the 0.97 used for top, to find the width and height of the police bar.
    const float inset = W * 0.1f, topInset = W * 0.22f;
    const float fr = s.cabinRear * size.z, ff = s.cabinFront * size.z;
    const float rr = s.roofRear * size.z, rf = s.roofFront * size.z;
    // The foot starts 0.02 below the belt, so the cabin is sunk into the lower body and no gap can
    // open at the joint.
    std::vector<Vector2> cabin = {{fr, belt - 0.02f}, {ff, belt - 0.02f}, {rf, top}, {rr, top}};
    // Extruded at the foot width, then the roof edge is pulled in.
    {
        // profile gives one width from bottom to top, so the cabin goes into a scratch mesh first,
        // where its upper vertices can be moved without touching the parts already in the main
        // mesh.
        MeshData tmp;
        MeshBuilder t(tmp);
        t.color(rgb(0xffffff), Slot::Cabin);
        t.profile(cabin, -(W - inset), W - inset);
        // Pull the top vertices in.
        for (auto& v : tmp.vertices) {
            if (v.py > belt + (top - belt) * 0.5f) {
                // The factor is 0.78 / 0.9 = 0.867 for every car; with W = 1.05 a roof corner
                // moves from x = 0.945 to 0.819.
                float k = (W - topInset) / (W - inset);
                v.px *= k;
            }
        }
        // Append into the main mesh, each face turned outwards again.
        b.color(rgb(0xffffff), Slot::Cabin);
        // The normals in tmp still belong to upright walls and would light the leaning ones
        // wrongly. Only the positions are passed on, so triangle() works out fresh normals, and
        // comparing each face with the direction from the cabin's middle picks the winding.
        for (size_t i = 0; i + 2 < tmp.indices.size(); i += 3) {
            const Vertex& a = tmp.vertices[tmp.indices[i]];
            const Vertex& c1 = tmp.vertices[tmp.indices[i + 1]];
            const Vertex& c2 = tmp.vertices[tmp.indices[i + 2]];
            Vector3 pa{a.px, a.py, a.pz}, pb{c1.px, c1.py, c1.pz}, pc{c2.px, c2.py, c2.pz};
            Vector3 n = Vector3::cross(pb - pa, pc - pa);
            Vector3 mid = (pa + pb + pc) / 3.0f;
            Vector3 centre{0, (belt + top) / 2, (fr + ff + rr + rf) / 4};
            if (Vector3::dot(n, mid - centre) >= 0)
                b.triangle(pa, pb, pc);
            else
                b.triangle(pa, pc, pb);
        }
    }
    // The glass outline begins inside the cabin's own: 0.05 above the belt, 0.06 below the roof
    // and with its ends drawn in along z. cabinGlass then shrinks every pane towards its centre.
    cabinGlass(b, W - inset, belt + 0.05f, top - 0.06f, fr + 0.06f, ff - 0.04f, rr + 0.02f,
               rf - 0.02f, W - topInset);
    // Roof panel in the body colour.
    b.color(rgb(0xffffff), Slot::Body);
    // The panel's upper side is at top + 0.025 + 0.035 = top + 0.06, the height at which the
    // police light bar stands.
    b.box({0, top + 0.025f, (rr + rf) / 2}, {W - topInset + 0.02f, 0.035f, (rf - rr) / 2 + 0.02f});
    // Mirrors.
    for (float side : {-1.0f, 1.0f})
        b.box({side * (W + 0.08f), belt + 0.08f, ff - 0.15f}, {0.09f, 0.06f, 0.08f});

    // For a plain car 1.5 high this is 0.19 + 0.635 * 0.62 * 0.75 + 0.04 = 0.525. Scaling by the
    // nose lowers the lamps along with a low front, and the limit of belt - 0.1 in the calls below
    // holds them under the belt.
    const float lampY = clearance + (belt - clearance) * 0.62f * s.nose + 0.04f;
    lamps(b, size, std::min(lampY, belt - 0.1f), belt - 0.18f, L, -L);
    bumpers(b, size, clearance + 0.12f, L + 0.02f, -L - 0.02f);
    // Grille.
    b.color(kTrim);
    b.box({0, std::min(lampY, belt - 0.1f), L + 0.03f}, {W * 0.4f, 0.08f, 0.02f});
    wheels(b, size, radius, axleF, axleR);

    if (style == "police") {
        // Height, z and width here must equal those in lightBarOf, or the blinking lamps would
        // hang beside their base.
        lightBar(b, top + 0.06f, (rr + rf) / 2, (W - topInset) * 1.6f);
        // A dark band along the doors.
        b.color(rgb(0x14203d));
        for (float side : {-1.0f, 1.0f})
            b.box({side * (W + 0.005f), clearance + (belt - clearance) * 0.55f, -0.1f},
                  {0.01f, (belt - clearance) * 0.22f, L * 0.62f});
    } else if (style == "taxi") {
        b.color(rgb(0xf7f7f7));
        // The sign's lower edge, top + 0.03, lies inside the roof panel, so it stands without a
        // gap. Its front is at 0.14 from its centre, and the glowing plate below covers 0.14 to
        // 0.15, on that side only.
        b.box({0, top + 0.16f, (rr + rf) / 2}, {0.35f, 0.13f, 0.14f});
        b.emissive(0.6f).color(rgb(0xfff2a0));
        b.box({0, top + 0.16f, (rr + rf) / 2 + 0.145f}, {0.3f, 0.08f, 0.005f});
        b.emissive(0);
        // Checkered strip along the sides.
        for (float side : {-1.0f, 1.0f})
            for (int i = 0; i < 14; ++i)
                for (int j = 0; j < 2; ++j) {
                    b.color(((i + j) % 2) ? rgb(0x111111) : rgb(0xf0f0f0));
                    // Fourteen tiles share a length of 1.4 L, so each is 0.1 L long and its half
                    // extent of 0.05 L makes neighbours touch. With L = 2.3 the strip runs from z
                    // = -1.61 to 1.61.
                    float z = -L * 0.7f + static_cast<float>(i) * (L * 1.4f / 14);
                    float y = belt - 0.22f + static_cast<float>(j) * 0.09f;
                    b.box({side * (W + 0.005f), y, z + L * 0.05f}, {0.01f, 0.045f, L * 0.05f});
                }
    } else if (style == "sport") {
        // Rear wing.
        b.color(rgb(0xffffff), Slot::Body);
        b.box({0, belt + 0.28f, -L + 0.2f}, {W * 0.92f, 0.03f, 0.2f});
        // The struts rise from the belt to belt + 0.26, and the wing's underside is at belt +
        // 0.25, so the two overlap by 0.01.
        for (float side : {-1.0f, 1.0f})
            b.box({side * W * 0.6f, belt + 0.13f, -L + 0.2f}, {0.03f, 0.13f, 0.1f});
    } else if (style == "muscle") {
        b.color(rgb(0xf2f2f2));
        // These are the offsets of the two stripes from the centre line, not the signs -1 and 1
        // that side holds in the other loops.
        for (float side : {-0.22f, 0.22f}) {
            b.box({side, belt + 0.006f, (L + ff) / 2}, {0.1f, 0.006f, (L - ff) / 2 - 0.2f});
            b.box({side, top + 0.065f, (rr + rf) / 2}, {0.1f, 0.006f, (rf - rr) / 2});
        }
        b.color(kTrim);
        b.box({0, belt + 0.08f, ff + 0.45f}, {0.25f, 0.08f, 0.3f});  // hood scoop
    } else if (style == "rally") {
        b.color(rgb(0xffffff));
        for (float side : {-1.0f, 1.0f}) {
            b.box({side * (W + 0.005f), (clearance + belt) / 2, 0.1f}, {0.01f, 0.28f, 0.28f});
            b.color(rgb(0x111111));
            b.box({side * (W + 0.012f), (clearance + belt) / 2, 0.1f}, {0.01f, 0.16f, 0.08f});
            // Back to white for the disc on the other side; the number has left the builder on
            // black.
            b.color(rgb(0xffffff));
        }
        // Light pod on the bonnet and a roof scoop.
        b.color(kTrim);
        b.box({0, belt + 0.06f, L - 0.35f}, {W * 0.6f, 0.05f, 0.06f});
        b.emissive(1).color(kHeadlight);
        for (float x : {-0.45f, -0.15f, 0.15f, 0.45f})
            b.box({x * W * 1.2f, belt + 0.1f, L - 0.28f}, {0.09f, 0.07f, 0.02f});
        b.emissive(0);
        b.color(rgb(0xffffff), Slot::Body);
        b.box({0, top + 0.1f, rf - 0.2f}, {0.2f, 0.07f, 0.2f});
    } else if (style == "suv") {
        b.color(kChrome);
        for (float side : {-1.0f, 1.0f})
            b.box({side * (W - topInset - 0.02f), top + 0.1f, (rr + rf) / 2},
                  {0.03f, 0.03f, (rf - rr) / 2});
    } else if (style == "pickup") {
        // The bed behind the cab: walls in the body colour, a dark floor.
        b.color(rgb(0xffffff), Slot::Body);
        // The lower body is solid up to the belt, so the bed is made by walls 0.25 high standing
        // on it, with a thin floor plate. With L = 2.4 and fr = -0.384 the side walls run from z =
        // -2.35 to -0.534, which leaves 0.15 free behind the cab.
        const float bedTop = belt + 0.25f;
        b.box({-W + 0.05f, (belt + bedTop) / 2, (fr - L) / 2 - 0.05f},
              {0.05f, (bedTop - belt) / 2, (fr + L) / 2 - 0.1f});
        b.box({W - 0.05f, (belt + bedTop) / 2, (fr - L) / 2 - 0.05f},
              {0.05f, (bedTop - belt) / 2, (fr + L) / 2 - 0.1f});
        b.box({0, (belt + bedTop) / 2, -L + 0.05f}, {W, (bedTop - belt) / 2, 0.05f});
        b.color(rgb(0x222222));
        b.box({0, belt + 0.01f, (fr - L) / 2}, {W - 0.1f, 0.01f, (fr + L) / 2 - 0.15f});
    }
}

// Vans, buses, trucks and ambulances: boxy bodies with a cab.
void buildBoxy(MeshBuilder& b, const std::string& style, Vector3 size) {
    // Bus and truck each build their whole vehicle in a branch of their own and return; only van
    // and ambulance reach the shared code at the end. lamps, bumpers and wheels are the same
    // helpers that buildCar uses, given other heights and axles.
    const float L = size.z / 2, W = size.x / 2, H = size.y;
    const bool big = style == "truck" || style == "bus";
    const float radius = big ? 0.55f : std::clamp(H * 0.17f, 0.34f, 0.45f);
    const float clearance = radius * 0.7f;
    // Counted in radii, so a larger wheel also moves further in from the end: a bus 10 long has
    // its axles at z = 5 - 1.21 = 3.79 and -5 + 1.43 = -3.57.
    const float axleF = L - radius * (big ? 2.2f : 1.7f), axleR = -L + radius * (big ? 2.6f : 1.6f);
    if (style == "bus") {
        b.color(rgb(0xffffff), Slot::Body);
        b.boxMinMax({-W, clearance, -L}, {W, H - 0.1f, L});
        b.boxMinMax({-W + 0.1f, H - 0.1f, -L + 0.2f}, {W - 0.1f, H, L - 0.3f});
        // Window band along both sides and the windscreen.
        b.color(kDarkGlass, Slot::Glass);
        for (float side : {-1.0f, 1.0f})
            for (int i = 0; i < 6; ++i) {
                // Six windows share the length less 1.6: at a length of 10 the pitch is 1.4 and
                // each pane is 1.25 long. The first starts at z = -4.5 and the last ends at 3.75,
                // leaving more wall at the front than at the rear.
                float z0 = -L + 0.5f + static_cast<float>(i) * (size.z - 1.6f) / 6;
                float z1 = z0 + (size.z - 1.6f) / 6 - 0.15f;
                b.boxMinMax({side * W - 0.02f, H * 0.55f, z0}, {side * W + 0.02f, H * 0.88f, z1});
            }
        // Thin boxes through the end faces stand in for panes; half of the 0.04 thickness shows
        // outside the body.
        b.boxMinMax({-W + 0.12f, H * 0.45f, L - 0.02f}, {W - 0.12f, H * 0.9f, L + 0.02f});
        b.boxMinMax({-W + 0.2f, H * 0.6f, -L - 0.02f}, {W - 0.2f, H * 0.88f, -L + 0.02f});
        b.color(rgb(0xffffff), Slot::Cabin);
        for (float side : {-1.0f, 1.0f})
            b.boxMinMax({side * W - 0.025f, H * 0.3f, -L + 0.3f},
                        {side * W + 0.025f, H * 0.36f, L - 0.3f});
        lamps(b, size, clearance + 0.45f, clearance + 0.6f, L, -L);
        bumpers(b, size, clearance + 0.1f, L + 0.03f, -L - 0.03f);
        wheels(b, size, radius, axleF, axleR);
        return;
    }
    if (style == "truck") {
        // Cab in the cabin colour, the box in the body colour.
        const float cabLen = 2.3f;
        // The cab ends lower than the cargo box, which takes the full height: 2.79 against 3.4 at
        // the default truck size.
        const float cabH = H * 0.82f;
        b.color(rgb(0xffffff), Slot::Cabin);
        b.profile({{L - cabLen, clearance},
                   {L, clearance},
                   {L, cabH * 0.8f},
                   {L - 0.35f, cabH},
                   {L - cabLen, cabH}},
                  -W + 0.05f, W - 0.05f);
        b.color(kDarkGlass, Slot::Glass);
        b.quad({-W + 0.2f, cabH * 0.62f, L + 0.015f}, {W - 0.2f, cabH * 0.62f, L + 0.015f},
               {W - 0.25f, cabH * 0.79f, L - 0.015f + 0.01f},
               {-W + 0.25f, cabH * 0.79f, L + 0.005f});
        b.quad({-W + 0.25f, cabH * 0.82f, L - 0.05f}, {W - 0.25f, cabH * 0.82f, L - 0.05f},
               {W - 0.3f, cabH * 0.97f, L - 0.33f}, {-W + 0.3f, cabH * 0.97f, L - 0.33f});
        for (float side : {-1.0f, 1.0f})
            b.boxMinMax({side * (W - 0.05f) - 0.02f, cabH * 0.55f, L - 1.1f},
                        {side * (W - 0.05f) + 0.02f, cabH * 0.9f, L - 0.4f});
        b.color(rgb(0xffffff), Slot::Body);
        // The box stops 0.15 behind the cab's rear wall, which leaves a visible gap. The dark
        // chassis below reaches 0.05 into it and continues forward under the cab, joining the two.
        b.boxMinMax({-W, clearance + 0.35f, -L}, {W, H, L - cabLen - 0.15f});
        b.color(kTrim);
        b.boxMinMax({-W + 0.1f, clearance, -L + 0.2f}, {W - 0.1f, clearance + 0.4f, L - 0.5f});
        b.color(kChrome);
        b.box({0, cabH * 0.42f, L + 0.03f}, {W * 0.55f, cabH * 0.14f, 0.03f});
        lamps(b, size, clearance + 0.5f, clearance + 0.55f, L, -L);
        bumpers(b, size, clearance + 0.1f, L + 0.05f, -L - 0.03f);
        // wheels() adds the second rear axle 2.1 radii behind the one it is given, so the given
        // one is moved forward by as much. On a truck 9 long the pair stands at z = -1.915 and
        // -3.07, and the last axle is exactly axleR.
        wheels(b, size, radius, axleF, axleR + radius * 2.1f, true);
        return;
    }
    // Van and ambulance: a long box with a sloped nose.
    const bool ambulance = style == "ambulance";
    // lightBarOf has the ambulance's 1.3 written out as a number; a change here must be made there
    // too.
    const float noseLen = ambulance ? 1.3f : 0.9f;
    const float hoodY = H * (ambulance ? 0.45f : 0.5f);
    b.color(rgb(0xffffff), Slot::Body);
    // Runs along the floor, up the low nose, over the short hood, up the windscreen slope and back
    // along the roof. The later windscreen and light bar are placed from the same noseLen and
    // hoodY.
    std::vector<Vector2> side = {{-L, clearance},
                                 {L, clearance},
                                 {L, hoodY * 0.9f},
                                 {L - noseLen * 0.55f, hoodY},
                                 {L - noseLen, H * 0.86f},
                                 {L - noseLen - 0.4f, H},
                                 {-L, H}};
    b.profile(side, -W, W);
    b.color(kDarkGlass, Slot::Glass);
    // Windscreen on the slope.
    Vector3 a{-W + 0.15f, hoodY + 0.04f, L - noseLen * 0.55f - 0.02f},
        c{W - 0.15f, H * 0.84f, L - noseLen + 0.02f};
    // The pane follows the slope with 0.03 added to its z, so it stands just in front of the body.
    // Its corners go left to right along the bottom and back along the top, which makes the normal
    // face forward.
    b.quad(a + Vector3{0, 0, 0.03f}, Vector3{c.x, a.y, a.z + 0.03f}, c + Vector3{0, 0, 0.03f},
           Vector3{a.x, c.y, c.z + 0.03f});
    for (float s : {-1.0f, 1.0f}) {
        b.boxMinMax({s * W - 0.02f, hoodY + 0.1f, L - noseLen - 0.9f},
                    {s * W + 0.02f, H * 0.82f, L - noseLen * 0.5f});
        // The ambulance keeps this part of its side closed, for that is where the crosses go.
        if (!ambulance)
            b.boxMinMax({s * W - 0.02f, H * 0.55f, -L + 0.4f},
                        {s * W + 0.02f, H * 0.82f, L - noseLen - 1.1f});
    }
    if (ambulance) {
        // A stripe in the cabin colour (red), crosses on the sides, back and roof, the bar.
        b.color(rgb(0xffffff), Slot::Cabin);
        for (float s : {-1.0f, 1.0f})
            b.boxMinMax({s * W - 0.015f, H * 0.36f, -L}, {s * W + 0.015f, H * 0.44f, L - 0.2f});
        for (float s : {-1.0f, 1.0f})
            redCross(b, {s * W, H * 0.66f, -L * 0.35f}, {0, 0, 1}, {0, 1, 0}, {s * 0.012f, 0, 0},
                     H * 0.38f);
        redCross(b, {0, H * 0.62f, -L}, {1, 0, 0}, {0, 1, 0}, {0, 0, -0.012f}, H * 0.34f);
        redCross(b, {0, H, -L * 0.3f}, {1, 0, 0}, {0, 0, 1}, {0, 0.012f, 0}, W * 1.1f);
        lightBar(b, H, L - noseLen - 0.25f, W * 1.5f);
    }
    lamps(b, size, hoodY * 0.72f, H * 0.35f, L, -L);
    bumpers(b, size, clearance + 0.1f, L + 0.03f, -L - 0.03f);
    b.color(kTrim);
    b.box({0, hoodY * 0.72f, L + 0.02f}, {W * 0.4f, 0.1f, 0.02f});
    wheels(b, size, radius, axleF, axleR);
}

// Deterministic scatter for the roadside pieces (never the game's random source).
struct Scatter {
    // Scatter is passed by reference and each call uses up a value, so an extra or removed draw
    // shifts everything placed after it. One seed repeats its layout with a given standard
    // library; the distribution's exact results may differ between libraries.
    std::minstd_rand rng;
    explicit Scatter(unsigned seed) : rng(seed) {}
    float range(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
    float side() { return range(0, 1) < 0.5f ? -1.0f : 1.0f; }
};

// Half the spacing of the pieces along the road (a piece stands every 18 points).
constexpr float kPieceHalfLength = 81.0f;

// Sides of the round shapes of a roadside piece at one detail.
struct Sides {
    // The big ring count must be at least 3 and the small one at least 2: roundTree draws its
    // second crown with ringsBig - 1, and a sphere needs 2 rings.
    int trunk, cone, ringsBig, segmentsBig, ringsSmall, segmentsSmall;
    bool fine;  // posts, reflectors and other details a pixel or so across at a distance
};
// A pine shows the effect: near it has 6 * 4 + 3 * 8 * 2 = 72 triangles, far 4 * 4 + 3 * 6 * 2 =
// 52.
constexpr Sides kNearSides{6, 8, 5, 8, 3, 6, true};
constexpr Sides kFarSides{4, 6, 3, 6, 2, 4, false};

// Stacks three cones that overlap and narrow upwards. For h = 10 they start at 2, 4.2 and 6.4 with
// radii of 3, 2.4 and 1.8, and the top one ends at 10.9, so the tree is about 9% taller than h.
void pine(MeshBuilder& b, Vector3 at, float h, const Sides& n) {
    b.color(rgb(0x5b3b22));
    b.cylinder(at, at + Vector3{0, h * 0.3f, 0}, h * 0.05f, n.trunk);
    const Color greens[3] = {rgb(0x24572b), rgb(0x2c6a33), rgb(0x357a3b)};
    for (int i = 0; i < 3; ++i) {
        b.color(greens[i]);
        float y0 = h * (0.2f + 0.22f * static_cast<float>(i));
        b.cone(at + Vector3{0, y0, 0}, at + Vector3{0, y0 + h * 0.45f, 0},
               h * (0.3f - 0.06f * static_cast<float>(i)), n.cone);
    }
}

// The trunk ends at half the height, inside the main crown, which spans 0.3 h to h. A smaller,
// lighter ball set off to one side breaks the even outline.
void roundTree(MeshBuilder& b, Vector3 at, float h, Color leaves, const Sides& n) {
    b.color(rgb(0x6a4528));
    b.cylinder(at, at + Vector3{0, h * 0.5f, 0}, h * 0.06f, n.trunk);
    b.color(leaves);
    b.sphere(at + Vector3{0, h * 0.65f, 0}, {h * 0.33f, h * 0.35f, h * 0.33f}, n.ringsBig,
             n.segmentsBig);
    b.color(Color{leaves.r * 1.12f, leaves.g * 1.12f, leaves.b * 1.1f});
    b.sphere(at + Vector3{h * 0.15f, h * 0.82f, h * 0.08f}, {h * 0.2f, h * 0.2f, h * 0.2f},
             n.ringsBig - 1, n.segmentsBig - 1);
}

void lampPost(MeshBuilder& b, float side, float z, const Sides& n) {
    // Subtracting side * something moves towards the road on either side: with side = 1 the post
    // is at x = 10.8, the arm reaches in to 8.3 and the lamp hangs around 8.5.
    const float x = side * 10.8f;
    b.color(rgb(0x8d949c));
    b.cylinder({x, 0, z}, {x, 8.5f, z}, 0.12f, n.trunk);
    b.box({x - side * 1.2f, 8.5f, z}, {1.3f, 0.08f, 0.1f});
    b.emissive(1).color(rgb(0xfff1c4));
    b.box({x - side * 2.3f, 8.38f, z}, {0.35f, 0.06f, 0.18f});
    b.emissive(0);
}

void fence(MeshBuilder& b, float side, float x, Color wood, const Sides& n) {
    b.color(wood);
    // Far away every third post stands.
    const float step = n.fine ? 4.5f : 13.5f;
    // The end is left out because the next piece along the road starts with a post there. Both
    // steps divide the length of 162 evenly, into 36 near posts or 12 far ones, so the rhythm
    // holds across the joint.
    for (float z = -kPieceHalfLength; z < kPieceHalfLength; z += step)
        b.box({side * x, 0.55f, z}, {0.07f, 0.55f, 0.07f});
    b.box({side * x, 0.75f, 0}, {0.04f, 0.06f, kPieceHalfLength});
    b.box({side * x, 0.35f, 0}, {0.04f, 0.06f, kPieceHalfLength});
}

// A domed trunk with up to two arms, each a level piece and an upright one that share the bend
// point p.
void cactus(MeshBuilder& b, Vector3 at, float h, Scatter& r, const Sides& n) {
    const Color green = Color{0.27f, 0.5f, 0.26f};
    b.color(green);
    b.cylinder(at, at + Vector3{0, h, 0}, h * 0.08f, n.cone);
    b.sphere(at + Vector3{0, h, 0}, {h * 0.08f, h * 0.06f, h * 0.08f}, n.ringsSmall, n.cone);
    for (float s : {-1.0f, 1.0f}) {
        // Each arm is missing one time in four. A skipped arm draws one value instead of three, so
        // this choice also affects every plant placed later.
        if (r.range(0, 1) < 0.25f) continue;
        float y = h * r.range(0.35f, 0.6f), up = h * r.range(0.2f, 0.35f);
        Vector3 p = at + Vector3{s * h * 0.2f, y, 0};
        b.cylinder(at + Vector3{0, y, 0}, p, h * 0.055f, n.trunk);
        b.cylinder(p, p + Vector3{0, up, 0}, h * 0.055f, n.trunk);
        b.sphere(p + Vector3{0, up, 0}, {h * 0.055f, h * 0.04f, h * 0.055f}, n.ringsSmall,
                 n.segmentsSmall);
    }
}

void rock(MeshBuilder& b, Vector3 at, float s, Color c, const Sides& n) {
    b.color(c);
    // Centred at 0.3 s with a half height of 0.6 s, the stone spans -0.3 s to 0.9 s, so a quarter
    // of its height is buried.
    b.sphere(at + Vector3{0, s * 0.3f, 0}, {s, s * 0.6f, s * 0.8f}, n.ringsSmall, n.segmentsSmall);
}

// Without a variant, the piece holds what lines the road; the variants a and b hold the scenery
// further out. The detail changes only side counts and small fittings, never the number of random
// draws, so near and far meshes of one name have their trees and rocks in the same places.
void buildRoadside(MeshBuilder& b, const std::string& name, Detail detail) {
    const Sides& n = detail == Detail::Near ? kNearSides : kFarSides;
    const bool desert = name.rfind("roadside:desert", 0) == 0;
    // Takes the last letter if a colon stands before it: "roadside:trees:a" gives "a", while
    // "roadside:desert" gives an empty string.
    const std::string variant =
        name.size() > 2 && name[name.size() - 2] == ':' ? name.substr(name.size() - 1) : "";
    // Each of the six names has a seed of its own, so no two pieces share a layout.
    Scatter r(desert ? (variant == "a"   ? 31u
                        : variant == "b" ? 47u
                                         : 13u)
                     : (variant == "a"   ? 7u
                        : variant == "b" ? 29u
                                         : 3u));
    if (!desert) {
        if (variant.empty()) {
            for (float side : {-1.0f, 1.0f}) {
                fence(b, side, 15.5f, rgb(0x8a6a48), n);
                // z + side * 20 gives -80, -40, 0 and 40 on one side and -40, 0, 40 and 80 on the
                // other, all within the piece's half length of 81.
                for (float z = -60; z <= 60; z += 40) lampPost(b, side, z + side * 20, n);
                for (int i = 0; i < 10; ++i) {
                    b.color(Color{0.22f, r.range(0.42f, 0.52f), 0.2f});
                    b.sphere({side * r.range(12.5f, 14.5f), 0.2f, r.range(-78, 78)},
                             {r.range(0.6f, 1.1f), r.range(0.4f, 0.7f), r.range(0.6f, 1.1f)},
                             n.ringsSmall, n.segmentsSmall);
                }
            }
        } else {
            // Each variant stands alone (the piece shows one of them): near trees, far trees
            // and the hills; the second also has the barn.
            const bool second = variant == "b";
            for (int i = 0; i < (second ? 12 : 26); ++i) {
                float side = r.side();
                Vector3 at{side * r.range(18, 38), 0, r.range(-80, 80)};
                if (r.range(0, 1) < 0.55f)
                    pine(b, at, r.range(7, 12), n);
                else
                    roundTree(b, at, r.range(5, 8), Color{0.25f, r.range(0.48f, 0.58f), 0.2f}, n);
            }
            for (int i = 0; i < (second ? 22 : 12); ++i) {
                float side = r.side();
                Vector3 at{side * r.range(40, 85), 0, r.range(-80, 80)};
                if (r.range(0, 1) < 0.6f)
                    pine(b, at, r.range(10, 16), n);
                else
                    roundTree(b, at, r.range(7, 11), Color{0.3f, r.range(0.5f, 0.6f), 0.22f}, n);
            }
            if (second) {
                // A barn on one side.
                b.color(rgb(0x9c2a22));
                b.box({-60, 3, 10}, {5, 3, 7});
                b.color(rgb(0x5a5a5a));
                // The gable roof spans the same z range as the walls, 3 to 17, rises from 6 to 9,
                // and overhangs them by 0.5 at each end along x. The door plate below sits on the
                // wall at x = -55, the one towards the road.
                b.profile({{3, 6}, {17, 6}, {10, 9}}, -65.5f, -54.5f);
                b.color(rgb(0xf2f2f2));
                b.box({-54.9f, 2, 10}, {0.05f, 2, 2});
            }
            for (float side : {-1.0f, 1.0f}) {
                b.color(Color{0.3f, 0.52f, 0.24f});
                // The hills are flattened balls sunk 8 below the ground, so their tops show at
                // heights of 14 to 24. Their ring and segment counts are the same at both details.
                b.sphere({side * r.range(130, 170), -8, r.range(-60, 60)},
                         {r.range(60, 90), r.range(22, 32), r.range(60, 80)}, 6, 10);
            }
        }
        return;
    }
    const Color sandRock = rgb(0xb5773f), darkRock = rgb(0x8f5a33), dry = rgb(0x8a7a4a);
    if (variant.empty()) {
        // Telephone poles with wires and a low guard of marker posts.
        for (float side : {-1.0f, 1.0f}) {
            b.color(rgb(0x6b4f33));
            // Starting 13 in, the poles stand at -68, -27.5, 13 and 53.5. Four steps of 40.5 make
            // 162, so the next piece continues at the same spacing, and the wires run the full
            // length to meet there.
            for (float z = -kPieceHalfLength + 13; z < kPieceHalfLength; z += 40.5f) {
                b.cylinder({side * 16, 0, z}, {side * 16, 8, z}, 0.14f, n.trunk);
                b.box({side * 16, 7.5f, z}, {1.1f, 0.07f, 0.07f});
            }
            b.color(rgb(0x2a2a2a));
            for (float dx : {-0.9f, 0.9f})
                b.box({side * 16 + dx, 7.62f, 0}, {0.02f, 0.02f, kPieceHalfLength});
            b.color(rgb(0xf2f2f2));
            for (float z = -kPieceHalfLength; z < kPieceHalfLength; z += 13.5f) {
                b.box({side * 11.8f, 0.5f, z}, {0.08f, 0.5f, 0.08f});
                if (!n.fine) continue;
                b.emissive(0.8f).color(side < 0 ? kIndicator : kTaillight);
                // Sits on the post's face towards the road: the post is 0.08 deep from its centre
                // and the reflector is centred at 0.085.
                b.box({side * 11.8f - side * 0.085f, 0.8f, z}, {0.01f, 0.08f, 0.05f});
                // Drops the glow and returns to white, or the next post would be drawn like the
                // reflector.
                b.emissive(0).color(rgb(0xf2f2f2));
            }
            for (int i = 0; i < 8; ++i)
                rock(b, {side * r.range(13, 22), 0, r.range(-78, 78)}, r.range(0.4f, 1.2f),
                     r.range(0, 1) < 0.5f ? sandRock : darkRock, n);
        }
    } else {
        // Each variant stands alone: cacti, dry bushes, mesas and boulders; the first is a
        // cactus field with mesas far out, the second a mesa valley with a few cacti.
        const bool second = variant == "b";
        for (int i = 0; i < (second ? 6 : 18); ++i) {
            float side = r.side();
            cactus(b, {side * r.range(17, 38), 0, r.range(-80, 80)}, r.range(3, 6), r, n);
        }
        for (int i = 0; i < (second ? 6 : 14); ++i) {
            float side = r.side();
            b.color(dry);
            b.sphere({side * r.range(14, 34), 0.3f, r.range(-80, 80)},
                     {r.range(0.5f, 1), r.range(0.4f, 0.7f), r.range(0.5f, 1)}, n.ringsSmall,
                     n.segmentsSmall);
        }
        for (float side : {-1.0f, 1.0f})
            for (int i = 0; i < (second ? 2 : 1); ++i) {
                // Variant a has one mesa a side, at least 110 out; b has two a side from 70. With
                // a half width of up to 34, the nearest wall can come to 36 from the road's
                // centre.
                float x = side * r.range(second ? 70.0f : 110.0f, 140), z = r.range(-60, 60);
                float w = r.range(18, 34), d = r.range(16, 30), h = r.range(14, 30);
                b.color(sandRock);
                // The outline narrows to 80% at the top, which slopes the front and back walls,
                // while the ends along x stay upright. The darker slab that follows is slightly
                // smaller still, so it sits on top as a step.
                b.profile({{z - d, 0}, {z + d, 0}, {z + d * 0.8f, h}, {z - d * 0.8f, h}}, x - w,
                          x + w);
                b.color(darkRock);
                b.box({x, h + 0.6f, z}, {w * 0.95f, 0.6f, d * 0.78f});
            }
        for (int i = 0; i < (second ? 12 : 4); ++i) {
            float side = r.side();
            rock(b, {side * r.range(25, 60), 0, r.range(-80, 80)}, r.range(1.5f, 4),
                 i % 2 ? sandRock : darkRock, n);
        }
    }
}

// A gantry across the road with a checkered banner; the finish is checkered all over.
void buildMarker(MeshBuilder& b, bool finish) {
    // The posts stand 10.2 to each side, wider than the chequered line of 16 on the road, and the
    // beam's underside is at beam + 0.3 - 0.45 = 7.05.
    const float half = 10.2f, beam = 7.2f;
    b.color(rgb(0xd9dde2));
    for (float side : {-1.0f, 1.0f}) {
        b.box({side * half, beam / 2, 0}, {0.35f, beam / 2, 0.35f});
        b.box({side * half, 0.15f, 0}, {0.7f, 0.15f, 0.7f});
    }
    b.color(finish ? rgb(0x1d1d1d) : rgb(0x1f9e45));
    b.box({0, beam + 0.3f, 0}, {half + 0.4f, 0.45f, 0.3f});
    // The banner hangs under the beam, two rows of squares.
    const int cols = 20;
    // Twenty squares across 19.4 are 0.97 wide each. The rows hang from 7.05 downwards, 0.55
    // apiece, so the lowest edge is at 5.95 for the start and 5.4 for the finish with its third
    // row.
    const float bw = (half - 0.5f) * 2 / cols, bh = 0.55f;
    for (int row = 0; row < (finish ? 3 : 2); ++row)
        for (int c = 0; c < cols; ++c) {
            bool dark = (row + c) % 2 == 0;
            b.color(dark ? rgb(0x151515) : rgb(0xf7f7f7));
            float x0 = -(half - 0.5f) + bw * static_cast<float>(c);
            float y1 = beam - 0.15f - bh * static_cast<float>(row);
            b.box({x0 + bw / 2, y1 - bh / 2, 0}, {bw / 2, bh / 2, 0.08f});
        }
    if (!finish) {
        b.emissive(0.5f).color(rgb(0x39d26a));
        // Two glowing plates on the beam's -z face, whose surface is at -0.3; they reach 0.02 in
        // front of it.
        for (float side : {-1.0f, 1.0f})
            b.box({side * half * 0.6f, beam + 0.3f, -0.31f}, {1.6f, 0.25f, 0.01f});
        b.emissive(0);
    }
    // The line on the road.
    for (int row = 0; row < 2; ++row)
        for (int c = 0; c < 16; ++c) {
            b.color(((row + c) % 2) ? rgb(0x151515) : rgb(0xf2f2f2));
            float w = 16.0f / 16;
            // Squares of 1 by 1 from x = -8 to 8 in two rows around z = 0. They lie from 0.01 to
            // 0.03 above the ground, so they do not flicker against a road surface at 0.
            b.box({-8 + w * (static_cast<float>(c) + 0.5f), 0.02f,
                   (static_cast<float>(row) - 0.5f) * w},
                  {w / 2, 0.01f, w / 2});
        }
}

void buildFuelCan(MeshBuilder& b) {
    // The low emission set here covers the whole can, since color() leaves it alone; it is cleared
    // at the end.
    b.emissive(0.25f).color(rgb(0xd9261c));
    b.box({0, 0.45f, 0}, {0.32f, 0.42f, 0.15f});
    b.color(rgb(0xb01d15));
    b.box({0, 0.45f, 0.16f}, {0.22f, 0.3f, 0.01f});
    b.box({0, 0.45f, -0.16f}, {0.22f, 0.3f, 0.01f});
    b.color(rgb(0x2a2a2a));
    b.box({-0.08f, 0.95f, 0}, {0.18f, 0.05f, 0.05f});
    b.color(rgb(0xe8c547));
    b.cylinder({0.2f, 0.85f, 0}, {0.3f, 1.02f, 0}, 0.06f, 6);
    b.emissive(0);
}

void buildKey(MeshBuilder& b) {
    b.emissive(0.35f).color(rgb(0xf2c232));
    // The bow: a ring of boxes.
    const int n = 10;
    for (int i = 0; i < n; ++i) {
        // Ten boxes, 36 degrees apart, on a circle of radius 0.32 around y = 0.9. They are not
        // turned to follow the circle. The shaft's top at 0.62 reaches into the lowest of them,
        // which ties the two together.
        float t = 2 * engine::kPi * static_cast<float>(i) / n;
        b.box({std::cos(t) * 0.32f, 0.9f + std::sin(t) * 0.32f, 0}, {0.09f, 0.09f, 0.06f}, 0);
    }
    b.box({0, 0.3f, 0}, {0.07f, 0.32f, 0.06f});  // shaft
    b.box({0.12f, 0.12f, 0}, {0.1f, 0.05f, 0.05f});
    b.box({0.1f, 0.28f, 0}, {0.08f, 0.05f, 0.05f});
    b.emissive(0);
}

void buildHeadlights(MeshBuilder& b, Vector3 size) {
    // Flashing high beams: bright faces a little ahead of the lamps.
    const float lx = size.x / 2 - size.x * 0.17f / 2 - size.x * 0.06f;
    b.emissive(1).color(rgb(0xffffff));
    for (float side : {-1.0f, 1.0f}) b.box({side * lx, 0, 0.09f}, {size.x * 0.11f, 0.12f, 0.03f});
    b.emissive(0);
}

}  // namespace

// knownVehicleStyle searches this list, and buildModel draws a sedan for a style that is not in
// it, so a new style must be added here as well as to the builders.
const std::array<const char*, 14> kStyles = {"hatch", "police", "ambulance", "sedan",  "coupe",
                                             "suv",   "pickup", "taxi",      "muscle", "rally",
                                             "sport", "truck",  "bus",       "van"};

// "vehicle:taxi" gives "taxi". A name without the prefix and the bare prefix both give an empty
// string, which buildModel takes to mean that the name is no vehicle.
std::string vehicleStyle(const std::string& model) {
    static const std::string prefix = "vehicle:";
    return model.rfind(prefix, 0) == 0 ? model.substr(prefix.size()) : std::string();
}

bool knownVehicleStyle(const std::string& style) {
    for (const char* s : kStyles)
        if (style == s) return true;
    return false;
}

// Width, height and length. Styles not named here, unknown ones included, get the size of a plain
// car.
Vector3 defaultVehicleSize(const std::string& style) {
    if (style == "truck") return {2.6f, 3.4f, 9.0f};
    if (style == "bus") return {2.6f, 3.2f, 10.0f};
    if (style == "van") return {2.3f, 2.5f, 5.4f};
    if (style == "ambulance") return {2.3f, 2.4f, 5.2f};
    if (style == "suv" || style == "pickup") return {2.3f, 2.0f, 4.8f};
    if (style == "hatch") return {2.0f, 1.5f, 4.0f};
    return {2.1f, 1.5f, 4.6f};
}

// Gives the centre of the lamps and the width of the bar for the two styles that have one. A size
// with a zero or negative part is replaced by the default, just as buildModel does, so both work
// from the same body.
std::optional<LightBar> lightBarOf(const std::string& style, Vector3 size) {
    if (size.x <= 0 || size.y <= 0 || size.z <= 0) size = defaultVehicleSize(style);
    const float L = size.z / 2, W = size.x / 2, H = size.y;
    if (style == "police") {
        const CarShape s = shapeOf(style);
        const float top = H * 0.97f, topInset = W * 0.22f;
        const float rr = s.roofRear * size.z, rf = s.roofFront * size.z;
        // The bar stands at top + 0.06 and the lamps are centred 0.14 above that. At the default
        // size this is y = 1.455 + 0.2 = 1.655 and z = -0.46, with a width of 0.819 * 1.6 = 1.31.
        return LightBar{{0, top + 0.06f + 0.14f, (rr + rf) / 2}, (W - topInset) * 1.6f};
    }
    if (style == "ambulance") return LightBar{{0, H + 0.14f, L - 1.3f - 0.25f}, W * 1.5f};
    return std::nullopt;
}

// Returns 0 for trees, 1 for desert and -1 for anything else. Only the base names and their :a and
// :b forms match, which lets buildRoadside read the theme and variant without checks of its own.
int roadsideTheme(const std::string& model) {
    for (int theme = 0; theme < 2; ++theme) {
        const std::string base = theme == 0 ? "roadside:trees" : "roadside:desert";
        if (model == base || model == base + ":a" || model == base + ":b") return theme;
    }
    return -1;
}

// Stacks discs along z, each standing out a little further: the rim ends at 0.06, the inner disc
// at 0.075 and the bar on each face at 0.09. All use the Body slot, so the vertex colours act as
// shades of the object's colour, with values above 1 making it brighter.
MeshData buildCoin() {
    MeshData m;
    MeshBuilder b(m);
    b.color(rgb(0xffffff), Slot::Body).emissive(0.15f);
    b.cylinder({0, 0, -0.06f}, {0, 0, 0.06f}, 0.5f, 20);
    b.color(Color{0.8f, 0.62f, 0.12f}, Slot::Body);
    b.cylinder({0, 0, -0.075f}, {0, 0, 0.075f}, 0.36f, 20);
    b.color(Color{1.1f, 1.0f, 0.7f}, Slot::Body);
    for (float z : {-0.08f, 0.08f}) {
        b.box({0, 0, z}, {0.07f, 0.22f, 0.01f});
    }
    return m;
}

// Tries the vehicle prefix first and then the fixed names; an unknown name gives no mesh. Only
// vehicles and headlights use size, and only roadside pieces use detail.
std::optional<MeshData> buildModel(const std::string& name, Vector3 size, Detail detail) {
    MeshData m;
    MeshBuilder b(m);
    if (std::string style = vehicleStyle(name); !style.empty()) {
        if (size.x <= 0 || size.y <= 0 || size.z <= 0) size = defaultVehicleSize(style);
        if (!knownVehicleStyle(style)) {
            spdlog::warn("vehicle style '{}' has no model of its own; drawing a sedan", style);
            // Replaced only after the size was settled and the warning written, so the log shows
            // the requested name. The car builder then uses the default shape.
            style = "sedan";
        }
        if (style == "van" || style == "bus" || style == "truck" || style == "ambulance")
            buildBoxy(b, style, size);
        else
            buildCar(b, style, size);
    } else if (name == "headlights") {
        // Only the width is checked, because buildHeadlights uses nothing else of the size.
        buildHeadlights(b, size.x > 0 ? size : Vector3{2.1f, 1.5f, 4.6f});
    } else if (name == "fuelcan") {
        buildFuelCan(b);
    } else if (name == "key") {
        buildKey(b);
    } else if (name == "lightbar:red" || name == "lightbar:blue") {
        buildLightBarLamp(b, name == "lightbar:red");
    } else if (name == "marker:start" || name == "marker:finish") {
        buildMarker(b, name == "marker:finish");
    } else if (roadsideTheme(name) >= 0) {
        buildRoadside(b, name, detail);
    } else if (name == "coin") {
        return buildCoin();
    } else {
        return std::nullopt;
    }
    return m;
}

}  // namespace render
