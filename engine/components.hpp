// Scene components the renderer and the mixer read: meshes, materials, cameras, fog, particle
// systems and audio sources (screen elements are in ui.hpp). They hold data and
// simple behaviour only; drawing and sound live in render/ and the mixer.
#pragma once

#include <string>
#include <vector>

#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/ui.hpp"

namespace engine {

// Triangle mesh data.
struct Mesh {
    std::vector<Vector3> vertices;
    std::vector<int> triangles;  // three indices per triangle
    std::vector<Vector2> uv;
    std::vector<Vector3> normals;
    std::vector<Vector3> tangents;
    int revision = 0;  // bumped when the data changes, so a renderer re-uploads it
    void clear();
    // Smooth vertex normals from the triangles (area weighted).
    void recalculateNormals();
    // Tangents along +u, orthogonal to the normals.
    void recalculateTangents();
};

class MeshFilter : public Component {
  public:
    Mesh mesh;
};

// How an object is drawn: a named model built by the renderer (for example "vehicle:7",
// "coin", "road"), a base colour and an optional texture name.
class MeshRenderer : public Component {
  public:
    std::string model;
    std::string texture;
    Color color = Color::white();
    Color emission = Color::clear();
    bool enabled = true;
};

class Camera : public Component {
  public:
    static Camera* mainCamera();  // the first enabled camera in the loaded scenes
    Color backgroundColor{0.45f, 0.65f, 0.9f, 1};
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClip = 0.3f;
    float farClip = 1000.0f;
};

// Scene-wide drawing settings.
struct RenderSettings {
    static bool fog;
    static Color fogColor;
    static float fogStartDistance;
    static float fogEndDistance;
    static Color ambientLight;
};

// A particle system: its particles can be emitted, read and written back, as the coins do;
// or it emits on its own while playing (smoke, win particles).
class ParticleSystem : public Behaviour {
  public:
    struct Particle {
        Vector3 position;
        Vector3 velocity;
        Color color = Color::white();
        float size = 1.0f;
        float remainingLifetime = 1e9f;
        float startLifetime = 1e9f;
    };
    // Emission settings for a playing system.
    float emissionRate = 0;  // particles per second while playing
    float startLifetime = 1.0f;
    float startSpeed = 1.0f;
    float startSize = 0.5f;
    float gravity = 0;
    Color startColor = Color::white();
    Color endColor = Color::clear();
    std::string model = "particle";
    bool playOnAwake = false;
    int maxParticles = 1000;

    void emit(int count);
    int getParticles(std::vector<Particle>& out) const;
    void setParticles(const std::vector<Particle>& in);
    int particleCount() const { return static_cast<int>(particles_.size()); }
    const std::vector<Particle>& particles() const { return particles_; }
    void play();
    void stop();
    void clear() { particles_.clear(); }
    bool isPlaying() const { return playing_; }

    void Awake() override;
    void Update() override;

  private:
    std::vector<Particle> particles_;
    bool playing_ = false;
    float emitDebt_ = 0;
};

// A sound clip by name; the mixer resolves the name to samples under assets/sounds.
struct AudioClip {
    std::string name;
    bool valid() const { return !name.empty(); }
};

// A sound source. play() restarts the clip; playOneShot() overlaps with whatever plays.
// The mixer reads the requests each frame.
class AudioSource : public Component {
  public:
    AudioClip clip;
    bool loop = false;
    float pitch = 1.0f;
    float volume = 1.0f;
    bool mute = false;

    void play();
    void stop();
    void playOneShot(const AudioClip& c, float volumeScale = 1.0f);
    bool isPlaying() const { return playing_; }
    // Number of play() calls so far (for tests and the mixer).
    int playCount() const { return playCount_; }
    const std::vector<AudioClip>& oneShotsPlayed() const { return oneShots_; }

    // Mixer side: one-shots asked for since the last take.
    std::vector<std::pair<AudioClip, float>> takeOneShots();
    // Mixer side: a play() since the last take (restart from the start).
    bool takeRestart();
    void markFinished() { playing_ = false; }

    // The listener's global volume (0 mutes every source).
    static float listenerVolume;
    // While set every voice holds where it is and nothing is heard (the game is paused).
    static bool listenerPaused;

  private:
    bool playing_ = false;
    bool restart_ = false;
    int playCount_ = 0;
    std::vector<AudioClip> oneShots_;
    std::vector<std::pair<AudioClip, float>> pendingOneShots_;
};

}  // namespace engine
