/*
 * Implements mesh upkeep, the camera search, particle simulation and the request side of audio
 * sources. Mesh methods raise the revision once the arrays are rebuilt. ParticleSystem::Update
 * emits first and then ages the particles, so new ones move in the frame they appear. AudioSource
 * plays nothing itself: it records requests, which the take methods hand over and clear.
 */
#include "engine/components.hpp"

#include "engine/runtime.hpp"

namespace engine {

bool RenderSettings::fog = true;
Color RenderSettings::fogColor{0.7f, 0.8f, 0.9f, 1};
float RenderSettings::fogStartDistance = 60.0f;
float RenderSettings::fogEndDistance = 420.0f;
Color RenderSettings::ambientLight{0.45f, 0.45f, 0.5f, 1};
float AudioSource::listenerVolume = 1.0f;
bool AudioSource::listenerPaused = false;

void Mesh::clear() {
    vertices.clear();
    triangles.clear();
    uv.clear();
    normals.clear();
    tangents.clear();
    ++revision;
}

// The cross product's length is twice the triangle's area, so adding it before normalizing lets
// larger triangles weigh more.
void Mesh::recalculateNormals() {
    normals.assign(vertices.size(), Vector3::zero());
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        auto a = static_cast<size_t>(triangles[t]), b = static_cast<size_t>(triangles[t + 1]),
             c = static_cast<size_t>(triangles[t + 2]);
        // A negative index becomes a huge size_t in the cast, so these upper-bound tests catch it
        // too.
        if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
        // Clockwise winding faces the viewer in a left-handed frame.
        Vector3 n = Vector3::cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    // A vertex that no valid triangle uses has a zero sum, which has no direction, so it gets up.
    for (auto& n : normals) n = n.sqrMagnitude() > 0 ? n.normalized() : Vector3::up();
    ++revision;
}

// Reads the current normals, so recalculateNormals has to run first when the vertices changed. If
// uv and vertices differ in size, the triangle loop does not run and the tangents become right().
void Mesh::recalculateTangents() {
    tangents.assign(vertices.size(), Vector3::zero());
    for (size_t t = 0; t + 2 < triangles.size() && uv.size() == vertices.size(); t += 3) {
        auto a = static_cast<size_t>(triangles[t]), b = static_cast<size_t>(triangles[t + 1]),
             c = static_cast<size_t>(triangles[t + 2]);
        if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
        Vector3 e1 = vertices[b] - vertices[a], e2 = vertices[c] - vertices[a];
        Vector2 d1 = uv[b] - uv[a], d2 = uv[c] - uv[a];
        float det = d1.x * d2.y - d2.x * d1.y;
        // A zero determinant means the triangle has no area in uv space, and the division below
        // would blow up.
        if (std::fabs(det) < 1e-12f) continue;
        // Solves the two edges for the direction of growing u. With d1 = (1, 0) and d2 = (0, 1),
        // det is 1 and the tangent is e1 itself.
        Vector3 tan = (e1 * d2.y - e2 * d1.y) / det;
        tangents[a] += tan;
        tangents[b] += tan;
        tangents[c] += tan;
    }
    for (size_t i = 0; i < tangents.size(); ++i) {
        Vector3 n = i < normals.size() ? normals[i] : Vector3::up();
        // Removes the part along the normal, which must have unit length for this to leave a
        // perpendicular vector.
        Vector3 t = tangents[i] - n * Vector3::dot(n, tangents[i]);
        tangents[i] = t.sqrMagnitude() > 0 ? t.normalized() : Vector3::right();
    }
    ++revision;
}

Camera* Camera::mainCamera() {
    Camera* found = nullptr;
    Runtime::current().forEachObject([&](GameObject& o) {
        if (found || !o.activeInHierarchy() || o.isDestroying()) return;
        found = o.getComponent<Camera>();
    });
    return found;
}

void ParticleSystem::Awake() {
    if (playOnAwake) play();
}

// A playing system gives its particles a lifetime and a velocity around forward. A stopped one
// marks them with 1e9, which Update skips, so they stay as placed until the caller changes or
// clears them.
void ParticleSystem::emit(int count) {
    Vector3 origin = transform().position();
    for (int i = 0; i < count && static_cast<int>(particles_.size()) < maxParticles; ++i) {
        Particle p;
        p.position = origin;
        p.size = startSize;
        p.color = startColor;
        p.startLifetime = p.remainingLifetime = playing_ ? startLifetime : 1e9f;
        if (playing_)
            p.velocity = (transform().forward() + Random::insideUnitSphere() * 0.3f) * startSpeed;
        particles_.push_back(p);
    }
}

int ParticleSystem::getParticles(std::vector<Particle>& out) const {
    out = particles_;
    return static_cast<int>(particles_.size());
}

void ParticleSystem::setParticles(const std::vector<Particle>& in) {
    particles_ = in;
}

void ParticleSystem::play() {
    playing_ = true;
}
void ParticleSystem::stop() {
    playing_ = false;
}

void ParticleSystem::Update() {
    float dt = Time::deltaTime();
    if (playing_ && emissionRate > 0) {
        // Carries the fraction of a particle over between frames. At 30 per second and 0.016 s
        // frames the debt runs 0.48, 0.96, 1.44; the third frame emits one and keeps 0.44.
        emitDebt_ += emissionRate * dt;
        int n = static_cast<int>(emitDebt_);
        emitDebt_ -= static_cast<float>(n);
        emit(n);
    }
    bool anyMortal = false;
    for (auto& p : particles_) {
        if (p.startLifetime >= 1e8f) continue;
        anyMortal = true;
        p.remainingLifetime -= dt;
        p.velocity.y -= gravity * dt;
        p.position += p.velocity * dt;
        // Runs from 0 at birth to 1 at the end: with a lifetime of 2 and 0.5 left, age is 0.75.
        float age = 1.0f - p.remainingLifetime / p.startLifetime;
        p.color = Color::lerp(startColor, endColor, age);
    }
    if (anyMortal)
        std::erase_if(particles_, [](const Particle& p) { return p.remainingLifetime <= 0; });
}

void AudioSource::play() {
    playing_ = true;
    restart_ = true;
    ++playCount_;
}

void AudioSource::stop() {
    playing_ = false;
}

// Keeps two lists: a history capped at 64 clips, and the pending requests, which the cap does not
// touch and takeOneShots empties.
void AudioSource::playOneShot(const AudioClip& c, float volumeScale) {
    if (!c.valid()) return;
    if (oneShots_.size() >= 64) oneShots_.erase(oneShots_.begin());  // recent history only
    oneShots_.push_back(c);
    pendingOneShots_.emplace_back(c, volumeScale);
}

std::vector<std::pair<AudioClip, float>> AudioSource::takeOneShots() {
    std::vector<std::pair<AudioClip, float>> out;
    out.swap(pendingOneShots_);
    return out;
}

bool AudioSource::takeRestart() {
    return std::exchange(restart_, false);
}

}  // namespace engine
