/*
 * Runs the game without a window and turns the run into a JSON report. runAutoplay writes the
 * stored values, loads the content, sets up a Runtime with its helpers, steps it frame by frame
 * until a limit or a quit request, and then collects the results. A replay replaces the options'
 * seed, levels and stored values and rules out both the script and the recorder. Runs in one
 * process share the preference store, the game's statics and two variables kept here, the caught
 * signal and the last replay difference, so each run resets the statics and both variables before
 * it plays.
 */
#include "app/headless.hpp"

#include <spdlog/spdlog.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <limits>
#include <thread>

#include "app/game_content.hpp"
#include "app/game_scene.hpp"
#include "app/level_runner.hpp"
#include "app/replay_player.hpp"
#include "app/replay_recorder.hpp"
#include "app/script_runner.hpp"
#include "engine/engine.hpp"
#include "engine/net.hpp"
#include "engine/physics.hpp"
#include "engine/ui.hpp"
#include "framework/plugin_manager.hpp"
#include "framework/server_data_handler.hpp"
#include "platform/measurement_service.hpp"
#include "platform/url_opener.hpp"
#include "race/game_controller.hpp"
#include "screens/ui_manager.hpp"

namespace app {

namespace {

// Holds the number of the caught signal, 0 for none. The type is the one that the C and C++
// standards let a signal handler write to.
volatile std::sig_atomic_t gQuitSignal = 0;

// While the autopilot plays, SIGTERM and SIGINT end the run as a quit does: the frame loop
// stops, OnApplicationQuit runs and the report holds the levels played so far. The handler
// only sets flags (the quit request is a lock-free atomic); the earlier handlers come back
// when the run ends.
class QuitOnSignals {
  public:
    // The flag is cleared before the handlers go in, so a signal that arrives right after
    // installation is kept. The earlier actions are saved in term_ and int_ for the destructor.
    QuitOnSignals() {
        gQuitSignal = 0;
        struct sigaction sa {};
        sa.sa_handler = &onSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGTERM, &sa, &term_);
        sigaction(SIGINT, &sa, &int_);
    }
    ~QuitOnSignals() {
        sigaction(SIGTERM, &term_, nullptr);
        sigaction(SIGINT, &int_, nullptr);
    }
    // A copy would restore the saved handlers a second time, possibly over ones installed since,
    // so copying is ruled out.
    QuitOnSignals(const QuitOnSignals&) = delete;
    QuitOnSignals& operator=(const QuitOnSignals&) = delete;

  private:
    static void onSignal(int sig) {
        // The number is stored before the quit is requested, so it is already there when the frame
        // loop sees the request and the log line reads it.
        gQuitSignal = sig;
        engine::Application::quit();
    }
    struct sigaction term_ {};
    struct sigaction int_ {};
};

}  // namespace

nlohmann::json storeAsJson() {
    // Starting from an object makes an empty store come out as {} and not as null.
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, value] : engine::Prefs::store().all()) {
        if (const auto* i = std::get_if<std::int32_t>(&value)) {
            out[key] = *i;
        } else {
            // Whatever is not an integer is taken as a string; a store value of a third type would
            // make std::get throw.
            out[key] = std::get<std::string>(value);
        }
    }
    return out;
}

nlohmann::json startupReport() {
    const PluginManager* hub = PluginManager::Instance;
    if (!hub || hub->nextSceneAt < 0) return nullptr;
    const ServerDataHandler* loader = ServerDataHandler::Instance;
    nlohmann::json out;
    out["online"] = hub->isInternetAvailable;
    out["config_source"] = loader ? loader->configSource : "scene";
    out["version_gate"] = hub->versionGate.empty() ? "skipped" : hub->versionGate;
    // Seconds become milliseconds rounded to the nearest: 1.2346 s gives 1234.6, plus 0.5 is
    // 1235.1, cut to 1235.
    out["ms_to_game_scene"] = static_cast<long long>(hub->nextSceneAt * 1000.0f + 0.5f);
    // The data goes through text and back, so the block holds what a reader of the dumped document
    // would get. Without a loader it is null.
    out["base_data"] = loader ? nlohmann::json::parse(loader->BaseData.toJson().dump()) : nullptr;
    return out;
}

ScriptRunner* addScriptRunner(const RunOptions& o) {
    // The reset comes before the early return, so a run without a script cannot show the result of
    // an earlier one.
    ScriptRunner::resetLastResult();
    if (!o.script) return nullptr;
    std::vector<nlohmann::json> steps;
    std::string error;
    // The object is made before the script is read, so that a failed load has a runner to record
    // its step and error on. It must survive scene changes because the script plays on across
    // them.
    engine::GameObject* obj = engine::GameObject::create("ScriptRunner");
    engine::dontDestroyOnLoad(obj);
    auto* runner = obj->addComponent<ScriptRunner>();
    int badStep = 0;
    if (!ScriptRunner::load(*o.script, steps, error, badStep)) {
        runner->failAt(badStep, error);
        return runner;
    }
    runner->setSteps(std::move(steps));
    return runner;
}

namespace {
long long gReplayDifference = 0;

void applyReplayPrefs(const nlohmann::json& doc) {
    // The document is const, so the lookup cannot create the key and "prefs" has to be present.
    // Values are written over the current store, and keys that the recording does not name keep
    // what they had.
    for (const auto& [k, v] : doc["prefs"].items()) {
        if (v.is_string()) {
            engine::Prefs::setString(k, v.get<std::string>());
        } else {
            engine::Prefs::setInt(k, v.get<int>());
        }
    }
}
}  // namespace

long long lastReplayDifference() {
    return gReplayDifference;
}

void setReplayDifference(long long frame) {
    gReplayDifference = frame;
}

nlohmann::json runAutoplay(const RunOptions& o) {
    gReplayDifference = 0;
    std::unique_ptr<ReplayPlayer> player;
    if (o.replay) {
        player = std::make_unique<ReplayPlayer>(*o.replay);
        // Stored values are written before the Runtime exists and the first scene is loaded, so
        // start-up already sees them.
        applyReplayPrefs(*o.replay);
    } else {
        for (const auto& [k, v] : o.intPrefs) engine::Prefs::setInt(k, v);
        for (const auto& [k, v] : o.stringPrefs) engine::Prefs::setString(k, v);
    }
    const std::uint32_t seed = player ? (*o.replay)["seed"].get<std::uint32_t>() : o.seed;
    const int levels = player ? player->autoplay() : o.levels;
    if (player) {
        const auto& screen = (*o.replay)["screen"];
        // Only a two-element array changes the screen size; a recording without one plays at the
        // size already set.
        if (screen.is_array() && screen.size() == 2)
            engine::UiSystem::setScreenSize(screen[0].get<int>(), screen[1].get<int>());
    }

    // Declared outside the block below because the registered scene builders hold a reference to
    // it: the Runtime is destroyed first.
    GameContent content = GameContent::load(GameContent::defaultFolder());
    nlohmann::json report;
    {
        engine::Runtime rt(engine::Runtime::Options{seed});
        engine::PhysicsWorld physics(rt);
        // These statics outlive a Runtime, so a second run in the same process would otherwise
        // begin with the values of the first.
        GameController::ResetStatics();
        UIManager::ResetStatics();
        platform::UrlOpener::setLauncher(platform::UrlOpener::loggingLauncher());
        platform::MeasurementService::clearJournal();
        StartupSettings startup = o.startup;
        startup.adsUnattended = true;  // nobody closes an ad in a headless run
        registerScenes(content, startup);
        std::unique_ptr<ReplayRecorder> recorder;
        // A replay is not recorded again, even when the options name a record file.
        if (o.record && !player) {
            recorder = std::make_unique<ReplayRecorder>(seed, levels);
            rt.addSystem(recorder.get());
        }
        if (player) {
            player->addChecker(rt);
            player->addDriver();
        }
        ScriptRunner* script = player ? nullptr : addScriptRunner(o);
        if (script && recorder)
            script->onSetPref = [&recorder](const std::string& k, const nlohmann::json& v) {
                // A value that the script sets during play goes into the recording, so that a
                // replay, which has no script, can still apply it.
                recorder->setPref(k, v);
            };
        // A script that plays without the autopilot has its levels watched and reported, in
        // its replay too (the recording says so: a window's run has no watcher).
        const bool watchLevels = levels == 0 && (player ? (*o.replay).value("levels_watched", false)
                                                        : script != nullptr);
        LevelRunner* runner = nullptr;
        if (levels > 0 || watchLevels) {
            engine::GameObject* runnerObj = engine::GameObject::create("LevelRunner");
            engine::dontDestroyOnLoad(runnerObj);
            runner = runnerObj->addComponent<LevelRunner>();
            runner->levelsToPlay = levels;
            // In a replay the recorded input does the playing, so the runner only keeps the level
            // records.
            runner->drive = !player;
            runner->printLines = !o.quiet;
            runner->watchVideos = o.autopilotVideos;
            // Both playing: the script's end ends the run.
            if (script) runner->quitWhenDone = false;
            if (watchLevels) {
                // Only watching: it never leaves a page, stops the run or quits.
                runner->levelsToPlay = std::numeric_limits<int>::max();
                runner->drive = false;
                runner->quitWhenDone = false;
                runner->resultFrameCap = std::numeric_limits<int>::max();
                runner->maxFramesPerLevel = std::numeric_limits<long long>::max();
            }
        }
        engine::SceneManager::loadScene(kBaseScene);
        // A quit request left over from before would end the loop at its first check. It is
        // cleared before the signal handlers are installed, so a signal they catch still counts.
        engine::Application::clearQuitRequest();
        const QuitOnSignals quitOnSignals;
        if (player) player->addInput(rt);
        // A replay runs for exactly its recorded number of frames unless a quit comes first.
        // Otherwise the limit is one level's cap more than the levels need: 3 levels allow 4 caps,
        // while 0 or a negative number allows 1.
        const long long limit = player ? player->frames()
                                       : static_cast<long long>(std::max(levels, 0) + 1) *
                                             LevelRunner::kMaxFramesPerLevel;
        // The reference point for the waits in the loop: once the unscaled game time reads 2.5 s,
        // the frame waits until 2.5 s after this moment. A frame that is already late does not
        // wait.
        const auto started = std::chrono::steady_clock::now();
        for (long long f = 0; f < limit && !engine::Application::isQuitRequested(); ++f) {
            rt.step();
            // While start-up waits on the network, frames keep to the clock, so its time-outs
            // (game time) and the transfers' (real time) agree.
            if (engine::SceneManager::activeScene().buildIndex == kBaseScene &&
                engine::net::activeTransfers() > 0)
                std::this_thread::sleep_until(
                    started + std::chrono::duration<double>(engine::Time::unscaledTime()));
        }
        // A quit that the game, the script or the runner asked for leaves the flag at 0, so only a
        // signal is logged here.
        if (gQuitSignal != 0)
            spdlog::info("headless: signal {} after {} of {} levels; quitting", gQuitSignal,
                         runner ? runner->records.size() : 0, levels);
        report["startup"] = startupReport();
        if (script) {
            // An unfinished script is turned into a failure before its result is read, so the
            // report and the recording below carry the same verdict.
            if (!script->result().finished)
                script->fail("the run ended after " + std::to_string(engine::Time::frameCount()) +
                             " frames, before the script did");
            report["script"] = ScriptRunner::reportOf(script->result());
        }
        if (recorder) {
            // The Runtime has only a raw pointer to the recorder, so it is taken out before the
            // recording is closed and well before the unique_ptr frees it.
            rt.removeSystem(recorder.get());
            nlohmann::json doc =
                recorder->finish(script ? ScriptRunner::reportOf(script->result()) : nullptr,
                                 runner ? runner->boxedIn() : std::vector<bool>{});
            // The mark is read back where watchLevels is worked out, so that a replay of this file
            // gets a watching runner as well.
            if (watchLevels) doc["levels_watched"] = true;
            ReplayRecorder::write(doc, *o.record);
        }
        if (player) {
            gReplayDifference = player->finish();
            player->removeFrom(rt);
            report["replay"] = player->report();
            // No script runs during a replay, so the block is copied from the recording, and left
            // out when that has none.
            if ((*o.replay).contains("script") && !(*o.replay)["script"].is_null())
                report["script"] = (*o.replay)["script"];
            // The autopilot's verdicts come from the recording.
            const nlohmann::json& boxed = (*o.replay).value("boxed_in", nlohmann::json::array());
            // The loop stops at the shorter of the two lists: with 3 records and 2 recorded
            // verdicts, the third record keeps its own value. An entry that is not a boolean
            // counts as false.
            if (runner)
                for (size_t i = 0; i < runner->records.size() && i < boxed.size(); ++i)
                    runner->records[i].boxed_in = boxed[i].is_boolean() && boxed[i].get<bool>();
        }
        // The quit is delivered before the journal and the store are read, so events and values
        // that it produces are part of the report.
        rt.applicationQuit();
        // Every event the measurement services received, in order (none while offline).
        report["analytics"] = platform::MeasurementService::journal();

        report["levels"] = nlohmann::json::array();
        // Gives the loop an empty list to go over when there was no runner; "levels" then stays an
        // empty array.
        static const std::vector<LevelRecord> kNone;
        for (const auto& r : runner ? runner->records : kNone) {
            report["levels"].push_back({{"level", r.level},
                                        {"bonus", r.bonus},
                                        {"result", r.complete ? "complete" : "failed"},
                                        {"reason", r.reason},
                                        {"frames", r.frames},
                                        {"overtakes", r.overtakes},
                                        {"levelgainedcoins", r.levelgainedcoins},
                                        {"keys_collected", r.keys_collected},
                                        {"ads",
                                         {{"interstitials", r.interstitials},
                                          {"rewarded_shown", r.rewarded_shown},
                                          {"rewarded_paid", r.rewarded_paid}}},
                                        {"boxed_in", r.boxed_in},
                                        {"coins", r.coins},
                                        {"rank_title", r.rank_title}});
        }
    }
    report["prefs"] = storeAsJson();
    // A failed write is logged by writeReport and does not change what the caller gets back.
    if (o.report) writeReport(report, *o.report);
    return report;
}

std::string dumpJson(const nlohmann::json& document) {
    // Indents by two spaces and leaves non-ASCII characters unescaped. With the library's default
    // error handler, a string that is not valid UTF-8 would throw instead.
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool writeReport(const nlohmann::json& report, const std::filesystem::path& file) {
    std::ofstream out(file);
    if (out) out << dumpJson(report) << "\n";
    // Buffered text may reach the disk only at this point, so the stream is tested after closing.
    // That one test covers a failed open, a failed write and a failed flush.
    out.close();
    if (!out) {
        spdlog::error("cannot write the report to {}", file.string());
        return false;
    }
    return true;
}

}  // namespace app
