// The headless report of a fixed seed is stored under tests/app/reports/: a run must write the
// same file byte for byte, from the debug and the optimised build alike, so a change that is
// meant to be a speed-up cannot change a race unnoticed. Only the wall-clock time of a key
// pickup differs between runs; it is masked on both sides.
//
// A deliberate change of a race rule rewrites the stored files with scripts/stored-reports.sh
// in the same commit, which names the rule.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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
    int levels;
    int startMission;  // the stored level the run starts after
};

// Keep in step with scripts/stored-reports.sh. The second one has a crash, so tumbling bodies
// on the road are covered too.
const StoredCase kStored[] = {
    {"seed1_levels2.json", 1, 2, 0},
    {"seed4_levels2.json", 4, 2, 0},
};

// Runs a stored case with the autopilot and checks its report against the stored one.
void expectStoredReport(const StoredCase& c) {
    SCOPED_TRACE(c.file);
    const std::filesystem::path stored =
        std::filesystem::path(LANERUSH_SOURCE_DIR) / "tests" / "app" / "reports" / c.file;
    const std::string want = readBytes(stored);
    ASSERT_FALSE(want.empty()) << "missing stored report " << stored;

    TempStore store;
    app::RunOptions o;
    o.levels = c.levels;
    o.seed = c.seed;
    o.quiet = true;
    o.intPrefs = {{"CMissionId", c.startMission}};
    o.report = store.folder() / "report.json";
    {
        NeutralLocale locale;
        app::runAutoplay(o);
    }
    const std::string got = readBytes(*o.report);

    EXPECT_EQ(maskWallClock(got), maskWallClock(want))
        << firstDifference(maskWallClock(want), maskWallClock(got))
        << "\nA speed-up must not change a race. If a race rule changed on purpose, rewrite "
           "the stored reports with scripts/stored-reports.sh and name the rule in the commit.";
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
