// Lasting progress: defaults, the lock string, vibration and the saved key-pickup time.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "race/game_controller.hpp"
#include "tests/support/temp_store.hpp"

using GC = GameController;

// Checks saved progress by going through GameController's static functions on one side and reading
// or writing engine::Prefs directly on the other, so both the values and the key names are pinned.
// gtest builds the fixture afresh for each test, which gives each its own TempStore; the defaults
// test depends on starting with nothing saved. The later tests write a raw string and read it back
// through the getter, or call the setter and look at the raw string.
class ProgressTest : public ::testing::Test {
  protected:
    TempStore store;
};

TEST_F(ProgressTest, FreshInstallGivesEveryDefault) {
    struct Case {
        const char* name;
        // std::function lets one table hold plain static functions next to lambdas that turn a
        // bool or a lock status into an int.
        std::function<int()> get;
        int expected;
    };
    // Lock status 0 means open and 1 means locked, so an unlock count of 1 agrees with vehicle 1
    // being the open one. Vehicle 31 is the last character of the lock string.
    const Case cases[] = {
        {"Coins", GC::Coins, 0},
        {"KeysAvailable", GC::KeysAvailable, 0},
        {"Rank", GC::Rank, 350},
        {"RankRateDispId", GC::RankRateDispId, 0},
        {"CurrentMissionId", GC::CurrentMissionId, 0},
        {"SelectedVehicle", GC::SelectedVehicle, 1},
        {"playertrack", GC::playertrack, 1},
        {"VibrateMode", [] { return int(GC::VibrateMode()); }, 1},
        {"M1_TargetCount", GC::M1_TargetCount, 1},
        {"M1_PreVehicleCount", GC::M1_PreVehicleCount, 1},
        {"M2_OvertakeCount", GC::M2_OvertakeCount, 0},
        {"M2_OvertakeTotal", GC::M2_OvertakeTotal, 3},
        {"M3_LevelCompleteCount", GC::M3_LevelCompleteCount, 0},
        {"M3_LevelCompleteTotal", GC::M3_LevelCompleteTotal, 2},
        {"GetVehicleUnlockCount", GC::GetVehicleUnlockCount, 1},
        {"lock of vehicle 1", [] { return int(GC::GetVehicleLockStatus(1)); }, 0},
        {"lock of vehicle 2", [] { return int(GC::GetVehicleLockStatus(2)); }, 1},
        {"lock of vehicle 31", [] { return int(GC::GetVehicleLockStatus(31)); }, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(c.get(), c.expected) << c.name;
}

TEST_F(ProgressTest, SettersStoreUnderTheirKeysUnchanged) {
    struct Case {
        std::function<void(int)> set;
        const char* key;
        int value;
    };
    const Case cases[] = {
        {GC::setCoins, "GCOins", -25},  // nothing is clamped on the way in
        {GC::setKeysAvailable, "GKeys", 4},
        {GC::setRank, "HDRank", -2},
        {GC::setRankRateDispId, "HDRate", 11},
        {GC::setCurrentMissionId, "CMissionId", 61},
        {GC::setSelectedVehicle, "SVeh", 12},
        {GC::setplayertrack, "CTrack", 2},
        {GC::setM1_TargetCount, "M1St", 3},
        {GC::setM1_PreVehicleCount, "M1Stotal", 2},
        {GC::setM2_OvertakeCount, "M2St", 7},
        {GC::setM2_OvertakeTotal, "M2Stotal", 6},
        {GC::setM3_LevelCompleteCount, "M3St", 1},
        {GC::setM3_LevelCompleteTotal, "M3Stotal", 4},
    };
    for (const auto& c : cases) {
        c.set(c.value);
        // The fallback 12345 is a value no row stores, so a setter writing under another key shows
        // up as a mismatch. Changing a key would cut players off from progress already saved under
        // it.
        EXPECT_EQ(engine::Prefs::getInt(c.key, 12345), c.value) << c.key;
    }
}

TEST_F(ProgressTest, UnlockAlwaysUnlocksAndKeepsTheLength) {
    const std::string def = GC::kDefaultLockString;
    struct Case {
        int vehicle;
        int status;
        std::string expected;
    };
    std::string fifth = def;
    // Vehicle numbers start at 1 and string positions at 0, so vehicle 5 is character 4.
    fifth[4] = '0';
    const Case cases[] = {
        {5, 1, fifth},               // the status argument does not lock
        {5, 0, fifth}, {1, 1, def},  // already unlocked: same string
        {0, 0, def},                 // outside the string: rewritten unchanged
        {32, 0, def},  {-3, 0, def},
    };
    for (const auto& c : cases) {
        // Without this, the unlock made by one row would still be in the string when the next row
        // compares against the default.
        engine::Prefs::deleteKey("VLockss");
        GC::SetVehicleLockStatus(c.vehicle, c.status);
        EXPECT_EQ(engine::Prefs::getString("VLockss"), c.expected) << "vehicle " << c.vehicle;
        EXPECT_EQ(engine::Prefs::getString("VLockss").size(), 31u);
    }
    engine::Prefs::deleteKey("VLockss");
    GC::SetVehicleLockStatus(5, 1);
    EXPECT_EQ(GC::GetVehicleLockStatus(5), 0);
    EXPECT_EQ(GC::GetVehicleLockStatus(4), 1);
    // Vehicle 1 is open by default and vehicle 5 was just opened, which makes two.
    EXPECT_EQ(GC::GetVehicleUnlockCount(), 2);
}

TEST_F(ProgressTest, VibrationIsOnOnlyForTheExactTextOne) {
    struct Case {
        const char* stored;
        bool expected;
    };
    // The comparison is on the whole text: " 1" is not trimmed, and "true" does not count as on.
    const Case cases[] = {{"1", true}, {"0", false}, {"true", false}, {"", false}, {" 1", false}};
    for (const auto& c : cases) {
        engine::Prefs::setString("HWR_V", c.stored);
        EXPECT_EQ(GC::VibrateMode(), c.expected) << '"' << c.stored << '"';
    }
    GC::setVibrateMode(true);
    EXPECT_EQ(engine::Prefs::getString("HWR_V"), "1");
    GC::setVibrateMode(false);
    EXPECT_EQ(engine::Prefs::getString("HWR_V"), "0");
}

TEST_F(ProgressTest, SavedTimeIsThePackedLocalFormAndMeasuresElapsedTime) {
    EXPECT_EQ(GC::GetTimeDifference().count(), 0) << "no key picked up yet";

    // 2024-01-01T00:00:00Z = 638396640000000000 ticks; local kind sets the top bit.
    const std::int64_t unixNanos = 1704067200LL * 1000000000LL;
    // The low 62 bits hold 100-nanosecond ticks counted from year 1 and the top two bits hold the
    // kind. Kind 2 is binary 10, so the sign bit is set and the packed number is negative.
    const std::int64_t packed = GC::PackLocalDateTime(unixNanos);
    EXPECT_LT(packed, 0);
    EXPECT_EQ(static_cast<std::uint64_t>(packed) >> 62, 2u);
    EXPECT_EQ(packed & ((std::int64_t{1} << 62) - 1), 638396640000000000LL);
    // The round trip is exact because this moment is a whole number of 100-nanosecond ticks.
    EXPECT_EQ(GC::UnpackDateTime(packed), unixNanos);

    GC::SaveCurrentTime();
    std::string text = engine::Prefs::getString("GameDateSav");
    // Stops the test here on an empty string, since the next check reads its first character.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text[0], '-');
    auto diff = GC::GetTimeDifference();
    EXPECT_GE(diff.count(), 0);
    EXPECT_LT(diff, std::chrono::seconds(5));

    // A pickup an hour ago.
    auto hourAgo = std::chrono::system_clock::now() - std::chrono::hours(1);
    // Writes the same decimal text that saving produces, so the reader is tested with a known age.
    // The 5 second tolerance below covers the time the test itself takes.
    engine::Prefs::setString(
        "GameDateSav",
        std::to_string(GC::PackLocalDateTime(
            std::chrono::duration_cast<std::chrono::nanoseconds>(hourAgo.time_since_epoch())
                .count())));
    EXPECT_NEAR(std::chrono::duration<double>(GC::GetTimeDifference()).count(), 3600.0, 5.0);
}

// Zero elapsed time is the answer for a missing, malformed or out-of-range value alike. "12abc"
// shows that a leading number is not enough, and the 23-digit value does not fit in 64 bits. "-1"
// parses, but with all bits set its tick part is 4611686018427387903, far too late to convert; "0"
// is year 1, far too early.
TEST_F(ProgressTest, UnreadableSavedTimeCountsAsNeverSaved) {
    // The last ones are numbers whose ticks lie outside what nanoseconds since 1970 can hold
    // in 64 bits (about the years 1678 to 2262), in either kind.
    for (const char* bad : {"", "yesterday", "12abc", "99999999999999999999999",
                            "9223372036854775807", "-9223372036854775808", "4611686018427387903",
                            "-1", "0", "3155378975999999999", "-6917529027641081857"}) {
        engine::Prefs::setString("GameDateSav", bad);
        EXPECT_EQ(GC::GetTimeDifference().count(), 0) << bad;
    }
}

TEST(RankTargets, HoldTheLadderInOrder) {
    // std::array compares element by element, and its type fixes the length at 21. The steps do
    // not simply rise (50 is followed by 25, then 20), so the order has to be kept as written.
    const std::array<int, 21> expected = {5,  5,  5,  5,  10, 10, 10, 10, 25, 50, 50,
                                          25, 25, 25, 20, 20, 20, 20, 30, 30, 30};
    EXPECT_EQ(GC::ranktargets, expected);
}
