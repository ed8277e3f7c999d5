/*
 * Keeps the UI in a texture as large as the viewport and redraws only the tiles whose content
 * changed since the last frame. begin() empties a draw list and hands it out for the frame's
 * shapes; present() then sorts its triangles into tiles, hashes what lies over each, redraws the
 * tiles whose hash differs, and blends the covered cells over the caller's framebuffer. The stored
 * hashes must describe what the texture holds, which is why a new size or invalidate() makes the
 * next present() redraw everything. Both calls need a current ImGui context, and present() a
 * current GL context.
 */
#include "render/ui_layer.hpp"

#include <epoxy/gl.h>
#include <imgui.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/shader_program.hpp"

namespace render {

namespace {

// The UI shapes as ImGui's own OpenGL back end draws them.
const char* kShapeVs = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uProj;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uProj * vec4(aPos, 0.0, 1.0);
}
)";

// The colour leaves here not yet multiplied by its alpha; the blend function in redraw() does that
// as it writes to the layer.
const char* kShapeFs = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
    fragColor = vColor * texture(uTex, vUv);
}
)";

// The layer's tiles copied texel for texel: the layer is the size of the viewport, so a pixel
// reads its own texel (without the filtering a sampled lookup costs llvmpipe per pixel).
const char* kCopyVs = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
out vec2 vUv;
void main() {
    vUv = aUv;
    gl_Position = vec4(aPos, 0.0, 1.0);
}
)";

// gl_FragCoord counts from the window's corner, not the viewport's. With the viewport at (100,
// 50), the fragment at (100.5, 50.5) reads texel (0, 0).
const char* kCopyFs = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uLayer;
uniform ivec2 uOrigin;  // the viewport's corner
out vec4 fragColor;
void main() {
    fragColor = texelFetch(uLayer, ivec2(gl_FragCoord.xy) - uOrigin, 0);
}
)";

// A rect of whole pixels, top-left origin.
struct PixelRect {
    // x1 and y1 lie just outside the rect, so the width is x1 - x0 and neighbouring rects share an
    // edge value without overlapping.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    // Rects that do not meet give an inverted result, which empty() also reports as empty.
    PixelRect cut(const PixelRect& o) const {
        return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
};

// The result depends on the order of the values mixed in. That is needed here: the same shapes
// stacked in another order can blend to another picture.
std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h * 0xff51afd7ed558ccdull;
}

// Reads whole 4-byte words, so n should be a multiple of 4; the clip rect passed in collect() is
// 16 bytes.
std::uint64_t hashBytes(std::uint64_t h, const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i + 4 <= n; i += 4) {
        std::uint32_t w = 0;
        std::memcpy(&w, p + i, 4);
        h = mix(h, w);
    }
    return h;
}

// A vertex's corner, texture place and colour (20 bytes) in one 64-bit word.
std::uint64_t hashVertex(const ImDrawVert& v) {
    // The three copies below read 8 + 8 + 4 bytes. A vertex layout of another size stops the build
    // instead of leaving part of a vertex out of the hash.
    static_assert(sizeof(ImDrawVert) == 20);
    std::uint64_t a = 0, b = 0;
    std::uint32_t c = 0;
    std::memcpy(&a, &v, 8);
    std::memcpy(&b, reinterpret_cast<const char*>(&v) + 8, 8);
    std::memcpy(&c, reinterpret_cast<const char*>(&v) + 16, 4);
    std::uint64_t h = (a ^ 0x9e3779b97f4a7c15ull) * 0xff51afd7ed558ccdull;
    // A multiplication carries changes only towards the higher bits, so the shifts fold them back
    // down before the next part goes in.
    h = (h ^ (h >> 29) ^ b) * 0xc4ceb9fe1a85ec53ull;
    h = (h ^ (h >> 32) ^ c) * 0xff51afd7ed558ccdull;
    return h ^ (h >> 29);
}

// floor() and ceil() of a float inside int's range, without the library calls.
int floorToInt(float x) {
    // The cast rounds towards zero, so only negative fractions need the step down: -1.5 becomes
    // -1, which is greater than x, and the result is -2.
    const int i = static_cast<int>(x);
    return i - (static_cast<float>(i) > x);
}
int ceilToInt(float x) {
    // Here only positive fractions need the step up: 1.2 becomes 1 and then 2, while -1.5 is
    // already right at -1.
    const int i = static_cast<int>(x);
    return i + (static_cast<float>(i) < x);
}

// Joins the marked tiles of a grid into rects: runs along each row, and runs that repeat on
// the next row grow downwards.
std::vector<PixelRect> tileRects(const std::vector<char>& marked, int cols, int rows, int tile,
                                 int width, int height) {
    // `open` holds the rects that reach the bottom of the previous row and may still grow; `done`
    // holds those that can't.
    std::vector<PixelRect> done, open;
    for (int r = 0; r < rows; ++r) {
        std::vector<PixelRect> runs;
        for (int c = 0; c < cols;) {
            if (!marked[static_cast<size_t>(r * cols + c)]) {
                ++c;
                continue;
            }
            int e = c;
            while (e < cols && marked[static_cast<size_t>(r * cols + e)]) ++e;
            // The grid is rounded up to whole tiles, so the last column and row are cut back to
            // the picture's real size.
            runs.push_back(
                {c * tile, r * tile, std::min(e * tile, width), std::min((r + 1) * tile, height)});
            c = e;
        }
        std::vector<PixelRect> next;
        for (const PixelRect& run : runs) {
            // A rect grows only under a run with exactly the same left and right ends. Rows marked
            // 110, 110, 010 give one rect of 2 x 2 tiles and a separate one of a single tile.
            auto it = std::find_if(open.begin(), open.end(), [&](const PixelRect& o) {
                return o.x0 == run.x0 && o.x1 == run.x1 && o.y1 == run.y0;
            });
            if (it != open.end()) {
                PixelRect grown = *it;
                grown.y1 = run.y1;
                // Taking the grown rect out leaves in `open` just those that found no
                // continuation, which are then finished.
                open.erase(it);
                next.push_back(grown);
            } else {
                next.push_back(run);
            }
        }
        done.insert(done.end(), open.begin(), open.end());
        open.swap(next);
    }
    // Rects that reach the last row have no later row to close them.
    done.insert(done.end(), open.begin(), open.end());
    return done;
}

// A triangle of the frame's list: its pixel box (clip rect applied; layers are at most the
// GL's largest texture, far below 65536 pixels) and the command it came from, which gives its
// clip rect, texture and vertex offset. The menu's list holds about 20000 of them.
struct Triangle {
    std::uint16_t x0, y0, x1, y1;
    std::uint32_t first;  // first of its three indices in the list's index buffer
    // An index into Impl's clips, textures and vertexOffsets, not into ImGui's command buffer,
    // because collect() leaves out commands that draw nothing.
    std::uint32_t command;
    PixelRect box() const { return {x0, y0, x1, y1}; }
};
// At 16 bytes each, 20000 triangles take 320 kB, and redraw() walks the whole array once per rect.
static_assert(sizeof(Triangle) == 16);

}  // namespace

struct UiLayer::Impl {
    // Starts without ImGui's shared data; begin() sets it before anything is drawn into the list.
    ImDrawList list{nullptr};
    GLuint shapeProgram = 0, copyProgram = 0;
    GLint projLoc = -1, texLoc = -1, layerLoc = -1, originLoc = -1;
    GLuint shapeVao = 0, shapeVbo = 0, shapeEbo = 0;
    GLuint copyVao = 0, copyVbo = 0;
    GLuint fbo = 0, texture = 0;
    int width = 0, height = 0, cols = 0, rows = 0;
    // One hash per tile, row by row: this frame's, and those of the picture now in the texture.
    std::vector<std::uint64_t> hashes, lastHashes;
    // The cells of kCell pixels that something lies over: what is blended over the view.
    int cellCols = 0, cellRows = 0;
    std::vector<char> covered;
    std::vector<std::uint64_t> vertexHashes;  // of the list's vertices
    bool valid = false;                       // lastHashes describe what the texture holds
    UiLayerStats stats;

    // The frame's triangles, and the commands they came from.
    std::vector<Triangle> triangles;
    // These three arrays run in parallel and are indexed by Triangle::command.
    std::vector<PixelRect> clips;
    std::vector<ImTextureID> textures;
    std::vector<std::uint32_t> vertexOffsets;

    void resize(int w, int h) {
        // An unchanged size keeps the texture and its contents, which is what lets clean tiles be
        // reused.
        if (w == width && h == height && texture) return;
        width = w;
        height = h;
        // Rounded up, so a strip narrower than a tile at the right or bottom edge still gets a
        // tile.
        cols = (w + kTile - 1) / kTile;
        rows = (h + kTile - 1) / kTile;
        cellCols = (w + kCell - 1) / kCell;
        cellRows = (h + kCell - 1) / kCell;
        if (!texture) glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (!fbo) glGenFramebuffers(1, &fbo);
        // The layer's framebuffer stays bound after this, so present() reads the caller's binding
        // before it calls resize().
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            spdlog::error("ui layer: the {}x{} layer cannot be drawn into", w, h);
        // The new storage has undefined contents, so the old hashes no longer describe it and
        // every tile must be cleared and redrawn.
        valid = false;
    }

    // The frame's triangles, their boxes in pixels, each tile's hash of what lies over it and
    // the cells they reach into.
    void collect(float scaleX, float scaleY) {
        const size_t tiles = static_cast<size_t>(cols) * static_cast<size_t>(rows);
        // Every tile starts from the same value, so an empty tile hashes alike in each frame, and
        // one that loses its last shape differs from before and gets cleared.
        hashes.assign(tiles, 0x84222325cbf29ce4ull);
        covered.assign(static_cast<size_t>(cellCols) * static_cast<size_t>(cellRows), 0);
        triangles.clear();
        // As many as the list can hold, so the array does not double past them.
        triangles.reserve(static_cast<size_t>(list.IdxBuffer.Size) / 3);
        clips.clear();
        textures.clear();
        vertexOffsets.clear();
        const ImDrawVert* verts = list.VtxBuffer.Data;
        // Each vertex is hashed once, however many triangles share it.
        vertexHashes.resize(static_cast<size_t>(list.VtxBuffer.Size));
        for (int i = 0; i < list.VtxBuffer.Size; ++i)
            vertexHashes[static_cast<size_t>(i)] = hashVertex(verts[i]);
        const PixelRect screen{0, 0, width, height};
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            // User callbacks are skipped, not run.
            if (cmd.UserCallback || cmd.ElemCount == 0) continue;
            // Clip rects come in display units; they are rounded outwards to whole pixels and kept
            // on the screen.
            const PixelRect clip =
                PixelRect{floorToInt(cmd.ClipRect.x * scaleX), floorToInt(cmd.ClipRect.y * scaleY),
                          ceilToInt(cmd.ClipRect.z * scaleX), ceilToInt(cmd.ClipRect.w * scaleY)}
                    .cut(screen);
            if (clip.empty()) continue;
            const auto command = static_cast<std::uint32_t>(clips.size());
            clips.push_back(clip);
            textures.push_back(cmd.TextureId);
            vertexOffsets.push_back(cmd.VtxOffset);
            // The key puts texture and clip rect into every triangle's hash, so a change of either
            // redraws the tiles even if no vertex moved. Only the texture's id counts: new
            // contents under the same id leave the hashes alone, and invalidate() is the way to
            // force a redraw then.
            std::uint64_t key = mix(0, reinterpret_cast<std::uintptr_t>(cmd.TextureId));
            key = hashBytes(key, &cmd.ClipRect, sizeof cmd.ClipRect);
            // The command's indices count from its own vertex offset, so the vertices and their
            // hashes are both shifted by it.
            const ImDrawVert* cv = verts + cmd.VtxOffset;
            const std::uint64_t* ch = vertexHashes.data() + cmd.VtxOffset;
            const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset;
            for (unsigned e = 0; e + 2 < cmd.ElemCount; e += 3) {
                const ImDrawVert &a = cv[idx[e]], &b = cv[idx[e + 1]], &c = cv[idx[e + 2]];
                const float lx = std::min({a.pos.x, b.pos.x, c.pos.x});
                const float hx = std::max({a.pos.x, b.pos.x, c.pos.x});
                const float ly = std::min({a.pos.y, b.pos.y, c.pos.y});
                const float hy = std::max({a.pos.y, b.pos.y, c.pos.y});
                // One pixel more on each side: edges that round outwards and AA fringes. A
                // box off the screen is cut to nothing before its corners become ints.
                if (!(hx * scaleX > -1 && lx * scaleX < static_cast<float>(width) + 1 &&
                      hy * scaleY > -1 && ly * scaleY < static_cast<float>(height) + 1))
                    continue;
                // After the cut to the clip rect the corners lie between 0 and the layer's size,
                // so they fit the 16-bit fields of Triangle.
                const PixelRect box =
                    PixelRect{floorToInt(lx * scaleX) - 1, floorToInt(ly * scaleY) - 1,
                              ceilToInt(hx * scaleX) + 1, ceilToInt(hy * scaleY) + 1}
                        .cut(clip);
                if (box.empty()) continue;
                // Vertices enter by content, not by index. A shape added elsewhere in the list
                // shifts the indices but leaves this hash, and so the tile, unchanged.
                const std::uint64_t h =
                    mix(mix(mix(key, ch[idx[e]]), ch[idx[e + 1]]), ch[idx[e + 2]]);
                triangles.push_back(
                    {static_cast<std::uint16_t>(box.x0), static_cast<std::uint16_t>(box.y0),
                     static_cast<std::uint16_t>(box.x1), static_cast<std::uint16_t>(box.y1),
                     static_cast<std::uint32_t>(cmd.IdxOffset + e), command});
                // The box's far edges are exclusive, hence the - 1: a box ending at x1 = kTile
                // touches column 0 only.
                for (int r = box.y0 / kTile; r <= (box.y1 - 1) / kTile; ++r)
                    for (int t = box.x0 / kTile; t <= (box.x1 - 1) / kTile; ++t) {
                        std::uint64_t& th = hashes[static_cast<size_t>(r * cols + t)];
                        th = mix(th, h);
                    }
                // Cells are marked by the triangle's box, so a cell at a corner may hold nothing.
                // Blending such transparent pixels does not change the view.
                const int c0 = box.x0 / kCell, c1 = (box.x1 - 1) / kCell;
                for (int r = box.y0 / kCell; r <= (box.y1 - 1) / kCell; ++r) {
                    char* row = covered.data() + static_cast<size_t>(r * cellCols);
                    for (int c = c0; c <= c1; ++c) row[c] = 1;
                }
            }
        }
    }

    // Draws the frame's triangles over `rects` of the layer (cleared first).
    void redraw(const std::vector<PixelRect>& rects, float displayW, float displayH) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, width, height);
        glEnable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        glClearColor(0, 0, 0, 0);
        for (const PixelRect& r : rects) {
            // GL's scissor counts rows from the bottom: in a layer 600 high, rows 0 to 64 from the
            // top start at 600 - 64 = 536. The clear is needed even where no triangle follows, to
            // remove shapes that have gone.
            glScissor(r.x0, height - r.y1, r.x1 - r.x0, r.y1 - r.y0);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        // Per rect and command, the triangles that reach into the rect.
        std::vector<std::uint32_t> batch;
        // One draw call: `first` and `count` mark its run of indices in `batch`.
        struct Draw {
            PixelRect scissor;
            std::uint32_t command, first, count;
        };
        std::vector<Draw> draws;
        for (const PixelRect& r : rects) {
            // No command has this number, so the first triangle in each rect opens a new draw with
            // that rect's scissor.
            std::uint32_t command = UINT32_MAX;
            for (const Triangle& t : triangles) {
                if (t.box().cut(r).empty()) continue;
                if (t.command != command || draws.empty()) {
                    command = t.command;
                    // Triangles may reach beyond the rect. The scissor keeps them off clean tiles,
                    // where translucent shapes would otherwise be blended a second time.
                    draws.push_back({clips[command].cut(r), command,
                                     static_cast<std::uint32_t>(batch.size()), 0});
                }
                // With the vertex offset added, the indices point straight into the whole vertex
                // buffer, so a single upload serves all draws.
                for (std::uint32_t k = 0; k < 3; ++k)
                    batch.push_back(vertexOffsets[command] + list.IdxBuffer[t.first + k]);
                draws.back().count += 3;
            }
        }
        if (draws.empty()) return;

        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        // The alpha factors differ from the colour ones so that the layer ends up with
        // premultiplied colour and true coverage: half-transparent white over a cleared texel
        // gives 0.5 in every channel. composite() relies on this.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(shapeProgram);
        // Column by column, this maps the display's top-left corner (0, 0) to (-1, 1) and its
        // bottom-right to (1, -1).
        const float proj[16] = {
            2.0f / displayW, 0, 0, 0, 0, -2.0f / displayH, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
        glUniformMatrix4fv(projLoc, 1, GL_FALSE, proj);
        glUniform1i(texLoc, 0);
        glActiveTexture(GL_TEXTURE0);
        glBindVertexArray(shapeVao);
        glBindBuffer(GL_ARRAY_BUFFER, shapeVbo);
        glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(list.VtxBuffer.Size) *
                         static_cast<GLsizeiptr>(sizeof(ImDrawVert)),
                     list.VtxBuffer.Data, GL_STREAM_DRAW);
        // The index buffer binding belongs to the bound vertex array, so shapeVao has to be bound
        // before this.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, shapeEbo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(batch.size() * sizeof(std::uint32_t)), batch.data(),
                     GL_STREAM_DRAW);
        ImTextureID bound = nullptr;
        // The draws keep the list's order within each rect, so later shapes cover earlier ones.
        for (const Draw& d : draws) {
            if (d.scissor.empty()) continue;
            // `bound` starts as null, so the second test makes sure a null texture id is bound too
            // instead of leaving whatever was there.
            if (textures[d.command] != bound || !bound) {
                bound = textures[d.command];
                glBindTexture(GL_TEXTURE_2D,
                              static_cast<GLuint>(reinterpret_cast<std::intptr_t>(bound)));
            }
            glScissor(d.scissor.x0, height - d.scissor.y1, d.scissor.x1 - d.scissor.x0,
                      d.scissor.y1 - d.scissor.y0);
            // The last argument is an offset in bytes, four per index.
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(d.count), GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(static_cast<size_t>(d.first) * 4));
        }
    }

    // Blends the cells that something lies over onto the bound framebuffer.
    void composite(const std::vector<PixelRect>& rects, int originX, int originY) {
        std::vector<float> quads;
        // Two triangles of three corners, four floats each, make 24 per rect.
        quads.reserve(rects.size() * 24);
        const auto fw = static_cast<float>(width), fh = static_cast<float>(height);
        for (const PixelRect& r : rects) {
            // GL's rows count from the bottom.
            const float x0 = static_cast<float>(r.x0), x1 = static_cast<float>(r.x1);
            const float y0 = fh - static_cast<float>(r.y1), y1 = fh - static_cast<float>(r.y0);
            const float corners[6][2] = {{x0, y0}, {x1, y0}, {x1, y1},
                                         {x0, y0}, {x1, y1}, {x0, y1}};
            for (const auto& c : corners)
                quads.insert(quads.end(),
                             {c[0] / fw * 2 - 1, c[1] / fh * 2 - 1, c[0] / fw, c[1] / fh});
        }
        if (quads.empty()) return;
        // redraw() leaves its last scissor on, which would cut the quads.
        glDisable(GL_SCISSOR_TEST);
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        // The layer's colour is already multiplied by its alpha, so it is added as it is. The
        // target keeps its own alpha.
        glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        glUseProgram(copyProgram);
        glUniform1i(layerLoc, 0);
        glUniform2i(originLoc, originX, originY);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glBindVertexArray(copyVao);
        glBindBuffer(GL_ARRAY_BUFFER, copyVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads.size() * sizeof(float)),
                     quads.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(quads.size() / 4));
    }
};

// Needs a current GL context. The texture and framebuffer are not made here but by the first
// resize(), when the size is known.
UiLayer::UiLayer() : impl_(std::make_unique<Impl>()) {
    Impl& r = *impl_;
    r.shapeProgram = linkShaderProgram(kShapeVs, kShapeFs, "", "ui layer");
    r.projLoc = glGetUniformLocation(r.shapeProgram, "uProj");
    r.texLoc = glGetUniformLocation(r.shapeProgram, "uTex");
    r.copyProgram = linkShaderProgram(kCopyVs, kCopyFs, "", "ui layer");
    r.layerLoc = glGetUniformLocation(r.copyProgram, "uLayer");
    r.originLoc = glGetUniformLocation(r.copyProgram, "uOrigin");

    glGenVertexArrays(1, &r.shapeVao);
    glBindVertexArray(r.shapeVao);
    glGenBuffers(1, &r.shapeVbo);
    glBindBuffer(GL_ARRAY_BUFFER, r.shapeVbo);
    glGenBuffers(1, &r.shapeEbo);
    // Recorded in shapeVao, as are the attribute pointers below, each with the array buffer bound
    // at that moment.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, r.shapeEbo);
    const auto stride = static_cast<GLsizei>(sizeof(ImDrawVert));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(ImDrawVert, pos)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(ImDrawVert, uv)));
    glEnableVertexAttribArray(2);
    // Normalised: the colour's bytes 0..255 reach the shader as 0..1.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<void*>(offsetof(ImDrawVert, col)));

    glGenVertexArrays(1, &r.copyVao);
    glBindVertexArray(r.copyVao);
    glGenBuffers(1, &r.copyVbo);
    glBindBuffer(GL_ARRAY_BUFFER, r.copyVbo);
    glEnableVertexAttribArray(0);
    // composite() writes four floats per corner: the position in clip space, then the texture
    // place.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                          reinterpret_cast<void*>(2 * sizeof(float)));
    glBindVertexArray(0);
}

// The context that made these objects must be current. GL ignores the name 0, so a layer that was
// never presented can be destroyed as well.
UiLayer::~UiLayer() {
    Impl& r = *impl_;
    glDeleteFramebuffers(1, &r.fbo);
    glDeleteTextures(1, &r.texture);
    glDeleteBuffers(1, &r.shapeVbo);
    glDeleteBuffers(1, &r.shapeEbo);
    glDeleteBuffers(1, &r.copyVbo);
    glDeleteVertexArrays(1, &r.shapeVao);
    glDeleteVertexArrays(1, &r.copyVao);
    glDeleteProgram(r.shapeProgram);
    glDeleteProgram(r.copyProgram);
}

// The list belongs to the layer and is emptied by the next begin(), so callers should fetch it
// anew each frame.
ImDrawList* UiLayer::begin() {
    ImDrawList& list = impl_->list;
    list._Data = ImGui::GetDrawListSharedData();
    list._ResetForNewFrame();
    // ImGui draws text and plain shapes from the font atlas, so that texture has to be current
    // before the first shape.
    list.PushTextureID(ImGui::GetIO().Fonts->TexID);
    list.PushClipRectFullScreen();
    return &list;
}

// Takes effect at the next present(), which then treats every tile as changed.
void UiLayer::invalidate() {
    impl_->valid = false;
}

// Refers to the counts of the latest present(), which overwrites them.
const UiLayerStats& UiLayer::stats() const {
    return impl_->stats;
}

void UiLayer::present(int width, int height) {
    Impl& r = *impl_;
    // Cleared first, so a call with an empty size reports zeros.
    r.stats = {};
    if (width <= 0 || height <= 0) return;
    const ImGuiIO& io = ImGui::GetIO();
    // Without a display size the pixel size stands in, which makes the scale 1 and avoids a
    // division by zero.
    const float displayW = io.DisplaySize.x > 0 ? io.DisplaySize.x : static_cast<float>(width);
    const float displayH = io.DisplaySize.y > 0 ? io.DisplaySize.y : static_cast<float>(height);
    GLint target = 0, viewport[4];
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target);
    glGetIntegerv(GL_VIEWPORT, viewport);
    r.resize(width, height);
    // Drops the empty command ImGui may leave open at the end of a list.
    r.list._PopUnusedDrawCmd();
    // Pixels per display unit: a 2000 pixel viewport over a 1000 unit display gives 2.
    r.collect(static_cast<float>(width) / displayW, static_cast<float>(height) / displayH);
    r.stats.tiles = r.cols * r.rows;

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    // Everything counts as changed unless the old hashes can be compared.
    std::vector<char> dirty(r.hashes.size(), 1);
    if (r.valid && r.lastHashes.size() == r.hashes.size())
        for (size_t t = 0; t < r.hashes.size(); ++t) dirty[t] = r.hashes[t] != r.lastHashes[t];
    r.stats.redrawn = static_cast<int>(std::count(dirty.begin(), dirty.end(), 1));
    if (r.stats.redrawn > 0)
        r.redraw(tileRects(dirty, r.cols, r.rows, kTile, width, height), displayW, displayH);
    // Stored only now that the texture matches them; clean tiles had equal hashes anyway.
    r.lastHashes = r.hashes;
    r.valid = true;

    // The layer's framebuffer and viewport may still be set, so the caller's come back before
    // blending.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    // Covers clean tiles as well as redrawn ones, since the caller's framebuffer gets its UI only
    // through this blend.
    const std::vector<PixelRect> shown =
        tileRects(r.covered, r.cellCols, r.cellRows, kCell, width, height);
    // The rects do not overlap, so each pixel is counted, and blended, once.
    for (const PixelRect& s : shown) r.stats.shown += (s.x1 - s.x0) * (s.y1 - s.y0);
    r.composite(shown, viewport[0], viewport[1]);
    // Only the framebuffer and viewport are put back as they were. Depth test, culling, stencil
    // test, blending and scissor stay off, so later drawing has to enable what it needs.
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
    glUseProgram(0);
}

}  // namespace render
