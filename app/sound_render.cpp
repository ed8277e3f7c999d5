/*
 * Runs the game without a window or sound device and collects the mixer's output as stereo floats,
 * which can then be written as a WAV file. Each pass of the loop steps the runtime once, updates
 * the mixer and renders that step's share of audio; blocks are kept from the moment the chosen
 * scene is under way. The run works on process-wide state (statics, prefs, data path), so two
 * renders must not overlap.
 */
#include "app/sound_render.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>

#include "app/game_content.hpp"
#include "app/game_scene.hpp"
#include "app/level_runner.hpp"
#include "engine/engine.hpp"
#include "engine/mixer.hpp"
#include "engine/physics.hpp"
#include "platform/url_opener.hpp"
#include "race/game_controller.hpp"
#include "race/player.hpp"
#include "screens/ui_manager.hpp"

namespace app {

namespace {

// A fresh progress store for the run, so every render starts from the same first level.
class ScratchStore {
  public:
    ScratchStore() {
        std::random_device rd;
        folder_ = std::filesystem::temp_directory_path() /
                  ("lanerush-sound-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(folder_);
        engine::Application::setPersistentDataPath(folder_);
        engine::Prefs::open(folder_);
    }
    // The prefs are closed before their folder goes. The error_code overload keeps a failed
    // removal from throwing out of the destructor.
    ~ScratchStore() {
        engine::Prefs::close();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    // A copy would close the prefs and delete the folder while the other object still uses them.
    ScratchStore(const ScratchStore&) = delete;
    ScratchStore& operator=(const ScratchStore&) = delete;

  private:
    std::filesystem::path folder_;
};

}  // namespace

std::vector<float> renderSound(const SoundRenderOptions& o) {
    // Declared first so that it is destroyed last, after the mixer, physics and runtime.
    const ScratchStore store;
    const GameContent content = GameContent::load(GameContent::defaultFolder());
    // Counted in frames, two floats each: 10 s at 48000 Hz is 480000 frames, 960000 floats. A
    // negative length gives 0.
    const auto wanted = static_cast<std::size_t>(std::max(0.0, o.seconds) * o.sampleRate);
    std::vector<float> out;
    out.reserve(2 * wanted);

    engine::Runtime rt(engine::Runtime::Options{o.seed});
    engine::PhysicsWorld physics(rt);
    GameController::ResetStatics();
    UIManager::ResetStatics();
    engine::AudioSource::listenerVolume = 1;
    platform::UrlOpener::setLauncher(platform::UrlOpener::loggingLauncher());
    registerScenes(content);
    engine::GameObject* runnerObj = engine::GameObject::create("LevelRunner");
    engine::dontDestroyOnLoad(runnerObj);
    auto* runner = runnerObj->addComponent<LevelRunner>();
    runner->levelsToPlay = 1000;
    runner->printLines = false;
    // Far more frames than the loop below can run, so the menu stays up for the whole render.
    if (o.scene == SoundRenderOptions::Scene::Menu) runner->menuFrames = 1 << 30;

    engine::AudioMixer mixer;
    mixer.openWithoutDevice((GameContent::defaultFolder() / "sounds").string(), o.sampleRate);
    engine::SceneManager::loadScene(kBaseScene);
    engine::Application::clearQuitRequest();

    // Whole output frames per game frame, with the remainder carried so the rates stay locked.
    const double perFrame = o.sampleRate * engine::Time::fixedDeltaTime();
    double owed = 0;
    std::vector<float> buffer;
    bool capturing = false;
    // 108000 steps, so a run that never reaches the capture condition still ends.
    const long long limit = 60LL * 60 * 30;
    for (long long f = 0; f < limit && out.size() < 2 * wanted; ++f) {
        rt.step();
        if (engine::Application::isQuitRequested()) break;
        mixer.update();
        // For example, 183.75 frames a step gives blocks of 183, 184, 184 and 184, exactly 735 in
        // four steps.
        owed += perFrame;
        const int frames = static_cast<int>(owed);
        owed -= frames;
        buffer.resize(2 * static_cast<std::size_t>(frames));
        // Rendered before capture starts too, so the mixer keeps pace with the game; those blocks
        // are dropped.
        mixer.render(buffer.data(), frames);
        if (!capturing) {
            GameController* gc = GameController::main;
            // Once true it stays true, so result pages between levels are kept as well. The
            // pointers are tested because the first steps may run before the objects exist.
            capturing = o.scene == SoundRenderOptions::Scene::Race
                            ? gc && gc->_player && gc->_player->running
                            : gc && gc->_ui && gc->_ui->gameplaystart;
        }
        if (capturing) {
            // Cuts the last block to fit: with 1000 frames wanted and 800 a step, the second block
            // adds only 400 floats.
            const std::size_t room = 2 * wanted - out.size();
            out.insert(out.end(), buffer.begin(),
                       buffer.begin() + static_cast<long>(std::min(room, buffer.size())));
        }
    }
    rt.applicationQuit();
    mixer.close();
    if (out.size() < 2 * wanted)
        spdlog::warn("sound render: the run stopped after {:.1f} s of the {:.1f} s asked for",
                     static_cast<double>(out.size()) / 2 / o.sampleRate, o.seconds);
    return out;
}

bool writeStereoWav(const std::filesystem::path& path, const std::vector<float>& samples,
                    int sampleRate) {
    std::ofstream file(path, std::ios::binary);
    // Bytes go out lowest first whatever the host's order: 48000 (0xBB80) becomes 80 BB 00 00.
    auto u32 = [&file](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) file.put(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&file](std::uint16_t v) {
        file.put(static_cast<char>(v & 0xff));
        file.put(static_cast<char>(v >> 8));
    };
    const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
    file.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36.
    u32(36 + bytes);
    file.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(static_cast<std::uint32_t>(sampleRate));
    u32(static_cast<std::uint32_t>(sampleRate) * 4);
    u16(4);
    u16(16);
    file.write("data", 4);
    u32(bytes);
    for (float s : samples) {
        // NaN and infinities become silence, as lround has no usable result for them. Full scale
        // maps to 32767 and -32767, so the cast to 16 bits cannot overflow.
        const float c = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
        u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(c * 32767.0f))));
    }
    // A failed open leaves the stream in a failed state that the writes above do not clear, so it
    // shows here.
    if (!file) {
        spdlog::error("sound render: cannot write {}", path.string());
        return false;
    }
    return true;
}

}  // namespace app
