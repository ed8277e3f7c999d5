/*
 * Checks a JSON script up front, then plays it one step at a time from the per-frame update.
 * load() runs validStep() over the whole list, so runStep() can read the values without testing
 * their types again. Update() gives the current step one call per frame: false means call again
 * next frame, true moves on, and a failure goes through fail() into finish(). finish() is the
 * single end point, where the result is copied to the static last_, the finger is lifted and the
 * quit is requested. Once result_.finished is set, further updates do nothing.
 */
#include "app/script_runner.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <fstream>

#include "engine/ui.hpp"
#include "race/game_controller.hpp"
#include "screens/ui_manager.hpp"

ScriptRunner::Result ScriptRunner::last_;

namespace {

// A new kind needs an entry here, a value check in validStep() and a branch in runStep(). Without
// the check any value would pass, since ok starts true; without the branch the step would fail as
// unknown when its turn comes.
const char* const kKinds[] = {"set_pref",    "tap",       "hold", "release",
                              "wait_frames", "wait_page", "back", "expect"};

bool wholeNumber(const nlohmann::json& v, long long lo, long long hi) {
    return v.is_number_integer() && v.get<long long>() >= lo && v.get<long long>() <= hi;
}

// The object a "<page>/<path>" names: the page is one of the screens' page roots, or any
// root object of the scene; the rest is the path below it.
engine::GameObject* findByPath(const std::string& path, std::string& why) {
    // "Garage/Buy" splits into root "Garage" and rest "Buy". Without a slash the whole text is the
    // root, and the root object itself is returned.
    const auto slash = path.find('/');
    const std::string root = path.substr(0, slash);
    const std::string rest = slash == std::string::npos ? "" : path.substr(slash + 1);
    engine::GameObject* top = nullptr;
    // The UI's own screens come before scene roots of the same name. Hidden pages are found too;
    // whether the object is active is left to the callers.
    if (GameController::main && GameController::main->_ui)
        for (engine::GameObject* page : GameController::main->_ui->Screens)
            if (page && page->name == root) top = page;
    if (!top && engine::Runtime::currentOrNull()) {
        engine::Runtime::current().forEachObject([&](engine::GameObject& o) {
            if (!top && !o.isDestroying() && !o.transform().parent() &&
                o.residence() != engine::Residence::Template && o.name == root)
                top = &o;
        });
    }
    if (!top) {
        why = "there is no page '" + root + "'";
        return nullptr;
    }
    if (rest.empty()) return top;
    engine::Transform* t = top->transform().find(rest);
    if (!t) {
        why = "page '" + root + "' has no '" + rest + "'";
        return nullptr;
    }
    return t->gameObject();
}

}  // namespace

// Finds the one kind, then refuses foreign keys, then checks the value's shape. So {"tap": "A/B",
// "back": true} fails for having two kinds, and {"tap": "A/B", "timeout": 5} for a key that tap
// does not take.
bool ScriptRunner::validStep(const nlohmann::json& step, std::string& error) {
    if (!step.is_object() || step.empty()) {
        error = "a step is a JSON object with one of the step keys";
        return false;
    }
    std::string kind;
    for (const char* k : kKinds)
        if (step.contains(k)) {
            if (!kind.empty()) {
                error = "a step has one kind, this one has '" + kind + "' and '" + k + "'";
                return false;
            }
            kind = k;
        }
    if (kind.empty()) {
        error = "unknown step " + step.dump();
        return false;
    }
    for (const auto& [key, value] : step.items())
        if (key != kind && !(kind == "wait_page" && key == "timeout")) {
            error = "'" + kind + "' does not take '" + key + "'";
            return false;
        }
    const nlohmann::json& v = step[kind];
    bool ok = true;
    if (kind == "set_pref") {
        ok = v.is_object() && !v.empty();
        // When the value is not an object ok is already false, and the loop cannot turn it true
        // again. Numbers must fit 32 bits because runStep() reads them as int.
        for (const auto& [key, value] : v.items())
            ok = ok && !key.empty() &&
                 (value.is_string() || wholeNumber(value, INT32_MIN, INT32_MAX));
        if (!ok) error = "set_pref takes {\"KEY\": whole number or text, ...}";
    } else if (kind == "tap") {
        ok = v.is_string() && !v.get<std::string>().empty();
        if (!ok) error = "tap takes \"<page>/<button path>\"";
    } else if (kind == "hold" || kind == "wait_frames") {
        ok = wholeNumber(v, kind == "hold" ? 1 : 0, 1000000);
        if (!ok) error = kind + " takes a whole number of frames";
    } else if (kind == "wait_page") {
        ok = wholeNumber(v, 0, 99) &&
             (!step.contains("timeout") || wholeNumber(step["timeout"], 1, 1000000));
        if (!ok) error = "wait_page takes a page number (and a timeout in frames)";
    } else if (kind == "release" || kind == "back") {
        ok = v == true;
        if (!ok) error = kind + " takes true";
    } else if (kind == "expect") {
        // Exactly two keys, so a step with both pref and shown is refused. The type of equals
        // later decides whether runStep() reads the pref as text or as a number.
        ok = v.is_object() && v.size() == 2 && v.contains("equals") &&
             ((v.contains("pref") && v["pref"].is_string() &&
               (v["equals"].is_string() || v["equals"].is_number_integer())) ||
              (v.contains("shown") && v["shown"].is_string() && v["equals"].is_boolean()));
        if (!ok)
            error =
                "expect takes {\"pref\": KEY, \"equals\": V} or {\"shown\": PATH, \"equals\": "
                "true|false}";
    }
    return ok;
}

bool ScriptRunner::load(const std::filesystem::path& file, std::vector<nlohmann::json>& steps,
                        std::string& error, int& badStep) {
    badStep = 1;
    std::ifstream in(file);
    if (!in) {
        error = "cannot read the script " + file.string();
        return false;
    }
    const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_array()) {
        error = "the script " + file.string() + " is not a JSON list of steps";
        return false;
    }
    steps.clear();
    // Stops at the first bad step: one at index 2 is reported as step 3, and steps then holds the
    // two before it. An empty list is accepted, and Update() ends it in its first call with 0
    // steps done.
    for (size_t i = 0; i < doc.size(); ++i) {
        std::string why;
        if (!validStep(doc[i], why)) {
            error = "step " + std::to_string(i + 1) + ": " + why;
            badStep = static_cast<int>(i) + 1;
            return false;
        }
        steps.push_back(doc[i]);
    }
    return true;
}

nlohmann::json ScriptRunner::reportOf(const Result& r) {
    return {{"steps_done", r.stepsDone},
            {"failed_step", r.failedStep > 0 ? nlohmann::json(r.failedStep) : nlohmann::json()},
            {"reason", r.reason}};
}

// last_ is filled before the quit is requested, so the exit code can be taken from it. Lifting the
// finger keeps a hold that was cut short from leaving it down.
void ScriptRunner::finish() {
    result_.finished = true;
    last_ = result_;
    if (result_.failedStep > 0) {
        spdlog::error("script: step {} failed: {}", result_.failedStep, result_.reason);
    } else {
        spdlog::info("script: all {} steps done", result_.stepsDone);
    }
    engine::Input::setFingerDown(false);
    if (quitWhenDone) engine::Application::quit();
}

void ScriptRunner::failAt(int step, const std::string& reason) {
    // fail() derives the failed step from current_, so that is moved first: step 3 gives current_
    // 2, two steps done and failed step 3. A step below 1 counts as 1.
    current_ = static_cast<size_t>(std::max(1, step) - 1);
    result_.stepsDone = static_cast<int>(current_);
    fail(reason);
}

void ScriptRunner::fail(const std::string& reason) {
    if (result_.finished) return;
    result_.failedStep = static_cast<int>(current_) + 1;
    result_.reason = reason;
    finish();
}

// Completes at most one step per call, so the next step begins in the next frame at the earliest.
// frames_ holds how many calls the current step has already waited and returns to 0 when it is
// done.
void ScriptRunner::Update() {
    if (result_.finished) return;
    if (current_ >= steps_.size()) {
        finish();
        return;
    }
    if (!runStep(steps_[current_])) {
        if (!result_.finished) ++frames_;
        return;
    }
    if (result_.finished) return;
    ++result_.stepsDone;
    ++current_;
    frames_ = 0;
    if (current_ >= steps_.size()) finish();
}

bool ScriptRunner::tap(const std::string& path) {
    std::string why;
    engine::GameObject* o = findByPath(path, why);
    if (!o) {
        fail(why);
        return false;
    }
    auto* target = o->getComponent<engine::Selectable>();
    if (!target) {
        fail("'" + path + "' is not a button");
        return false;
    }
    if (!o->activeInHierarchy()) {
        fail("'" + path + "' is not on screen (it or a parent is hidden)");
        return false;
    }
    if (!target->interactable) {
        fail("'" + path + "' is not active (not interactable)");
        return false;
    }
    auto* rect = o->getComponent<engine::RectTransform>();
    const engine::ScreenRect r = rect ? engine::UiSystem::screenRect(*rect) : engine::ScreenRect{};
    const engine::Vector2 screen = engine::UiSystem::screenSize();
    const engine::Vector2 centre{r.x + r.w / 2, r.y + r.h / 2};
    if (r.w <= 0 || r.h <= 0 || centre.x < 0 || centre.y < 0 || centre.x >= screen.x ||
        centre.y >= screen.y) {
        fail("'" + path + "' is not on screen (its rect is empty or outside the screen)");
        return false;
    }
    // Something lying over the button would take a real press, so the target itself must be the
    // topmost hit. When nothing is returned the cover is reported as "a graphic".
    engine::Component* top = engine::UiSystem::hit(centre);
    if (top != target) {
        fail("'" + path + "' is covered by '" + (top ? top->gameObject()->name : "a graphic") +
             "'");
        return false;
    }
    engine::UiSystem::pointerDown(centre);
    engine::UiSystem::pointerUp(centre);
    return true;
}

bool ScriptRunner::runStep(const nlohmann::json& step) {
    if (step.contains("set_pref")) {
        for (const auto& [key, value] : step["set_pref"].items()) {
            if (value.is_string()) {
                engine::Prefs::setString(key, value.get<std::string>());
            } else {
                engine::Prefs::setInt(key, value.get<int>());
            }
            if (onSetPref) onSetPref(key, value);
        }
        return true;
    }
    if (step.contains("tap")) return tap(step["tap"].get<std::string>());
    if (step.contains("hold")) {
        // The finger goes down in the first call and up in the last: hold 3 waits with frames_ 0
        // and 1 and releases with frames_ 2.
        if (frames_ == 0) engine::Input::setFingerDown(true);
        if (frames_ + 1 < step["hold"].get<int>()) return false;
        engine::Input::setFingerDown(false);
        return true;
    }
    if (step.contains("release")) {
        engine::Input::setFingerDown(false);
        return true;
    }
    if (step.contains("wait_frames")) return frames_ >= step["wait_frames"].get<int>();
    if (step.contains("wait_page")) {
        const int page = step["wait_page"].get<int>();
        const UIManager* ui = GameController::main ? GameController::main->_ui : nullptr;
        if (ui && page < static_cast<int>(ui->Screens.size()) &&
            ui->Screens[static_cast<size_t>(page)] &&
            ui->Screens[static_cast<size_t>(page)]->activeInHierarchy())
            return true;
        const int timeout = step.value("timeout", defaultPageTimeout);
        // Tested after the page itself, so a page that appears in the very frame of the timeout
        // still counts.
        if (frames_ >= timeout)
            fail("page " + std::to_string(page) + " did not show within " +
                 std::to_string(timeout) + " frames");
        return false;
    }
    if (step.contains("back")) {
        engine::Input::pressBack();
        return true;
    }
    if (step.contains("expect")) {
        const nlohmann::json& e = step["expect"];
        const nlohmann::json& want = e["equals"];
        if (e.contains("shown")) {
            std::string why;
            engine::GameObject* o = findByPath(e["shown"].get<std::string>(), why);
            // A path that names nothing counts as not shown, so "equals": false also passes when
            // the object does not exist.
            const bool shown = o && o->activeInHierarchy();
            if (shown != want.get<bool>()) {
                fail("'" + e["shown"].get<std::string>() + "' is " +
                     (shown ? "shown" : "not shown"));
                return false;
            }
            return true;
        }
        const std::string key = e["pref"].get<std::string>();
        // Checked first because the getters' defaults could pass for stored values: a missing
        // number would equal an expected 0.
        if (!engine::Prefs::hasKey(key)) {
            fail("the store has no '" + key + "' (expected " + want.dump() + ")");
            return false;
        }
        nlohmann::json got = want.is_string() ? nlohmann::json(engine::Prefs::getString(key, ""))
                                              : nlohmann::json(engine::Prefs::getInt(key, 0));
        if (got != want) {
            fail("'" + key + "' is " + got.dump() + ", expected " + want.dump());
            return false;
        }
        return true;
    }
    fail("unknown step " + step.dump());
    return false;
}
