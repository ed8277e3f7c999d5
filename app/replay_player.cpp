/*
 * Checks a recorded run, feeds its input back into the engine and compares state hashes as the
 * frames go by. After load() has accepted a document, the constructor indexes its events, and the
 * runtime then steps three small helpers: one compares the state left by the previous frame, the
 * other two call play() for the two phases of a frame. Both phases walk the same event list and
 * pick out their own entries. finish() covers the last frame, which no later step would check.
 */
#include "app/replay_player.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>

#include "app/replay_recorder.hpp"
#include "engine/ui.hpp"

// Stepped with the behaviours, so the input it hands on reaches the engine at the point of the
// frame where other behaviours act.
class ReplayPlayer::Driver : public engine::Behaviour {
  public:
    ReplayPlayer* owner = nullptr;
    void Update() override {
        if (owner) owner->play(false);
    }
};

namespace {

const char* const kInputs[] = {"press",      "release",      "back",   "tap",      "pointer_down",
                               "pointer_up", "pointer_move", "scroll", "set_pref", "screen"};

// These inputs are recorded in the frame that saw them, one frame after they were handed on, so
// play() has to send them a frame early.
bool latched(const std::string& input) {
    return input == "press" || input == "release" || input == "back";
}

}  // namespace

// Tests the shape of every field the player reads later, because play() and the constructor
// convert values without checks of their own. The first problem found ends the load, and `doc` may
// already hold the parsed content by then.
bool ReplayPlayer::load(const std::filesystem::path& file, nlohmann::json& doc,
                        std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = "cannot read the replay " + file.string();
        return false;
    }
    // With exceptions switched off, a syntax error gives a discarded value, which the next test
    // catches.
    doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = "the replay " + file.string() + " is not a JSON object";
        return false;
    }
    auto bad = [&error, &file](const std::string& why) {
        error = "the replay " + file.string() + ": " + why;
        return false;
    };
    // Whole numbers within [min, max]; numbers of a size the input layer takes.
    const auto whole = [](const nlohmann::json& v, long long min, long long max) {
        // A number written as 3.0 is refused too, since the parser stores it as floating point.
        if (!v.is_number_integer()) return false;
        if (v.is_number_unsigned())
            return v.get<unsigned long long>() <= static_cast<unsigned long long>(max);
        return v.get<long long>() >= min && v.get<long long>() <= max;
    };
    const auto coordinate = [](const nlohmann::json& v) {
        return v.is_number() && std::abs(v.get<double>()) <= 1e6;
    };
    constexpr long long kIntMin = INT32_MIN, kIntMax = INT32_MAX;
    if (!doc.contains("seed") || !doc["seed"].is_number_unsigned() ||
        !whole(doc["seed"], 0, UINT32_MAX))
        return bad("no seed");
    if (!doc.contains("prefs") || !doc["prefs"].is_object()) return bad("no prefs object");
    // A number must fit 32 bits because the store keeps whole numbers as 32-bit values.
    for (const auto& [k, v] : doc["prefs"].items())
        if (!v.is_string() && !whole(v, kIntMin, kIntMax))
            return bad("pref '" + k + "' is not a text or a 32-bit whole number");
    if (!doc.contains("events") || !doc["events"].is_array()) return bad("no events list");
    if (!doc.contains("frames") || !whole(doc["frames"], 1, kIntMax)) return bad("no frame count");
    if (!doc.contains("final_hash") || !doc["final_hash"].is_string()) return bad("no final hash");
    // Optional: without the per-frame hashes check() has nothing to compare, and only finish() can
    // find a difference.
    if (doc.contains("frame_hashes") && !doc["frame_hashes"].is_string())
        return bad("frame_hashes is not a text");
    if (doc.contains("autoplay") && !whole(doc["autoplay"], 0, 1000))
        return bad("autoplay is not a level count from 0 to 1000");
    if (doc.contains("boxed_in") &&
        !(doc["boxed_in"].is_array() &&
          std::all_of(doc["boxed_in"].begin(), doc["boxed_in"].end(),
                      [](const nlohmann::json& b) { return b.is_boolean(); })))
        return bad("boxed_in is not a list of true or false");
    if (doc.contains("levels_watched") && !doc["levels_watched"].is_boolean())
        return bad("levels_watched is not true or false");
    const auto screenSize = [&](const nlohmann::json& w, const nlohmann::json& h) {
        return whole(w, 1, 8192) && whole(h, 1, 8192);
    };
    if (doc.contains("screen") && !(doc["screen"].is_array() && doc["screen"].size() == 2 &&
                                    screenSize(doc["screen"][0], doc["screen"][1])))
        return bad("screen is not [width, height] of 1 to 8192");
    long long last = 0;
    for (const auto& e : doc["events"]) {
        if (!e.is_object() || !e.contains("frame") || !whole(e["frame"], 1, kIntMax) ||
            !e.contains("input") || !e["input"].is_string())
            return bad("an event without a frame or an input: " + e.dump());
        const long long f = e["frame"].get<long long>();
        // play() stops at the first event that lies too far ahead, so the list must not go back in
        // time. Frames 5, 5, 7 pass; 5, 7, 6 fail at the 6.
        if (f < last) return bad("events out of frame order at " + e.dump());
        last = f;
        const std::string input = e["input"];
        if (std::find(std::begin(kInputs), std::end(kInputs), input) == std::end(kInputs))
            return bad("unknown input '" + input + "'");
        // Reading a phase of another type as text in play() would throw.
        if (e.contains("phase") && !e["phase"].is_string())
            return bad("an event whose phase is not a text: " + e.dump());
        // The prefix test covers pointer_down, pointer_up and pointer_move together.
        if (input.find("pointer") == 0 || input == "tap" || input == "scroll")
            if (!e.contains("x") || !e.contains("y") || !coordinate(e["x"]) || !coordinate(e["y"]))
                return bad("a pointer event without x and y: " + e.dump());
        if (input == "scroll" && e.contains("steps") && !coordinate(e["steps"]))
            return bad("a scroll event whose steps are not a number: " + e.dump());
        if (input == "set_pref" &&
            (!e.contains("key") || !e["key"].is_string() || !e.contains("value") ||
             !(e["value"].is_string() || whole(e["value"], kIntMin, kIntMax))))
            return bad("a set_pref event without key and value: " + e.dump());
        if (input == "screen" &&
            (!e.contains("w") || !e.contains("h") || !screenSize(e["w"], e["h"])))
            return bad("a screen event without w and h: " + e.dump());
    }
    return true;
}

ReplayPlayer::ReplayPlayer(nlohmann::json doc) : doc_(std::move(doc)) {
    // The pointers lead into doc_, so its event list must not be changed or replaced for as long
    // as the player is used.
    for (const auto& e : doc_["events"]) events_.push_back(&e);
    hashes_ = doc_.value("frame_hashes", "");
    checker_.owner = this;
    input_.owner = this;
}

void ReplayPlayer::addChecker(engine::Runtime& rt) {
    rt.addSystem(&checker_);
}

void ReplayPlayer::addInput(engine::Runtime& rt) {
    rt.addSystem(&input_);
}

void ReplayPlayer::addDriver() {
    engine::GameObject* obj = engine::GameObject::create("ReplayDriver");
    // Keeps the driver alive when a scene load clears the other objects, so events after the load
    // are still played.
    engine::dontDestroyOnLoad(obj);
    obj->addComponent<Driver>()->owner = this;
}

// The runtime was given the addresses of two members, so they have to be taken out before the
// player is destroyed.
void ReplayPlayer::removeFrom(engine::Runtime& rt) {
    rt.removeSystem(&checker_);
    rt.removeSystem(&input_);
}

void ReplayPlayer::Checker::step(float) {
    owner->check();
}

void ReplayPlayer::Input::step(float) {
    owner->play(true);
}

void ReplayPlayer::noteDifference(long long frame) {
    // Zero means no difference so far; otherwise only an earlier frame replaces the one noted.
    if (firstDifference_ == 0 || frame < firstDifference_) {
        firstDifference_ = frame;
        spdlog::error("replay: the state after frame {} differs from the recording", frame);
    }
}

// Runs at the start of a frame and looks one frame back. Once a difference is known it does no
// more work, as only the first one is reported.
void ReplayPlayer::check() {
    const long long frame = engine::Time::frameCount();
    if (frame <= 1 || firstDifference_ != 0) return;
    const long long checked = frame - 1;  // the state the previous frame left
    // Eight digits per frame, starting with frame 1: in frame 3 the state of frame 2 is checked
    // against characters 8 to 15.
    const size_t at = static_cast<size_t>(checked - 1) * 8;
    if (at + 8 > hashes_.size()) return;
    if (hashes_.compare(at, 8, ReplayRecorder::hex(ReplayRecorder::stateHash() & 0xffffffffu, 8)) !=
        0)
        noteDifference(checked);
}

void ReplayPlayer::play(bool systemPhase) {
    const long long frame = engine::Time::frameCount();
    // Only events at least two frames old are dropped for good. Those of the current frame must
    // stay, because the other phase goes through them again.
    while (next_ < events_.size() && (*events_[next_])["frame"].get<long long>() < frame - 1)
        ++next_;
    for (size_t i = next_; i < events_.size(); ++i) {
        const nlohmann::json& e = *events_[i];
        const long long f = e["frame"].get<long long>();
        // Looks one frame ahead for the latched inputs. In frame 10 the behaviour phase sends a
        // press recorded at 11 and a tap recorded at 10; the tap of frame 11 waits.
        if (f > frame + 1) break;
        const std::string input = e["input"];
        // A screen event is recorded without a phase, so it is assigned to the system phase by its
        // name.
        const bool eventSystem = e.value("phase", "") == "system" || input == "screen";
        if (latched(input)) {
            // The autopilot or the player handed it on in the frame before it was latched.
            if (systemPhase || f != frame + 1) continue;
            if (input == "press") engine::Input::setFingerDown(true);
            if (input == "release") engine::Input::setFingerDown(false);
            if (input == "back") engine::Input::pressBack();
            continue;
        }
        if (f != frame || eventSystem != systemPhase) continue;
        const engine::Vector2 p{e.value("x", 0.0f), e.value("y", 0.0f)};
        if (input == "tap") {
            engine::UiSystem::pointerDown(p);
            engine::UiSystem::pointerUp(p);
        } else if (input == "pointer_down") {
            engine::UiSystem::pointerDown(p);
        } else if (input == "pointer_up") {
            engine::UiSystem::pointerUp(p);
        } else if (input == "pointer_move") {
            engine::UiSystem::pointerMove(p);
        } else if (input == "scroll") {
            engine::UiSystem::scroll(p, e.value("steps", 0.0f));
        } else if (input == "set_pref") {
            // The type is kept because the state hash takes in a number and a text differently: 5
            // and "5" would not match.
            if (e["value"].is_string()) {
                engine::Prefs::setString(e["key"].get<std::string>(),
                                         e["value"].get<std::string>());
            } else {
                engine::Prefs::setInt(e["key"].get<std::string>(), e["value"].get<int>());
            }
        } else if (input == "screen") {
            engine::UiSystem::setScreenSize(e["w"].get<int>(), e["h"].get<int>());
        }
    }
}

// The comparison is made once; later calls return the stored result.
long long ReplayPlayer::finish() {
    if (!finished_) {
        finished_ = true;
        const long long frames = engine::Time::frameCount();
        if (frames != this->frames()) {
            // With 300 frames recorded and 280 played, frame 280 is noted. The final hashes are
            // not compared then, as they belong to different frames.
            noteDifference(std::min(frames, this->frames()));
        } else if (ReplayRecorder::hex(ReplayRecorder::stateHash(), 16) !=
                   doc_.value("final_hash", "")) {
            if (firstDifference_ == 0) {
                // The last frame's own hash tells whether it is the one that differs.
                noteDifference(frames);
            }
        }
    }
    return firstDifference_;
}

// Gives null for the frame when nothing differs. Before finish() has run, the last frame is not
// yet covered.
nlohmann::json ReplayPlayer::report() const {
    return {{"frames", engine::Time::frameCount()},
            {"matched", firstDifference_ == 0},
            {"first_differing_frame",
             firstDifference_ ? nlohmann::json(firstDifference_) : nlohmann::json()}};
}
