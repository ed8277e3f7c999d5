// The game-services handler over the stand-in: sign-in purposes, reports, and the cloud copy
// of the local data file reconciled with the local one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/engine.hpp"
#include "framework/game_constants_vantrel.hpp"
#include "framework/game_data_handler.hpp"
#include "framework/plugin_manager.hpp"
#include "framework/text_reader.hpp"
#include "platform/game_services.hpp"
#include "social/google_play_games_handler.hpp"
#include "social/gpgs_ids.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_store.hpp"

namespace {

using Handler = GooglePlayGamesHandler;
using Services = platform::GameServices;

// The services object is one shared instance that outlives each test, so it is reset both before
// and after. The store is declared ahead of the runtime, which makes it the first to be built and
// the last to go. The three pointers are filled in by SetUp and never deleted here.
class GooglePlayGamesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Log::initConsole();
        services.reset();
        // These identifiers are what the tests compare with: the leaderboard page has to open for
        // "board_best".
        GPGSIds::Load({{"leaderboard_best_score", "board_best"},
                       {"achievements", {{"achievement_first_overtake", "ach_1"}}}},
                      "test");
        // A one-row text table, tab-separated: the key "Internet Not Available" reads as
        // "~offline", which is how a test recognises the hub's offline toast.
        engine::GameObject::create("TextReader")
            ->addComponent<Localization::TextReader>()
            ->LoadText("KEY\tEnglish\nInternet Not Available\t~offline\n");
        hub = engine::GameObject::create("PluginManager")->addComponent<PluginManager>();
        data = engine::GameObject::create("GameDataHandler")->addComponent<GameDataHandler>();
        handler = engine::GameObject::create("Games")->addComponent<Handler>();
        rt.run(2);
        hub->isInternetAvailable = true;  // after the hub's own (offline) start-up
    }
    void TearDown() override { services.reset(); }
    // Runs frames until the handler's callbacks have come back.
    void settle() { rt.run(3); }
    // Puts text into the cloud directly, past the handler, so a test can store a copy the handler
    // itself would not write, such as broken JSON. The sign-in comes first and the pump last, so
    // the copy is in place before the handler looks. The Success policy and the signed-in service
    // stay as they are afterwards.
    void writeCloud(const std::string& text) {
        Services::SavedGameMetadata meta{"GameName", true, 0};
        services.setSignInPolicy(Services::SignInStatus::Success);
        services.Authenticate(nullptr);
        services.CommitUpdate(meta, std::vector<std::uint8_t>(text.begin(), text.end()), nullptr);
        services.pump();
    }
    // Reads the saved game back in two steps, opening it and then reading its bytes from within
    // the open callback. The text starts as "<unread>", so a read that never came back differs
    // from a copy that is empty.
    std::string cloudText() {
        std::string text = "<unread>";
        services.OpenWithAutomaticConflictResolution(
            "GameName", Services::DataSource::ReadCacheOrNetwork,
            Services::ConflictStrategy::UseMostRecentlySaved,
            [&](Services::SavedGameStatus, const Services::SavedGameMetadata& meta) {
                services.ReadBinaryData(meta, [&](Services::SavedGameStatus, auto bytes) {
                    text.assign(bytes.begin(), bytes.end());
                });
            });
        // The read is only asked for once the open has answered, so a single pump need not deliver
        // both. The callbacks write to the local text, which is why the pumping happens before the
        // return.
        for (int i = 0; i < 3; ++i) services.pump();
        return text;
    }

    TempStore store;
    engine::Runtime rt;
    Services& services = Services::instance();
    PluginManager* hub = nullptr;
    GameDataHandler* data = nullptr;
    Handler* handler = nullptr;
};

// Nobody is signed in at first, so asking for a page signs the player in and then shows it, which
// is why isSignIn is checked after the leaderboard call.
TEST_F(GooglePlayGamesTest, SignInPurposesShowTheirPagesOnlyOnline) {
    hub->ShowLeaderboard();
    settle();
    EXPECT_TRUE(handler->isSignIn);
    ASSERT_EQ(services.shownPages().size(), 1u);
    EXPECT_EQ(services.shownPages()[0].kind, "leaderboard");
    EXPECT_EQ(services.shownPages()[0].leaderboardId, "board_best");
    hub->ShowAcheivments();
    settle();
    ASSERT_EQ(services.shownPages().size(), 2u);
    EXPECT_EQ(services.shownPages()[1].kind, "achievements");

    hub->isInternetAvailable = false;
    hub->ShowLeaderboard();
    settle();
    EXPECT_EQ(services.shownPages().size(), 2u);
    EXPECT_EQ(hub->toasts.back(), "~offline");
    // The count is taken after the leaderboard's offline toast, so any further toast from the
    // start-up sign-in would show as a difference.
    const size_t toasts = hub->toasts.size();
    hub->GoogleSignInOnStart();  // silent: no toast
    settle();
    EXPECT_EQ(hub->toasts.size(), toasts);
}

// The handler's isSignIn and the service's own authentication are separate states. The first call
// sets the flag without opening a page, the second clears only the flag, and the third sets it
// again.
TEST_F(GooglePlayGamesTest, GoogleSignInTogglesBetweenSignOutAndASilentSignIn) {
    hub->GoogleSignIn();
    settle();
    EXPECT_TRUE(handler->isSignIn);
    EXPECT_TRUE(services.shownPages().empty());
    hub->GoogleSignIn();
    settle();
    EXPECT_FALSE(handler->isSignIn);
    EXPECT_TRUE(services.IsAuthenticated()) << "the service itself stays signed in";
    hub->GoogleSignIn();
    settle();
    EXPECT_TRUE(handler->isSignIn);

    // The flag is true at this point, so the check below shows that a cancelled sign-in clears it
    // and does not merely leave it unset.
    services.setSignInPolicy(Services::SignInStatus::Canceled);
    handler->SignIn(Handler::SignInType::NONE);
    settle();
    EXPECT_FALSE(handler->isSignIn);
}

// Of the scores 120 and 80 the best stays 120 while last becomes 80. Progress keeps the larger of
// 40 and 10, and at 40 the achievement is still locked. Steps add up instead: 2 + 3 = 5.
TEST_F(GooglePlayGamesTest, ScoresKeepTheBestAndAchievementsUnlockAtAHundred) {
    hub->GoogleSignInOnStart();
    settle();
    hub->PushScoreToLeaderboard("board_best", 120);
    hub->PushScoreToLeaderboard("board_best", 80);
    hub->UnlockAchievment("ach_1");
    handler->ReportProgress("ach_2", 40);
    handler->ReportProgress("ach_2", 10);  // progress never goes back
    handler->IncrementAchievement("ach_3", 2);
    handler->IncrementAchievement("ach_3", 3);
    settle();
    EXPECT_EQ(services.scores()["board_best"]["best"], 120);
    EXPECT_EQ(services.scores()["board_best"]["last"], 80);
    EXPECT_EQ(services.achievements()["ach_1"]["unlocked"], true);
    EXPECT_EQ(services.achievements()["ach_2"]["progress"], 40.0);
    EXPECT_EQ(services.achievements()["ach_2"]["unlocked"], false);
    EXPECT_EQ(services.achievements()["ach_3"]["steps"], 5);

    hub->isInternetAvailable = false;  // offline reports are dropped
    // 500 would beat the stored 120, so an unchanged best means the report did not get through.
    hub->PushScoreToLeaderboard("board_best", 500);
    settle();
    EXPECT_EQ(services.scores()["board_best"]["best"], 120);
}

// A stored value of the wrong type counts as 0 and is logged: "half" gives way to 40, and the list
// [1] becomes 0 + 2 = 2 steps. For ach_4 the larger of 30.5 and 20 stays, and its 2 steps survive
// a report that concerns only progress.
TEST_F(GooglePlayGamesTest, StoredRecordsOfAnotherTypeCountAsNoProgressYet) {
    hub->GoogleSignInOnStart();
    settle();
    // An output stream does not create directories, so the folder has to exist first. The stream
    // is a temporary that closes at the end of its statement, so the file is complete before the
    // reports below.
    std::filesystem::create_directories(services.folder());
    std::ofstream(services.folder() / "achievements.json")
        << R"({"ach_2": {"progress": "half", "unlocked": false},
              "ach_3": {"steps": [1], "unlocked": false},
              "ach_4": {"progress": 30.5, "steps": 2, "unlocked": false}})";
    LogCapture log;
    handler->ReportProgress("ach_2", 40);
    handler->IncrementAchievement("ach_3", 2);
    handler->ReportProgress("ach_4", 20);  // the stored 30.5 stays
    settle();
    EXPECT_EQ(services.achievements()["ach_2"]["progress"], 40.0);
    EXPECT_EQ(services.achievements()["ach_3"]["steps"], 2);
    EXPECT_EQ(services.achievements()["ach_4"]["progress"], 30.5);
    EXPECT_EQ(services.achievements()["ach_4"]["steps"], 2);
    for (const char* said : {R"("ach_2.progress" should be a number from 0 to 100, not "half")",
                             R"("ach_3.steps" should be a whole number from 0)"})
        EXPECT_NE(log.text().find(said), std::string::npos) << said << "\n" << log.text();
}

// The two records differ in one flag each: only the cloud's has level 5 completed and only the
// local one is rated. The flags found afterwards therefore tell which record was taken.
TEST_F(GooglePlayGamesTest, TheCloudCopyIsReconciledWithTheLocalOne) {
    ::GameData cloudRecord;
    cloudRecord.isLevel_5_Completed = true;
    ::GameData localRecord;
    localRecord.isRated = true;
    struct Case {
        const char* name;
        bool cloud, local;
        bool wantRated, wantLevel5;  // the record in memory afterwards
        bool wantCloudRated;         // what the cloud holds afterwards
    };
    const Case cases[] = {
        {"neither: a new record both ways", false, false, false, false, false},
        {"local only: uploaded", false, true, true, false, true},
        {"cloud only (a new device): taken over, nothing uploaded", true, false, false, true,
         false},
        {"both: the local copy wins", true, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both stored copies are removed so that each case starts only with those it names, not
        // with what the case before it uploaded or saved.
        std::filesystem::remove_all(services.folder());
        std::filesystem::remove(GameConstants_Vantrel::LocalGameDataPath());
        if (c.cloud) writeCloud(cloudRecord.ToJsonText());
        if (c.local) {
            ASSERT_TRUE(
                data->SetLocalData(GameConstants_Vantrel::LocalGameDataPath(), localRecord));
        }
        // The record in memory and the initialized flag also outlast a case. Clearing them makes
        // the checks below speak for this run of Initialize().
        data->GameData.reset();
        handler->isInitialized = false;
        handler->Initialize(Handler::SignInType::CLOUD_DATA);
        rt.run(6);
        EXPECT_TRUE(handler->isInitialized);
        ASSERT_TRUE(data->GameData);
        EXPECT_EQ(data->GameData->isRated, c.wantRated);
        EXPECT_EQ(data->GameData->isLevel_5_Completed, c.wantLevel5);
        const std::string cloud = cloudText();
        ASSERT_FALSE(cloud.empty());
        EXPECT_EQ(::GameData::FromJsonText(cloud).isRated, c.wantCloudRated);
        // The local file holds the record in memory.
        EXPECT_EQ(data->getLocalGameData(GameConstants_Vantrel::LocalGameDataPath()),
                  data->GameData->ToJsonText());
    }
}

// Same set-up as the case with both copies, except that the cloud's text does not parse. The local
// record has to stay in memory and also replace the broken text in the cloud.
TEST_F(GooglePlayGamesTest, ABrokenCloudCopyNeverReplacesAGoodLocalOne) {
    ::GameData localRecord;
    localRecord.isRated = true;
    writeCloud("{not json");
    ASSERT_TRUE(data->SetLocalData(GameConstants_Vantrel::LocalGameDataPath(), localRecord));
    LogCapture log;
    handler->Initialize(Handler::SignInType::CLOUD_DATA);
    rt.run(6);
    ASSERT_TRUE(data->GameData);
    EXPECT_TRUE(data->GameData->isRated);
    EXPECT_TRUE(::GameData::FromJsonText(cloudText()).isRated) << "the good copy is uploaded";
}

TEST_F(GooglePlayGamesTest, SavedGameNamesCannotLeaveTheCloudFolder) {
    // Signed in first, so that a refusal below is about the name and not about a missing sign-in.
    services.Authenticate(nullptr);
    for (const char* name : {"../escape", "a/b", "", "..", "."}) {
        SCOPED_TRACE(name);
        // Starts as Success, so an open whose callback never runs fails the check too.
        Services::SavedGameStatus got = Services::SavedGameStatus::Success;
        services.OpenWithAutomaticConflictResolution(
            name, Services::DataSource::ReadCacheOrNetwork,
            Services::ConflictStrategy::UseMostRecentlySaved,
            [&](Services::SavedGameStatus s, const auto&) { got = s; });
        services.pump();
        EXPECT_EQ(got, Services::SavedGameStatus::BadInputError);
        // CommitUpdate takes its metadata from the caller, so a name can reach it without passing
        // through an open. It has to refuse the same names by itself.
        Services::SavedGameMetadata forged{name, true, 0};
        services.CommitUpdate(forged, {1, 2},
                              [&](Services::SavedGameStatus s, const auto&) { got = s; });
        services.pump();
        EXPECT_EQ(got, Services::SavedGameStatus::BadInputError);
    }
    // "../escape" taken from the cloud folder would land in its parent, so that is where the check
    // looks.
    EXPECT_FALSE(std::filesystem::exists(services.folder().parent_path() / "escape.json"));
}

}  // namespace
