// A vehicles document with a very long traffic list: the road keeps a bounded number of
// vehicles and the log says how many were dropped.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "app/game_content.hpp"
#include "engine/engine.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_store.hpp"

// Writes a vehicles.json holding the row's number of identical cars in each list, loads it through
// GameContent::load, then compares the list sizes and the log with what the row expects. Each row
// gets its own scratch folder and log capture, so one row's messages cannot satisfy another's
// check.
TEST(GameContentLoad, LongVehicleListsAreCutAtLoad) {
    struct Case {
        std::size_t traffic, track2;
        std::size_t keptTraffic, keptTrack2;
        bool logged;
    };
    // The middle row sits exactly on both limits: a full list must load whole and without the
    // message, which catches a bound that is off by one.
    const Case cases[] = {
        {1000, 3, GameContent::kMaxTraffic, 3, true},
        {GameContent::kMaxTraffic, GameContent::kMaxTrack2, GameContent::kMaxTraffic,
         GameContent::kMaxTrack2, false},
        {5, 1000, 5, GameContent::kMaxTrack2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.traffic);
        TempStore scratch;
        nlohmann::json doc;
        const nlohmann::json car = {{"style", "sedan"}, {"multiplier", 0.4}};
        doc["traffic"] = nlohmann::json::array();
        doc["track2"] = nlohmann::json::array();
        for (std::size_t i = 0; i < c.traffic; ++i) doc["traffic"].push_back(car);
        for (std::size_t i = 0; i < c.track2; ++i) doc["track2"].push_back(car);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // load reads it.
        std::ofstream(scratch.folder() / "vehicles.json") << doc.dump();
        LogCapture log;
        const GameContent content = GameContent::load(scratch.folder());
        EXPECT_EQ(content.traffic.size(), c.keptTraffic);
        EXPECT_EQ(content.track2.size(), c.keptTrack2);
        EXPECT_EQ(log.text().find("are dropped") != std::string::npos, c.logged) << log.text();
        // The text checked below spells out 1000, so it must change together with the first row's
        // count.
        if (c.traffic > GameContent::kMaxTraffic) {
            EXPECT_NE(log.text().find("lists 1000 traffic vehicles"), std::string::npos);
        }
    }
}
