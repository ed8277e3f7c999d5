// The mix settings file: gains per group and clip, voice limits, the master section, bad
// values and files falling back to the defaults with a log line, and where a positioned source
// is heard.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "engine/mixer_settings.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using engine::ClipData;
using engine::MixerSettings;

float db(float d) {
    // Decibels to a linear amplitude factor: -20 gives 0.1, 0 gives 1, and -6 about 0.5.
    return std::pow(10.0f, d / 20);
}

TEST(MixerSettings, ClipsTakeTheirGroupsGainTheirTrimAndTheirLimits) {
    const auto s = MixerSettings::fromJson(nlohmann::json::parse(R"({
        "fade_ms": 8,
        "master": {"gain_db": -1, "ceiling_db": -3, "lookahead_ms": 2, "release_ms": 90},
        "groups": {"music": {"gain_db": -6}, "effects": {"gain_db": -10},
                   "horns": {"gain_db": -12, "spatial": true}},
        "default_group": "effects",
        "clips": {"crash": {"group": "music", "gain_db": 4},
                  "coin": {"group": "effects", "max_voices": 2, "retrigger_ms": 70},
                  "horn1": {"group": "horns"}}})"),
                                           "test");
    struct Case {
        const char* clip;
        float gain;
        int maxVoices;
        float retrigger;
        bool spatial;
    };
    // Group gain and clip trim add up in decibels: for "crash" -6 + 4 = -2, a factor of about
    // 0.79. The master's -1 dB is not part of a clip's gain. Zero for the voice limit and the
    // retrigger time is what a clip gets when the file sets none.
    const Case cases[] = {
        {"crash", db(-2), 0, 0, false},
        {"coin", db(-10), 2, 0.07f, false},
        {"horn1", db(-12), 0, 0, true},
        {"unlisted", db(-10), 0, 0, false},  // the default group
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip);
        ClipData clip;
        s.applyTo(c.clip, clip);
        EXPECT_NEAR(clip.gain, c.gain, 1e-5f);
        EXPECT_EQ(clip.maxVoices, c.maxVoices);
        EXPECT_NEAR(clip.retriggerSeconds, c.retrigger, 1e-6f);
        EXPECT_EQ(s.isSpatial(c.clip), c.spatial);
    }
    // The file puts fade_ms at the top level, but it ends up with the master values. Milliseconds
    // become seconds: 8 turns into 0.008.
    EXPECT_FLOAT_EQ(s.master.fadeSeconds, 0.008f);
    EXPECT_FLOAT_EQ(s.master.gainDb, -1);
    EXPECT_FLOAT_EQ(s.master.ceilingDb, -3);
    EXPECT_FLOAT_EQ(s.master.lookaheadSeconds, 0.002f);
    EXPECT_FLOAT_EQ(s.master.releaseSeconds, 0.09f);
}

TEST(MixerSettings, BadValuesAreLoggedAndLeaveTheDefaults) {
    struct Case {
        const char* label;
        const char* doc;
        const char* logged;
    };
    const Case cases[] = {
        {"a gain as text", R"({"groups": {"music": {"gain_db": "loud"}}})", "gain_db"},
        {"a gain out of range", R"({"groups": {"music": {"gain_db": 90}}})", "gain_db"},
        {"a negative fade", R"({"fade_ms": -5})", "fade_ms"},
        {"a ceiling above full scale", R"({"master": {"ceiling_db": 3}})", "ceiling_db"},
        {"too many voices", R"({"clips": {"coin": {"max_voices": 1000}}})", "max_voices"},
        {"an unknown group", R"({"clips": {"coin": {"group": "nowhere"}}})", "unknown group"},
        {"not an object", R"([1, 2])", "not a JSON object"},
    };
    const MixerSettings defaults;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh capture for each case, so that a line logged by an earlier case can't satisfy
        // this one.
        LogCapture log;
        const auto s = MixerSettings::fromJson(nlohmann::json::parse(c.doc), "test");
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
        ClipData clip;
        s.applyTo("coin", clip);
        EXPECT_FLOAT_EQ(clip.gain, 1.0f);
        EXPECT_EQ(clip.maxVoices, 0);
        EXPECT_FLOAT_EQ(s.master.fadeSeconds, defaults.master.fadeSeconds);
        EXPECT_FLOAT_EQ(s.master.ceilingDb, defaults.master.ceilingDb);
        // "coin" doesn't belong to "music", so its gain says nothing about the two cases with a
        // bad group gain. They are checked here, on the groups themselves.
        for (const auto& [name, g] : s.groups) EXPECT_FLOAT_EQ(g.gainDb, 0) << name;
    }
}

TEST(MixerSettings, AMissingOrMalformedFileIsLoggedAndPlaysAtUnityGain) {
    std::random_device rd;
    // The random suffix gives each run its own folder, so runs at the same time don't delete each
    // other's files.
    const auto folder =
        std::filesystem::temp_directory_path() / ("lanerush-mix-" + std::to_string(rd()));
    std::filesystem::create_directories(folder);
    // The temporary stream is closed at the end of the statement, so the cut-off text is on disk
    // before load reads it.
    std::ofstream(folder / "broken.json") << R"({"groups": {"music": )";
    struct Case {
        const char* file;
        const char* logged;
    };
    for (const Case& c : {Case{"missing.json", "missing"}, Case{"broken.json", "not valid JSON"}}) {
        SCOPED_TRACE(c.file);
        LogCapture log;
        const auto s = MixerSettings::load(folder / c.file);
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
        ClipData clip;
        s.applyTo("menu", clip);
        EXPECT_FLOAT_EQ(clip.gain, 1.0f);
        EXPECT_TRUE(s.master.limiter) << "the master stays protected";
    }
    std::filesystem::remove_all(folder);
}

TEST(MixerSettings, PlaceGivesPanAndGainFromThePositionSeenFromTheCamera) {
    MixerSettings s;
    s.spatial = {.nearDistance = 10, .farDistance = 100, .panWidth = 0.8f};
    struct Case {
        const char* label;
        float x, y, z;
        float pan, gain;
    };
    // Past `nearDistance` the gain is near / distance, with a further fade over the outer half of
    // `farDistance`: at 75, midway between 50 and 100, 10/75 * 0.5 = 0.067. The pan is panWidth *
    // x / distance, with the distance taken as at least near: x = -5 gives 0.8 * -5/10 = -0.4.
    const Case cases[] = {
        {"at the camera", 0, 0, 0, 0, 1},
        {"ahead within near", 0, 0, 8, 0, 1},
        {"right at near", 10, 0, 0, 0.8f, 1},
        {"left, close by: the pan stays gentle", -5, 0, 0, -0.4f, 1},
        {"ahead, twice near", 0, 0, 20, 0, 0.5f},
        {"ahead, past half of far: fading out", 0, 0, 75, 0, 10.0f / 75 * 0.5f},
        {"beyond far", 0, 0, 150, 0, 0},
        {"behind and right", 30, 0, -40, 0.8f * 30 / 50, 10.0f / 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // 9 is no valid pan or gain, so an output that place fails to write shows up as a wrong
        // value.
        float pan = 9, gain = 9;
        s.place(c.x, c.y, c.z, pan, gain);
        EXPECT_NEAR(pan, c.pan, 1e-5f);
        EXPECT_NEAR(gain, c.gain, 1e-5f);
    }
    float pan = 9, gain = 9;
    // NaN compares false with every distance, so it would slip past plain range checks; the gain
    // must still come out as exactly 0.
    s.place(std::nanf(""), 0, 0, pan, gain);
    EXPECT_EQ(gain, 0.0f) << "a broken position is not heard";
}

}  // namespace
