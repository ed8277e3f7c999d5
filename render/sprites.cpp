// The built-in sprite set, drawn with ImGui draw lists. Icons are authored on a 100 x 100 grid
// (y down) inside the largest square of their rect and get a soft drop shadow by drawing them
// once more, offset and dark, underneath. Gradients recolour the vertices of a shape after it
// is drawn, so any shape (rounded rect, circle, polygon) can carry one.
#include "render/sprites.hpp"

#include <imgui.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <set>

#include "render/imgui_colors.hpp"

namespace render {

namespace {

using engine::Color;

constexpr float kPi = engine::kPi;

// Unpacks 0xRRGGBB into channels from 0 to 1: 0xffd447 gives 255, 212 and 71, so about 1, 0.83 and
// 0.28. Alpha is a separate argument, and bits above the low 24 are dropped by the masks.
Color hex(std::uint32_t rgb, float a = 1) {
    return {((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, a};
}
ImVec2 add(ImVec2 a, ImVec2 b) {
    return {a.x + b.x, a.y + b.y};
}

// Fills a triangle fan with a colour at the centre and another at the rim; rx, ry make it an
// ellipse. Used for glows (no anti-aliasing needed: the rim is transparent).
void radialFan(ImDrawList* dl, ImVec2 c, float rx, float ry, const std::vector<float>& radii,
               const std::vector<ImU32>& cols, int segments = 48) {
    // radii[0] must be 0 (the centre); rings follow outward.
    int rings = static_cast<int>(radii.size()) - 1;
    // One centre vertex and `segments` vertices for each ring. The glow sprite passes four radii
    // and 64 segments, so it has 3 rings and 1 + 3 * 64 = 193 vertices.
    int vtx = 1 + rings * segments;
    // The innermost ring closes onto the centre with one triangle per segment; each band further
    // out needs two. For the glow that is 192 + 2 * 64 * 6 = 960 indices. Both counts must match
    // the writes below exactly, because PrimReserve grows the buffers by this much and the
    // PrimWrite calls only fill what was reserved.
    int idx = segments * 3 + (rings - 1) * segments * 6;
    dl->PrimReserve(idx, vtx);
    // The white pixel of the font texture leaves the vertex colour unchanged, so these triangles
    // can share the draw call of ImGui's own shapes.
    ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
    // Read after PrimReserve, which may start a new vertex offset and set this counter back to
    // zero, and before the first PrimWriteVtx, which advances it.
    auto base = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx);
    dl->PrimWriteVtx(c, uv, cols[0]);
    for (int r = 1; r <= rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            float a = 2 * kPi * s / segments;
            dl->PrimWriteVtx({c.x + std::cos(a) * rx * radii[r], c.y + std::sin(a) * ry * radii[r]},
                             uv, cols[r]);
        }
    }
    // The index of point s on ring r, counted from 1 since the centre takes the first slot. The
    // modulo joins the last segment to the first point: with 48 segments, ring(2, 48) is base + 1
    // + 48 + 0, the start of the second ring.
    auto ring = [&](int r, int s) {
        return static_cast<ImDrawIdx>(base + 1 + (r - 1) * segments + (s % segments));
    };
    for (int s = 0; s < segments; ++s) {
        dl->PrimWriteIdx(base);
        dl->PrimWriteIdx(ring(1, s));
        dl->PrimWriteIdx(ring(1, s + 1));
    }
    // Each band between two neighbouring rings is a strip of quads, split along the diagonal from
    // (r, s) to (r + 1, s + 1). With a single ring the loop does not run, which agrees with the
    // (rings - 1) term of the index count.
    for (int r = 1; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            dl->PrimWriteIdx(ring(r, s));
            dl->PrimWriteIdx(ring(r + 1, s));
            dl->PrimWriteIdx(ring(r + 1, s + 1));
            dl->PrimWriteIdx(ring(r, s));
            dl->PrimWriteIdx(ring(r + 1, s + 1));
            dl->PrimWriteIdx(ring(r, s + 1));
        }
    }
}

// Scales the vertices since `mark` about a point (circles into ellipses).
void scaleVertices(ImDrawList* dl, int mark, ImVec2 about, float sx, float sy) {
    // Runs to the end of the buffer, so it must be called straight after the shape is drawn;
    // anything added in between would be squeezed too. Only positions change, so colours and
    // indices stay valid.
    for (int i = mark; i < dl->VtxBuffer.Size; ++i) {
        ImVec2& p = dl->VtxBuffer.Data[i].pos;
        p = {about.x + (p.x - about.x) * sx, about.y + (p.y - about.y) * sy};
    }
}

// Icon drawing on a 100 x 100 grid.
struct Pen {
    ImDrawList* dl;
    ImVec2 o;  // top left of the icon square
    float s;   // side in pixels
    Color tint;
    // Set for the first of the two passes iconSprite makes. It turns what c() and white() return
    // into a translucent black, moves at() downwards and switches vgrad() off, so an icon function
    // draws its own shadow without knowing it.
    bool shadow = false;

    // Maps grid coordinates to pixels. In a 200 pixel square, (50, 50) lands 100 pixels right of
    // and below the origin, and 7 pixels lower still in the shadow pass. A gradient or pivot built
    // from at() moves along with the shape for the same reason.
    ImVec2 at(float x, float y) const {
        ImVec2 p{o.x + x * s / 100, o.y + y * s / 100};
        if (shadow) p = add(p, {0, s * 0.035f});
        return p;
    }
    // Scales a length such as a radius or thickness. It has neither origin nor shadow offset, so
    // it must not be used for positions.
    float u(float k) const { return k * s / 100; }
    // In the shadow pass the requested colour is ignored and just its opacity counts: above 0.5
    // the shape casts the full 0.22 shadow, below that the shadow fades in step. An alpha of 0.25
    // gives 0.11, and at 0.5 the two branches meet, so there is no jump.
    ImU32 c(std::uint32_t rgb, float a = 1) const {
        if (shadow) return u32({0, 0, 0, 0.22f * tint.a * (a > 0.5f ? 1.0f : a * 2)});
        return u32(mul(hex(rgb, a), tint));
    }
    // The colour to draw a shape in that a gradient will recolour.
    ImU32 white() const { return shadow ? c(0) : IM_COL32_WHITE; }
    // Recolours whatever was drawn since `mark`, from c0 at grid height y0 to c1 at y1. It does
    // nothing in the shadow pass, since white() has already drawn the shape in the shadow colour
    // and shading would paint the icon's colours over it.
    void vgrad(int mark, float y0, float y1, std::uint32_t c0, std::uint32_t c1,
               float a = 1) const {
        if (shadow) return;
        shadeLinear(dl, mark, at(0, y0), at(0, y1), mul(hex(c0, a), tint), mul(hex(c1, a), tint));
    }

    // ---- shapes ----
    void circle(float x, float y, float r, std::uint32_t col, float a = 1) const {
        dl->AddCircleFilled(at(x, y), u(r), c(col, a), 0);
    }
    // The pattern the gradient shapes follow: take the mark, draw in white(), then shade. The mark
    // has to come first because it is what separates the new vertices from those of earlier
    // shapes.
    void circleGrad(float x, float y, float r, std::uint32_t top, std::uint32_t bottom) const {
        int m = vertexMark(dl);
        dl->AddCircleFilled(at(x, y), u(r), white(), 0);
        vgrad(m, y - r, y + r, top, bottom);
    }
    // Draws a circle of radius rx and squeezes it vertically by ry / rx, so rx must not be zero.
    // The piggy's body, 38 by 29, is scaled by about 0.76. The squeeze comes before the gradient
    // because shading reads the vertices' final heights.
    void ellipseGrad(float x, float y, float rx, float ry, std::uint32_t top,
                     std::uint32_t bottom) const {
        int m = vertexMark(dl);
        dl->AddCircleFilled(at(x, y), u(rx), white(), 0);
        scaleVertices(dl, m, at(x, y), 1, ry / rx);
        vgrad(m, y - ry, y + ry, top, bottom);
    }
    void ring(float x, float y, float r, float thick, std::uint32_t col, float a = 1) const {
        dl->AddCircle(at(x, y), u(r), c(col, a), 0, u(thick));
    }
    void rect(float x0, float y0, float x1, float y1, float r, std::uint32_t col, float a = 1,
              ImDrawFlags flags = 0) const {
        dl->AddRectFilled(at(x0, y0), at(x1, y1), c(col, a), u(r), flags);
    }
    void rectGrad(float x0, float y0, float x1, float y1, float r, std::uint32_t top,
                  std::uint32_t bottom, ImDrawFlags flags = 0) const {
        int m = vertexMark(dl);
        dl->AddRectFilled(at(x0, y0), at(x1, y1), white(), u(r), flags);
        vgrad(m, y0, y1, top, bottom);
    }
    void outline(float x0, float y0, float x1, float y1, float r, float thick, std::uint32_t col,
                 float a = 1) const {
        dl->AddRect(at(x0, y0), at(x1, y1), c(col, a), u(r), 0, u(thick));
    }
    std::vector<ImVec2> pts(std::initializer_list<ImVec2> grid) const {
        std::vector<ImVec2> out;
        for (ImVec2 g : grid) out.push_back(at(g.x, g.y));
        return out;
    }
    void poly(std::initializer_list<ImVec2> grid, std::uint32_t col, float a = 1) const {
        auto p = pts(grid);
        dl->AddConvexPolyFilled(p.data(), static_cast<int>(p.size()), c(col, a));
    }
    void polyGrad(std::initializer_list<ImVec2> grid, std::uint32_t top,
                  std::uint32_t bottom) const {
        // The gradient spans the polygon's own height, found from the grid points and not from the
        // pixel points in p, because vgrad() maps grid heights to pixels itself.
        auto p = pts(grid);
        float y0 = 1e9f, y1 = -1e9f;
        for (ImVec2 g : grid) {
            y0 = std::min(y0, g.y);
            y1 = std::max(y1, g.y);
        }
        int m = vertexMark(dl);
        dl->AddConvexPolyFilled(p.data(), static_cast<int>(p.size()), white());
        vgrad(m, y0, y1, top, bottom);
    }
    // ImGui ends a line squarely, so a disc half as wide as the line's thickness rounds each end.
    // The discs overlap the line and would blend twice where the colour is translucent; the car's
    // half-transparent stripe passes roundEnds = false.
    void line(float x0, float y0, float x1, float y1, float thick, std::uint32_t col, float a = 1,
              bool roundEnds = true) const {
        dl->AddLine(at(x0, y0), at(x1, y1), c(col, a), u(thick));
        if (roundEnds) {
            dl->AddCircleFilled(at(x0, y0), u(thick) / 2, c(col, a), 12);
            dl->AddCircleFilled(at(x1, y1), u(thick) / 2, c(col, a), 12);
        }
    }
    void polyline(std::initializer_list<ImVec2> grid, float thick, std::uint32_t col,
                  float a = 1) const {
        auto p = pts(grid);
        dl->AddPolyline(p.data(), static_cast<int>(p.size()), c(col, a), 0, u(thick));
        // A disc on every point rounds the inner joints as well as the two ends, which hides the
        // corners of thick strokes such as the check mark.
        for (ImVec2 q : p) dl->AddCircleFilled(q, u(thick) / 2, c(col, a), 12);
    }
    // Angles in degrees, 0 = right, growing clockwise on screen.
    void arc(float x, float y, float r, float a0, float a1, float thick, std::uint32_t col,
             float a = 1) const {
        // Angles grow clockwise because y points down. They may pass 360 or start below zero, as
        // in the speedometer's 312 to 390 and the speaker's -45 to 45. The segment count of 0 lets
        // ImGui choose it from the radius.
        dl->PathArcTo(at(x, y), u(r), a0 * kPi / 180, a1 * kPi / 180, 0);
        dl->PathStroke(c(col, a), 0, u(thick));
    }
    // A star-shaped (not convex) polygon about a centre: filled as a fan without anti-aliasing
    // so no seams show, then edged with an anti-aliased outline.
    void fan(ImVec2 centreGrid, const std::vector<ImVec2>& ring, ImU32 col, float edge) const {
        // The ring is expected in pixels, as starRing() returns it, while the centre is still in
        // grid units and is mapped here; `edge` is in pixels too. The flags are put back before
        // the outline so that it is anti-aliased and later shapes are not affected.
        ImDrawListFlags keep = dl->Flags;
        dl->Flags &= ~ImDrawListFlags_AntiAliasedFill;
        ImVec2 cp = at(centreGrid.x, centreGrid.y);
        for (size_t i = 0; i < ring.size(); ++i)
            dl->AddTriangleFilled(cp, ring[i], ring[(i + 1) % ring.size()], col);
        dl->Flags = keep;
        if (edge > 0)
            dl->AddPolyline(ring.data(), static_cast<int>(ring.size()), col, ImDrawFlags_Closed,
                            edge);
    }
    // Alternates the outer and inner radius, starting with a tip straight up at -90 degrees. Five
    // points give ten vertices 36 degrees apart. The result is already in pixels and includes the
    // shadow offset, so it must not go through at() again.
    std::vector<ImVec2> starRing(float x, float y, float ro, float ri, int points = 5) const {
        std::vector<ImVec2> out;
        for (int i = 0; i < points * 2; ++i) {
            float a = -kPi / 2 + i * kPi / points;
            float r = (i % 2 == 0) ? ro : ri;
            out.push_back(at(x + std::cos(a) * r, y + std::sin(a) * r));
        }
        return out;
    }
    // The gradient covers both the fan and its thin softening outline, as both come after the
    // mark. The coloured edge is added after the shading, which would otherwise recolour it as
    // well.
    void star(float x, float y, float ro, float ri, std::uint32_t top, std::uint32_t bottom,
              std::uint32_t edge) const {
        int m = vertexMark(dl);
        fan({x, y}, starRing(x, y, ro, ri), white(), u(1.2f));
        vgrad(m, y - ro, y + ro, top, bottom);
        auto ringPts = starRing(x, y, ro, ri);
        dl->AddPolyline(ringPts.data(), static_cast<int>(ringPts.size()), c(edge),
                        ImDrawFlags_Closed, u(3));
    }
};

using IconFn = void (*)(const Pen&);

// ---- panels and shapes (drawn on the actual rect) ----

struct Box {
    // The top left and bottom right corners in pixels. Proportions below are mostly taken from
    // m(), the shorter side, so a long panel does not get an oversized border or radius.
    ImVec2 a, b;
    float w() const { return b.x - a.x; }
    float h() const { return b.y - a.y; }
    float m() const { return std::min(w(), h()); }
};

// Fakes a blur with four stacked rects, each holding a quarter of the alpha. With a spread of 8
// they reach out 8, 6, 4 and 2 pixels, so the outermost strip is covered once and the area under
// the shape four times. Adding the same amount to the rounding keeps the corners concentric.
void softShadow(ImDrawList* dl, const Box& r, float rounding, float spread, float dy, float alpha) {
    for (int i = 4; i >= 1; --i) {
        float e = spread * i / 4;
        dl->AddRectFilled({r.a.x - e, r.a.y - e + dy}, {r.b.x + e, r.b.y + e + dy},
                          u32({0, 0, 0, alpha / 4}), rounding + e);
    }
}

// The rect is drawn in white so that each vertex's alpha holds nothing but its edge coverage,
// which shadeLinear then multiplies into the gradient's alpha.
void gradRect(ImDrawList* dl, ImVec2 a, ImVec2 b, float r, Color top, Color bottom,
              ImDrawFlags flags = 0) {
    int m = vertexMark(dl);
    dl->AddRectFilled(a, b, IM_COL32_WHITE, r, flags);
    shadeLinear(dl, m, {a.x, a.y}, {a.x, b.y}, top, bottom);
}

// Layers go from back to front: shadow, fill, light inner line, border. `alpha` applies to the
// fill and the inner line, while the border has its own, so the dark panel can be nearly solid
// with a faint edge. The radius follows the shorter side at 18 percent until it reaches 22 pixels,
// at about 122 pixels.
void panel(ImDrawList* dl, const Box& r, Color tint, std::uint32_t top, std::uint32_t bottom,
           float alpha, std::uint32_t border, float borderAlpha) {
    float rr = std::min(22.0f, r.m() * 0.18f);
    softShadow(dl, r, rr, std::max(2.0f, r.m() * 0.04f), r.m() * 0.025f, 0.35f * tint.a);
    gradRect(dl, r.a, r.b, rr, mul(hex(top, alpha), tint), mul(hex(bottom, alpha), tint));
    // A bevel: light along the top inside edge.
    float inset = std::max(1.5f, r.m() * 0.02f);
    dl->AddRect({r.a.x + inset, r.a.y + inset}, {r.b.x - inset, r.b.y - inset},
                u32(mul(hex(0xffffff, 0.35f * alpha), tint)), std::max(0.0f, rr - inset), 0,
                std::max(1.0f, inset * 0.8f));
    dl->AddRect(r.a, r.b, u32(mul(hex(border, borderAlpha), tint)), rr, 0,
                std::max(1.5f, r.m() * 0.015f));
}

// The colours from the top of the body to its bottom, and the lip, the strip that shows below the
// body and also colours the outline.
struct ButtonColors {
    std::uint32_t top, bottom, lip;
};

// The whole rect is filled in the lip colour, then a body shorter by `lip` is laid over it,
// leaving the strip visible at the bottom. For a height of 100 the lip is 9, the body 91, the
// gloss is inset by 7 at the sides and it ends about 44 below the top.
void button(ImDrawList* dl, const Box& r, Color tint, ButtonColors c) {
    float rr = std::min(r.h() * 0.32f, r.w() * 0.5f);
    float lip = std::max(2.0f, r.h() * 0.09f);
    softShadow(dl, r, rr, std::max(2.0f, r.h() * 0.06f), r.h() * 0.05f, 0.4f * tint.a);
    dl->AddRectFilled(r.a, r.b, u32(mul(hex(c.lip), tint)), rr);
    ImVec2 bodyB{r.b.x, r.b.y - lip};
    gradRect(dl, r.a, bodyB, rr, mul(hex(c.top), tint), mul(hex(c.bottom), tint));
    // Gloss over the upper half.
    float gi = std::max(2.0f, r.h() * 0.07f);
    // The insets have a minimum in pixels, so on a tiny button the corners can cross over; the
    // check below then leaves the gloss out.
    ImVec2 ga{r.a.x + gi, r.a.y + gi * 0.7f}, gb{r.b.x - gi, r.a.y + (bodyB.y - r.a.y) * 0.48f};
    if (gb.x > ga.x && gb.y > ga.y)
        gradRect(dl, ga, gb, std::max(0.0f, rr - gi), mul(hex(0xffffff, 0.45f), tint),
                 mul(hex(0xffffff, 0.08f), tint));
    dl->AddRect(r.a, r.b, u32(mul(hex(c.lip, 0.9f), tint)), rr, 0, std::max(1.0f, r.h() * 0.025f));
}

void roundButton(ImDrawList* dl, const Box& r, Color tint, ButtonColors c) {
    ImVec2 cen{(r.a.x + r.b.x) / 2, (r.a.y + r.b.y) / 2};
    float rad = r.m() / 2;
    float lip = rad * 0.1f;
    // Four discs, from 1.2 down to 1.05 times the radius and shifted slightly down, stack up into
    // a soft shadow as in softShadow().
    for (int i = 4; i >= 1; --i)
        dl->AddCircleFilled({cen.x, cen.y + rad * 0.08f}, rad + rad * 0.05f * i,
                            u32({0, 0, 0, 0.09f * tint.a}), 0);
    dl->AddCircleFilled(cen, rad, u32(mul(hex(c.lip), tint)), 0);
    int m = vertexMark(dl);
    // Moving the centre up by half the lip and shrinking the radius by the same amount keeps the
    // body touching the top of the disc and leaves the full lip at the bottom. With a radius of 50
    // the lip is 5, the body's radius is 47.5 and its centre sits 2.5 higher.
    dl->AddCircleFilled({cen.x, cen.y - lip / 2}, rad - lip / 2, IM_COL32_WHITE, 0);
    shadeLinear(dl, m, {cen.x, cen.y - rad}, {cen.x, cen.y + rad}, mul(hex(c.top), tint),
                mul(hex(c.bottom), tint));
    // A fresh mark, so that squeezing and shading the gloss leaves the body alone. The gloss ends
    // up 0.62 * 0.55 = 0.34 radii high on each side of its centre, which the gradient's 0.35 just
    // covers.
    m = vertexMark(dl);
    ImVec2 gc{cen.x, cen.y - rad * 0.42f};
    dl->AddCircleFilled(gc, rad * 0.62f, IM_COL32_WHITE, 0);
    scaleVertices(dl, m, gc, 1, 0.55f);
    shadeLinear(dl, m, {gc.x, gc.y - rad * 0.35f}, {gc.x, gc.y + rad * 0.35f},
                mul(hex(0xffffff, 0.5f), tint), mul(hex(0xffffff, 0.05f), tint));
}

void ribbon(ImDrawList* dl, const Box& r, Color tint) {
    float w = r.w(), h = r.h();
    float tail = std::min(w * 0.12f, h * 0.9f);
    float drop = h * 0.22f;
    Color dark = mul(hex(0xa8232e), tint), fold = mul(hex(0x6e1119), tint);
    softShadow(dl, {{r.a.x + tail, r.a.y}, {r.b.x - tail, r.b.y - drop}}, h * 0.08f, h * 0.05f,
               h * 0.05f, 0.3f * tint.a);
    // Tails, notched, behind the band.
    auto tailPoly = [&](float x0, float x1, float notchX) {
        // x0 is the outer edge and x1 the inner one, so the right tail is the same shape with x0
        // greater than x1. The notch makes the outline concave, so it is filled as triangles about
        // an inner point instead of as a convex polygon.
        ImVec2 p[5] = {{x0, r.a.y + drop},
                       {x1, r.a.y + drop},
                       {x1, r.b.y},
                       {x0, r.b.y},
                       {notchX, (r.a.y + drop + r.b.y) / 2}};
        ImDrawListFlags keep = dl->Flags;
        dl->Flags &= ~ImDrawListFlags_AntiAliasedFill;
        // Shifted a tenth of the width towards the band. For a tail of width T the point lies at
        // 0.78 T and the notch at 0.45 T, so all five corners can be reached from it without
        // crossing the outline.
        ImVec2 cen{(x0 + x1) / 2 + (x1 - x0) * 0.1f, (r.a.y + drop + r.b.y) / 2};
        for (int i = 0; i < 5; ++i) dl->AddTriangleFilled(cen, p[i], p[(i + 1) % 5], u32(dark));
        dl->Flags = keep;
    };
    tailPoly(r.a.x, r.a.x + tail * 1.3f, r.a.x + tail * 0.45f);
    tailPoly(r.b.x, r.b.x - tail * 1.3f, r.b.x - tail * 0.45f);
    // The folds where the band tucks under.
    dl->AddTriangleFilled({r.a.x + tail, r.b.y - drop}, {r.a.x + tail * 1.3f, r.b.y - drop},
                          {r.a.x + tail * 1.3f, r.b.y}, u32(fold));
    dl->AddTriangleFilled({r.b.x - tail, r.b.y - drop}, {r.b.x - tail * 1.3f, r.b.y - drop},
                          {r.b.x - tail * 1.3f, r.b.y}, u32(fold));
    ImVec2 ba{r.a.x + tail, r.a.y}, bb{r.b.x - tail, r.b.y - drop};
    gradRect(dl, ba, bb, h * 0.08f, mul(hex(0xff6f5e), tint), mul(hex(0xd8323d), tint));
    gradRect(dl, {ba.x + 2, ba.y + 2}, {bb.x - 2, ba.y + (bb.y - ba.y) * 0.45f}, h * 0.06f,
             mul(hex(0xffffff, 0.35f), tint), mul(hex(0xffffff, 0.05f), tint));
    dl->AddRect(ba, bb, u32(mul(hex(0x8e1a24), tint)), h * 0.08f, 0, std::max(1.0f, h * 0.03f));
}

void stripes(ImDrawList* dl, const Box& r, Color tint) {
    dl->PushClipRect(r.a, r.b, true);
    dl->AddRectFilled(r.a, r.b, u32(mul(hex(0x23262d), tint)));
    // The distance from one stripe to the next; half of it is yellow and half shows the dark
    // background. The minimum of 8 keeps the stripes readable on a thin strip and bounds the
    // number of quads.
    float p = std::max(8.0f, r.h());
    ImU32 y = u32(mul(hex(0xffc21a), tint));
    // The quads lean right by the rect's height, so the first starts one height to the left;
    // otherwise the upper left corner would stay bare. What sticks out is cut by the clip rect.
    for (float x = r.a.x - r.h(); x < r.b.x + r.h(); x += p) {
        dl->AddQuadFilled({x, r.b.y}, {x + p / 2, r.b.y}, {x + p / 2 + r.h(), r.a.y},
                          {x + r.h(), r.a.y}, y);
    }
    dl->PopClipRect();
}

void shine(ImDrawList* dl, const Box& r, Color tint) {
    // A band leaning right, bright in the middle and fading at both sides.
    dl->PushClipRect(r.a, r.b, true);
    // At 200 x 40 the band is 90 pixels wide, and its top is shifted 20 pixels right and its
    // bottom 20 left, which makes the lean equal to the height.
    float bw = r.w() * 0.45f, lean = r.h() * 0.5f;
    float cx = (r.a.x + r.b.x) / 2;
    // The transparent colour is white too, so the blend towards the sides changes opacity alone
    // and does not pass through grey.
    ImU32 clear = u32(mul(hex(0xffffff, 0), tint)), mid = u32(mul(hex(0xffffff, 0.7f), tint));
    float xs[3] = {cx - bw / 2, cx, cx + bw / 2};
    ImU32 cs[3] = {clear, mid, clear};
    ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
    // Three columns of two vertices, and two quads of two triangles between them. The bottom
    // vertex of column i has index 2i and the top one 2i + 1, which is the order the index loop
    // relies on.
    dl->PrimReserve(12, 6);
    auto base = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx);
    for (int i = 0; i < 3; ++i) {
        dl->PrimWriteVtx({xs[i] - lean, r.b.y}, uv, cs[i]);
        dl->PrimWriteVtx({xs[i] + lean, r.a.y}, uv, cs[i]);
    }
    for (int i = 0; i < 2; ++i) {
        auto k = static_cast<ImDrawIdx>(base + i * 2);
        dl->PrimWriteIdx(k);
        dl->PrimWriteIdx(static_cast<ImDrawIdx>(k + 1));
        dl->PrimWriteIdx(static_cast<ImDrawIdx>(k + 3));
        dl->PrimWriteIdx(k);
        dl->PrimWriteIdx(static_cast<ImDrawIdx>(k + 3));
        dl->PrimWriteIdx(static_cast<ImDrawIdx>(k + 2));
    }
    dl->PopClipRect();
}

// ---- icons ----

void iconCoin(const Pen& p) {
    p.circleGrad(50, 50, 46, 0xffd447, 0xd98400);
    p.circleGrad(50, 50, 37, 0xffe070, 0xf5b300);
    p.ring(50, 50, 37, 3, 0xc27400, 0.7f);
    p.star(50, 52, 22, 9.5f, 0xf0a800, 0xd98a00, 0xb86e00);
    p.arc(50, 50, 42, 200, 250, 4, 0xffffff, 0.7f);
}

// The key is built lying flat and turned as a whole at the end. Shading before the turn makes the
// gradient run across the key's own width. The turn is made in the shadow pass as well, about a
// pivot that at() has shifted, so the shadow keeps the key's shape.
void iconKey(const Pen& p) {
    int m = vertexMark(p.dl);
    p.arc(30, 50, 15, 0, 360, 10, 0xffffff);
    p.rect(42, 45, 90, 56, 3, 0xffffff);
    p.rect(70, 54, 78, 70, 2, 0xffffff);
    p.rect(82, 54, 90, 66, 2, 0xffffff);
    if (!p.shadow)
        shadeLinear(p.dl, m, p.at(0, 30), p.at(0, 70), mul(hex(0xffe066), p.tint),
                    mul(hex(0xe08e00), p.tint));
    p.ring(30, 50, 20, 1.5f, 0xb36b00, 0.8f);
    rotateVertices(p.dl, m, p.at(50, 50), 35);
}

void iconCar(const Pen& p) {
    p.polyGrad({{24, 50}, {36, 28}, {66, 28}, {82, 50}}, 0xff6b5a, 0xd8262a);
    p.rectGrad(5, 46, 95, 76, 10, 0xff5c4d, 0xbe1e22);
    p.poly({{31, 48}, {39, 33}, {49, 33}, {49, 48}}, 0xbfe9ff);
    p.poly({{53, 48}, {53, 33}, {64, 33}, {75, 48}}, 0xbfe9ff);
    p.line(10, 58, 90, 58, 2.5f, 0xffffff, 0.5f, false);
    p.rect(88, 52, 95, 60, 2, 0xfff3a0);
    p.rect(5, 52, 10, 60, 2, 0x7a0a10);
    for (float x : {27.0f, 73.0f}) {
        p.circle(x, 76, 13, 0x1f2228);
        p.circle(x, 76, 6.5f, 0xc2c8d0);
    }
}

// The arc's stroke runs 5 units to either side of radius 20, so it ends at x 25 to 35 and 65 to
// 75, exactly where the two legs continue it. The legs reach down to 52 and the body, drawn later
// from 46, hides their ends.
void iconLock(const Pen& p) {
    p.arc(50, 42, 20, 180, 360, 10, 0xb9c2cf);
    p.rect(25, 40, 35, 52, 0, 0xb9c2cf);
    p.rect(65, 40, 75, 52, 0, 0xb9c2cf);
    p.rectGrad(18, 46, 82, 94, 10, 0xffd047, 0xe08a00);
    p.outline(18, 46, 82, 94, 10, 2, 0xa86400, 0.8f);
    p.circle(50, 64, 7, 0x5a3600);
    p.poly({{46, 66}, {54, 66}, {56, 82}, {44, 82}}, 0x5a3600);
}

void iconStar(const Pen& p) {
    p.star(50, 54, 46, 20, 0xffe55c, 0xff9d00, 0xd57500);
    // Translucent highlights are left out of the shadow pass, where they would add a second dark
    // layer on top of the star's shadow.
    if (!p.shadow) {
        auto hi = p.starRing(50, 48, 26, 11);
        p.fan({50, 48}, hi, p.c(0xffffff, 0.28f), 0);
    }
}

void iconStarEmpty(const Pen& p) {
    p.star(50, 54, 46, 20, 0x4a5568, 0x2d3748, 0x1f2633);
}

// A single mark before the teeth and the disc lets one gradient run over the whole gear, from 4 to
// 96, which is the centre 50 plus and minus the tooth tip at 46.
void iconGear(const Pen& p) {
    int m = vertexMark(p.dl);
    for (int i = 0; i < 8; ++i) {
        float a = i * kPi / 4;
        float ca = std::cos(a), sa = std::sin(a);
        // Turns a tooth's own coordinates, outwards and sideways, into the grid for angle a. The
        // teeth start at 28, inside the disc of radius 35, so no seam shows at their roots.
        auto q = [&](float along, float across) {
            return p.at(50 + ca * along - sa * across, 50 + sa * along + ca * across);
        };
        ImVec2 quad[4] = {q(28, -8), q(46, -6), q(46, 6), q(28, 8)};
        p.dl->AddConvexPolyFilled(quad, 4, p.white());
    }
    p.dl->AddCircleFilled(p.at(50, 50), p.u(35), p.white(), 0);
    p.vgrad(m, 4, 96, 0xe3e8ef, 0x8794a8);
    p.ring(50, 50, 24, 3, 0x5d6b80, 0.6f);
    p.circle(50, 50, 13, 0x3f4a5c);
}

void speaker(const Pen& p) {
    p.polyGrad({{12, 38}, {30, 38}, {52, 18}, {52, 82}, {30, 62}, {12, 62}}, 0xffffff, 0xdfe6ef);
}

void iconSoundOn(const Pen& p) {
    speaker(p);
    p.arc(52, 50, 16, -45, 45, 6, 0xffffff);
    p.arc(52, 50, 30, -48, 48, 6, 0xffffff);
}

void iconSoundOff(const Pen& p) {
    speaker(p);
    p.line(64, 38, 86, 62, 7, 0xff4d4d);
    p.line(86, 38, 64, 62, 7, 0xff4d4d);
}

void phone(const Pen& p) {
    p.rect(33, 12, 67, 88, 8, 0xffffff, 0.25f);
    p.outline(33, 12, 67, 88, 8, 6, 0xffffff);
    p.circle(50, 78, 3.5f, 0xffffff);
}

void iconVibrateOn(const Pen& p) {
    phone(p);
    p.polyline({{22, 30}, {13, 40}, {22, 50}, {13, 60}, {22, 70}}, 5, 0xffffff);
    p.polyline({{78, 30}, {87, 40}, {78, 50}, {87, 60}, {78, 70}}, 5, 0xffffff);
}

void iconVibrateOff(const Pen& p) {
    phone(p);
    p.line(16, 16, 84, 84, 8, 0xff4d4d);
}

// The legs and the ear come before the body so that it covers their inner ends; the snout, eye and
// slot are placed on top of it.
void iconPiggy(const Pen& p) {
    p.rect(26, 74, 38, 92, 4, 0xe9799e);
    p.rect(58, 74, 70, 92, 4, 0xe9799e);
    p.poly({{26, 28}, {44, 30}, {34, 44}}, 0xf58fb0);
    p.ellipseGrad(48, 56, 38, 29, 0xffc2d4, 0xf07aa0);
    p.arc(10, 54, 6, 90, 330, 3, 0xe9799e);
    p.ellipseGrad(85, 58, 10, 12, 0xffa6c0, 0xf07aa0);
    p.circle(82, 55, 2.3f, 0x8a2b4a);
    p.circle(88, 55, 2.3f, 0x8a2b4a);
    p.circle(66, 45, 4, 0x3a1020);
    p.rect(38, 31, 60, 36, 2, 0x8a2b4a);
    p.circleGrad(49, 18, 10, 0xffe27a, 0xe59a00);
    p.ring(49, 18, 10, 1.5f, 0xb36b00, 0.8f);
}

void chestBody(const Pen& p) {
    p.rectGrad(8, 46, 92, 90, 6, 0xba7634, 0x7a4314);
    p.rect(20, 46, 28, 90, 0, 0xf2c14e);
    p.rect(72, 46, 80, 90, 0, 0xf2c14e);
    p.outline(8, 46, 92, 90, 6, 2, 0x4a2608, 0.8f);
}

void iconChestClosed(const Pen& p) {
    chestBody(p);
    p.rectGrad(8, 18, 92, 48, 14, 0xd08a45, 0x8e5220, ImDrawFlags_RoundCornersTop);
    p.rect(20, 18, 28, 48, 0, 0xf7cf63);
    p.rect(72, 18, 80, 48, 0, 0xf7cf63);
    p.rect(8, 44, 92, 50, 0, 0xe0a92e);
    p.rectGrad(40, 36, 60, 60, 4, 0xffe07a, 0xe0a020);
    p.circle(50, 46, 3.5f, 0x4a2608);
    p.rect(48.5f, 46, 51.5f, 54, 1, 0x4a2608);
}

// The order builds the depth: glow, lid, dark inside, coins, then the front of the chest, which
// hides the lower part of the coins. The glow is skipped in the shadow pass because it would turn
// into a dark blot around the icon.
void iconChestOpen(const Pen& p) {
    if (!p.shadow)
        radialFan(p.dl, p.at(50, 40), p.u(48), p.u(36), {0, 0.5f, 1},
                  {p.c(0xfff3b0, 0.9f), p.c(0xffd24a, 0.35f), p.c(0xffd24a, 0)});
    p.polyGrad({{14, 6}, {86, 6}, {92, 32}, {8, 32}}, 0x8e5220, 0xd08a45);
    p.rect(14, 6, 86, 10, 2, 0xf7cf63);
    p.rect(8, 32, 92, 50, 0, 0x3a200a);
    for (float x : {22.0f, 36.0f, 50.0f, 64.0f, 78.0f}) p.circleGrad(x, 46, 9, 0xfff0a0, 0xe8a000);
    for (float x : {29.0f, 43.0f, 57.0f, 71.0f}) p.circleGrad(x, 38, 8, 0xfff0a0, 0xe8a000);
    chestBody(p);
    p.rect(8, 46, 92, 52, 0, 0xe0a92e);
    p.rectGrad(42, 50, 58, 66, 3, 0xffe07a, 0xe0a020);
    if (!p.shadow) {
        for (ImVec2 s : {ImVec2{18, 18}, ImVec2{84, 24}, ImVec2{60, 12}}) {
            auto r = p.starRing(s.x, s.y, 6, 1.8f, 4);
            p.fan(s, r, p.c(0xffffff), 0);
        }
    }
}

void iconGift(const Pen& p) {
    p.ellipseGrad(36, 24, 14, 9, 0xffe37a, 0xf5b000);
    p.ellipseGrad(64, 24, 14, 9, 0xffe37a, 0xf5b000);
    p.rectGrad(14, 42, 86, 92, 5, 0xff5e5e, 0xc92836);
    p.rectGrad(9, 30, 91, 46, 5, 0xff7a70, 0xd8323f);
    p.rect(44, 30, 56, 92, 0, 0xffd54a);
    p.circle(50, 30, 7, 0xf5b000);
    p.outline(14, 42, 86, 92, 5, 1.5f, 0x8e1a24, 0.6f);
}

void iconTrophy(const Pen& p) {
    p.arc(24, 28, 13, 90, 270, 6, 0xf0a800);
    p.arc(76, 28, 13, -90, 90, 6, 0xf0a800);
    p.rect(44, 52, 56, 72, 0, 0xe59a00);
    p.rectGrad(28, 70, 72, 80, 3, 0xffd447, 0xd98400);
    p.rectGrad(22, 80, 78, 92, 3, 0x8a5a2b, 0x5e3a17);
    p.polyGrad({{22, 10}, {78, 10}, {76, 30}, {68, 46}, {56, 55}, {44, 55}, {32, 46}, {24, 30}},
               0xffe566, 0xe08e00);
    p.rect(22, 10, 78, 15, 2, 0xfff0a6);
    p.star(50, 31, 11, 4.5f, 0xffffff, 0xfff3c0, 0xf0b400);
}

void iconBadge(const Pen& p) {
    p.poly({{32, 56}, {48, 56}, {44, 94}, {36, 86}, {28, 94}}, 0x3b82f6);
    p.poly({{52, 56}, {68, 56}, {72, 94}, {64, 86}, {56, 94}}, 0xef4444);
    p.circleGrad(50, 40, 32, 0xffd447, 0xd98400);
    p.circleGrad(50, 40, 24, 0xfff1a6, 0xf5b300);
    p.star(50, 41, 15, 6.5f, 0xff9d00, 0xe07800, 0xb86000);
}

void iconPlay(const Pen& p) {
    p.poly({{30, 16}, {84, 50}, {30, 84}}, 0xffffff);
    auto t = p.pts({{30, 16}, {84, 50}, {30, 84}});
    p.dl->AddPolyline(t.data(), 3, p.c(0xffffff), ImDrawFlags_Closed, p.u(6));
}

// Both directions share the left arrow's coordinates; for the right one x is mirrored, so 12
// becomes 88.
void arrow(const Pen& p, bool left) {
    auto x = [left](float v) { return left ? v : 100 - v; };
    auto tri = p.pts({{x(12), 50}, {x(50), 14}, {x(50), 86}});
    // Mirroring reverses the order of the corners, and ImGui's anti-aliased fill expects them
    // clockwise to put its soft edge on the outside. Swapping two corners restores that.
    if (!left) std::swap(tri[1], tri[2]);
    p.dl->AddConvexPolyFilled(tri.data(), 3, p.c(0xffffff));
    p.dl->AddPolyline(tri.data(), 3, p.c(0xffffff), ImDrawFlags_Closed, p.u(5));
    // Mirrored, 46 and 88 become 54 and 12, so the smaller value has to be picked again for the
    // rect's left edge.
    p.rect(std::min(x(46), x(88)), 37, std::max(x(46), x(88)), 63, 6, 0xffffff);
}
void iconArrowLeft(const Pen& p) {
    arrow(p, true);
}
void iconArrowRight(const Pen& p) {
    arrow(p, false);
}

void iconClose(const Pen& p) {
    p.line(24, 24, 76, 76, 15, 0xffffff);
    p.line(76, 24, 24, 76, 15, 0xffffff);
}

void iconVideo(const Pen& p) {
    p.rectGrad(8, 28, 68, 76, 9, 0xffffff, 0xdfe6ef);
    p.poly({{66, 48}, {92, 30}, {92, 74}, {66, 56}}, 0xffffff);
    p.circle(22, 40, 4.5f, 0xff4040);
    p.poly({{32, 40}, {32, 64}, {52, 52}}, 0x6b7280, 0.8f);
}

void iconShare(const Pen& p) {
    p.line(70, 24, 30, 50, 6, 0xffffff, 1, false);
    p.line(30, 50, 70, 76, 6, 0xffffff, 1, false);
    for (ImVec2 c : {ImVec2{70, 24}, ImVec2{30, 50}, ImVec2{70, 76}})
        p.circle(c.x, c.y, 13, 0xffffff);
}

// The wider dark stroke, 2 units lower, stays visible around the bright one as an outline that is
// heavier below.
void iconCheck(const Pen& p) {
    p.polyline({{16, 52}, {40, 76}, {86, 26}}, 19, 0x1e8a2e);
    p.polyline({{16, 50}, {40, 74}, {86, 24}}, 13, 0x46d65a);
}

void iconFuel(const Pen& p) {
    p.poly({{66, 24}, {74, 10}, {84, 16}, {78, 32}}, 0x9aa3b0);
    p.polyGrad({{14, 22}, {60, 22}, {84, 42}, {84, 92}, {14, 92}}, 0xff6a45, 0xc42a1a);
    p.rect(24, 28, 50, 38, 4, 0x5a1008, 0.85f);
    p.line(28, 50, 70, 84, 4, 0xa61e12, 0.8f);
    p.line(70, 50, 28, 84, 4, 0xa61e12, 0.8f);
    p.outline(22, 46, 76, 88, 3, 2.5f, 0xa61e12, 0.8f);
}

void iconFlag(const Pen& p) {
    p.rectGrad(16, 6, 23, 96, 3, 0xe5e7eb, 0x9ca3af);
    const int cols = 5, rows = 3;
    float x0 = 23, y0 = 10, w = 66, h = 42;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            // A gentle wave: each column sits a little lower than the one before.
            float dy = std::sin(c * 1.1f) * 3;
            // The parity of row plus column gives the chequered pattern. The offsets for the five
            // columns come to about 0, 2.7, 2.4, -0.5 and -2.9 grid units, positive being down;
            // all rows of a column share one offset, so the cells stay joined vertically.
            p.rect(x0 + c * w / cols, y0 + r * h / rows + dy, x0 + (c + 1) * w / cols,
                   y0 + (r + 1) * h / rows + dy, 0, (r + c) % 2 ? 0x1f2228 : 0xffffff);
        }
}

void iconHome(const Pen& p) {
    p.rect(64, 16, 74, 36, 1, 0xffffff);
    p.poly({{8, 50}, {50, 12}, {92, 50}}, 0xffffff);
    p.rectGrad(20, 46, 80, 90, 4, 0xffffff, 0xdfe6ef, ImDrawFlags_RoundCornersBottom);
    p.rect(42, 62, 58, 90, 3, 0x4b5563, 0.75f, ImDrawFlags_RoundCornersTop);
}

void iconGarage(const Pen& p) {
    p.polyGrad({{6, 40}, {50, 10}, {94, 40}, {94, 92}, {6, 92}}, 0xa9bcd1, 0x5d7390);
    p.rectGrad(20, 48, 80, 92, 3, 0xf1f5f9, 0xc9d3df, ImDrawFlags_RoundCornersTop);
    for (float y : {58.0f, 68.0f, 78.0f}) p.line(22, y, 78, y, 2.5f, 0x8b9bb0, 1, false);
    p.rect(44, 84, 56, 88, 1, 0x5d7390);
}

void iconMissions(const Pen& p) {
    p.rectGrad(16, 12, 84, 94, 8, 0xd49a5a, 0xa86c30);
    p.rect(23, 20, 77, 87, 3, 0xffffff);
    p.rectGrad(35, 6, 65, 22, 5, 0xd1d5db, 0x8d95a3);
    for (float y : {36.0f, 54.0f, 72.0f}) {
        p.polyline({{29, y}, {33, y + 4}, {40, y - 4}}, 3.5f, 0x34c24a);
        p.line(46, y, 70, y, 4, 0x9ca3af);
    }
}

void iconPrivacy(const Pen& p) {
    p.polyGrad({{50, 6}, {88, 18}, {86, 52}, {70, 78}, {50, 94}, {30, 78}, {14, 52}, {12, 18}},
               0x5fb0ff, 0x1d5fd0);
    auto inner =
        p.pts({{50, 14}, {80, 24}, {78, 51}, {64, 72}, {50, 84}, {36, 72}, {22, 51}, {20, 24}});
    p.dl->AddPolyline(inner.data(), static_cast<int>(inner.size()), p.c(0xffffff, 0.45f),
                      ImDrawFlags_Closed, p.u(2.5f));
    p.polyline({{32, 50}, {45, 63}, {69, 37}}, 9, 0xffffff);
}

void iconGamepad(const Pen& p) {
    // The bar and both grips share one mark, so the gradient runs through them as one body; 81 is
    // the lowest point of the grips, 64 + 17.
    int m = vertexMark(p.dl);
    p.dl->AddRectFilled(p.at(8, 30), p.at(92, 68), p.white(), p.u(19));
    p.dl->AddCircleFilled(p.at(24, 64), p.u(17), p.white(), 0);
    p.dl->AddCircleFilled(p.at(76, 64), p.u(17), p.white(), 0);
    p.vgrad(m, 30, 81, 0x677389, 0x2b3240);
    p.rect(21, 44, 35, 52, 1.5f, 0xffffff);
    p.rect(24, 41, 32, 55, 1.5f, 0xffffff);
    p.circle(70, 40, 5, 0x46d65a);
    p.circle(79, 48, 5, 0xff4d4d);
    p.circle(61, 48, 5, 0x3b9bff);
    p.circle(70, 56, 5, 0xffd447);
}

// Draws the hand's parts, each grown by g on all sides and in its corner radius. With `shade` they
// get the skin gradient, without it the flat colour `col`.
void handPieces(const Pen& p, float g, std::uint32_t col, bool shade) {
    auto piece = [&](float x0, float y0, float x1, float y1, float r) {
        int m = vertexMark(p.dl);
        p.dl->AddRectFilled(p.at(x0 - g, y0 - g), p.at(x1 + g, y1 + g),
                            shade ? p.white() : p.c(col), p.u(r + g));
        if (shade) p.vgrad(m, y0, y1, 0xffdcb8, 0xf1a878);
    };
    piece(30, 46, 82, 90, 14);  // palm
    piece(41, 6, 57, 60, 8);    // index finger, pointing up
    piece(56, 38, 69, 62, 6.5f);
    piece(67, 42, 80, 64, 6.5f);
    // Thumb across the palm.
    int m = vertexMark(p.dl);
    p.dl->AddRectFilled(p.at(16 - g, 50 - g), p.at(34 + g, 64 + g), shade ? p.white() : p.c(col),
                        p.u(7 + g));
    if (shade) p.vgrad(m, 50, 64, 0xffdcb8, 0xf1a878);
    rotateVertices(p.dl, m, p.at(28, 58), -35);
}

void iconHand(const Pen& p) {
    // All the enlarged pieces go down before any skin, so the outline shows around the hand as a
    // whole and not between the fingers where the pieces overlap.
    handPieces(p, 3, 0x7a4a2a, false);  // the outline: the same pieces, a little larger
    handPieces(p, 0, 0, true);
    p.rect(27, 86, 85, 98, 4, 0x3b82f6);
    p.rect(45, 12, 53, 20, 3, 0xffffff, 0.55f);  // the nail
}

// The dial sweeps 240 degrees, from 150 at the lower left over the top to 390, which is 30 degrees
// past the right. Gaps of 2 degrees separate the colours. The needle at 340 points into the red
// part, and its length of 30 ends at the inner edge of the band, 34 - 4.
void iconSpeed(const Pen& p) {
    p.circle(50, 56, 44, 0x1f2633, 0.9f);
    p.arc(50, 56, 34, 150, 230, 8, 0x46d65a);
    p.arc(50, 56, 34, 232, 310, 8, 0xffd447);
    p.arc(50, 56, 34, 312, 390, 8, 0xff4d4d);
    float a = 340 * kPi / 180;
    p.line(50, 56, 50 + std::cos(a) * 30, 56 + std::sin(a) * 30, 5, 0xffffff);
    p.circle(50, 56, 7, 0xffffff);
    p.rect(38, 80, 62, 88, 3, 0xffffff, 0.6f);
}

void iconPause(const Pen& p) {
    p.rect(24, 18, 42, 82, 5, 0xffffff);
    p.rect(58, 18, 76, 82, 5, 0xffffff);
}

// Two cars seen from above, the player's pulling past the other: an overtake.
void iconOvertake(const Pen& p) {
    p.rectGrad(54, 38, 80, 88, 8, 0xb8c2d0, 0x7d8796);  // the one being passed
    p.rect(58, 46, 76, 56, 3, 0x2c3440, 0.8f);
    p.rectGrad(20, 12, 46, 62, 8, 0xffd447, 0xf59e00);  // the player's, ahead
    p.rect(24, 20, 42, 30, 3, 0x2c3440, 0.8f);
    p.polyline({{33, 92}, {33, 74}}, 6, 0xffffff);
    p.poly({{22, 78}, {33, 64}, {44, 78}}, 0xffffff);
}

void mapNode(const Pen& p) {
    p.circle(50, 50, 44, 0xffffff);
    p.circleGrad(50, 50, 36, 0x7fb3ff, 0x2f6fd6);
    if (!p.shadow) p.arc(50, 50, 30, 200, 250, 4, 0xffffff, 0.5f);
}

void mapNodeHighlight(const Pen& p) {
    // The halo belongs to the coloured pass alone; as a shadow it would darken the whole
    // surrounding of the node.
    if (!p.shadow)
        radialFan(p.dl, p.at(50, 50), p.u(50), p.u(50), {0, 0.7f, 1},
                  {p.c(0xfff3b0, 0.9f), p.c(0xffd24a, 0.5f), p.c(0xffd24a, 0)});
    p.circle(50, 50, 42, 0xffffff);
    p.circleGrad(50, 50, 35, 0xffe066, 0xf59e00);
    p.ring(50, 50, 35, 2.5f, 0xc77800, 0.7f);
    if (!p.shadow) p.arc(50, 50, 29, 200, 250, 4, 0xffffff, 0.6f);
}

void mapMarker(const Pen& p) {
    p.polyGrad({{24, 46}, {76, 46}, {50, 96}}, 0xe53935, 0xa8161a);
    p.circleGrad(50, 36, 30, 0xff6b5e, 0xd12a2a);
    p.circle(50, 36, 12, 0xffffff);
}

// ---- the registry ----

struct Registry {
    // Guards both containers below. The public functions hold it while they touch them; the
    // built-ins are added without it, before registry() has returned the object to anyone.
    std::mutex lock;
    std::map<std::string, SpriteFn> sprites;
    // Names already reported as unknown, so that a missing sprite drawn every frame is logged once
    // and does not flood the log.
    std::set<std::string> warned;
};

// Fits the icon into the largest centred square of the rect: 200 x 100 gives a side of 100
// starting 50 pixels in. The icon function runs twice with the same shapes, the shadow first so
// that the coloured pass covers it, so it must not keep state between calls.
SpriteFn iconSprite(IconFn fn) {
    return [fn](ImDrawList* dl, const ImVec2& a, const ImVec2& b, Color tint) {
        float s = std::min(b.x - a.x, b.y - a.y);
        ImVec2 o{(a.x + b.x - s) / 2, (a.y + b.y - s) / 2};
        Pen shadow{dl, o, s, tint, true};
        fn(shadow);
        Pen pen{dl, o, s, tint, false};
        fn(pen);
    };
}

// Wraps a function working on a Box as a SpriteFn. It takes a plain function pointer, so just
// lambdas without captures can be passed; the buttons, which carry their colours, build their own
// closures for that reason.
SpriteFn boxSprite(void (*fn)(ImDrawList*, const Box&, Color)) {
    return [fn](ImDrawList* dl, const ImVec2& a, const ImVec2& b, Color tint) {
        fn(dl, {a, b}, tint);
    };
}

// Draws a circle for the longer side and squeezes it into the rect: 100 x 50 gives radius 50 and
// scales of 1 and 0.5. A thickness of 0 means filled. The ring's radius is reduced by half the
// thickness so that the stroke stays inside the rect; the squeeze also thins the stroke along the
// shorter side.
void ellipse(ImDrawList* dl, const Box& r, ImU32 col, float thickness) {
    ImVec2 c{(r.a.x + r.b.x) / 2, (r.a.y + r.b.y) / 2};
    float rad = std::max(r.w(), r.h()) / 2;
    int m = vertexMark(dl);
    if (thickness > 0)
        dl->AddCircle(c, rad - thickness / 2, col, 64, thickness);
    else
        dl->AddCircleFilled(c, rad, col, 64);
    scaleVertices(dl, m, c, r.w() / (2 * rad), r.h() / (2 * rad));
}

// Writes into the map it is given instead of calling registerSprite(), because it runs while
// registry() is still initialising its static, and a call back into registry() would enter that
// initialisation again.
void addBuiltins(std::map<std::string, SpriteFn>& s) {
    s["panel"] = boxSprite([](ImDrawList* dl, const Box& r, Color t) {
        panel(dl, r, t, 0xffffff, 0xdce4f0, 1, 0xaab6c9, 1);
    });
    s["panel_dark"] = boxSprite([](ImDrawList* dl, const Box& r, Color t) {
        panel(dl, r, t, 0x2a3449, 0x141a26, 0.92f, 0xffffff, 0.14f);
    });
    s["panel_header"] = boxSprite(ribbon);
    s["card"] = boxSprite([](ImDrawList* dl, const Box& r, Color t) {
        float rr = std::min(14.0f, r.m() * 0.14f);
        softShadow(dl, r, rr, std::max(2.0f, r.m() * 0.03f), r.m() * 0.02f, 0.25f * t.a);
        gradRect(dl, r.a, r.b, rr, mul(hex(0xffffff), t), mul(hex(0xeef2f7), t));
        dl->AddRect(r.a, r.b, u32(mul(hex(0xd5dce6), t)), rr, 0, std::max(1.0f, r.m() * 0.01f));
    });
    // The same shape and radius that drawSprite() falls back to for an unknown name.
    s["rounded"] = boxSprite([](ImDrawList* dl, const Box& r, Color t) {
        dl->AddRectFilled(r.a, r.b, u32(t), std::min(24.0f, r.m() * 0.25f));
    });
    s["white"] = boxSprite(
        [](ImDrawList* dl, const Box& r, Color t) { dl->AddRectFilled(r.a, r.b, u32(t)); });
    // Opacity falls from 0.95 in the centre over 0.55 and 0.15 to nothing at the rim. The colour
    // stays white times the tint throughout, so the edge fades without a dark fringe.
    s["glow"] = boxSprite([](ImDrawList* dl, const Box& r, Color t) {
        ImVec2 c{(r.a.x + r.b.x) / 2, (r.a.y + r.b.y) / 2};
        radialFan(dl, c, r.w() / 2, r.h() / 2, {0, 0.35f, 0.7f, 1},
                  {u32(mul(hex(0xffffff, 0.95f), t)), u32(mul(hex(0xffffff, 0.55f), t)),
                   u32(mul(hex(0xffffff, 0.15f), t)), u32(mul(hex(0xffffff, 0), t))},
                  64);
    });
    s["strip"] = boxSprite(stripes);
    s["shine"] = boxSprite(shine);
    // The ends are full half circles. The dark gradient over the upper half fades out downwards,
    // which makes the bar look sunk in.
    s["bar_bg"] = boxSprite([](ImDrawList* dl, const Box& r, Color t) {
        float rr = r.h() / 2;
        dl->AddRectFilled(r.a, r.b, u32(mul(hex(0x161c28, 0.88f), t)), rr);
        gradRect(dl, {r.a.x + 1, r.a.y + 1}, {r.b.x - 1, r.a.y + r.h() * 0.5f},
                 std::max(0.0f, rr - 1), mul(hex(0x000000, 0.45f), t), mul(hex(0x000000, 0), t));
        dl->AddRect(r.a, r.b, u32(mul(hex(0xffffff, 0.22f), t)), rr, 0,
                    std::max(1.0f, r.h() * 0.06f));
    });
    s["bar_fill"] = boxSprite([](ImDrawList* dl, const Box& r, Color t) {
        float rr = r.h() / 2;
        gradRect(dl, r.a, r.b, rr, mul(hex(0x9ef25a), t), mul(hex(0x2faa2a), t));
        // The gloss needs room for an inset on both sides. A bar 20 pixels high has an inset of
        // 2.4, so with a fill of 4.8 pixels or less the gloss is left out and its corners cannot
        // cross.
        float gi = std::max(1.0f, r.h() * 0.12f);
        if (r.w() > 2 * gi)
            gradRect(dl, {r.a.x + gi, r.a.y + gi * 0.6f}, {r.b.x - gi, r.a.y + r.h() * 0.48f},
                     std::max(0.0f, rr - gi), mul(hex(0xffffff, 0.55f), t),
                     mul(hex(0xffffff, 0.1f), t));
    });
    s["ring"] = boxSprite([](ImDrawList* dl, const Box& r, Color t) {
        ellipse(dl, r, u32(t), std::max(1.5f, r.m() * 0.12f));
    });
    s["circle"] =
        boxSprite([](ImDrawList* dl, const Box& r, Color t) { ellipse(dl, r, u32(t), 0); });

    const std::pair<const char*, ButtonColors> buttons[] = {
        {"button_green", {0x86e35c, 0x2fa52a, 0x1d731b}},
        {"button_blue", {0x63c6ff, 0x1e77de, 0x14509a}},
        {"button_orange", {0xffc64d, 0xff861c, 0xbd560a}},
        {"button_red", {0xff7d6e, 0xdf3139, 0x961a21}},
        {"button_purple", {0xc690ff, 0x7a3edf, 0x4f2398}},
        {"button_grey", {0xdde2e9, 0x8f99a8, 0x5a6371}},
    };
    for (const auto& [name, colors] : buttons) {
        // Copied so that the lambda owns its colours: the table is local to this function, while
        // the sprite stays in the registry afterwards.
        ButtonColors c = colors;
        s[name] = [c](ImDrawList* dl, const ImVec2& a, const ImVec2& b, Color t) {
            button(dl, {a, b}, t, c);
        };
    }
    s["button_round"] = [](ImDrawList* dl, const ImVec2& a, const ImVec2& b, Color t) {
        roundButton(dl, {a, b}, t, {0x63c6ff, 0x1e77de, 0x14509a});
    };

    const std::pair<const char*, IconFn> icons[] = {
        {"icon_coin", iconCoin},
        {"icon_key", iconKey},
        {"icon_car", iconCar},
        {"icon_lock", iconLock},
        {"icon_star", iconStar},
        {"icon_star_empty", iconStarEmpty},
        {"icon_gear", iconGear},
        {"icon_sound_on", iconSoundOn},
        {"icon_sound_off", iconSoundOff},
        {"icon_vibrate_on", iconVibrateOn},
        {"icon_vibrate_off", iconVibrateOff},
        {"icon_piggy", iconPiggy},
        {"icon_chest_closed", iconChestClosed},
        {"icon_chest_open", iconChestOpen},
        {"icon_gift", iconGift},
        {"icon_trophy", iconTrophy},
        {"icon_badge", iconBadge},
        {"icon_play", iconPlay},
        {"icon_arrow_left", iconArrowLeft},
        {"icon_arrow_right", iconArrowRight},
        {"icon_close", iconClose},
        {"icon_video", iconVideo},
        {"icon_share", iconShare},
        {"icon_check", iconCheck},
        {"icon_fuel", iconFuel},
        {"icon_flag", iconFlag},
        {"icon_home", iconHome},
        {"icon_garage", iconGarage},
        {"icon_missions", iconMissions},
        {"icon_privacy", iconPrivacy},
        {"icon_gamepad", iconGamepad},
        {"icon_hand", iconHand},
        {"icon_speed", iconSpeed},
        {"icon_pause", iconPause},
        {"icon_overtake", iconOvertake},
        {"node", mapNode},
        {"node_highlight", mapNodeHighlight},
        {"marker", mapMarker},
    };
    for (const auto& [name, fn] : icons) s[name] = iconSprite(fn);
}

// Built on first use, so a sprite can be registered from another static initialiser without
// depending on the order of those. C++ runs the initialiser of a local static once, even when
// several threads arrive together.
Registry& registry() {
    static Registry* r = [] {
        auto* out = new Registry;  // lives for the whole run: sprites may be drawn at exit
        addBuiltins(out->sprites);
        return out;
    }();
    return *r;
}

}  // namespace

// Take this before drawing a shape and hand it to the functions that change vertices afterwards.
// It is an index and not a pointer because the buffer may move in memory as it grows, and it is
// good only until the list is cleared.
int vertexMark(ImDrawList* list) {
    return list->VtxBuffer.Size;
}

void shadeLinear(ImDrawList* list, int mark, const ImVec2& p0, const ImVec2& p1, Color c0,
                 Color c1) {
    // Each vertex is projected onto the line from p0 to p1. With p0 at height 10 and p1 at 110, a
    // vertex at 35 gets t = 0.25 whatever its x. The old colour of the vertex is replaced; just
    // its alpha is kept.
    ImVec2 d{p1.x - p0.x, p1.y - p0.y};
    float len2 = d.x * d.x + d.y * d.y;
    for (int i = mark; i < list->VtxBuffer.Size; ++i) {
        ImDrawVert& v = list->VtxBuffer.Data[i];
        // When both points coincide there is no direction to project on, so every vertex takes c0
        // instead of dividing by zero.
        float t = len2 > 0 ? ((v.pos.x - p0.x) * d.x + (v.pos.y - p0.y) * d.y) / len2 : 0;
        Color c = Color::lerp(c0, c1, t);
        // ImGui makes smooth edges from outer vertices with zero alpha. Multiplying by the old
        // alpha keeps them transparent; overwriting it would give the shape a hard, slightly
        // larger edge.
        float coverage = static_cast<float>((v.col >> IM_COL32_A_SHIFT) & 0xFF) / 255.0f;
        c.a *= coverage;
        v.col = u32(c);
    }
}

void rotateVertices(ImDrawList* list, int mark, const ImVec2& pivot, float degrees) {
    if (degrees == 0) return;
    // Counter-clockwise on a y-down screen.
    float a = -degrees * engine::kDeg2Rad;
    // The angle was negated because y points down. For 90 degrees the cosine is 0 and the sine -1,
    // so a point 10 to the right of the pivot moves to 10 above it. The x and y offsets are both
    // read before the position is overwritten, as each new coordinate needs the two old ones.
    float cs = std::cos(a), sn = std::sin(a);
    for (int i = mark; i < list->VtxBuffer.Size; ++i) {
        ImVec2& p = list->VtxBuffer.Data[i].pos;
        float x = p.x - pivot.x, y = p.y - pivot.y;
        p = {pivot.x + x * cs - y * sn, pivot.y + x * sn + y * cs};
    }
}

// A name that exists already is replaced, built-in sprites included. A name that was reported as
// unknown starts working from the next draw.
void registerSprite(const std::string& name, SpriteFn fn) {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    r.sprites[name] = std::move(fn);
}

bool hasSprite(const std::string& name) {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    return r.sprites.count(name) != 0;
}

// Returns copies in alphabetical order, the order of the map, so the caller can walk through them
// without holding the lock.
std::vector<std::string> spriteNames() {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    std::vector<std::string> out;
    for (const auto& [name, fn] : r.sprites) out.push_back(name);
    return out;
}

void drawSprite(ImDrawList* list, const std::string& name, const ImVec2& min, const ImVec2& max,
                Color tint) {
    // Nothing visible would come of a missing list, an inverted rect or one at most half a pixel
    // wide or high, or a transparent tint. Returning here also protects the sprites from dividing
    // by a zero size, and it happens before the lookup, so an unknown name is not reported in
    // these cases.
    if (!list || max.x - min.x <= 0.5f || max.y - min.y <= 0.5f || tint.a <= 0) return;
    Registry& r = registry();
    SpriteFn fn;
    {
        // The lock covers the lookup alone and the function is copied out. A sprite may then call
        // drawSprite() or registerSprite() itself, which would deadlock on this non-recursive
        // mutex if it were still held, and replacing the sprite meanwhile cannot destroy the copy
        // being run.
        std::lock_guard<std::mutex> g(r.lock);
        auto it = r.sprites.find(name);
        if (it != r.sprites.end()) {
            fn = it->second;
        } else if (r.warned.insert(name).second) {
            spdlog::warn("ui sprite '{}' is not known; drawing a plain rounded rect", name);
        }
    }
    // Empty for an unknown name, and also for a name registered with an empty function; both end
    // in the plain rect below, the latter without a warning.
    if (fn) {
        fn(list, min, max, tint);
        return;
    }
    float rr = std::min(24.0f, std::min(max.x - min.x, max.y - min.y) * 0.25f);
    list->AddRectFilled(min, max, u32(tint), rr);
}

}  // namespace render
