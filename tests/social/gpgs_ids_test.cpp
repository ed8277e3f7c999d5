// The game-services identifiers' document: a wrong entry is logged with the document and the
// key and left out; the other identifiers are read as written.
#include "social/gpgs_ids.hpp"

#include <gtest/gtest.h>

#include "tests/support/log_capture.hpp"

namespace {

// The identifiers are static, so each Load has to replace what the previous case left. The second
// case shows it: achievement_a was read as "1" just before, then comes as a number, and only
// achievement_b may remain.
TEST(GPGSIdsFile, AWrongEntryCostsOnlyThatEntry) {
    struct Case {
        const char* name;
        const char* text;
        const char* board;
        std::map<std::string, std::string> achievements;
        // Looked for as a part of the log, so other lines may stand around it. It includes the
        // document name given to Load and the full key, such as "achievements.first".
        const char* logged;
    } cases[] = {
        {"as written",
         R"({"leaderboard_best_score": "b", "achievements": {"achievement_a": "1"}})",
         "b",
         {{"achievement_a", "1"}},
         ""},
        {"an id a number",
         R"({"leaderboard_best_score": "b", "achievements": {"achievement_a": 1, "achievement_b": "2"}})",
         "b",
         {{"achievement_b", "2"}},
         R"(ids.json: "achievements.achievement_a" should be a text, not 1)"},
        {"a name without its prefix",
         R"({"leaderboard_best_score": "b", "achievements": {"first": "1", "achievement_b": "2"}})",
         "b",
         {{"achievement_b", "2"}},
         R"(ids.json: "achievements.first" should be named "achievement_...")"},
        {"the board a list",
         R"({"leaderboard_best_score": [], "achievements": {"achievement_b": "2"}})",
         "",
         {{"achievement_b", "2"}},
         R"(ids.json: "leaderboard_best_score" should be a text, not array)"},
        {"no achievements",
         R"({"leaderboard_best_score": "b"})",
         "b",
         {},
         R"(ids.json: "achievements" is missing, should be an object of texts)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so a message logged by an earlier one cannot satisfy this
        // one's check.
        LogCapture log;
        GPGSIds::Load(nlohmann::json::parse(c.text), "ids.json");
        EXPECT_EQ(GPGSIds::leaderboard_best_score, c.board);
        EXPECT_EQ(GPGSIds::achievements, c.achievements);
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << c.logged << "\n" << log.text();
    }
    // Replaces the last case's identifiers, so that later tests in the same process do not start
    // with its "b".
    GPGSIds::Load(nlohmann::json::object(), "ids.json");
}

}  // namespace
