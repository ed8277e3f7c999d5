// The configuration records' encoding: field names as keys in field order, enumerations as
// integers, absent keys keep their values, unknown keys are ignored, wrong types are refused.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "framework/base_data.hpp"
#include "framework/common_data.hpp"
#include "framework/server_data_handler.hpp"

namespace {
// Checks how the configuration records are written to JSON and read back: which keys appear and in
// what order, what absent, unknown and ill-typed entries do, and what the fixed ad settings
// overwrite after reading. Parse() either returns a record or throws std::invalid_argument with a
// message that names the key. keysOf() takes ordered_json because the plain json type sorts its
// keys and would hide the field order.
std::vector<std::string> keysOf(const nlohmann::ordered_json& j) {
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    return keys;
}
}  // namespace

TEST(BaseDataEncoding, KeysAreTheFieldNamesInFieldOrder) {
    const auto j = BaseData::Defaults().toJson();
    EXPECT_EQ(
        keysOf(j),
        (std::vector<std::string>{
            "InterstitialAdsShowingType", "RewardedAdsShowingType",
            "BackupRotationalInterstitialAdsCount", "BackupRotationalRewardedAdsCount", "MenuAds",
            "VideoAds", "RewardVideoAds", "InterstitialAds", "Share", "RatePopUp", "SharePopUp",
            "AdsDelay", "isBannerAdAvailable", "isMiniBannerAdAvailable",
            "isAdaptiveBannerAdAvailable", "version", "isalterAds", "ExitGame", "exitPageAdType"}));
    EXPECT_EQ(keysOf(j["RatePopUp"]),
              (std::vector<std::string>{"isEnabled", "levelNumbers", "message", "Coins",
                                        "isNotNowButton"}));
    EXPECT_EQ(j["MenuAds"], nlohmann::ordered_json::parse("[2, 0]"));
    EXPECT_EQ(j["InterstitialAdsShowingType"], 1);
    EXPECT_EQ(
        keysOf(CommonData::Defaults().toJson()),
        (std::vector<std::string>{"MenuAd", "ExitPage", "MoreGames", "MiniMoreGames", "GifAd"}));
}

TEST(BaseDataEncoding, TheDefaultsSurviveWritingAndReading) {
    const BaseData d = BaseData::Defaults();
    const BaseData back = BaseData::Parse(d.toJson().dump());
    // Both sides go through toJson(), so a field that toJson() leaves out would go unnoticed here;
    // the key lists in the test above are what catch it, and a new field has to be added there.
    EXPECT_EQ(back.toJson(), d.toJson());
    CommonData c;
    // FromJson() fills a record handed to it instead of returning one. c is default-constructed,
    // so whatever sets Defaults() apart from that state has to come from the JSON.
    CommonData::FromJson(nlohmann::json::parse(CommonData::Defaults().toJson().dump()), c);
    EXPECT_EQ(c.toJson(), CommonData::Defaults().toJson());
}

TEST(BaseDataEncoding, AbsentKeysKeepTheInitialValuesAndUnknownKeysAreIgnored) {
    const BaseData d = BaseData::Parse(
        R"({"AdsDelay": {"AdToAdDelay": 12}, "NoSuchKey": [1, 2], "exitPageAdType": 2})");
    EXPECT_EQ(d.InterstitialAdsShowingType, ADSHOWINGTYPE::ROTATIONAL);
    EXPECT_EQ(d.RewardedAdsShowingType, ADSHOWINGTYPE::ROTATIONAL);
    EXPECT_TRUE(d.InterstitialAds.empty());
    // A nested object is merged key by key: AdToAdDelay becomes 12, while LevelFailedDelay, absent
    // from the same object, keeps its initial 0.
    EXPECT_FLOAT_EQ(d.AdsDelay.AdToAdDelay, 12);
    EXPECT_FLOAT_EQ(d.AdsDelay.LevelFailedDelay, 0);
    EXPECT_EQ(d.exitPageAdType, 2);
    EXPECT_EQ(d.version.armv7, "") << "a document without version leaves armv7 empty";
}

TEST(BaseDataEncoding, ADocumentThatIsNotARecordIsRefusedNamingTheKey) {
    // The second member is a piece of text the exception has to contain, with nested keys written
    // as parent.key. Several rows hold valid JSON whose number does not fit the field: 1e300 is
    // beyond a float and 3000000000 beyond a 32-bit int. The lower limits differ too: coins,
    // counts and delays may be 0, but level numbers start at 1, so the 0 in [5, 0] is refused.
    struct Case {
        const char* text;
        const char* mentions;
    } cases[] = {
        {"<html>captive portal</html>", "not JSON"},
        {"[1, 2, 3]", "document"},
        {R"({"InterstitialAds": [3, "two"]})", "InterstitialAds"},
        {R"({"InterstitialAds": [3, 99]})", "InterstitialAds"},
        {R"({"InterstitialAdsShowingType": 7})", "InterstitialAdsShowingType"},
        {R"({"RatePopUp": {"levelNumbers": "3,7"}})", "RatePopUp.levelNumbers"},
        {R"({"version": "1.0"})", "version"},
        {R"({"isalterAds": 1})", "isalterAds"},
        {R"({"AdsDelay": {"AdToAdDelay": "30"}})", "AdsDelay.AdToAdDelay"},
        {R"({"AdsDelay": {"LevelFailedDelay": -1}})",
         "AdsDelay.LevelFailedDelay: expected a number from 0"},
        {R"({"AdsDelay": {"AdToAdDelay": 1e300}})",
         "AdsDelay.AdToAdDelay: expected a number from 0"},
        {R"({"RatePopUp": {"Coins": -100}})", "RatePopUp.Coins: expected a whole number from 0"},
        {R"({"SharePopUp": {"Coins": 3000000000}})",
         "SharePopUp.Coins: expected a whole number from 0"},
        {R"({"SharePopUp": {"levelNumbers": [5, 0]}})",
         "SharePopUp.levelNumbers: expected a list of whole numbers from 1"},
        {R"({"BackupRotationalRewardedAdsCount": -2})",
         "BackupRotationalRewardedAdsCount: expected a whole number from 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            BaseData::Parse(c.text);
            // Reached only if Parse() returned; the failure is recorded and the loop goes on to
            // the remaining rows. An exception of another type would end the whole test, so errors
            // of the JSON library have to arrive here as std::invalid_argument.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
        }
    }
}

TEST(BaseDataEncoding, TheFixedAdSettingsOverrideTheDocument) {
    // Both values differ from the fixed settings, which shows that the settings replace what a
    // document says and do not just fill in absent keys.
    BaseData d = BaseData::Parse(R"({"InterstitialAds": [3, 1], "isBannerAdAvailable": false})");
    ServerDataHandler::ApplyFixedAdSettings(d);
    // The list is replaced as a whole and not extended: the document's two entries become four.
    const std::vector<ADS> four(4, ADS::ADMOB);
    EXPECT_EQ(d.InterstitialAds, four);
    EXPECT_EQ(d.RewardVideoAds, four);
    EXPECT_EQ(d.InterstitialAdsShowingType, ADSHOWINGTYPE::BACKUP_ROTATIONAL);
    EXPECT_EQ(d.RewardedAdsShowingType, ADSHOWINGTYPE::BACKUP_ROTATIONAL);
    EXPECT_EQ(d.BackupRotationalInterstitialAdsCount, 2);
    EXPECT_EQ(d.BackupRotationalRewardedAdsCount, 2);
    EXPECT_TRUE(d.isBannerAdAvailable && d.isMiniBannerAdAvailable &&
                d.isAdaptiveBannerAdAvailable);
}

TEST(BaseDataEncoding, ThePackagedCopyIsAValidDocument) {
    ServerDataHandler loader;
    // The folder has to be set before the read, so that the copy comes from the project's assets.
    loader.packageFolder = std::filesystem::path(LANERUSH_ASSET_DIR) / "framework";
    BaseData d;
    ASSERT_TRUE(loader.ReadPackagedCopy(d));
    // armv7 stays empty when a document has no version, so a value here shows that the file's
    // content reached the record.
    EXPECT_FALSE(d.version.armv7.empty());
    EXPECT_FLOAT_EQ(d.AdsDelay.AdToAdDelay, 30);
}
