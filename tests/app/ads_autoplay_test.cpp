// Headless runs over the stand-in ad network: the per-level ad counts of the report, the
// autopilot taking the video offers, and a network that never answers.
#include <gtest/gtest.h>

#include <fstream>

#include "app/headless.hpp"
#include "engine/engine.hpp"
#include "tests/support/temp_store.hpp"

namespace {

struct Totals {
    int interstitials = 0, shown = 0, paid = 0, levels = 0;
};

Totals totals(const nlohmann::json& report) {
    Totals t;
    for (const auto& l : report["levels"]) {
        ++t.levels;
        const auto& a = l.at("ads");
        t.interstitials += a.at("interstitials").get<int>();
        t.shown += a.at("rewarded_shown").get<int>();
        t.paid += a.at("rewarded_paid").get<int>();
    }
    return t;
}

}  // namespace

TEST(AdsAutoplay, TheReportShowsTheAdCadence) {
    struct Case {
        const char* name;
        const char* policy;  // nullptr: no ad network given (offline: no ads)
        bool videos;
        bool anyInterstitial, anyPaid;
    };
    const Case cases[] = {
        {"no ad network", nullptr, true, false, false},
        {"videos taken", R"({"latency_ms": 300})", true, true, true},
        {"videos not taken", R"({"latency_ms": 300})", false, true, false},
        {"network never answers", R"({"never_answer": true})", true, false, false},
    };
    engine::Log::initConsole();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempStore store;
        app::RunOptions o;
        o.levels = 2;
        o.seed = 2;
        o.quiet = true;
        o.intPrefs = {{"CMissionId", 2}};  // interstitials follow results from level 3 on
        o.autopilotVideos = c.videos;
        if (c.policy) {
            const auto file = store.folder() / "ads.json";
            std::ofstream(file) << c.policy;
            o.startup.adsPolicy = file;
        }
        const nlohmann::json r = app::runAutoplay(o);
        const Totals t = totals(r);
        EXPECT_EQ(t.levels, 2) << "every level was played: no ad kept a frame waiting";
        EXPECT_EQ(t.interstitials > 0, c.anyInterstitial);
        EXPECT_EQ(t.paid > 0, c.anyPaid);
        EXPECT_LE(t.paid, t.shown) << "a video pays at most once";
        if (!c.videos) {
            EXPECT_EQ(t.shown, 0);
        }
    }
}
