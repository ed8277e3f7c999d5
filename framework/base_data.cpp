/*
 * Supplies the built-in configuration values, writes a record as JSON and reads one back with
 * checks. toJson and FromJson spell out the same keys by hand, so a new field has to be added to
 * both to survive a round trip. Parse turns text into a document and passes it to FromJson, which
 * writes over a record that the caller provides. The jsonfields helpers do the work for each key,
 * and nested objects are read in callbacks that receive their own path.
 */
#include "framework/base_data.hpp"

#include <nlohmann/json.hpp>

#include "framework/json_fields.hpp"

using jsonfields::read;
using jsonfields::readEnum;
using jsonfields::readEnumList;
using jsonfields::readObject;

// Fields not set here keep their initializers: the rate pop-up, the banners and isalterAds stay
// off, the version and exit game strings stay empty and the backup counts stay 0.
BaseData BaseData::Defaults() {
    BaseData d;
    d.InterstitialAdsShowingType = ADSHOWINGTYPE::ROTATIONAL;
    d.RewardedAdsShowingType = ADSHOWINGTYPE::ROTATIONAL;
    d.MenuAds = {ADS::ADMOB, ADS::VANTREL};
    d.VideoAds = {ADS::VUNGLE, ADS::UNITY, ADS::ADMOB};
    d.RewardVideoAds = {ADS::VUNGLE, ADS::UNITY, ADS::ADMOB};
    d.InterstitialAds = {ADS::VUNGLE, ADS::UNITY, ADS::ADMOB};
    d.Share.FacebookShare = "https://share.lanerush.example.com/facebook";
    d.Share.WhatsAppShare = "https://share.lanerush.example.com/whatsapp";
    d.Share.TwitterShare = "https://share.lanerush.example.com/twitter";
    d.RatePopUp.levelNumbers = {3, 7, 10};
    d.RatePopUp.message = "Enjoying Lane Rush? Try Lane Rush Nights too!";
    d.RatePopUp.Coins = 100;
    d.SharePopUp.levelNumbers = {5, 8, 9};
    d.SharePopUp.message = "Share Lane Rush and race your friends in Lane Rush Nights!";
    d.SharePopUp.Coins = 100;
    d.AdsDelay.AdToAdDelay = 30;
    d.AdsDelay.LevelCompletedDelay = 1;
    d.AdsDelay.LevelFailedDelay = 1;
    return d;
}

nlohmann::ordered_json BaseData::toJson() const {
    using jsonfields::enumList;
    using nlohmann::ordered_json;
    // The ordered type keeps keys in the order they are inserted, where plain nlohmann::json would
    // sort them by name. The order of the statements below is therefore the order of keys in the
    // document.
    ordered_json j;
    // The number of the enumerator is stored, so ROTATIONAL is written as 1. Renumbering the
    // enumerations would change the meaning of documents already written.
    j["InterstitialAdsShowingType"] = static_cast<int>(InterstitialAdsShowingType);
    j["RewardedAdsShowingType"] = static_cast<int>(RewardedAdsShowingType);
    j["BackupRotationalInterstitialAdsCount"] = BackupRotationalInterstitialAdsCount;
    j["BackupRotationalRewardedAdsCount"] = BackupRotationalRewardedAdsCount;
    j["MenuAds"] = enumList(MenuAds);
    j["VideoAds"] = enumList(VideoAds);
    j["RewardVideoAds"] = enumList(RewardVideoAds);
    j["InterstitialAds"] = enumList(InterstitialAds);
    // Each inner pair starts with a string, so the library builds an object here and not an array
    // of arrays.
    j["Share"] = ordered_json{{"FacebookShare", Share.FacebookShare},
                              {"WhatsAppShare", Share.WhatsAppShare},
                              {"TwitterShare", Share.TwitterShare}};
    ordered_json rate;
    rate["isEnabled"] = RatePopUp.isEnabled;
    rate["levelNumbers"] = RatePopUp.levelNumbers;
    rate["message"] = RatePopUp.message;
    rate["Coins"] = RatePopUp.Coins;
    rate["isNotNowButton"] = RatePopUp.isNotNowButton;
    // The assignment copies the nested object, so its keys must all be set before this line. The
    // other nested objects follow the same pattern.
    j["RatePopUp"] = rate;
    ordered_json share;
    share["levelNumbers"] = SharePopUp.levelNumbers;
    share["message"] = SharePopUp.message;
    share["Coins"] = SharePopUp.Coins;
    j["SharePopUp"] = share;
    ordered_json delay;
    delay["AdToAdDelay"] = AdsDelay.AdToAdDelay;
    delay["LevelCompletedDelay"] = AdsDelay.LevelCompletedDelay;
    delay["LevelFailedDelay"] = AdsDelay.LevelFailedDelay;
    j["AdsDelay"] = delay;
    j["isBannerAdAvailable"] = isBannerAdAvailable;
    j["isMiniBannerAdAvailable"] = isMiniBannerAdAvailable;
    j["isAdaptiveBannerAdAvailable"] = isAdaptiveBannerAdAvailable;
    ordered_json v;
    v["armv7"] = version.armv7;
    v["x86"] = version.x86;
    j["version"] = v;
    j["isalterAds"] = isalterAds;
    ordered_json exitGame;
    exitGame["gameLink"] = ExitGame.gameLink;
    exitGame["gamePackage"] = ExitGame.gamePackage;
    j["ExitGame"] = exitGame;
    j["exitPageAdType"] = exitPageAdType;
    return j;
}

namespace {
// Counts, coins and level numbers are never negative; delays are seconds, up to a day.
constexpr long long kMaxCount = INT32_MAX;
// 24 * 60 * 60 = 86400.
constexpr float kMaxDelay = 86400;
}  // namespace

// Fields are written as they are read. If VideoAds is refused, for example, MenuAds has already
// been replaced, so a caller that needs all or nothing should read into a separate record and keep
// it only on success.
void BaseData::FromJson(const nlohmann::json& doc, BaseData& d) {
    const std::string top;
    jsonfields::requireObject(doc, top);
    // The last argument is the highest enumerator accepted: BACKUP_ROTATIONAL is 2, so 3 is
    // refused. An enumerator added after it needs this limit raised, here and in the next call.
    readEnum(doc, "InterstitialAdsShowingType", top, d.InterstitialAdsShowingType,
             ADSHOWINGTYPE::BACKUP_ROTATIONAL);
    readEnum(doc, "RewardedAdsShowingType", top, d.RewardedAdsShowingType,
             ADSHOWINGTYPE::BACKUP_ROTATIONAL);
    read(doc, "BackupRotationalInterstitialAdsCount", top, d.BackupRotationalInterstitialAdsCount,
         0, kMaxCount);
    read(doc, "BackupRotationalRewardedAdsCount", top, d.BackupRotationalRewardedAdsCount, 0,
         kMaxCount);
    // The limit of 10 also admits the run-time states NONE, LOADING and NEWREQUEST, so code that
    // walks these lists can meet them.
    readEnumList(doc, "MenuAds", top, d.MenuAds, ADS::NEWREQUEST);
    readEnumList(doc, "VideoAds", top, d.VideoAds, ADS::NEWREQUEST);
    readEnumList(doc, "RewardVideoAds", top, d.RewardVideoAds, ADS::NEWREQUEST);
    readEnumList(doc, "InterstitialAds", top, d.InterstitialAds, ADS::NEWREQUEST);
    readObject(doc, "Share", top, [&](const nlohmann::json& o, const std::string& p) {
        read(o, "FacebookShare", p, d.Share.FacebookShare);
        read(o, "WhatsAppShare", p, d.Share.WhatsAppShare);
        read(o, "TwitterShare", p, d.Share.TwitterShare);
    });
    readObject(doc, "RatePopUp", top, [&](const nlohmann::json& o, const std::string& p) {
        read(o, "isEnabled", p, d.RatePopUp.isEnabled);
        // Level numbers start at 1, while coins may be 0.
        read(o, "levelNumbers", p, d.RatePopUp.levelNumbers, 1, kMaxCount);
        read(o, "message", p, d.RatePopUp.message);
        read(o, "Coins", p, d.RatePopUp.Coins, 0, kMaxCount);
        read(o, "isNotNowButton", p, d.RatePopUp.isNotNowButton);
    });
    readObject(doc, "SharePopUp", top, [&](const nlohmann::json& o, const std::string& p) {
        read(o, "levelNumbers", p, d.SharePopUp.levelNumbers, 1, kMaxCount);
        read(o, "message", p, d.SharePopUp.message);
        read(o, "Coins", p, d.SharePopUp.Coins, 0, kMaxCount);
    });
    readObject(doc, "AdsDelay", top, [&](const nlohmann::json& o, const std::string& p) {
        read(o, "AdToAdDelay", p, d.AdsDelay.AdToAdDelay, 0, kMaxDelay);
        read(o, "LevelCompletedDelay", p, d.AdsDelay.LevelCompletedDelay, 0, kMaxDelay);
        read(o, "LevelFailedDelay", p, d.AdsDelay.LevelFailedDelay, 0, kMaxDelay);
    });
    read(doc, "isBannerAdAvailable", top, d.isBannerAdAvailable);
    read(doc, "isMiniBannerAdAvailable", top, d.isMiniBannerAdAvailable);
    read(doc, "isAdaptiveBannerAdAvailable", top, d.isAdaptiveBannerAdAvailable);
    readObject(doc, "version", top, [&](const nlohmann::json& o, const std::string& p) {
        read(o, "armv7", p, d.version.armv7);
        read(o, "x86", p, d.version.x86);
    });
    read(doc, "isalterAds", top, d.isalterAds);
    readObject(doc, "ExitGame", top, [&](const nlohmann::json& o, const std::string& p) {
        read(o, "gameLink", p, d.ExitGame.gameLink);
        read(o, "gamePackage", p, d.ExitGame.gamePackage);
    });
    // No range is given for this integer, so code that uses it has to cope with values it does not
    // know.
    read(doc, "exitPageAdType", top, d.exitPageAdType);
}

BaseData BaseData::Parse(const std::string& text) {
    // With exceptions off, malformed text yields a discarded value. It is turned into
    // std::invalid_argument below, so callers handle the same exception type for bad syntax and
    // bad fields.
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) throw std::invalid_argument("not JSON");
    // Starts from the initializers and not from Defaults(): the text "{}" gives an AdToAdDelay of
    // 0, not 30, and empty ad lists.
    BaseData d;
    FromJson(doc, d);
    return d;
}
