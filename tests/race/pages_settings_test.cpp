// The pages' settings files: the shipped ones hold the game's tables, and broken ones fall back
// to the built-in values with a log line.
#include <gtest/gtest.h>

#include <fstream>

#include "screens/page_settings.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_store.hpp"

namespace {

// The temporary stream closes at the end of the statement, so the text is on disk before the
// caller goes on to load it. An existing file of the same name is replaced.
void write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file) << text;
}

// Equality over three fields, for use inside EXPECT_TRUE. A failure therefore says that the offers
// differ, but not in which field.
bool sameOffers(const VehicleOffer& a, const VehicleOffer& b) {
    return a.price == b.price && a.testedVehicle == b.testedVehicle &&
           a.unlockedVehicle == b.unlockedVehicle;
}

TEST(PageSettingsFiles, ShippedFilesHoldTheBuiltInTables) {
    // The capture must exist before load runs, because the two log checks at the end are about the
    // lines load writes.
    LogCapture log;
    const PageSettings shipped = PageSettings::load(LANERUSH_ASSET_DIR);
    const PageSettings builtIn;
    EXPECT_EQ(shipped.carprices, builtIn.carprices);
    EXPECT_TRUE(sameOffers(shipped.firstOffer, builtIn.firstOffer));
    EXPECT_TRUE(sameOffers(shipped.secondOffer, builtIn.secondOffer));
    // This has to stop the test on a mismatch: the loop below uses one index for both lists.
    ASSERT_EQ(shipped.titles.size(), builtIn.titles.size());
    for (size_t i = 0; i < shipped.titles.size(); ++i) {
        EXPECT_EQ(shipped.titles[i].title, builtIn.titles[i].title);
        EXPECT_EQ(shipped.titles[i].rankUpText, builtIn.titles[i].rankUpText);
        EXPECT_EQ(shipped.titles[i].badge, builtIn.titles[i].badge);
    }
    EXPECT_EQ(shipped.overtakeTargetNext, builtIn.overtakeTargetNext);
    EXPECT_EQ(shipped.levelTargetNext, builtIn.levelTargetNext);
    EXPECT_EQ(shipped.vehicleTargetNext, builtIn.vehicleTargetNext);
    // These two are held against plain numbers, so changing the file and the built-in value
    // together would still fail here.
    EXPECT_EQ(shipped.missionReward, 200);
    EXPECT_EQ(shipped.videoCoins, 50);
    // Equal values alone prove little, since a missing or refused file also yields the built-in
    // tables. A log without errors and warnings shows that the files themselves were accepted.
    EXPECT_EQ(log.text().find("[error]"), std::string::npos) << log.text();
    EXPECT_EQ(log.text().find("[warning]"), std::string::npos) << log.text();
}

TEST(PageSettingsFiles, BrokenFilesKeepTheBuiltInValuesAndSaySo) {
    TempStore dir;
    const auto& f = dir.folder();
    // One file with a value of the wrong type, a good value and a key nobody knows. The bad entry
    // must fall back alone, without taking carousel_step with it.
    write(f / "garage.json", R"({"carprices": "cheap", "carousel_step": 800, "colour": 1})");
    write(f / "ranks.json", "{ not json");
    // The random limits are whole numbers, but 40 to 30 is an empty range. The step count of 0
    // lies just below the least allowed value of 1, and video_coins is the good value that must
    // survive.
    write(f / "rewards.json",
          R"({"overtake_target_next": [3, 5], "overtake_random_min": 40,
              "overtake_random_max": 30, "chest_prize_steps": 0, "video_coins": 75})");
    LogCapture log;
    const PageSettings s = PageSettings::load(f);
    const PageSettings builtIn;
    EXPECT_EQ(s.carprices, builtIn.carprices);
    EXPECT_FLOAT_EQ(s.carouselStep, 800) << "good values are still read";
    EXPECT_EQ(s.titles.size(), builtIn.titles.size());
    EXPECT_EQ(s.overtakeTargetNext, builtIn.overtakeTargetNext);
    // Both ends of the range go back together to 15 and 29. Keeping the file's 40 beside the
    // built-in 29 would leave the range upside down.
    EXPECT_EQ(s.overtakeRandomMin, 15);
    EXPECT_EQ(s.overtakeRandomMax, 29);
    EXPECT_EQ(s.chestPrizeSteps, 4);
    EXPECT_EQ(s.videoCoins, 75);
    const std::string text = log.text();
    for (const char* said :
         {R"(garage.json: "carprices" should be a list of whole numbers from 0)",
          "unknown key 'colour'", "ranks.json is not a JSON object",
          R"(rewards.json: "overtake_target_next" should be a map of targets)",
          "overtake_random_max", R"("chest_prize_steps" should be a whole number from 1)"})
        EXPECT_NE(text.find(said), std::string::npos) << said << "\n" << text;
}

TEST(PageSettingsFiles, PriceListsNeedOneSoundPricePerVehicle) {
    // The numbers of the first row below, which is the one list that should be taken over as
    // written.
    const std::vector<int> twelve{0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100};
    const struct {
        const char* name;
        const char* prices;
        bool taken;
    } cases[] = {
        {"one per vehicle", "[0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100]", true},
        {"the last vehicle missing", "[0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000]",
         false},
        {"a thirteenth price", "[0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 9]",
         false},
        {"a negative price", "[0, 100, 200, 300, -400, 500, 600, 700, 800, 900, 1000, 1100]",
         false},
        {"empty", "[]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Folder and log are new for each row, so neither a file nor a message from an earlier row
        // can decide the result.
        TempStore dir;
        write(dir.folder() / "garage.json", std::string(R"({"carprices": )") + c.prices + "}");
        LogCapture log;
        const PageSettings s = PageSettings::load(dir.folder());
        // A refused list is dropped whole: thirteen prices are not cut to twelve, and eleven are
        // not filled up.
        EXPECT_EQ(s.carprices, c.taken ? twelve : PageSettings{}.carprices);
        // Both sides are truth values, so this checks two things: a refused list is reported, and
        // an accepted one is not.
        EXPECT_EQ(
            log.text().find(R"(garage.json: "carprices" should be a list of)") != std::string::npos,
            !c.taken)
            << log.text();
    }
}

TEST(PageSettingsFiles, MissingFilesKeepTheBuiltInValues) {
    TempStore dir;
    LogCapture log;
    const PageSettings s = PageSettings::load(dir.folder());
    EXPECT_EQ(s.carprices, PageSettings{}.carprices);
    EXPECT_NE(log.text().find("garage.json is missing"), std::string::npos);
}

}  // namespace
