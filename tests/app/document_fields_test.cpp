// One wrong field in a shipped content or page-settings document: the log names the document,
// the key and what was expected, that field keeps its built-in value, and every other field of
// the document is read as shipped.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/game_content.hpp"
#include "engine/json_file.hpp"
#include "screens/page_settings.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_store.hpp"

namespace {

using nlohmann::json;

// Floats to four places, so that expected values can be written as decimals.
double rounded(float v) {
    // The value is widened before it is scaled, so the rounding happens in double. For example
    // 0.4f widens to about 0.400000006, times 1e4 rounds to 4000, and 4000 / 1e4 is the same
    // double as the literal 0.4 in the table.
    return std::round(static_cast<double>(v) * 1e4) / 1e4;
}
// A vector becomes a list [x, y, z], the same shape the documents use, so expected values can be
// copied from them.
json of(engine::Vector3 v) {
    return {rounded(v.x), rounded(v.y), rounded(v.z)};
}
// The documents write colours as "#rrggbb" text, but here they are four numbers with alpha last. A
// row therefore expects {1, 1, 1, 1} for opaque white.
json of(engine::Color c) {
    return {rounded(c.r), rounded(c.g), rounded(c.b), rounded(c.a)};
}

// The list order is kept, so an index in a summary pointer is the index in the document:
// "/vehicles/traffic/2" is the third traffic vehicle. Starting from `json::array()` makes an empty
// list come out as [] and not as null.
json vehicles(const std::vector<VehicleSpec>& list) {
    json out = json::array();
    for (const VehicleSpec& v : list)
        out.push_back({{"name", v.name},
                       {"style", v.style},
                       {"body", of(v.body)},
                       {"cabin", of(v.cabin)},
                       {"size", of(v.size)},
                       {"multiplier", rounded(v.multiplier)},
                       {"canovertake", v.canovertake}});
    return out;
}

// The floats go through `rounded`; `count` and `model` are compared exactly.
json burst(const GameContent::Burst& b) {
    return {{"count", b.count},
            {"speed", rounded(b.speed)},
            {"upward", rounded(b.upward)},
            {"lifetime", rounded(b.lifetime)},
            {"size", rounded(b.size)},
            {"gravity", rounded(b.gravity)},
            {"color", of(b.color)},
            {"model", b.model}};
}

json offer(const VehicleOffer& o) {
    return {{"price", o.price},
            {"tested_vehicle", o.testedVehicle},
            {"unlocked_vehicle", o.unlockedVehicle}};
}

// JSON object keys are texts, so the integer keys are converted: 2 -> 3 becomes {"2": 3}. Starting
// from `json::object()` keeps an empty map an object and not null.
json targets(const std::map<int, int>& m) {
    json out = json::object();
    for (auto [from, to] : m) out[std::to_string(from)] = to;
    return out;
}

// What the game took from the documents, under the documents' own keys.
json summary(const GameContent& c, const PageSettings& p) {
    // A field can only be checked if it is entered here, and a change that spills over into a
    // field left out would go unnoticed. Each top-level key gathers the values of one document, so
    // a new field belongs under its document's key, through `rounded` if it is a float.
    json j;
    // The road is reduced to its number of points and its first point, enough to tell which road
    // was taken. `front()` on an empty vector is undefined, so an empty road gives null instead.
    j["road"] = {{"points", c.controlPoints.size()},
                 {"first", c.controlPoints.empty() ? json() : of(c.controlPoints.front())}};
    j["levels"] = {{"missiontargets", c.missiontargets}};
    const auto& b = c.bodyPhysics;
    j["vehicles"] = {{"player", vehicles(c.playerVehicles)},
                     {"traffic", vehicles(c.traffic)},
                     {"track2", vehicles(c.track2)},
                     {"physics",
                      {{"player_mass", rounded(b.playerMass)},
                       {"traffic_mass", rounded(b.trafficMass)},
                       {"drag", rounded(b.drag)},
                       {"angular_drag", rounded(b.angularDrag)}}}};
    // Built as a list apart from the rest because the number of themes is known only at run time;
    // the same goes for the titles below.
    json themes = json::array();
    for (const ThemeSpec& t : c.themes)
        themes.push_back({{"name", t.name},
                          {"piece", t.piece},
                          {"fog", of(t.fog)},
                          {"background", of(t.background)}});
    // nlohmann::json turns a braced list into an object only if every element is a pair that
    // starts with a text. An entry with a third element or without a key would silently turn the
    // whole group into an array.
    j["scene"] = {
        {"camera",
         {{"view1", of(c.view1)},
          {"view2", of(c.view2)},
          {"field_of_view", rounded(c.fieldOfView)}}},
        {"player", {{"vertmultiplier", rounded(c.startMultiplier)}}},
        {"themes", themes},
        {"coins", {{"size", rounded(c.coinSize)}, {"color", of(c.coinColor)}}},
        {"crash",
         {{"sparks", burst(c.sparks)},
          {"debris", burst(c.debris)},
          {"flash",
           {{"alpha", rounded(c.crashFlashAlpha)}, {"seconds", rounded(c.crashFlashSeconds)}}}}}};
    // From here on the values come from `PageSettings`; those above come from `GameContent`.
    j["garage"] = {{"carprices", p.carprices},
                   {"carousel_ease", p.carouselEase},
                   {"carousel_step", rounded(p.carouselStep)},
                   {"initial_vehicle_index", p.initialCarSelIndex},
                   {"first_offer", offer(p.firstOffer)},
                   {"second_offer", offer(p.secondOffer)}};
    json titles = json::array();
    for (const RankTitle& t : p.titles)
        titles.push_back({{"title", t.title}, {"rank_up_text", t.rankUpText}, {"badge", t.badge}});
    j["ranks"] = {{"titles", titles}};
    j["rewards"] = {{"mission_reward", p.missionReward},
                    {"vehicle_target_next", targets(p.vehicleTargetNext)},
                    {"vehicle_target_first", p.vehicleTargetFirst},
                    {"overtake_target_next", targets(p.overtakeTargetNext)},
                    {"overtake_random_from", p.overtakeRandomFrom},
                    {"overtake_random_min", p.overtakeRandomMin},
                    {"overtake_random_max", p.overtakeRandomMax},
                    {"level_target_next", targets(p.levelTargetNext)},
                    {"video_coins", p.videoCoins},
                    {"chest_prize_step", p.chestPrizeStep},
                    {"chest_prize_steps", p.chestPrizeSteps},
                    {"video_keys", p.videoKeys}};
    return j;
}

// `pointer` and `summaryPointer` address different trees and need not have the same depth. The row
// that changes "/missiontargets/3" looks at "/levels/missiontargets", because one bad length makes
// the game drop the whole list.
struct FieldCase {
    const char* name;
    const char* file;     // under the asset folder
    const char* pointer;  // the field in the document
    json value;           // what it is set to; discarded: the key is removed
    const char* summaryPointer;
    json expected;  // what the game takes instead
    // Looked for as a substring of the log, so a row may give just the start of a message.
    const char* logged;
};

// Without this gtest would print the bytes of the struct in a failure.
void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.name;
}

// Both loaders read the same folder, so damage that a field of one does to the values of the other
// shows up in the comparison.
json summaryOf(const std::filesystem::path& folder) {
    return summary(GameContent::load(folder), PageSettings::load(folder));
}

class OneWrongField : public ::testing::TestWithParam<FieldCase> {};

// Two loads are compared, of the document as shipped and of the same document with one change. The
// expected summary is the first one with a single entry replaced, so any further difference fails
// the test without the table having to list the other fields.
TEST_P(OneWrongField, CostsOnlyThatField) {
    const FieldCase& c = GetParam();
    TempStore dir;
    const std::filesystem::path shippedFile = GameContent::defaultFolder() / c.file;
    const engine::JsonFile shipped = engine::readJsonFile(shippedFile);
    // Ends the test if the shipped document can't be read, since everything below is derived from
    // it.
    ASSERT_TRUE(shipped.ok()) << shippedFile;

    // The shipped document alone in a folder, then the same with the one field changed.
    const std::filesystem::path asShipped = dir.folder() / "shipped",
                                changed = dir.folder() / "changed";
    // `c.file` may hold a subfolder, as in "road/track.json", and an ofstream does not create
    // folders. For a plain file name the parent is the `shipped` or `changed` folder itself.
    std::filesystem::create_directories((asShipped / c.file).parent_path());
    std::filesystem::create_directories((changed / c.file).parent_path());
    // The stream is a temporary, so it is closed and flushed at the end of this statement, before
    // a loader opens the file. Both copies are written with `dump()`, which leaves the changed
    // field as the only difference between them.
    std::ofstream(asShipped / c.file) << shipped.doc.dump();
    json doc = shipped.doc;
    const json::json_pointer at(c.pointer);
    // A removed key is erased through its parent: "/traffic/3/canovertake" goes to "/traffic/3"
    // and erases "canovertake". `back()` is a text, so this works for keys of objects only;
    // erasing an element of a list this way would throw.
    if (c.value.is_discarded())
        doc[at.parent_pointer()].erase(at.back());
    else
        doc[at] = c.value;
    std::ofstream(changed / c.file) << doc.dump();

    // This load runs before `log` is made, so a message about the shipped document can't satisfy
    // the search at the end.
    json expected = summaryOf(asShipped);
    LogCapture log;
    const json got = summaryOf(changed);
    // Writing through a pointer creates a key that does not exist. A misspelt `summaryPointer`
    // therefore adds an entry that `got` lacks, and the comparison fails.
    expected[json::json_pointer(c.summaryPointer)] = c.expected;
    // Numbers compare by value whatever their JSON type, so an expected 60 matches 60.0. On
    // failure the diff is a patch from expected to got, which names just the paths that differ.
    EXPECT_EQ(got, expected) << json::diff(expected, got).dump(1);
    EXPECT_NE(log.text().find(c.logged), std::string::npos) << c.logged << "\n" << log.text();
}

// A discarded value can't come from a valid document, so it is free to mean "remove the key". Null
// would not do, being a value that a row could want to set.
const json kRemoved = json::value_t::discarded;

// How much is lost depends on the field. A bad number, colour or vector costs just itself, but a
// bad element of the level lengths, of a target map or of the road brings back the whole built-in
// list, map or road: one bad point gives the road of 81 points. A pointer may also add a key, as
// "/overtake_target_next/3x" does. List positions count from 0 in the pointers and in the messages
// alike, so "/traffic/2" is logged as "traffic[2]". The vehicle index runs from 0 to 11, while the
// offers number the same vehicles from 1 to 12.
INSTANTIATE_TEST_SUITE_P(
    Table, OneWrongField,
    ::testing::Values(
        // vehicles.json
        FieldCase{
            "multiplier a text", "vehicles.json", "/traffic/2/multiplier", "fast",
            "/vehicles/traffic/2/multiplier", 0.4,
            R"(vehicles.json: "traffic[2].multiplier" should be a number from 0 to 10, not "fast")"},
        FieldCase{
            "size out of range",
            "vehicles.json",
            "/player/1/size",
            {2.1, -1, 4.6},
            "/vehicles/player/1/size",
            {2, 1.5, 4.5},
            R"(vehicles.json: "player[1].size" should be [x, y, z] of numbers from 0.01 to 100)"},
        FieldCase{"canovertake missing", "vehicles.json", "/traffic/3/canovertake", kRemoved,
                  "/vehicles/traffic/3/canovertake", false, ""},
        FieldCase{
            "colour not a colour",
            "vehicles.json",
            "/track2/0/body",
            "red",
            "/vehicles/track2/0/body",
            {1, 1, 1, 1},
            R"(vehicles.json: "track2[0].body" should be a colour "#rrggbb" or "#rrggbbaa", not "red")"},
        FieldCase{"mass zero", "vehicles.json", "/physics/player_mass", 0,
                  "/vehicles/physics/player_mass", 0.3,
                  R"(vehicles.json: "physics.player_mass" should be a number from 0.001 to)"},
        FieldCase{"drag a list", "vehicles.json", "/physics/drag", json::array(),
                  "/vehicles/physics/drag", 0.3,
                  R"(vehicles.json: "physics.drag" should be a number from 0 to 100, not array)"},
        // scene.json
        FieldCase{
            "field of view out of range", "scene.json", "/camera/field_of_view", 500,
            "/scene/camera/field_of_view", 60,
            R"(scene.json: "camera.field_of_view" should be a number from 1 to 179, not 500)"},
        FieldCase{"fog a number",
                  "scene.json",
                  "/themes/1/fog",
                  12,
                  "/scene/themes/1/fog",
                  {1, 1, 1, 1},
                  R"(scene.json: "themes[1].fog" should be a colour)"},
        FieldCase{
            "coin colour too short",
            "scene.json",
            "/coins/color",
            "#12",
            "/scene/coins/color",
            {1, 0.82, 0.25, 1},
            R"(scene.json: "coins.color" should be a colour "#rrggbb" or "#rrggbbaa", not "#12")"},
        FieldCase{
            "negative spark count", "scene.json", "/crash/sparks/count", -3,
            "/scene/crash/sparks/count", 40,
            R"(scene.json: "crash.sparks.count" should be a whole number from 0 to 500, not -3)"},
        FieldCase{"flash seconds missing", "scene.json", "/crash/flash/seconds", kRemoved,
                  "/scene/crash/flash/seconds", 0.35, ""},
        // levels.json and the road
        FieldCase{
            "a level length not whole",
            "levels.json",
            "/missiontargets/3",
            2.5,
            "/levels/missiontargets",
            {330, 352, 374, 396, 418, 440},
            R"(levels.json: "missiontargets" should be a list of whole numbers from 1 to 1000000, not array)"},
        FieldCase{"no level lengths",
                  "levels.json",
                  "/missiontargets",
                  kRemoved,
                  "/levels/missiontargets",
                  {330, 352, 374, 396, 418, 440},
                  R"(levels.json: "missiontargets" is missing, should be a list of level lengths)"},
        FieldCase{"a road point a text",
                  "road/track.json",
                  "/points/4",
                  {0, "x", 0},
                  "/road",
                  {{"points", 81}, {"first", {0, 0, 0}}},
                  R"(road/track.json: "points[4]" should be [x, y, z] of numbers)"},
        // garage.json
        FieldCase{
            "negative offer price", "garage.json", "/first_offer/price", -100,
            "/garage/first_offer/price", 13000,
            R"(garage.json: "first_offer.price" should be a whole number from 0 to 2147483647, not -100)"},
        FieldCase{
            "vehicle index past the garage", "garage.json", "/initial_vehicle_index", 12,
            "/garage/initial_vehicle_index", 0,
            R"(garage.json: "initial_vehicle_index" should be a whole number from 0 to 11, not 12)"},
        FieldCase{
            "offer vehicle zero", "garage.json", "/second_offer/unlocked_vehicle", 0,
            "/garage/second_offer/unlocked_vehicle", 5,
            R"(garage.json: "second_offer.unlocked_vehicle" should be a whole number from 1 to 12)"},
        FieldCase{"carousel step a text", "garage.json", "/carousel_step", "wide",
                  "/garage/carousel_step", 1000,
                  R"(garage.json: "carousel_step" should be a number)"},
        // ranks.json
        FieldCase{"badge out of range", "ranks.json", "/titles/2/badge", 7, "/ranks/titles/2/badge",
                  1,
                  R"(ranks.json: "titles[2].badge" should be a whole number from 0 to 3, not 7)"},
        FieldCase{"title missing", "ranks.json", "/titles/3/title", kRemoved,
                  "/ranks/titles/3/title", "LICENCE HOLDER",
                  R"(ranks.json: "titles[3].title" is missing, should be a text)"},
        // rewards.json
        FieldCase{
            "keys a text", "rewards.json", "/video_keys", "three", "/rewards/video_keys", 3,
            R"(rewards.json: "video_keys" should be a whole number from 0 to 2147483647, not "three")"},
        FieldCase{"negative chest prize", "rewards.json", "/chest_prize_step", -25,
                  "/rewards/chest_prize_step", 25,
                  R"(rewards.json: "chest_prize_step" should be a whole number from 0 to)"},
        FieldCase{"a target a text",
                  "rewards.json",
                  "/level_target_next/3",
                  "five",
                  "/rewards/level_target_next",
                  {{"2", 3}, {"3", 5}, {"5", 7}, {"7", 3}},
                  R"(rewards.json: "level_target_next" should be a map of targets)"},
        FieldCase{"a target key not a number",
                  "rewards.json",
                  "/overtake_target_next/3x",
                  4,
                  "/rewards/overtake_target_next",
                  {{"3", 5}, {"5", 7}, {"7", 10}, {"10", 12}},
                  R"(rewards.json: "overtake_target_next" should be a map of targets)"},
        FieldCase{"mission reward missing", "rewards.json", "/mission_reward", kRemoved,
                  "/rewards/mission_reward", 200, ""}),
    [](const ::testing::TestParamInfo<FieldCase>& info) {
        // gtest allows only letters, digits and underscores in these names and requires them to be
        // unique. "size out of range" becomes "size_out_of_range", so two rows must differ in more
        // than punctuation.
        std::string name = info.param.name;
        // The cast below is needed because `isalnum` is undefined for negative values, which a
        // plain char can hold.
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

}  // namespace
