// lanerush-sound: renders the game's sound offline and measures it, or measures WAV files.
//
//   lanerush-sound race|menu [--seconds S] [--seed N] [--wav FILE]   (S whole, 1 to 600)
//   lanerush-sound measure FILE.wav...
//
// Prints integrated loudness (LUFS), true peak (dBTP), the clipped frames and the longest run at
// full scale. Exit 0 on success, 1 on an unreadable file, 2 on a bad command line.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "app/option_parser.hpp"
#include "app/sound_render.hpp"
#include "engine/engine.hpp"
#include "engine/loudness_meter.hpp"
#include "engine/mixer_core.hpp"

namespace {

// Gives the reason and the synopsis on stderr and returns the exit code 2, so a caller can end
// with `return usage(...)`.
int usage(const char* why) {
    std::fprintf(stderr,
                 "lanerush-sound: %s\n"
                 "usage: lanerush-sound race|menu [--seconds S] [--seed N] [--wav FILE]\n"
                 "       lanerush-sound measure FILE.wav...\n",
                 why);
    return 2;
}

// The file names start at argv[2]. A file that fails is named on stderr and turns the status to 1,
// but the ones after it are still measured.
int measureFiles(int argc, char** argv) {
    if (argc < 3) return usage("measure needs at least one file");
    int status = 0;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        engine::ClipData clip;
        std::string error;
        // The iterators read the stream's buffer directly and leave its flags alone, so good() is
        // false here when the open failed. An empty file that did open goes on to decodeWav.
        if (!in.good() && bytes.empty()) error = "cannot read the file";
        if (!error.empty() || !engine::decodeWav(bytes, clip, error)) {
            std::fprintf(stderr, "%s: %s\n", argv[i], error.c_str());
            status = 1;
            continue;
        }
        std::vector<float> stereo;
        stereo.reserve(clip.frameCount() * 2);
        for (std::size_t f = 0; f < clip.frameCount(); ++f) {
            // Samples are interleaved: frame 3 of a stereo clip is samples 6 and 7. A mono clip's
            // sample goes to both sides, because the meter is handed stereo.
            const float l = clip.sample(f * static_cast<std::size_t>(clip.channels));
            const float r = clip.channels == 2 ? clip.sample(2 * f + 1) : l;
            stereo.push_back(l);
            stereo.push_back(r);
        }
        const auto fig = engine::LoudnessMeter::measure(stereo, clip.sampleRate);
        std::printf("%s (%s, %d Hz): %s\n", argv[i], clip.channels == 2 ? "stereo" : "mono",
                    clip.sampleRate, fig.summary().c_str());
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage("no command");
    const std::string_view command = argv[1];
    // Taken before the option parser, which would otherwise see the file names as its arguments.
    if (command == "measure") return measureFiles(argc, argv);
    if (command != "race" && command != "menu") return usage("unknown command");
    app::SoundRenderOptions o;
    o.scene = command == "menu" ? app::SoundRenderOptions::Scene::Menu
                                : app::SoundRenderOptions::Scene::Race;
    // The parser fills a whole number; it is copied to the double `o.seconds` once the options
    // have parsed.
    int seconds = 10;
    std::filesystem::path wav;
    app::OptionParser parser;
    parser.integer("--seconds", seconds, 1, 600, "seconds to render");
    parser.integer("--seed", o.seed, 0, UINT32_MAX, "the run's seed");
    parser.path("--wav", wav, "also write the render as a 16-bit WAV file");
    // argv[0] and the command are left out, so the parser sees the options alone.
    if (!parser.parse(std::vector<std::string>(argv + 2, argv + argc)))
        return usage(parser.error().c_str());
    o.seconds = seconds;
    engine::Log::initConsole();
    const std::vector<float> samples = app::renderSound(o);
    const auto fig = engine::LoudnessMeter::measure(samples, o.sampleRate);
    std::printf("%s, seed %u: %s\n", std::string(command).c_str(), o.seed, fig.summary().c_str());
    // The figures are already printed by now, so a WAV that cannot be written changes the exit
    // code but not the measurement on stdout.
    if (!wav.empty() && !app::writeStereoWav(wav, samples, o.sampleRate)) return 1;
    return 0;
}
