// The headless report of a fixed seed is stored under tests/app/reports/: a run must write the
// same file byte for byte, from the debug and the optimised build alike, so a change that is
// meant to be a speed-up cannot change a race unnoticed. Only the wall-clock time of a key
// pickup differs between runs; it is masked on both sides. A scripted run also keeps its
// recording, whose hash of every object's position after every frame shows the first frame
// where a run went another way, also after the report's last figure (a crashed car tumbling).
//
// A deliberate change of a race rule rewrites the stored files with scripts/stored-reports.sh
// in the same commit, which names the rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/headless.hpp"
#include "engine/components.hpp"
#include "engine/engine.hpp"
#include "race/game_controller.hpp"
#include "screens/ui_manager.hpp"
#include "tests/support/shipped_game.hpp"
#include "tests/support/temp_store.hpp"

namespace {

std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string maskWallClock(const std::string& report) {
    static const std::regex stamp(R"("GameDateSav": "-?[0-9]+")");
    return std::regex_replace(report, stamp, R"("GameDateSav": "<wall clock>")");
}

// The first line where the two texts differ, for the failure message.
std::string firstDifference(const std::string& want, const std::string& got) {
    std::istringstream a(want), b(got);
    std::string la, lb;
    for (int line = 1;; ++line) {
        bool moreA = static_cast<bool>(std::getline(a, la));
        bool moreB = static_cast<bool>(std::getline(b, lb));
        if (!moreA && !moreB) return "the texts differ only in line endings";
        if (la != lb || moreA != moreB)
            return "line " + std::to_string(line) + ": stored '" + (moreA ? la : "<end>") +
                   "', now '" + (moreB ? lb : "<end>") + "'";
    }
}

// The first run stores the language the system asks for, so the stored runs use the neutral
// locale whatever the environment outside says; the outer values come back afterwards.
class NeutralLocale {
  public:
    NeutralLocale() {
        for (const char* name : kNames) {
            const char* v = std::getenv(name);
            saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        setenv("LC_ALL", "C.UTF-8", 1);
        setenv("LANG", "C.UTF-8", 1);
        unsetenv("LC_MESSAGES");
    }
    ~NeutralLocale() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name, value->c_str(), 1);
            } else {
                unsetenv(name);
            }
        }
    }
    NeutralLocale(const NeutralLocale&) = delete;
    NeutralLocale& operator=(const NeutralLocale&) = delete;

  private:
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

struct StoredCase {
    const char* file;
    std::uint32_t seed;
    int levels;                    // autopilot levels; 0: the script alone plays
    int startMission;              // the stored level the run starts after; -1: left to the script
    const char* script = nullptr;  // under tests/app/reports/; its recording is stored too
    bool crashes = false;          // the run must hold a crash (a rewrite must not lose it)
};

// Keep in step with scripts/stored-reports.sh. The autopilot no longer crashes on its seeds;
// the scripted run holds the finger in the overtaking lane of level 11 until the car meets the
// oncoming traffic, then waits out the failed page with the car tumbling on the road.
const StoredCase kStored[] = {
    {"seed1_levels2.json", 1, 2, 0},
    {"seed4_levels2.json", 4, 2, 0},
    {"crash_seed70_level11.json", 70, 0, -1, "crash_seed70_level11.script.json", true},
};

std::filesystem::path storedFile(const std::string& name) {
    return std::filesystem::path(LANERUSH_SOURCE_DIR) / "tests" / "app" / "reports" / name;
}

// The first frame whose state hash differs between two recordings (8 hex digits per frame,
// from frame 1; one ends early: the frame after its last), or 0 when the hashes agree.
long long firstDifferingFrame(const std::string& want, const std::string& got) {
    const nlohmann::json a = nlohmann::json::parse(want, nullptr, false);
    const nlohmann::json b = nlohmann::json::parse(got, nullptr, false);
    if (!a.is_object() || !b.is_object()) return 0;
    const std::string ha = a.value("frame_hashes", ""), hb = b.value("frame_hashes", "");
    for (size_t i = 0; i < std::min(ha.size(), hb.size()); i += 8)
        if (ha.compare(i, 8, hb, i, 8) != 0) return static_cast<long long>(i / 8) + 1;
    return ha.size() == hb.size() ? 0
                                  : static_cast<long long>(std::min(ha.size(), hb.size()) / 8) + 1;
}

// Runs a stored case (the autopilot, or the script alone) and checks its report, and a
// script's recording, against the stored ones.
void expectStoredReport(const StoredCase& c) {
    SCOPED_TRACE(c.file);
    const std::filesystem::path stored = storedFile(c.file);
    const std::string want = readBytes(stored);
    ASSERT_FALSE(want.empty()) << "missing stored report " << stored;

    TempStore store;
    app::RunOptions o;
    o.levels = c.levels;
    o.seed = c.seed;
    o.quiet = true;
    if (c.startMission >= 0) o.intPrefs = {{"CMissionId", c.startMission}};
    o.report = store.folder() / "report.json";
    if (c.script) {
        o.script = storedFile(c.script);
        o.record = store.folder() / "run.replay.json";
    }
    {
        NeutralLocale locale;
        app::runAutoplay(o);
    }
    const std::string got = readBytes(*o.report);
    if (c.crashes) {
        const nlohmann::json doc = nlohmann::json::parse(got, nullptr, false);
        ASSERT_TRUE(doc.is_object() && doc["levels"].is_array()) << got;
        EXPECT_TRUE(std::any_of(doc["levels"].begin(), doc["levels"].end(),
                                [](const nlohmann::json& l) { return l["reason"] == "crash"; }))
            << "the run no longer crashes: " << doc["levels"];
    }

    EXPECT_EQ(maskWallClock(got), maskWallClock(want))
        << firstDifference(maskWallClock(want), maskWallClock(got))
        << "\nA speed-up must not change a race. If a race rule changed on purpose, rewrite "
           "the stored reports with scripts/stored-reports.sh and name the rule in the commit.";
    if (!c.script) return;

    const std::filesystem::path storedRun =
        stored.parent_path() / (stored.stem().string() + ".replay.json");
    const std::string wantRun = readBytes(storedRun);
    ASSERT_FALSE(wantRun.empty()) << "missing stored recording " << storedRun;
    const std::string gotRun = readBytes(*o.record);
    const long long frame = firstDifferingFrame(wantRun, gotRun);
    EXPECT_TRUE(gotRun == wantRun)
        << (frame > 0 ? "the state differs from frame " + std::to_string(frame)
                      : firstDifference(wantRun, gotRun));
}

// A race of the shipped game played the way the game tests play it: the finger held through
// overtakes (and what they set off), a pause and a resume, the gift box's chests.
class EarlierRace : protected ShippedGame {
  public:
    void play() {
        loadGameScene(1);
        ASSERT_NE(ui, nullptr);
        ASSERT_TRUE(rt.runUntil([&] { return ui->gameplaystart; }, 600));
        ui->PlayClick();
        engine::Input::setFingerDown(true);
        rt.run(240);
        engine::Input::setFingerDown(false);
        ui->PauseRace();
        rt.run(30);
        ui->ResumeRace();
        rt.run(60);
        ui->ShowScreen(UIManager::kGiftBox);
        for (engine::GameObject* chest : ui->chests) ui->OnClaimClick(chest);
        rt.run(60);
        engine::Input::reset();
    }
};

}  // namespace

TEST(StoredReport, AFixedSeedWritesTheStoredReportByteForByte) {
    engine::Log::initConsole();
    for (const StoredCase& c : kStored) expectStoredReport(c);
}

// Headless runs share a process with whatever ran before them (the test programs, a
// balancing pass): nothing a game leaves behind may change the next run.
TEST(StoredReport, AGameEarlierInTheSameProcessChangesNothing) {
    {
        EarlierRace race;
        race.play();
    }
    expectStoredReport(kStored[0]);
}
