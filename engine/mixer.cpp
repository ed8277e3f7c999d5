// The mixer over SDL's audio device. The main thread walks the scene's sources once per frame
// and turns what changed into a batch of voice commands; the batch is applied under the lock
// the audio callback mixes under, so the callback only ever sees a consistent voice table.
// The callback never allocates: clips stay in the cache until the mixer closes.
#include "engine/mixer.hpp"

#include <SDL.h>
#include <spdlog/spdlog.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/components.hpp"
#include "engine/mixer_core.hpp"
#include "engine/mixer_settings.hpp"
#include "engine/object.hpp"
#include "engine/runtime.hpp"

namespace engine {

namespace {

constexpr int kDeviceRate = 48000;
constexpr int kDeviceFrames = 1024;

struct Command {
    enum class Kind { StartClip, StopClip, OneShot, StopSource, Params, Spatial };
    Kind kind;
    std::uint64_t source;
    const ClipData* clip = nullptr;
    std::uint32_t generation = 0;
    bool loop = false;
    float pitch = 1, volume = 1, scale = 1;
    bool mute = false;
    float pan = 0, gain = 1;
};

}  // namespace

struct AudioMixer::Impl {
    struct Tracked {
        AudioSource* source = nullptr;
        std::uint32_t generation = 0;
        bool clipVoice = false;  // a clip voice was started and has not been reported done
        bool audible = true;     // active in the hierarchy at the last walk
        std::uint64_t seen = 0;
    };

    std::mutex lock;  // guards core
    MixerCore core;
    SDL_AudioDeviceID device = 0;
    bool open = false;
    std::filesystem::path folder;
    MixerSettings settings;
    // The listener's place this frame: the main camera, if there is one.
    bool haveListener = false;
    Vector3 listenerPosition;
    Quaternion listenerInverse;
    std::unordered_map<std::string, std::unique_ptr<ClipData>> clips;  // null: missing or bad
    std::unordered_map<ObjectId, Tracked> sources;
    std::vector<Command> commands;
    std::uint64_t pass = 0;

    static void callback(void* userdata, Uint8* stream, int length) {
        auto* self = static_cast<Impl*>(userdata);
        const int frames = length / static_cast<int>(2 * sizeof(float));
        std::lock_guard<std::mutex> guard(self->lock);
        self->core.mix(reinterpret_cast<float*>(stream), frames);
    }

    // The clip for a name, loaded on first use. A missing or unreadable file is logged once
    // and then plays as silence.
    const ClipData* resolve(const std::string& name) {
        if (name.empty()) return nullptr;
        auto it = clips.find(name);
        if (it != clips.end()) return it->second.get();
        auto& slot = clips[name];
        const std::filesystem::path path = folder / (name + ".wav");
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            spdlog::warn("sound: no clip \"{}\" ({} is missing); it plays as silence", name,
                         path.string());
            return nullptr;
        }
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        auto clip = std::make_unique<ClipData>();
        std::string error;
        if (!decodeWav(bytes, *clip, error)) {
            spdlog::warn("sound: clip \"{}\" in {} is unreadable: {}; it plays as silence", name,
                         path.string(), error);
            return nullptr;
        }
        settings.applyTo(name, *clip);
        slot = std::move(clip);
        return slot.get();
    }

    void visit(GameObject& object, AudioSource& s) {
        const ObjectId id = s.instanceId();
        Tracked& t = sources[id];
        t.source = &s;
        t.seen = pass;
        const bool audible = object.residence() != Residence::Template && !object.isDestroying() &&
                             object.activeInHierarchy();
        if (!audible) {
            // A switched-off source plays nothing and forgets what it was asked for.
            s.takeRestart();
            s.takeOneShots();
            if (s.isPlaying()) s.markFinished();
            if (t.audible) commands.push_back({Command::Kind::StopSource, id});
            t.audible = false;
            t.clipVoice = false;
            return;
        }
        t.audible = true;
        if (s.takeRestart()) {
            const ClipData* clip = resolve(s.clip.name);
            Command c{Command::Kind::StartClip, id};
            c.clip = clip;
            c.generation = ++t.generation;
            c.loop = s.loop;
            commands.push_back(c);
            t.clipVoice = clip != nullptr;
            // A once-only clip that cannot be found is over at once; a missing loop stays
            // "playing" silence until it is stopped.
            if (!clip && !s.loop) s.markFinished();
        } else if (t.clipVoice && !s.isPlaying()) {
            commands.push_back({Command::Kind::StopClip, id});
            t.clipVoice = false;
        }
        for (auto& [clipRef, scale] : s.takeOneShots()) {
            Command c{Command::Kind::OneShot, id};
            c.clip = resolve(clipRef.name);
            c.scale = scale;
            if (c.clip) commands.push_back(c);
        }
        Command p{Command::Kind::Params, id};
        p.loop = s.loop;
        p.pitch = s.pitch;
        p.volume = s.volume;
        p.mute = s.mute;
        commands.push_back(p);
        // A positioned source (a traffic horn) is heard from where it is, seen from the camera.
        Command where{Command::Kind::Spatial, id};
        if (haveListener && settings.isSpatial(s.clip.name)) {
            const Vector3 local =
                listenerInverse * (object.transform().position() - listenerPosition);
            settings.place(local.x, local.y, local.z, where.pan, where.gain);
        }
        commands.push_back(where);
    }

    void apply(const Command& c) {
        switch (c.kind) {
            case Command::Kind::StartClip:
                core.startClip(c.source, c.generation, c.clip, c.loop);
                break;
            case Command::Kind::StopClip:
                core.stopClip(c.source);
                break;
            case Command::Kind::OneShot:
                core.startOneShot(c.source, c.clip, c.scale);
                break;
            case Command::Kind::StopSource:
                core.stopSource(c.source);
                break;
            case Command::Kind::Params:
                core.setSourceParams(c.source, c.loop, c.pitch, c.volume, c.mute);
                break;
            case Command::Kind::Spatial:
                core.setSourceSpatial(c.source, c.pan, c.gain);
                break;
        }
    }
};

AudioMixer::AudioMixer() : impl_(std::make_unique<Impl>()) {}

AudioMixer::~AudioMixer() {
    close();
}

bool AudioMixer::open(const std::string& soundFolder) {
    close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        spdlog::warn("sound: no audio ({}); the game runs silent", SDL_GetError());
        return false;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = kDeviceRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = kDeviceFrames;
    want.callback = &Impl::callback;
    want.userdata = impl_.get();
    // The format and channel count are ours to mix in; rate and buffer size may follow the
    // device.
    const SDL_AudioDeviceID device =
        SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device == 0) {
        spdlog::warn("sound: no audio device ({}); the game runs silent", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    impl_->settings = MixerSettings::load(std::filesystem::path(soundFolder) / "mix.json");
    {
        std::lock_guard<std::mutex> guard(impl_->lock);
        impl_->core = MixerCore(have.freq, impl_->settings.master);
    }
    impl_->folder = soundFolder;
    impl_->device = device;
    impl_->open = true;
    spdlog::info("sound: {} Hz stereo, {} frames a buffer, clips from {}", have.freq, have.samples,
                 soundFolder);
    SDL_PauseAudioDevice(device, 0);
    return true;
}

bool AudioMixer::openWithoutDevice(const std::string& soundFolder, int sampleRate) {
    close();
    impl_->settings = MixerSettings::load(std::filesystem::path(soundFolder) / "mix.json");
    impl_->core = MixerCore(sampleRate, impl_->settings.master);
    impl_->folder = soundFolder;
    impl_->open = true;
    return true;
}

void AudioMixer::close() {
    if (!impl_->open) return;
    if (impl_->device != 0) {
        SDL_CloseAudioDevice(impl_->device);  // the callback has returned for good after this
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        impl_->device = 0;
    }
    impl_->core = MixerCore(impl_->core.outputRate(), impl_->settings.master);
    impl_->sources.clear();
    impl_->clips.clear();
    impl_->open = false;
}

bool AudioMixer::isOpen() const {
    return impl_->open;
}

int AudioMixer::sampleRate() const {
    return impl_->open ? impl_->core.outputRate() : 0;
}

void AudioMixer::render(float* out, int frames) {
    if (frames <= 0) return;
    if (!impl_->open || impl_->device != 0) {
        std::fill(out, out + 2 * static_cast<std::size_t>(frames), 0.0f);
        return;
    }
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->core.mix(out, frames);
}

int AudioMixer::activeVoices() const {
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->core.activeVoices();
}

void AudioMixer::update() {
    Impl& m = *impl_;
    if (!m.open) return;
    Runtime* runtime = Runtime::currentOrNull();
    m.commands.clear();
    ++m.pass;
    m.haveListener = false;
    if (runtime) {
        if (Camera* cam = Camera::mainCamera()) {
            m.haveListener = true;
            m.listenerPosition = cam->transform().position();
            m.listenerInverse = cam->transform().rotation().inverse();
        }
        // The walk (and any clip loading) runs outside the lock; only the batch takes it.
        runtime->forEachObject([&m](GameObject& object) {
            for (const auto& c : object.components())
                if (auto* s = dynamic_cast<AudioSource*>(c.get())) m.visit(object, *s);
        });
    }
    // Sources that were not seen are gone: their voices stop.
    for (auto it = m.sources.begin(); it != m.sources.end();) {
        if (it->second.seen != m.pass) {
            m.commands.push_back({Command::Kind::StopSource, it->first});
            it = m.sources.erase(it);
        } else {
            ++it;
        }
    }
    std::array<FinishedClip, MixerCore::kMaxFinished> finished{};
    int finishedCount = 0;
    {
        std::lock_guard<std::mutex> guard(m.lock);
        for (const Command& c : m.commands) m.apply(c);
        m.core.setListenerVolume(AudioSource::listenerVolume);
        m.core.setPaused(AudioSource::listenerPaused);
        finishedCount = m.core.takeFinished(finished.data(), static_cast<int>(finished.size()));
    }
    for (int i = 0; i < finishedCount; ++i) {
        auto it = m.sources.find(finished[static_cast<std::size_t>(i)].source);
        if (it == m.sources.end()) continue;
        Impl::Tracked& t = it->second;
        // A report about an earlier play is stale once the source was restarted.
        if (t.generation != finished[static_cast<std::size_t>(i)].generation || !t.clipVoice)
            continue;
        t.clipVoice = false;
        t.source->markFinished();
    }
}

}  // namespace engine
