// How the stand-in ad network answers: fill rate, latency, failures and misbehaviour, per ad
// kind, plus how an unattended viewer (headless runs, tests) treats a full-screen ad. Read from
// the `--ads FILE` JSON document; every key is optional and a bad value falls back to the
// default with a log line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform::ads {

enum class AdKind { Init, Interstitial, Rewarded, Banner, AppOpen };
const char* kindName(AdKind kind);

// One scripted answer to a load: filled, failed, or never answered.
enum class Answer { Fill, Fail, Silent };

// The answering rules of one ad kind.
struct LoadRule {
    double fill = 1.0;           // share of loads that fill, 0..1 (the rest report no fill)
    int latencyMs = 300;         // time from the load to its answer
    int failAfter = 0;           // loads after the first N all fail with a network error; 0: never
    bool neverAnswer = false;    // loads are never answered
    bool answerTwice = false;    // every answer (and a reward) is reported twice
    std::vector<Answer> script;  // answers of the first loads, in order, before the rules apply
};

struct AdsPolicy {
    LoadRule init, interstitial, rewarded, banner, appOpen;
    std::uint32_t seed = 1;  // the no-fill draws follow it

    // The unattended viewer: when true, full-screen ads end by themselves (the interstitial is
    // closed as soon as its close button unlocks, the video is watched or skipped as below).
    bool autoClose = false;
    bool watchVideos = true;  // the unattended viewer watches videos to the end, else skips
    int skipAfterMs = 1000;   // when skipping: how long the video runs first

    int closeLockMs = 2000;  // the interstitial's close button unlocks after this
    int videoSeconds = 5;    // length of the rewarded video

    const LoadRule& rule(AdKind kind) const;
    LoadRule& rule(AdKind kind);

    // Reads a policy document. Unknown keys and bad values are logged and skipped (their
    // defaults stay); `error` receives a description of the first problem, if any.
    static AdsPolicy fromJson(const nlohmann::json& doc, std::string* error = nullptr);
    // Reads the file; an unreadable or malformed file gives the default policy, logged, and
    // nullopt in `loaded`.
    static AdsPolicy load(const std::filesystem::path& file, bool* ok = nullptr);
};

}  // namespace platform::ads
