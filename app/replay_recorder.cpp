/*
 * Collects a run's input and state hashes while it is played and turns them into a JSON document,
 * with helpers to store such files. Pointer input arrives through an observer as it happens, while
 * finger, back key and screen size are read once per step. Both write into one event list, stamped
 * with the current frame number, so the list stays in frame order. Each step hashes the state the
 * previous frame left, and finish() adds the last frame's hash.
 */
#include "app/replay_recorder.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

#include "app/headless.hpp"
#include "engine/ui.hpp"

namespace {

// A counter rather than a switch, so that when SystemPhase scopes are nested, the end of the inner
// one does not end the outer one.
int gSystemPhase = 0;

// The wall-clock time of a key pickup: not part of the race.
constexpr const char* kWallClockKey = "GameDateSav";

// Mixes in one byte at a time by xor and then multiplication, so the order of the values counts as
// well as the values. The multiplication wraps, which is well defined for unsigned numbers.
struct Fnv {
    std::uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    }
    // Hashes the exact bits, with no tolerance: the smallest change in a position gives another
    // hash, and 0.0 and -0.0 differ.
    void f(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        bytes(&bits, sizeof bits);
    }
    void i(long long v) { bytes(&v, sizeof v); }
};

}  // namespace

ReplayRecorder::SystemPhase::SystemPhase() {
    ++gSystemPhase;
}
ReplayRecorder::SystemPhase::~SystemPhase() {
    --gSystemPhase;
}
bool ReplayRecorder::inSystemPhase() {
    return gSystemPhase > 0;
}

// Recording and replay must visit the same objects in the same order to get the same result.
// Anything added here changes the hash, so files recorded before such a change no longer match.
std::uint64_t ReplayRecorder::stateHash() {
    Fnv h;
    // The frame number is part of the hash, so an unchanged scene still gives a new value in each
    // frame.
    h.i(engine::Time::frameCount());
    if (engine::Runtime::currentOrNull()) {
        engine::Runtime::current().forEachObject([&h](engine::GameObject& o) {
            // Objects on their way out and templates are not part of the visible state.
            if (o.isDestroying() || o.residence() == engine::Residence::Template) return;
            // A script's runner while recording and the replay's driver while playing only hand
            // on input; a run with no script has neither while recording.
            if (o.name == "ScriptRunner" || o.name == "ReplayDriver") return;
            const engine::Vector3 p = o.transform().position();
            h.f(p.x);
            h.f(p.y);
            h.f(p.z);
            h.i(o.activeSelf() ? 1 : 0);
        });
    }
    for (const auto& [key, value] : engine::Prefs::store().all()) {
        // The clock reads differently when the replay runs, so this value would spoil every
        // comparison.
        if (key == kWallClockKey) continue;
        h.bytes(key.data(), key.size());
        if (const auto* i = std::get_if<std::int32_t>(&value)) {
            h.i(*i);
        } else {
            const std::string& s = std::get<std::string>(value);
            h.bytes(s.data(), s.size());
        }
    }
    return h.h;
}

// Fills the text from the right and drops whatever does not fit: 0x1a3 with 4 digits gives "01a3",
// with 2 digits "a3".
std::string ReplayRecorder::hex(std::uint64_t v, int digits) {
    std::string s(static_cast<size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i) {
        s[static_cast<size_t>(i)] = "0123456789abcdef"[v & 15];
        v >>= 4;
    }
    return s;
}

// The store is copied here, so the recorder must be created before the run changes any value in
// it.
ReplayRecorder::ReplayRecorder(std::uint32_t seed, int autoplay) {
    const engine::Vector2 screen = engine::UiSystem::screenSize();
    doc_ = {{"seed", seed},
            {"prefs", app::storeAsJson()},
            {"screen", {static_cast<int>(screen.x), static_cast<int>(screen.y)}},
            {"autoplay", autoplay}};
    engine::UiSystem::setPointerObserver(
        [this](engine::UiSystem::PointerEvent e, engine::Vector2 p, float steps) {
            using E = engine::UiSystem::PointerEvent;
            const char* kind = e == E::Down   ? "pointer_down"
                               : e == E::Up   ? "pointer_up"
                               : e == E::Move ? "pointer_move"
                                              : "scroll";
            if (e == E::Move && !pointerHeld_) return;  // hovering changes nothing
            if (e == E::Down) pointerHeld_ = true;
            if (e == E::Up) pointerHeld_ = false;
            nlohmann::json ev = {
                {"frame", engine::Time::frameCount()}, {"input", kind}, {"x", p.x}, {"y", p.y}};
            if (e == E::Scroll) ev["steps"] = steps;
            if (inSystemPhase()) ev["phase"] = "system";
            // A press and a release at one point in one frame is a tap.
            if (e == E::Up && !events_.empty()) {
                nlohmann::json& last = events_.back();
                if (last["input"] == "pointer_down" && last["frame"] == ev["frame"] &&
                    last["x"] == ev["x"] && last["y"] == ev["y"] &&
                    last.value("phase", "") == ev.value("phase", "")) {
                    // The stored press is renamed and the release is dropped; play() makes both
                    // out of the tap again.
                    last["input"] = "tap";
                    return;
                }
            }
            add(std::move(ev));
        });
}

ReplayRecorder::~ReplayRecorder() {
    // The observer holds a pointer to this recorder, so it must not stay registered after it.
    engine::UiSystem::setPointerObserver(nullptr);
}

void ReplayRecorder::add(nlohmann::json event) {
    events_.push_back(std::move(event));
}

void ReplayRecorder::setPref(const std::string& key, const nlohmann::json& value) {
    add({{"frame", engine::Time::frameCount()},
         {"input", "set_pref"},
         {"key", key},
         {"value", value}});
}

void ReplayRecorder::step(float) {
    const long long frame = engine::Time::frameCount();
    // The state the previous frame left.
    if (frame > 1) hashes_ += hex(stateHash() & 0xffffffffu, 8);
    const bool pressed = engine::Input::fingerPressed();
    const bool lifted = engine::Input::fingerLifted();
    // Both in one frame: the order that leaves the finger as it is now.
    const bool downNow = engine::Input::fingerHeld();
    // If the finger is down now, it was lifted first and pressed again, so the release is written
    // before the press. Replaying them in that order ends with the finger down.
    if (pressed && lifted) {
        add({{"frame", frame}, {"input", downNow ? "release" : "press"}});
        add({{"frame", frame}, {"input", downNow ? "press" : "release"}});
    } else if (pressed) {
        add({{"frame", frame}, {"input", "press"}});
    } else if (lifted) {
        add({{"frame", frame}, {"input", "release"}});
    }
    if (engine::Input::backPressed()) add({{"frame", frame}, {"input", "back"}});
    const engine::Vector2 screen = engine::UiSystem::screenSize();
    const nlohmann::json size = {static_cast<int>(screen.x), static_cast<int>(screen.y)};
    // The size the first frame ran with (a window sets it once it is open).
    if (frame == 1) doc_["screen"] = size;
    if (size != doc_["screen"] &&
        (events_.empty() || !events_.back().contains("w") ||
         nlohmann::json{events_.back()["w"], events_.back()["h"]} != size))
        add({{"frame", frame}, {"input", "screen"}, {"w", size[0]}, {"h", size[1]}});
}

// Call it once, after the last frame: each call adds another hash to hashes_.
nlohmann::json ReplayRecorder::finish(const nlohmann::json& script,
                                      const std::vector<bool>& boxedIn) {
    const long long frames = engine::Time::frameCount();
    hashes_ += hex(stateHash() & 0xffffffffu, 8);
    nlohmann::json doc = doc_;
    doc["events"] = events_;
    doc["frames"] = frames;
    doc["frame_hashes"] = hashes_;
    doc["final_hash"] = hex(stateHash(), 16);
    doc["script"] = script;
    doc["boxed_in"] = boxedIn;
    return doc;
}

std::filesystem::path ReplayRecorder::nextKeptFile(const std::filesystem::path& folder) {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    // Counts up from 01 until a name is free, so two runs ending in the same second get -01 and
    // -02. If the folder cannot be read, exists() returns false and the loop still ends.
    for (int n = 1;; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "replay-%s-%02d.json", stamp, n);
        std::error_code ec;
        if (!std::filesystem::exists(folder / name, ec)) return folder / name;
    }
}

void ReplayRecorder::pruneKept(const std::filesystem::path& folder, size_t keep) {
    std::error_code ec;
    std::vector<std::filesystem::path> kept;
    // Names are gathered first and deleted afterwards, so the folder does not change while it is
    // being read. A folder that cannot be opened gives an empty list.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("replay-", 0) == 0 && e.path().extension() == ".json")
            kept.push_back(e.path());
    }
    std::sort(kept.begin(), kept.end());
    // Adding `keep` on the left avoids an unsigned subtraction that would wrap when there are
    // fewer files than that. With 12 files and keep 10, the first two go; with 3, none.
    for (size_t i = 0; i + keep < kept.size(); ++i) std::filesystem::remove(kept[i], ec);
}

bool ReplayRecorder::write(const nlohmann::json& doc, const std::filesystem::path& file) {
    std::error_code ec;
    // A failure here is not reported by itself, because opening the file then fails as well.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    std::ofstream out(file);
    if (out) out << doc.dump() << "\n";
    // Closed before the test, since buffered text may only reach the disk now and a full disk
    // would show up here.
    out.close();
    if (!out) {
        spdlog::error("cannot write the replay to {}", file.string());
        return false;
    }
    return true;
}
