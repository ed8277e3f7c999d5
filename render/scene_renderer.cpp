#include "render/scene_renderer.hpp"

#include <epoxy/gl.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <initializer_list>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/components.hpp"
#include "engine/physics.hpp"
#include "render/detail_mesh.hpp"
#include "render/mesh_builder.hpp"
#include "render/models.hpp"
#include "render/packed_vertex.hpp"
#include "render/pose_history.hpp"
#include "render/shader_program.hpp"
#include "render/shared_corners.hpp"
#include "render/sky_grid.hpp"
#include "render/surface_textures.hpp"

namespace render {

using engine::Color;
using engine::GameObject;
using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;

namespace {

SceneRenderer* gActive = nullptr;

// Anisotropic filtering makes llvmpipe some twenty times slower on the ground and the road.
constexpr bool kAnisotropy = false;

// Roadside pieces are split into cells this wide; cells whose nearest point is further from
// the camera than kFarDetail are drawn at the far detail (where a trunk is a few pixels across).
constexpr float kRoadsideCell = 30.0f;
constexpr float kFarDetail = 100.0f;

// A road mesh no frame has drawn for this many frames leaves the GPU.
constexpr long long kRoadKeepFrames = 600;

// The content of a road mesh, so that the same road built again (by the next scene load) is
// known as the one already uploaded.
std::uint64_t roadKey(const engine::Mesh& mesh, bool withStrips) {
    std::uint64_t h = withStrips ? 0x9e3779b97f4a7c15ull : 0xc2b2ae3d27d4eb4full;
    auto add = [&h](const void* data, size_t bytes) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
        h ^= bytes;
    };
    add(mesh.vertices.data(), mesh.vertices.size() * sizeof(Vector3));
    add(mesh.triangles.data(), mesh.triangles.size() * sizeof(int));
    add(mesh.uv.data(), mesh.uv.size() * sizeof(Vector2));
    return h;
}

// Built twice: for one model drawn with its matrix, and with INSTANCED for the coins, each
// placed and turned by its instance data. llvmpipe shades both sides of a branch for every
// vertex, so the coins' turn is not paid by every vertex of every model.
const char* kMeshVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec3 aColor;
layout(location = 3) in vec2 aSlotEmit;
layout(location = 4) in vec2 aUv;
uniform mat4 uViewProj;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uAmbient;
uniform vec3 uCamPos;
#ifdef INSTANCED
layout(location = 5) in vec4 iPosSize;
layout(location = 6) in vec4 iColor;
uniform float uSpin;
#else
uniform mat4 uModel;
#endif
// A triangle's corners share their normal, colour, slot and glow (the models are flat
// shaded), so these are not interpolated across it. A flat face is seen from the same side at
// each of its points, so its normal is turned to the eye and its sun and ambient light are
// worked out here, once per corner. The way from a point to the eye is interpolated as it is:
// a pixel's distance (for the fog) and view direction need no subtraction of their own.
out vec3 vToEye;
flat out vec3 vNormal;
flat out vec3 vLight;
flat out vec3 vColor;
flat out vec2 vSlotEmit;
out vec2 vUv;
flat out vec3 vInstColor;
void main() {
    vec4 world;
    vec3 n;
#ifdef INSTANCED
    float a = uSpin + (iPosSize.x + iPosSize.z) * 0.07;
    float c = cos(a), s = sin(a);
    mat3 r = mat3(c, 0.0, -s, 0.0, 1.0, 0.0, s, 0.0, c);
    world = vec4(iPosSize.xyz + r * (aPos * iPosSize.w), 1.0);
    n = r * aNormal;
    vInstColor = iColor.rgb;
#else
    world = uModel * vec4(aPos, 1.0);
    n = mat3(uModel) * aNormal;
    vInstColor = vec3(1.0);
#endif
    n = normalize(n);
    if (dot(n, uCamPos - world.xyz) < 0.0) n = -n;
    vNormal = n;
    vLight = uAmbient * (0.75 + 0.35 * n.y) + uSunColor * max(dot(n, uSunDir), 0.0);
    vToEye = uCamPos - world.xyz;
    vColor = aColor;
    vSlotEmit = aSlotEmit;
    vUv = aUv;
    gl_Position = uViewProj * world;
}
)";

// Built four times, with TEX_MODE 0 (no texture), 1 (the road: u along, v across) and 2 (the
// ground: world xz), and TEX_MODE 0 with FIXED_SLOT for meshes all of the fixed slot (the
// roadside): llvmpipe runs both sides of every branch, so a texture chosen by a uniform would
// be sampled twice for every pixel of every model, and the highlight of the other slots would
// be worked out for every pixel of every tree.
const char* kMeshFs = R"(
in vec3 vToEye;
flat in vec3 vNormal;
flat in vec3 vLight;
flat in vec3 vColor;
flat in vec2 vSlotEmit;
in vec2 vUv;
flat in vec3 vInstColor;
uniform vec3 uBody;
uniform vec3 uCabin;
uniform vec3 uSunDir;
uniform vec3 uFogColor;
uniform vec2 uFog;  // the fog's share per unit of distance and at the eye (see fogLine())
uniform vec3 uCamPos;
uniform sampler2D uTex;
uniform float uTexScale;
uniform float uAlpha;
out vec4 fragColor;
void main() {
#if TEX_MODE == 0 && !defined(FIXED_SLOT)
    int slot = int(vSlotEmit.x + 0.5);
    vec3 body = uBody * vInstColor;
    vec3 base;
    if (slot == 0) base = vColor * body;
    else if (slot == 1) base = vColor * uCabin;
    else if (slot == 2) base = mix(vColor, uCabin * 0.5, 0.2);
    else base = vColor;
#else
    // The fixed slot: the vertex colour (the road and the ground are of it too).
    vec3 base = vColor;
#endif
#if TEX_MODE == 1
    // Sharpened by the road texture's own level-of-detail bias (see textureFrom()).
    base *= texture(uTex, vec2(vUv.y, vUv.x * uTexScale)).rgb;
#elif TEX_MODE == 2
    base *= texture(uTex, (uCamPos.xz - vToEye.xz) * uTexScale).rgb;
#endif
    vec3 toEye = vToEye;
    float dist = length(toEye);
    vec3 lit = base * vLight;
#if TEX_MODE == 0
#ifndef FIXED_SLOT
    // The highlight of the body, the cabin and the glass.
    vec3 v = toEye / max(dist, 1e-4);
    vec3 n = vNormal;
    vec3 h = normalize(v + uSunDir);
    float spec = pow(max(dot(n, h), 0.0), slot == 2 ? 60.0 : 24.0);
    if (slot == 2) lit += vec3(0.55) * spec + vec3(0.10, 0.13, 0.16) * (1.0 - abs(dot(n, v)));
    else if (slot <= 1) lit += vec3(0.18) * spec;
#endif
    // Lamps glow at their full colour (the road and the ground have no glow).
    lit = mix(lit, base * 1.15, vSlotEmit.y);
    float glowFog = 1.0 - 0.6 * vSlotEmit.y;
#else
    float glowFog = 1.0;
#endif
    // Without fog the share is nought everywhere: one sum for every pixel instead of a
    // division and a test (llvmpipe works out both sides of a test).
    lit = mix(lit, uFogColor, clamp(dist * uFog.x + uFog.y, 0.0, 1.0) * glowFog);
    fragColor = vec4(lit, uAlpha);
}
)";

// The sky's colour at a point of the screen (normalised device coordinates): the gradient from
// the horizon up and the sun's glow, and with `disc` the sun's disc. The disc and the glow are
// the sun's cosine to the 600th and the 12th power, by squaring (llvmpipe works a logarithm
// and two powers of two out much slower).
const char* kSkyColour = R"(
uniform vec3 uRight;
uniform vec3 uUp;
uniform vec3 uForward;
uniform vec2 uTan;  // tan(fov/2) * aspect, tan(fov/2)
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uSunDir;
vec3 skyColour(vec2 ndc, bool disc) {
    vec3 d = normalize(uForward + uRight * ndc.x * uTan.x + uUp * ndc.y * uTan.y);
    float t = smoothstep(-0.01, 0.2, d.y);
    vec3 c = mix(uHorizon, uTop, t);
    float s = max(dot(d, uSunDir), 0.0);
    float s4 = s * s;
    s4 *= s4;
    float s8 = s4 * s4;
    float glow = s8 * s4 * 0.12;
    if (!disc) return c + vec3(1.0, 0.93, 0.75) * glow;
    float s64 = s8 * s8;
    s64 *= s64;
    s64 *= s64;
    float s512 = s64 * s64;
    s512 *= s512;
    s512 *= s512;
    return c + vec3(1.0, 0.93, 0.75) * (s512 * s64 * s8 * s8 * s8 * 0.9 + glow);
}
)";

// The sky's cells (see SkyGrid) at the depth kSkyDepth, behind everything else drawn. Most
// take their colour from their corners; the cells around the sun work it out for each pixel.
const char* kSkySmoothVs = R"(
layout(location = 0) in vec2 aNdc;
out vec3 vColor;
void main() {
    vColor = skyColour(aNdc, false);
    gl_Position = vec4(aNdc, 0.9999, 1.0);
}
)";

const char* kSkySmoothFs = R"(#version 330 core
in vec3 vColor;
out vec4 fragColor;
void main() {
    fragColor = vec4(vColor, 1.0);
}
)";

const char* kSkySunVs = R"(#version 330 core
layout(location = 0) in vec2 aNdc;
out vec2 vNdc;
void main() {
    vNdc = aNdc;
    gl_Position = vec4(aNdc, 0.9999, 1.0);
}
)";

const char* kSkySunFs = R"(
in vec2 vNdc;
out vec4 fragColor;
void main() {
    fragColor = vec4(skyColour(vNdc, true), 1.0);
}
)";

constexpr float kSkyDepth = 0.9999f;
// The disc is drawn where it adds a quarter of a colour step or more: the cosine to the 600th
// power times 0.9 is 0.25 / 255 at this cosine.
constexpr float kSunDiscCosine = 0.9885f;

// The ground is a wide square this far below the road, under the camera.
constexpr float kGroundY = -0.08f;

const char* kSpriteVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aUvShape;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
uniform vec3 uCamPos;
out vec3 vUvShape;
out vec4 vColor;
out float vDist;
void main() {
    vUvShape = aUvShape;
    vColor = aColor;
    vDist = length(aPos - uCamPos);
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

const char* kSpriteFs = R"(#version 330 core
in vec3 vUvShape;
in vec4 vColor;
in float vDist;
uniform vec3 uFogColor;
uniform vec2 uFog;  // see fogLine()
uniform int uAdditive;
out vec4 fragColor;
void main() {
    vec2 p = vUvShape.xy * 2.0 - 1.0;
    float a;
    if (vUvShape.z < 0.5) {
        a = 1.0 - smoothstep(0.35, 1.0, length(p));
    } else if (vUvShape.z < 1.5) {
        float d = length(max(abs(p) - vec2(0.55), 0.0)) / 0.45;
        a = 1.0 - smoothstep(0.0, 1.0, d);
    } else {
        float l = length(p);
        a = pow(max(1.0 - l, 0.0), 2.2);
    }
    vec3 c = vColor.rgb;
    float f = clamp(vDist * uFog.x + uFog.y, 0.0, 1.0);
    if (uAdditive == 1) {
        fragColor = vec4(c * a * vColor.a * (1.0 - f), 1.0);
    } else {
        fragColor = vec4(mix(c, uFogColor, f), a * vColor.a);
    }
}
)";

GLuint program(const char* vs, const char* fs, const char* fsDefines = "") {
    return linkShaderProgram(vs, fs, fsDefines, "renderer");
}

// A mipmapped texture from its levels, largest first (see mipLevels), its level of detail
// shifted by `lodBias` (negative: sharper). The bias is the texture's rather than the shader's:
// a bias added in the shader puts llvmpipe's sampling on a much slower path.
GLuint textureFrom(const std::vector<Image>& levels, bool repeat, float lodBias = 0) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    for (size_t i = 0; i < levels.size(); ++i)
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), GL_RGBA8, levels[i].width,
                     levels[i].height, 0, GL_RGBA, GL_UNSIGNED_BYTE, levels[i].rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL,
                    static_cast<GLint>(std::max<size_t>(levels.size(), 1) - 1));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    if (lodBias != 0) glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, lodBias);
    if (kAnisotropy && epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic")) {
        GLfloat maxAniso = 1;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAniso);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(8.0f, maxAniso));
    }
    return t;
}

// A drawable range of a mesh with its bounding sphere, so far pieces of the road are skipped;
// its indices count from `baseVertex`.
struct Chunk {
    GLsizei first = 0, count = 0;
    Vector3 centre;
    float radius = 0;
    GLint baseVertex = 0;
};

using IndexBlocks = std::vector<SharedCorners::Block>;

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei count = 0;
    GLenum indexType = GL_UNSIGNED_INT;  // or GL_UNSIGNED_SHORT
    IndexBlocks blocks;                  // runs of indices by the vertex they count from
    Vector3 centre;
    float radius = 0;
    std::vector<Chunk> chunks;  // empty: draw everything
    // A model at two details in cells (roadside pieces); `count` covers the near detail.
    std::vector<DetailCell> cells;
    bool fixedSlot = false;  // every vertex is of the fixed slot
};

// A mesh ready for upload, made without a graphics context: what upload() sends to the GPU and
// the drawing facts of the GpuMesh it becomes.
struct CpuMesh {
    std::vector<PackedVertex> vertices;
    // Instead, for a mesh with shared corners, which no program with a texture draws: its
    // vertices and one more, so the last one's uv reads inside the buffer (see
    // setPackedVertexLayout()).
    std::vector<UntexturedVertex> untextured;
    std::vector<std::uint32_t> indices;  // each counted from its block's base vertex
    IndexBlocks blocks;
    bool narrow = false;  // the indices fit 16 bits
    GLsizei count = 0;
    Vector3 centre;
    float radius = 0;
    std::vector<Chunk> chunks;
    std::vector<DetailCell> cells;
    bool fixedSlot = false;
};

bool allFixedSlot(const MeshData& data) {
    return std::all_of(data.vertices.begin(), data.vertices.end(), [](const Vertex& v) {
        return static_cast<int>(v.slot) == static_cast<int>(Slot::Fixed);
    });
}

size_t indexBytes(GLenum type) {
    return type == GL_UNSIGNED_SHORT ? sizeof(std::uint16_t) : sizeof(std::uint32_t);
}

// Draws `count` indices from `first` of the bound vertex array, counted from `baseVertex`.
void drawIndices(GLenum type, GLsizei first, GLsizei count, GLint baseVertex) {
    void* offset = reinterpret_cast<void*>(static_cast<size_t>(first) * indexBytes(type));
    if (baseVertex == 0)
        glDrawElements(GL_TRIANGLES, count, type, offset);
    else
        glDrawElementsBaseVertex(GL_TRIANGLES, count, type, offset, baseVertex);
}

// Index ranges of one mesh gathered into as few draw calls as the order allows: a range that
// starts where the last one ended, counted from the same vertex, extends it.
class IndexRuns {
  public:
    IndexRuns(FrameStats& stats, GLenum type) : stats_(stats), type_(type) {}
    ~IndexRuns() { flush(); }
    IndexRuns(const IndexRuns&) = delete;
    IndexRuns& operator=(const IndexRuns&) = delete;
    void add(GLsizei first, GLsizei count, GLint baseVertex = 0) {
        if (count <= 0) return;
        if (count_ > 0 && first_ + count_ == first && base_ == baseVertex) {
            count_ += count;
            return;
        }
        flush();
        first_ = first;
        count_ = count;
        base_ = baseVertex;
    }
    void flush() {
        if (count_ <= 0) return;
        drawIndices(type_, first_, count_, base_);
        ++stats_.drawCalls;
        stats_.triangles += count_ / 3;
        count_ = 0;
    }

  private:
    FrameStats& stats_;
    GLenum type_;
    GLsizei first_ = 0, count_ = 0;
    GLint base_ = 0;
};

// Draws all of a mesh's triangles (its vertex array bound), one call a block of indices.
void drawAll(const GpuMesh& m, FrameStats& stats) {
    IndexRuns runs(stats, m.indexType);
    for (size_t b = 0; b < m.blocks.size(); ++b) {
        const size_t end =
            b + 1 < m.blocks.size() ? m.blocks[b + 1].firstIndex : static_cast<size_t>(m.count);
        runs.add(static_cast<GLsizei>(m.blocks[b].firstIndex),
                 static_cast<GLsizei>(end - m.blocks[b].firstIndex),
                 static_cast<GLint>(m.blocks[b].baseVertex));
    }
}

void destroyMesh(GpuMesh& m) {
    if (m.ebo) glDeleteBuffers(1, &m.ebo);
    if (m.vbo) glDeleteBuffers(1, &m.vbo);
    if (m.vao) glDeleteVertexArrays(1, &m.vao);
    m = {};
}

// Points the bound vertex array's attributes first, first + 1, ... at consecutive float fields
// of a vertex of `stride` bytes, `sizes` floats each; `divisor` 1 makes them per instance.
void setFloatAttributes(GLuint first, std::initializer_list<GLint> sizes, GLsizei stride,
                        GLuint divisor = 0) {
    GLuint index = first;
    size_t offset = 0;
    for (GLint n : sizes) {
        glEnableVertexAttribArray(index);
        glVertexAttribPointer(index, n, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(offset * sizeof(float)));
        if (divisor) glVertexAttribDivisor(index, divisor);
        ++index;
        offset += static_cast<size_t>(n);
    }
}

// Whether a mesh keeps a vertex for each of its corners, or shares them (see SharedCorners):
// only for meshes drawn by the programs without a texture, which read no uv.
enum class Corners { Own, Shared };

// Geometry made ready for upload; with chunkTriangles > 0 the index range is split into pieces
// with bounds.
CpuMesh pack(MeshData data, int chunkTriangles = 0, Corners corners = Corners::Own) {
    CpuMesh m;
    if (data.empty()) return m;
    m.count = static_cast<GLsizei>(data.indices.size());
    Vector3 lo = data.boundsMin(), hi = data.boundsMax();
    m.centre = (lo + hi) * 0.5f;
    m.radius = (hi - lo).magnitude() * 0.5f;
    m.fixedSlot = allFixedSlot(data);
    if (chunkTriangles > 0) {
        const size_t step = static_cast<size_t>(chunkTriangles) * 3;
        for (size_t first = 0; first < data.indices.size(); first += step) {
            size_t last = std::min(data.indices.size(), first + step);
            Vector3 a{1e30f, 1e30f, 1e30f}, b{-1e30f, -1e30f, -1e30f};
            for (size_t i = first; i < last; ++i) {
                const Vertex& v = data.vertices[data.indices[i]];
                a = {std::min(a.x, v.px), std::min(a.y, v.py), std::min(a.z, v.pz)};
                b = {std::max(b.x, v.px), std::max(b.y, v.py), std::max(b.z, v.pz)};
            }
            m.chunks.push_back({static_cast<GLsizei>(first), static_cast<GLsizei>(last - first),
                                (a + b) * 0.5f, (b - a).magnitude() * 0.5f});
        }
    }
    std::vector<PackedVertex> packed = packVertices(data.vertices);
    if (corners == Corners::Shared) {
        SharedCorners s = SharedCorners::share(
            packed, data.indices, static_cast<size_t>(std::max(chunkTriangles, 0)) * 3);
        m.untextured = std::move(s.vertices);
        m.untextured.push_back({});
        m.indices = std::move(s.indices);
        m.blocks = std::move(s.blocks);
        m.narrow = s.narrow;
    } else {
        m.vertices = std::move(packed);
        m.indices = std::move(data.indices);
        m.blocks = {{0, 0}};
        m.narrow = m.vertices.size() <= 65536;
    }
    // Blocks start at chunk boundaries, so each chunk counts from one vertex.
    for (Chunk& c : m.chunks) {
        auto after = std::upper_bound(
            m.blocks.begin(), m.blocks.end(), static_cast<size_t>(c.first),
            [](size_t first, const SharedCorners::Block& b) { return first < b.firstIndex; });
        c.baseVertex = static_cast<GLint>(std::prev(after)->baseVertex);
    }
    return m;
}

// Sends a packed mesh to the GPU.
GpuMesh upload(CpuMesh&& data) {
    GpuMesh m;
    if (data.indices.empty()) return m;
    glGenVertexArrays(1, &m.vao);
    glBindVertexArray(m.vao);
    glGenBuffers(1, &m.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    const bool untextured = !data.untextured.empty();
    if (untextured)
        glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(data.untextured.size() * sizeof(UntexturedVertex)),
                     data.untextured.data(), GL_STATIC_DRAW);
    else
        glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(data.vertices.size() * sizeof(PackedVertex)),
                     data.vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &m.ebo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ebo);
    if (data.narrow) {
        const std::vector<std::uint16_t> narrow(data.indices.begin(), data.indices.end());
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(narrow.size() * sizeof(std::uint16_t)), narrow.data(),
                     GL_STATIC_DRAW);
        m.indexType = GL_UNSIGNED_SHORT;
    } else {
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)),
                     data.indices.data(), GL_STATIC_DRAW);
    }
    setPackedVertexLayout(untextured ? sizeof(UntexturedVertex) : sizeof(PackedVertex));
    glBindVertexArray(0);
    m.count = data.count;
    m.blocks = std::move(data.blocks);
    m.centre = data.centre;
    m.radius = data.radius;
    m.chunks = std::move(data.chunks);
    m.cells = std::move(data.cells);
    m.fixedSlot = data.fixedSlot;
    return m;
}

GpuMesh upload(const MeshData& data, Corners corners = Corners::Own) {
    return upload(pack(data, 0, corners));
}

// The shoulders and guard rails along both edges of a road strip (two vertices per centre
// point: left then right).
MeshData roadsideStrips(const engine::Mesh& road) {
    MeshData out;
    MeshBuilder b(out);
    const size_t pairs = road.vertices.size() / 2;
    if (pairs < 2) return out;
    // Seven quads a side at each step: the whole strip is allocated once, not grown.
    out.vertices.reserve((pairs - 1) * 2 * 7 * 4);
    out.indices.reserve((pairs - 1) * 2 * 7 * 6);
    const Color gravel{0.47f, 0.45f, 0.41f}, rail{0.78f, 0.8f, 0.83f}, post{0.55f, 0.57f, 0.6f};
    auto edge = [&](size_t k, int side) { return road.vertices[2 * k + (side < 0 ? 0 : 1)]; };
    auto outward = [&](size_t k, int side) {
        Vector3 d = edge(k, side) - edge(k, -side);
        d.y = 0;
        return d.normalized();
    };
    for (size_t k = 0; k + 1 < pairs; ++k) {
        for (int side : {-1, 1}) {
            Vector3 e0 = edge(k, side), e1 = edge(k + 1, side);
            Vector3 o0 = outward(k, side), o1 = outward(k + 1, side);
            if ((e1 - e0).sqrMagnitude() > 60 * 60) continue;  // the strip's closing seam
            const Vector3 down{0, -0.02f, 0};
            b.color(gravel);
            b.quad(e0 + down, e1 + down, e1 + o1 * 2.6f + down * 2, e0 + o0 * 2.6f + down * 2);
            // Rail: a band on posts, 1.4 units outside the edge.
            Vector3 r0 = e0 + o0 * 1.4f, r1 = e1 + o1 * 1.4f;
            b.color(rail);
            b.quad(r0 + Vector3{0, 0.45f, 0}, r1 + Vector3{0, 0.45f, 0}, r1 + Vector3{0, 0.78f, 0},
                   r0 + Vector3{0, 0.78f, 0});
            b.quad(r0 + Vector3{0, 0.78f, 0}, r1 + Vector3{0, 0.78f, 0},
                   r1 + o1 * 0.12f + Vector3{0, 0.8f, 0}, r0 + o0 * 0.12f + Vector3{0, 0.8f, 0});
            b.color(post);
            Vector3 along = (e1 - e0).normalized();
            for (float t : {0.0f, 0.5f}) {
                Vector3 p = Vector3::lerpUnclamped(r0, r1, t) + o0 * 0.12f;
                Vector3 a = along * 0.08f;
                b.quad(p - a, p + a, p + a + Vector3{0, 0.82f, 0}, p - a + Vector3{0, 0.82f, 0});
                b.quad(p - a, p - a + o0 * 0.16f, p - a + o0 * 0.16f + Vector3{0, 0.82f, 0},
                       p - a + Vector3{0, 0.82f, 0});
            }
        }
    }
    return out;
}

MeshData roadSurface(const engine::Mesh& mesh) {
    MeshData out;
    out.vertices.reserve(mesh.vertices.size());
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        const Vector3 p = mesh.vertices[i];
        const Vector2 uv = i < mesh.uv.size() ? mesh.uv[i] : Vector2{};
        out.vertices.push_back(
            {p.x, p.y, p.z, 0, 1, 0, 1, 1, 1, static_cast<float>(Slot::Fixed), 0, uv.x, uv.y});
    }
    for (int i : mesh.triangles)
        if (i >= 0 && static_cast<size_t>(i) < mesh.vertices.size())
            out.indices.push_back(static_cast<std::uint32_t>(i));
    out.indices.resize(out.indices.size() / 3 * 3);
    return out;
}

// Whether a mesh-filter object is a road, which has shoulders and rails beside its surface,
// rather than a plain strip.
bool drawsStrips(const engine::MeshRenderer& mr) {
    return mr.model == "road";
}

// A road's surface and, for a road (not a strip), its shoulders and rails, ready for upload.
struct CpuRoad {
    CpuMesh surface, strips;
};

CpuRoad packRoad(const engine::Mesh& mesh, bool withStrips) {
    CpuRoad r;
    r.surface = pack(roadSurface(mesh), 256);
    if (withStrips) r.strips = pack(roadsideStrips(mesh), 1024, Corners::Shared);
    return r;
}

// The cache key of a model: vehicles and headlights are built to their object's size.
std::string modelKey(const std::string& name, Vector3 size) {
    std::string key = name;
    if (!vehicleStyle(name).empty() || name == "headlights") {
        char buf[64];
        std::snprintf(buf, sizeof buf, "|%.2f,%.2f,%.2f", size.x, size.y, size.z);
        key += buf;
    }
    return key;
}

// The size a model is built to: a vehicle's from its box, headlights' from their parent's box,
// nothing for the rest. `boxCentre` gets the vehicle box's centre.
Vector3 modelSize(const GameObject& o, const std::string& model, Vector3* boxCentre = nullptr) {
    if (!vehicleStyle(model).empty()) {
        if (auto* box = o.getComponent<engine::BoxCollider>()) {
            if (boxCentre) *boxCentre = box->center;
            return box->size;
        }
    } else if (model == "headlights") {
        if (const engine::Transform* parent = o.transform().parent())
            if (auto* box = parent->gameObject()->getComponent<engine::BoxCollider>())
                return box->size;
    }
    return {};
}

// A model ready for upload, or nothing for an unknown one. Roadside pieces carry their far
// detail in cells.
std::optional<CpuMesh> packModel(const std::string& name, Vector3 size) {
    auto data = buildModel(name, size);
    if (!data) return std::nullopt;
    if (roadsideTheme(name) >= 0) {
        const auto far = buildModel(name, size, Detail::Far);
        DetailMesh split = DetailMesh::split(*data, *far, kRoadsideCell);
        CpuMesh m = pack(std::move(split.mesh), 0, Corners::Shared);
        m.count = static_cast<GLsizei>(data->indices.size());
        m.cells = std::move(split.cells);
        return m;
    }
    const int chunkTriangles = data->indices.size() > 30000 ? 2000 : 0;
    return pack(std::move(*data), chunkTriangles, Corners::Shared);
}

struct SpriteVertex {
    float x, y, z;
    float u, v, shape;
    float r, g, b, a;
};

class SpriteBatch {
  public:
    void init() {
        glGenVertexArrays(1, &vao_);
        glBindVertexArray(vao_);
        glGenBuffers(1, &vbo_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        setFloatAttributes(0, {3, 3, 4}, sizeof(SpriteVertex));
        glBindVertexArray(0);
    }
    void destroy() {
        if (vbo_) glDeleteBuffers(1, &vbo_);
        if (vao_) glDeleteVertexArrays(1, &vao_);
        vbo_ = vao_ = 0;
    }
    void clear() { verts_.clear(); }
    // A quad centred at c spanned by half axes a and b.
    void add(Vector3 c, Vector3 a, Vector3 b, Color col, float shape) {
        Vector3 p[4] = {c - a - b, c + a - b, c + a + b, c - a + b};
        const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i : {0, 1, 2, 0, 2, 3})
            verts_.push_back(
                {p[i].x, p[i].y, p[i].z, uv[i][0], uv[i][1], shape, col.r, col.g, col.b, col.a});
    }
    bool empty() const { return verts_.empty(); }
    // Orders the quads from the furthest to the nearest, so blended ones cover what is behind.
    void sortFarToNear(Vector3 eye) {
        const size_t quads = verts_.size() / 6;
        if (quads < 2) return;
        std::vector<std::pair<float, size_t>> order(quads);
        for (size_t q = 0; q < quads; ++q) {
            const SpriteVertex& a = verts_[q * 6];
            const SpriteVertex& c = verts_[q * 6 + 2];
            const Vector3 centre{(a.x + c.x) * 0.5f, (a.y + c.y) * 0.5f, (a.z + c.z) * 0.5f};
            order[q] = {(centre - eye).sqrMagnitude(), q};
        }
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& x, const auto& y) { return x.first > y.first; });
        sorted_.clear();
        sorted_.reserve(verts_.size());
        for (const auto& [d, q] : order)
            sorted_.insert(sorted_.end(), verts_.begin() + static_cast<std::ptrdiff_t>(q * 6),
                           verts_.begin() + static_cast<std::ptrdiff_t>(q * 6 + 6));
        verts_.swap(sorted_);
    }
    int draw() {
        if (verts_.empty()) return 0;
        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts_.size() * sizeof(SpriteVertex)),
                     verts_.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(verts_.size()));
        glBindVertexArray(0);
        return 1;
    }

  private:
    GLuint vao_ = 0, vbo_ = 0;
    std::vector<SpriteVertex> verts_, sorted_;
};

struct FrameView;

struct MeshUniforms {
    GLint model, viewProj, spin, body, cabin, sunDir, sunColor, ambient, fogColor, fog, camPos, tex,
        texScale, alpha;
};

// One build of the mesh shaders and where its uniforms are.
struct MeshProgram {
    GLuint id = 0;
    MeshUniforms u{};

    void build(const char* fsDefines, bool instanced = false) {
        const std::string vs = std::string(instanced ? "#define INSTANCED\n" : "") + kMeshVs;
        id = program(vs.c_str(), kMeshFs, fsDefines);
        auto loc = [&](const char* n) { return glGetUniformLocation(id, n); };
        u = {loc("uModel"),  loc("uViewProj"), loc("uSpin"),     loc("uBody"),     loc("uCabin"),
             loc("uSunDir"), loc("uSunColor"), loc("uAmbient"),  loc("uFogColor"), loc("uFog"),
             loc("uCamPos"), loc("uTex"),      loc("uTexScale"), loc("uAlpha")};
    }
};

}  // namespace

struct SceneRenderer::Impl {
    // The mesh shaders without a texture, with the road's and with the ground's, the coins'
    // (instanced, without a texture) and the fixed slot's (without a texture).
    MeshProgram plain, roadProgram, groundProgram, coinProgram, fixedProgram;
    // The sky's cells coloured from their corners and pixel by pixel; the second is built the
    // first time the sun's disc is on the screen (the race's cameras never look that high).
    GLuint skySmoothProgram = 0, skySunProgram = 0, spriteProgram = 0;
    GLuint skyVao = 0, skyVbo = 0, skyEbo = 0;
    SkyGrid::Cells skyCells;
    GLuint roadTexture = 0, groundTexture[2] = {0, 0};
    std::unordered_map<std::string, GpuMesh> models;
    std::unordered_set<std::string> unknown;
    // Road meshes on the GPU by their content; a road object built again with the same mesh
    // (each scene load builds its road anew) draws what is already there.
    struct GpuRoad {
        GpuMesh surface, strips;
        long long lastDrawn = 0;
    };
    std::unordered_map<std::uint64_t, GpuRoad> gpuRoads;
    // What each road object's mesh was when it was last looked at.
    struct RoadEntry {
        engine::ObjectId id = 0;
        int revision = -1;
        size_t vertexCount = 0;
        std::uint64_t key = 0;
        long long lastSeen = 0;
    };
    std::unordered_map<const engine::MeshFilter*, RoadEntry> roads;
    long long frame = 1;  // frames drawn, from 1 (0 marks what was never drawn)
    void dropUnusedRoads();
    GpuMesh ground;
    GpuMesh coin;
    GLuint instanceVbo = 0;
    SpriteBatch alphaSprites, glowSprites;
    std::vector<float> instanceData;
    struct Thumb {
        GLuint fbo = 0, texture = 0, depth = 0;
    };
    std::unordered_map<std::string, Thumb> thumbs;
    std::unordered_map<std::string, GLuint> named;

    Vector3 sunDir = Vector3{0.38f, 0.82f, -0.42f}.normalized();

    // The frame's passes (see draw()).
    struct FrameLists;
    void cull(const engine::Runtime& rt, const FrameView& v,
              const std::function<Pose(const GameObject&)>& poseOf, FrameLists& out,
              FrameStats& stats);
    void drawOpaque(const FrameView& v, FrameLists& lists, float seconds, FrameStats& stats);
    void drawCoins(const FrameView& v, const FrameLists& lists, FrameStats& stats);
    void drawTransparent(const FrameView& v, FrameStats& stats);
    void drawSky(const FrameView& v, FrameStats& stats);
    void drawSkyCells(const SkyGrid::View& view, FrameStats& stats);
    // The frame's camera and colours as the sky's programs take them.
    struct SkyLook {
        Vector3 right, up, forward;
        float tanX = 1, tanY = 1;
        Color top, horizon;
    } skyLook;
    void setSkyUniforms(GLuint program) const;
    void drawMesh(const GpuMesh& m, const FrameView* cullTo, FrameStats& stats);
    void drawCells(const GpuMesh& m, const Pose& pose, const FrameView& v, FrameStats& stats);

    const GpuMesh* model(const std::string& name, Vector3 size) {
        const std::string key = modelKey(name, size);
        auto it = models.find(key);
        if (it != models.end()) return it->second.count ? &it->second : nullptr;
        auto data = packModel(name, size);
        if (!data) {
            if (unknown.insert(name).second)
                spdlog::warn("renderer: no model named '{}'; it is not drawn", name);
            models[key] = {};
            return nullptr;
        }
        GpuMesh& m = models[key] = upload(std::move(*data));
        return m.count ? &m : nullptr;
    }
    void uploadRoad(GpuRoad& g, CpuRoad&& road) {
        g.surface = upload(std::move(road.surface));
        g.strips = upload(std::move(road.strips));
    }
};

// Meshes made by SceneRenderer::prepare(): models by their cache key, roads by their content.
struct SceneRenderer::PreparedMeshes::Data {
    std::unordered_map<std::string, CpuMesh> models;
    std::unordered_map<std::uint64_t, CpuRoad> roads;
};

SceneRenderer::PreparedMeshes::PreparedMeshes() = default;
SceneRenderer::PreparedMeshes::~PreparedMeshes() = default;
SceneRenderer::PreparedMeshes::PreparedMeshes(PreparedMeshes&&) noexcept = default;
SceneRenderer::PreparedMeshes& SceneRenderer::PreparedMeshes::operator=(PreparedMeshes&&) noexcept =
    default;

size_t SceneRenderer::PreparedMeshes::size() const {
    return data_ ? data_->models.size() + data_->roads.size() : 0;
}

SceneRenderer::PreparedMeshes SceneRenderer::prepare(const engine::Runtime& rt) {
    // The objects a frame would draw now (see cull()), wherever the camera looks.
    struct Road {
        const engine::Mesh* mesh;
        bool withStrips;
    };
    struct Model {
        std::string name;
        Vector3 size;
    };
    std::unordered_map<std::uint64_t, Road> roads;
    std::unordered_map<std::string, Model> models;
    rt.forEachObject([&](const GameObject& o) {
        if (o.isDestroying() || !o.activeInHierarchy()) return;
        auto* mr = o.getComponent<engine::MeshRenderer>();
        if (!mr || !mr->enabled || mr->model.empty()) return;
        if (const auto* mf = o.getComponent<engine::MeshFilter>()) {
            const bool withStrips = drawsStrips(*mr);
            roads.try_emplace(roadKey(mf->mesh, withStrips), Road{&mf->mesh, withStrips});
            return;
        }
        const Vector3 size = modelSize(o, mr->model);
        models.try_emplace(modelKey(mr->model, size), Model{mr->model, size});
    });
    // The roads (a road's strips are the largest mesh of a scene) are made on a thread of their
    // own while this one makes the models.
    auto roadsMade = std::async(std::launch::async, [&roads] {
        std::unordered_map<std::uint64_t, CpuRoad> made;
        for (const auto& [key, road] : roads)
            made.emplace(key, packRoad(*road.mesh, road.withStrips));
        return made;
    });
    PreparedMeshes out;
    out.data_ = std::make_unique<PreparedMeshes::Data>();
    for (const auto& [key, model] : models)
        if (auto m = packModel(model.name, model.size))
            out.data_->models.emplace(key, std::move(*m));
    out.data_->roads = roadsMade.get();
    return out;
}

void SceneRenderer::adopt(PreparedMeshes meshes) {
    if (!meshes.data_) return;
    Impl& r = *impl_;
    for (auto& [key, m] : meshes.data_->models)
        if (!r.models.contains(key)) r.models[key] = upload(std::move(m));
    for (auto& [key, road] : meshes.data_->roads) {
        Impl::GpuRoad& g = r.gpuRoads[key];
        if (g.lastDrawn != 0) continue;
        r.uploadRoad(g, std::move(road));
        g.lastDrawn = r.frame;
    }
}

SceneRenderer::SceneRenderer() : SceneRenderer(SurfaceImages::make()) {}

SceneRenderer::SceneRenderer(const SurfaceImages& surfaces) : impl_(std::make_unique<Impl>()) {
    Impl& r = *impl_;
    r.plain.build("#define TEX_MODE 0\n");
    r.roadProgram.build("#define TEX_MODE 1\n");
    r.groundProgram.build("#define TEX_MODE 2\n");
    r.coinProgram.build("#define TEX_MODE 0\n", /*instanced=*/true);
    r.fixedProgram.build("#define TEX_MODE 0\n#define FIXED_SLOT\n");
    r.skySmoothProgram = program((std::string(kSkyColour) + kSkySmoothVs).c_str(), kSkySmoothFs);
    r.spriteProgram = program(kSpriteVs, kSpriteFs);
    {
        glGenVertexArrays(1, &r.skyVao);
        glBindVertexArray(r.skyVao);
        const std::vector<float> corners = SkyGrid::corners();
        glGenBuffers(1, &r.skyVbo);
        glBindBuffer(GL_ARRAY_BUFFER, r.skyVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(corners.size() * sizeof(float)),
                     corners.data(), GL_STATIC_DRAW);
        setFloatAttributes(0, {2}, 2 * sizeof(float));
        glGenBuffers(1, &r.skyEbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, r.skyEbo);
        glBindVertexArray(0);
    }
    // The road's lane lines stay crisp further away.
    r.roadTexture = textureFrom(surfaces.road, false, -0.8f);
    r.groundTexture[0] = textureFrom(surfaces.ground[0], true);
    r.groundTexture[1] = textureFrom(surfaces.ground[1], true);
    {
        MeshData g;
        MeshBuilder b(g);
        b.quad({-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1});
        r.ground = upload(g);
    }
    r.coin = upload(buildCoin(), Corners::Shared);
    // Per-instance position + size and colour for the coins.
    glBindVertexArray(r.coin.vao);
    glGenBuffers(1, &r.instanceVbo);
    glBindBuffer(GL_ARRAY_BUFFER, r.instanceVbo);
    setFloatAttributes(5, {4, 4}, 8 * sizeof(float), /*divisor=*/1);
    glBindVertexArray(0);
    r.alphaSprites.init();
    r.glowSprites.init();
    gActive = this;
}

SceneRenderer::~SceneRenderer() {
    Impl& r = *impl_;
    for (auto& [k, m] : r.models) destroyMesh(m);
    for (auto& [k, g] : r.gpuRoads) {
        destroyMesh(g.surface);
        destroyMesh(g.strips);
    }
    destroyMesh(r.ground);
    destroyMesh(r.coin);
    if (r.instanceVbo) glDeleteBuffers(1, &r.instanceVbo);
    r.alphaSprites.destroy();
    r.glowSprites.destroy();
    for (auto& [k, t] : r.thumbs) {
        glDeleteFramebuffers(1, &t.fbo);
        glDeleteTextures(1, &t.texture);
        glDeleteRenderbuffers(1, &t.depth);
    }
    glDeleteTextures(1, &r.roadTexture);
    glDeleteTextures(2, r.groundTexture);
    glDeleteVertexArrays(1, &r.skyVao);
    glDeleteBuffers(1, &r.skyVbo);
    glDeleteBuffers(1, &r.skyEbo);
    for (const MeshProgram* m :
         {&r.plain, &r.roadProgram, &r.groundProgram, &r.coinProgram, &r.fixedProgram})
        glDeleteProgram(m->id);
    glDeleteProgram(r.skySmoothProgram);
    if (r.skySunProgram) glDeleteProgram(r.skySunProgram);
    glDeleteProgram(r.spriteProgram);
    if (gActive == this) gActive = nullptr;
}

SceneRenderer* SceneRenderer::active() {
    return gActive;
}

namespace {

void setMeshMatrix(const MeshUniforms& u, const Mat4& m) {
    glUniformMatrix4fv(u.model, 1, GL_FALSE, m.data());
}

void setColors(const MeshUniforms& u, Color body, Color cabin) {
    glUniform3f(u.body, body.r, body.g, body.b);
    glUniform3f(u.cabin, cabin.r, cabin.g, cabin.b);
}

}  // namespace

// ---- the frame's passes ----

namespace {

// The camera of a frame and what the passes need of it. The view volume is the camera's
// frustum, cut at the draw distance (where the fog has hidden everything).
struct FrameView {
    Mat4 viewProj;
    Vector3 camPos, camFwd, camRight, camUp;
    Quaternion camRot;
    float aspect = 1, fieldOfView = 60;
    float nearClip = 0.3f, farClip = 1000;
    float drawDistance = 1000;
    bool fog = false;
    Color fogColor, background;
    float fogStart = 0, fogEnd = 0;
    // Inward planes (a, b, c, d with a·x + b·y + c·z + d >= 0 inside): left, right, bottom,
    // top, near.
    std::array<std::array<float, 4>, 5> planes{};

    bool visible(Vector3 centre, float radius) const {
        const Vector3 d = centre - camPos;
        if (d.magnitude() - radius > drawDistance) return false;
        for (const auto& p : planes)
            if (p[0] * centre.x + p[1] * centre.y + p[2] * centre.z + p[3] < -radius) return false;
        return true;
    }
};

FrameView makeView(const engine::Camera& cam, const Pose& camPose, int width, int height) {
    FrameView v;
    v.aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1;
    v.fieldOfView = cam.fieldOfView;
    v.nearClip = cam.nearClip;
    v.farClip = cam.farClip;
    const Mat4 proj = Mat4::perspective(cam.fieldOfView, v.aspect, cam.nearClip, cam.farClip);
    v.viewProj = proj * Mat4::view(camPose.position, camPose.rotation);
    v.camPos = camPose.position;
    v.camRot = camPose.rotation;
    v.camFwd = camPose.rotation * Vector3::forward();
    v.camRight = camPose.rotation * Vector3::right();
    v.camUp = camPose.rotation * Vector3::up();
    v.background = cam.backgroundColor;
    v.fog = engine::RenderSettings::fog;
    v.fogColor = engine::RenderSettings::fogColor;
    v.fogStart = engine::RenderSettings::fogStartDistance;
    v.fogEnd = engine::RenderSettings::fogEndDistance;
    v.drawDistance = std::min(cam.farClip, v.fog ? v.fogEnd * 1.05f : cam.farClip);
    // Planes from the rows of the view-projection matrix, normalised so that distances are in
    // world units.
    const Mat4& m = v.viewProj;
    auto row = [&](int r) {
        return std::array<float, 4>{m.at(r, 0), m.at(r, 1), m.at(r, 2), m.at(r, 3)};
    };
    const auto r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    auto combine = [&](const std::array<float, 4>& a, float sign) {
        std::array<float, 4> p{};
        for (int i = 0; i < 4; ++i) p[static_cast<size_t>(i)] = r3[i] + sign * a[i];
        const float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        if (len > 0)
            for (float& x : p) x /= len;
        return p;
    };
    v.planes = {combine(r0, 1), combine(r0, -1), combine(r1, 1), combine(r1, -1), combine(r2, 1)};
    return v;
}

// The fog's share of a pixel's colour is clamp(distance * a + b, 0, 1): nought up to the fog's
// start, all of it from its end on, nought everywhere without fog.
std::array<float, 2> fogLine(const FrameView& v) {
    if (!v.fog) return {0, 0};
    const float perUnit = 1.0f / std::max(v.fogEnd - v.fogStart, 1e-3f);
    return {perUnit, -v.fogStart * perUnit};
}

// The ground square's half side: past the draw distance wherever the camera looks.
float groundHalfSize(const FrameView& v) {
    return std::max(v.drawDistance * 1.2f, 200.0f);
}

// A model to draw in the opaque pass.
struct OpaqueDraw {
    const GpuMesh* mesh = nullptr;
    Mat4 model;
    Pose pose;  // where its cells stand (models in cells have no offset)
    Color body, cabin;
    float distance = 0;  // from the camera to the model's centre
};

// A road mesh (a MeshFilter drawn as road or strip) seen this frame.
struct RoadDraw {
    const GameObject* object = nullptr;
    const engine::MeshRenderer* renderer = nullptr;
    Pose pose;
};

}  // namespace

// What the cull pass found: the models inside the view, the roads, the particle systems that
// have particles, the sprites under and around vehicles, and the roadside theme on show.
struct SceneRenderer::Impl::FrameLists {
    std::vector<OpaqueDraw> models;
    std::vector<RoadDraw> roads;
    std::vector<const engine::ParticleSystem*> particleSystems;
    int theme = 0;
};

void SceneRenderer::Impl::cull(const engine::Runtime& rt, const FrameView& v,
                               const std::function<Pose(const GameObject&)>& poseOf,
                               FrameLists& out, FrameStats& stats) {
    int themeCount[2] = {0, 0};
    rt.forEachObject([&](const GameObject& o) {
        if (o.isDestroying() || !o.activeInHierarchy()) return;
        if (auto* ps = o.getComponent<engine::ParticleSystem>(); ps && ps->particleCount() > 0)
            out.particleSystems.push_back(ps);
        auto* mr = o.getComponent<engine::MeshRenderer>();
        if (!mr || !mr->enabled) return;
        // The roadside theme with the most pieces in the scene decides the ground.
        if (int t = roadsideTheme(mr->model); t >= 0) ++themeCount[t];
        if (mr->model.empty()) return;
        ++stats.objects;
        if (o.getComponent<engine::MeshFilter>()) {
            out.roads.push_back({&o, mr, poseOf(o)});
            return;
        }
        const bool vehicle = !vehicleStyle(mr->model).empty();
        Vector3 boxCentre{};
        const Vector3 size = modelSize(o, mr->model, &boxCentre);
        const GpuMesh* m = model(mr->model, size);
        if (!m) return;
        const Pose p = poseOf(o);
        const Vector3 worldCentre = p.position + p.rotation * m->centre;
        const float radius = m->radius * std::max({p.scale.x, p.scale.y, p.scale.z});
        if (!v.visible(worldCentre, radius)) return;
        // Vehicle models stand on the box's floor.
        Vector3 offset{};
        if (vehicle && size.y > 0) offset = {boxCentre.x, boxCentre.y - size.y / 2, boxCentre.z};
        out.models.push_back({m,
                              Mat4::trs(p.position + p.rotation * Vector3::scale(offset, p.scale),
                                        p.rotation, p.scale),
                              p, mr->color, mr->emission, (worldCentre - v.camPos).magnitude()});
        if (vehicle) {
            Vector3 s = size.x > 0 ? size : defaultVehicleSize(vehicleStyle(mr->model));
            Vector3 right = p.rotation * Vector3::right(), fwd = p.rotation * Vector3::forward();
            right.y = fwd.y = 0;
            alphaSprites.add(p.position + Vector3{0, 0.05f, 0}, right * (s.x * 0.66f),
                             fwd * (s.z * 0.56f), Color{0, 0, 0, 0.5f}, 1);
        } else if (mr->model == "headlights") {
            Vector3 s = size.x > 0 ? size : Vector3{2.1f, 1.5f, 4.6f};
            Vector3 right = p.rotation * Vector3::right(), fwd = p.rotation * Vector3::forward();
            const float lx = s.x / 2 - s.x * 0.145f;
            for (float side : {-1.0f, 1.0f})
                glowSprites.add(p.position + right * (side * lx) + fwd * 0.3f, v.camRight * 1.5f,
                                v.camUp * 1.5f, Color{1, 0.95f, 0.8f, 0.9f}, 2);
            // Light thrown on the road ahead.
            glowSprites.add(Vector3{p.position.x, 0.06f, p.position.z} + fwd * 6.0f,
                            right * (s.x * 1.3f), fwd * 6.0f, Color{0.5f, 0.48f, 0.4f, 0.7f}, 0);
        }
    });
    out.theme = themeCount[1] > themeCount[0] ? 1 : 0;
}

void SceneRenderer::Impl::drawMesh(const GpuMesh& m, const FrameView* cullTo, FrameStats& stats) {
    glBindVertexArray(m.vao);
    if (m.chunks.empty() || !cullTo) {
        drawAll(m, stats);
        return;
    }
    // Neighbouring visible chunks are merged into one call.
    IndexRuns runs(stats, m.indexType);
    for (const Chunk& c : m.chunks)
        if (cullTo->visible(c.centre, c.radius)) runs.add(c.first, c.count, c.baseVertex);
}

// The cells of a model inside the view, near ones at the near detail and far ones at the far
// detail; neighbouring cells of the same detail are drawn in one call.
void SceneRenderer::Impl::drawCells(const GpuMesh& m, const Pose& p, const FrameView& v,
                                    FrameStats& stats) {
    glBindVertexArray(m.vao);
    const float scale = std::max({p.scale.x, p.scale.y, p.scale.z});
    IndexRuns nearRuns(stats, m.indexType), farRuns(stats, m.indexType);
    for (const DetailCell& c : m.cells) {
        const Vector3 centre = p.position + p.rotation * Vector3::scale(c.centre, p.scale);
        const float radius = c.radius * scale;
        if (!v.visible(centre, radius)) continue;
        if ((centre - v.camPos).magnitude() - radius > kFarDetail)
            farRuns.add(static_cast<GLsizei>(c.farFirst), static_cast<GLsizei>(c.farCount));
        else
            nearRuns.add(static_cast<GLsizei>(c.nearFirst), static_cast<GLsizei>(c.nearCount));
    }
}

// Opaque things, nearest first so hidden pixels further back are never shaded: the models,
// the roads, the coins, the ground and last the sky behind everything.
void SceneRenderer::Impl::drawOpaque(const FrameView& v, FrameLists& lists, float seconds,
                                     FrameStats& stats) {
    const Color amb = engine::RenderSettings::ambientLight;
    for (const MeshProgram* m :
         {&roadProgram, &groundProgram, &coinProgram, &fixedProgram, &plain}) {
        const MeshUniforms& u = m->u;
        glUseProgram(m->id);
        glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, v.viewProj.data());
        glUniform1f(u.spin, seconds * 2.5f);
        glUniform3f(u.sunDir, sunDir.x, sunDir.y, sunDir.z);
        glUniform3f(u.sunColor, 0.78f, 0.74f, 0.66f);
        glUniform3f(u.ambient, amb.r * 1.25f, amb.g * 1.25f, amb.b * 1.25f);
        glUniform3f(u.fogColor, v.fogColor.r, v.fogColor.g, v.fogColor.b);
        const std::array<float, 2> fog = fogLine(v);
        glUniform2f(u.fog, fog[0], fog[1]);
        glUniform3f(u.camPos, v.camPos.x, v.camPos.y, v.camPos.z);
        glUniform1i(u.tex, 0);
        glUniform1f(u.alpha, 1.0f);
    }
    glActiveTexture(GL_TEXTURE0);

    std::stable_sort(
        lists.models.begin(), lists.models.end(),
        [](const OpaqueDraw& a, const OpaqueDraw& b) { return a.distance < b.distance; });
    // The models are closed shapes wound outwards, so their back faces are never seen and are
    // dropped before llvmpipe sets them up. Outwards is clockwise on the screen (the world is
    // left-handed), anticlockwise under a mirroring scale.
    glEnable(GL_CULL_FACE);
    const MeshProgram* inUse = &plain;  // the plain program is in use
    for (const OpaqueDraw& d : lists.models) {
        const MeshProgram* program = d.mesh->fixedSlot ? &fixedProgram : &plain;
        if (program != inUse) {
            glUseProgram(program->id);
            inUse = program;
        }
        const MeshUniforms& u = program->u;
        glFrontFace(d.pose.scale.x * d.pose.scale.y * d.pose.scale.z < 0 ? GL_CCW : GL_CW);
        setMeshMatrix(u, d.model);
        setColors(u, d.body, d.cabin);
        if (d.mesh->cells.empty())
            drawMesh(*d.mesh, nullptr, stats);
        else
            drawCells(*d.mesh, d.pose, v, stats);
    }

    // The roads and the ground are flat and drawn from both sides.
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    // The models go to llvmpipe's raster threads now, while this thread sets up the rest.
    glFlush();
    // Road surfaces and strips are of the fixed slot.
    const MeshUniforms& u = fixedProgram.u;
    glUseProgram(fixedProgram.id);
    for (const RoadDraw& road : lists.roads) {
        const GameObject& o = *road.object;
        const engine::MeshRenderer* mr = road.renderer;
        const engine::MeshFilter* mf = o.getComponent<engine::MeshFilter>();
        const engine::Mesh& mesh = mf->mesh;
        const bool withStrips = drawsStrips(*mr);
        auto& e = roads[mf];
        if (e.id != o.instanceId() || e.revision != mesh.revision ||
            e.vertexCount != mesh.vertices.size() || e.lastSeen == 0) {
            e.id = o.instanceId();
            e.revision = mesh.revision;
            e.vertexCount = mesh.vertices.size();
            e.key = roadKey(mesh, withStrips);
        }
        e.lastSeen = frame;
        GpuRoad& g = gpuRoads[e.key];
        if (g.lastDrawn == 0) {
            uploadRoad(g, packRoad(mesh, withStrips));
            ++stats.roadUploads;
        }
        g.lastDrawn = frame;
        const GpuMesh& surface = g.surface;
        const GpuMesh& strips = g.strips;
        if (!surface.count) continue;
        const Pose& p = road.pose;
        const Mat4 model = Mat4::trs(p.position, p.rotation, p.scale);
        // Chunks are culled in world space, so only identity poses use them.
        const bool culled = p.position == Vector3::zero() && p.rotation == Quaternion::identity();
        if (mr->model == "road") {
            glUseProgram(roadProgram.id);
            setMeshMatrix(roadProgram.u, model);
            setColors(roadProgram.u, mr->color, mr->emission);
            glBindTexture(GL_TEXTURE_2D, roadTexture);
            glUniform1f(roadProgram.u.texScale, 0.25f);
            drawMesh(surface, culled ? &v : nullptr, stats);
            glUseProgram(fixedProgram.id);
        } else {
            setMeshMatrix(u, model);
            setColors(u, mr->color, mr->emission);
            drawMesh(surface, culled ? &v : nullptr, stats);
        }
        if (strips.count) {
            setMeshMatrix(u, model);
            setColors(u, mr->color, mr->emission);
            drawMesh(strips, culled ? &v : nullptr, stats);
        }
    }

    drawCoins(v, lists, stats);

    // Ground: a wide square under the camera.
    glUseProgram(groundProgram.id);
    const MeshUniforms& g = groundProgram.u;
    glBindTexture(GL_TEXTURE_2D, groundTexture[lists.theme]);
    glUniform1f(g.texScale, 1.0f / 22.0f);
    const float half = groundHalfSize(v);
    setMeshMatrix(
        g, Mat4::trs({v.camPos.x, kGroundY, v.camPos.z}, Quaternion::identity(), {half, 1, half}));
    setColors(g, Color::white(), Color::white());
    drawMesh(ground, nullptr, stats);

    drawSky(v, stats);
}

// The sky behind everything, on the cells of the screen the ground may leave to it.
void SceneRenderer::Impl::drawSky(const FrameView& v, FrameStats& stats) {
    const float t = std::tan(v.fieldOfView * engine::kDeg2Rad * 0.5f);
    skyLook = {v.camRight,
               v.camUp,
               v.camFwd,
               t * v.aspect,
               t,
               v.background,
               v.fog ? Color::lerp(v.background, v.fogColor, 0.85f) : v.background};
    setSkyUniforms(skySmoothProgram);
    if (skySunProgram) setSkyUniforms(skySunProgram);
    SkyGrid::View sky;
    sky.right = v.camRight;
    sky.up = v.camUp;
    sky.forward = v.camFwd;
    sky.tanX = t * v.aspect;
    sky.tanY = t;
    sky.nearClip = v.nearClip;
    sky.skyDepth = SkyGrid::viewDepth(kSkyDepth, v.nearClip, v.farClip);
    sky.heightAboveGround = v.camPos.y - kGroundY;
    sky.groundHalfSize = groundHalfSize(v);
    sky.sunDirection = sunDir;
    sky.sunCosine = kSunDiscCosine;
    drawSkyCells(sky, stats);
}

void SceneRenderer::Impl::setSkyUniforms(GLuint p) const {
    const SkyLook& k = skyLook;
    glUseProgram(p);
    auto sl = [p](const char* n) { return glGetUniformLocation(p, n); };
    glUniform3f(sl("uRight"), k.right.x, k.right.y, k.right.z);
    glUniform3f(sl("uUp"), k.up.x, k.up.y, k.up.z);
    glUniform3f(sl("uForward"), k.forward.x, k.forward.y, k.forward.z);
    glUniform2f(sl("uTan"), k.tanX, k.tanY);
    glUniform3f(sl("uTop"), k.top.r, k.top.g, k.top.b);
    glUniform3f(sl("uHorizon"), k.horizon.r, k.horizon.g, k.horizon.b);
    glUniform3f(sl("uSunDir"), sunDir.x, sunDir.y, sunDir.z);
}

// The cells of the view, both lists in one index buffer: the smooth ones, then the sun's.
void SceneRenderer::Impl::drawSkyCells(const SkyGrid::View& view, FrameStats& stats) {
    SkyGrid::cells(view, skyCells);
    if (!skyCells.sun.empty() && !skySunProgram) {
        skySunProgram = program(kSkySunVs, (std::string(kSkyColour) + kSkySunFs).c_str());
        setSkyUniforms(skySunProgram);
    }
    const size_t smooth = skyCells.smooth.size();
    skyCells.smooth.insert(skyCells.smooth.end(), skyCells.sun.begin(), skyCells.sun.end());
    const std::vector<std::uint16_t>& all = skyCells.smooth;
    if (all.empty()) return;
    glDepthMask(GL_FALSE);
    glBindVertexArray(skyVao);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(all.size() * sizeof(std::uint16_t)), all.data(),
                 GL_STREAM_DRAW);
    auto drawRange = [&](GLuint program, size_t first, size_t count) {
        if (count == 0) return;
        glUseProgram(program);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT,
                       reinterpret_cast<void*>(first * sizeof(std::uint16_t)));
        ++stats.drawCalls;
    };
    drawRange(skySmoothProgram, 0, smooth);
    drawRange(skySunProgram, smooth, all.size() - smooth);
    glDepthMask(GL_TRUE);
}

// Coins are spinning coin meshes drawn in one instanced call; other particles become soft
// billboards for the transparent pass.
void SceneRenderer::Impl::drawCoins(const FrameView& v, const FrameLists& lists,
                                    FrameStats& stats) {
    instanceData.clear();
    for (const engine::ParticleSystem* ps : lists.particleSystems) {
        const bool coin = ps->model == "coin";
        const bool billboard = ps->model == "particle" || ps->model.empty();
        if (!coin && !billboard) {
            if (unknown.insert(ps->model).second)
                spdlog::warn("renderer: particles of model '{}' are drawn as billboards",
                             ps->model);
        }
        for (const auto& pt : ps->particles()) {
            if (pt.remainingLifetime <= 0) continue;
            if (!v.visible(pt.position, pt.size)) continue;
            ++stats.particles;
            if (coin) {
                instanceData.insert(instanceData.end(),
                                    {pt.position.x, pt.position.y, pt.position.z, pt.size,
                                     pt.color.r, pt.color.g, pt.color.b, pt.color.a});
            } else {
                const float h = pt.size * 0.5f;
                alphaSprites.add(pt.position, v.camRight * h, v.camUp * h, pt.color, 0);
            }
        }
    }
    if (instanceData.empty()) return;
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceData.size() * sizeof(float)),
                 instanceData.data(), GL_STREAM_DRAW);
    glUseProgram(coinProgram.id);
    const MeshUniforms& u = coinProgram.u;
    setColors(u, Color::white(), Color::white());
    glBindVertexArray(coin.vao);
    const auto n = static_cast<GLsizei>(instanceData.size() / 8);
    glDrawElementsInstanced(GL_TRIANGLES, coin.count, coin.indexType, nullptr, n);
    ++stats.drawCalls;
    stats.triangles += coin.count / 3 * n;
    glUseProgram(plain.id);
}

// Soft shadows and smoke blended far to near, then glows (added, so in any order), without
// writing depth.
void SceneRenderer::Impl::drawTransparent(const FrameView& v, FrameStats& stats) {
    glUseProgram(spriteProgram);
    auto pl = [&](const char* n) { return glGetUniformLocation(spriteProgram, n); };
    glUniformMatrix4fv(pl("uViewProj"), 1, GL_FALSE, v.viewProj.data());
    glUniform3f(pl("uCamPos"), v.camPos.x, v.camPos.y, v.camPos.z);
    glUniform3f(pl("uFogColor"), v.fogColor.r, v.fogColor.g, v.fogColor.b);
    const std::array<float, 2> fog = fogLine(v);
    glUniform2f(pl("uFog"), fog[0], fog[1]);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1, -1);
    glUniform1i(pl("uAdditive"), 0);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    alphaSprites.sortFarToNear(v.camPos);
    stats.drawCalls += alphaSprites.draw();
    glUniform1i(pl("uAdditive"), 1);
    glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
    stats.drawCalls += glowSprites.draw();
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
    glUseProgram(0);
}

// A frame: clear, cull to the view, the opaque pass, the transparent pass. The screen UI is
// drawn over it by the UI renderer.
void SceneRenderer::draw(int width, int height, const PoseHistory* history, float alpha,
                         float seconds, int supersample) {
    Impl& r = *impl_;
    stats_ = {};
    width_ = width;
    height_ = height;
    glViewport(0, 0, width * supersample, height * supersample);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_SCISSOR_TEST);

    engine::Runtime* rt = engine::Runtime::currentOrNull();
    engine::Camera* cam = rt ? engine::Camera::mainCamera() : nullptr;
    if (cam) {
        // The sky is drawn behind everything else on every pixel left, so only depth is cleared.
        glClear(GL_DEPTH_BUFFER_BIT);
    } else {
        glClearColor(0.45f, 0.65f, 0.9f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawn_ = false;
        return;
    }
    auto poseOf = [&](const GameObject& o) {
        return history ? history->pose(o, alpha) : worldPose(o);
    };
    const FrameView view = makeView(*cam, poseOf(*cam->gameObject()), width, height);
    viewProj_ = view.viewProj;
    drawn_ = true;

    r.alphaSprites.clear();
    r.glowSprites.clear();
    Impl::FrameLists lists;
    r.cull(*rt, view, poseOf, lists, stats_);
    r.drawOpaque(view, lists, seconds, stats_);
    r.drawTransparent(view, stats_);
    r.dropUnusedRoads();
}

void SceneRenderer::compileVariants(Variants which) {
    Impl& r = *impl_;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glViewport(0, 0, 1, 1);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    glActiveTexture(GL_TEXTURE0);
    FrameStats stats;
    // The ground square seen from above covers the pixel.
    FrameView v;
    v.camPos = {0, 5, 0};
    v.viewProj = Mat4::perspective(60, 1, 0.1f, 100) *
                 Mat4::view(v.camPos, Quaternion::lookRotation(-Vector3::up(), Vector3::forward()));
    auto use = [&](const MeshProgram& p) {
        glUseProgram(p.id);
        glUniformMatrix4fv(p.u.viewProj, 1, GL_FALSE, v.viewProj.data());
        setMeshMatrix(p.u, Mat4::identity());
        glUniform2f(p.u.fog, 0, 0);
        glUniform1f(p.u.alpha, 1);
        glUniform1i(p.u.tex, 0);
    };
    r.alphaSprites.clear();
    r.glowSprites.clear();
    if (which == Variants::Scene) {
        // The models' programs, with back faces culled (see drawOpaque()).
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CW);
        for (const MeshProgram* p : {&r.plain, &r.fixedProgram}) {
            use(*p);
            r.drawMesh(r.ground, nullptr, stats);
        }
        glDisable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
        // The roads', the strips' and the ground's.
        use(r.fixedProgram);
        r.drawMesh(r.ground, nullptr, stats);
        use(r.roadProgram);
        glBindTexture(GL_TEXTURE_2D, r.roadTexture);
        r.drawMesh(r.ground, nullptr, stats);
        use(r.groundProgram);
        for (GLuint t : r.groundTexture) {
            glBindTexture(GL_TEXTURE_2D, t);
            r.drawMesh(r.ground, nullptr, stats);
        }
        // The sky's cells, without the ground (and without the sun, see skySunProgram).
        r.drawSkyCells(SkyGrid::View{}, stats);
        // The shadows, blended.
        r.alphaSprites.add({}, {1, 0, 0}, {0, 0, 1}, Color::white(), 0);
    } else {
        use(r.coinProgram);
        const float coin[8] = {0, 0, 0, 1, 1, 1, 1, 1};
        glBindBuffer(GL_ARRAY_BUFFER, r.instanceVbo);
        glBufferData(GL_ARRAY_BUFFER, sizeof coin, coin, GL_STREAM_DRAW);
        glBindVertexArray(r.coin.vao);
        glDrawElementsInstanced(GL_TRIANGLES, r.coin.count, r.coin.indexType, nullptr, 1);
        // The glows, added.
        r.glowSprites.add({}, {1, 0, 0}, {0, 0, 1}, Color::white(), 0);
    }
    r.drawTransparent(v, stats);
    r.alphaSprites.clear();
    r.glowSprites.clear();
    glBindTexture(GL_TEXTURE_2D, 0);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

// Roads no frame has drawn for a while leave the GPU, and objects gone that long are forgotten.
void SceneRenderer::Impl::dropUnusedRoads() {
    ++frame;
    for (auto it = gpuRoads.begin(); it != gpuRoads.end();) {
        if (frame - it->second.lastDrawn <= kRoadKeepFrames) {
            ++it;
            continue;
        }
        destroyMesh(it->second.surface);
        destroyMesh(it->second.strips);
        it = gpuRoads.erase(it);
    }
    std::erase_if(roads,
                  [&](const auto& item) { return frame - item.second.lastSeen > kRoadKeepFrames; });
}

bool SceneRenderer::project(Vector3 world, Vector2& pixels) const {
    if (!drawn_ || width_ <= 0 || height_ <= 0) return false;
    auto c = viewProj_.transform4(world);
    if (c[3] <= 1e-4f) return false;
    const float x = c[0] / c[3], y = c[1] / c[3];
    pixels = {(x * 0.5f + 0.5f) * static_cast<float>(width_),
              (1 - (y * 0.5f + 0.5f)) * static_cast<float>(height_)};
    return true;
}

unsigned int SceneRenderer::thumbnail(const std::string& key, const std::string& modelName,
                                      Color body, Color cabin, int width, int height) {
    Impl& r = *impl_;
    if (auto it = r.thumbs.find(key); it != r.thumbs.end()) return it->second.texture;
    Vector3 size = defaultVehicleSize(vehicleStyle(modelName));
    const GpuMesh* m = r.model(modelName, vehicleStyle(modelName).empty() ? Vector3{} : size);
    if (!m) return 0;

    GLint prevFbo = 0, prevViewport[4];
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &prevFbo);
    glGetIntegerv(GL_VIEWPORT, prevViewport);
    GLboolean blend = glIsEnabled(GL_BLEND), depth = glIsEnabled(GL_DEPTH_TEST),
              scissor = glIsEnabled(GL_SCISSOR_TEST);

    Impl::Thumb t;
    glGenTextures(1, &t.texture);
    glBindTexture(GL_TEXTURE_2D, t.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenRenderbuffers(1, &t.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);

    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const float fov = 30;
    const float aspect = static_cast<float>(width) / static_cast<float>(std::max(1, height));
    const Vector3 dir = Vector3{0.85f, 0.5f, 1.0f}.normalized();
    const float dist = m->radius / std::sin(fov * 0.5f * engine::kDeg2Rad) * 0.95f;
    const Vector3 eye = m->centre + dir * dist;
    const Quaternion look = Quaternion::lookRotation(-dir, Vector3::up());
    const Mat4 vp = Mat4::perspective(fov, aspect, 0.1f, dist * 3) * Mat4::view(eye, look);
    const MeshUniforms& u = r.plain.u;
    glUseProgram(r.plain.id);
    glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, vp.data());
    glUniform3f(u.sunDir, r.sunDir.x, r.sunDir.y, r.sunDir.z);
    glUniform3f(u.sunColor, 0.8f, 0.77f, 0.7f);
    glUniform3f(u.ambient, 0.6f, 0.6f, 0.65f);
    glUniform2f(u.fog, 0, 0);  // no fog
    glUniform3f(u.camPos, eye.x, eye.y, eye.z);
    glUniform1f(u.alpha, 1.0f);
    glUniformMatrix4fv(u.model, 1, GL_FALSE, Mat4::identity().data());
    setColors(u, body, cabin);
    glBindVertexArray(m->vao);
    FrameStats unused;
    drawAll(*m, unused);
    glBindVertexArray(0);
    glUseProgram(0);

    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(prevFbo));
    glViewport(prevViewport[0], prevViewport[1], prevViewport[2], prevViewport[3]);
    if (blend) glEnable(GL_BLEND);
    if (!depth) glDisable(GL_DEPTH_TEST);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    // A thumbnail is drawn once: its depth buffer (as large as its picture) and framebuffer
    // go at once, and the texture stays.
    glDeleteFramebuffers(1, &t.fbo);
    glDeleteRenderbuffers(1, &t.depth);
    t.fbo = t.depth = 0;
    r.thumbs[key] = t;
    return t.texture;
}

unsigned int SceneRenderer::namedTexture(const std::string& name) {
    Impl& r = *impl_;
    if (name == "road") return r.roadTexture;
    if (name == "ground:countryside") return r.groundTexture[0];
    if (name == "ground:desert") return r.groundTexture[1];
    return 0;
}

}  // namespace render
