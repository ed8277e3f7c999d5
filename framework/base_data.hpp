// The fetched half of the configuration: ad networks and timing, the rate and share
// invitations, the published version, the exit page's game and the share links. Read and
// written as one JSON object whose keys are the field names, in this order; enumerations are
// integers; a key that is absent keeps the field's initial value and unknown keys are ignored.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "framework/ad_types.hpp"

struct BaseData {
    struct ShareLinks {
        std::string FacebookShare;
        std::string WhatsAppShare;
        std::string TwitterShare;
    };
    struct RatePopUpData {
        bool isEnabled = false;
        std::vector<int> levelNumbers;
        std::string message;
        int Coins = 0;
        bool isNotNowButton = false;
    };
    struct SharePopUpData {
        std::vector<int> levelNumbers;
        std::string message;
        int Coins = 0;
    };
    struct AdsDelayData {
        float AdToAdDelay = 0;
        float LevelCompletedDelay = 0;
        float LevelFailedDelay = 0;
    };
    struct VersionData {
        std::string armv7;
        std::string x86;
    };
    struct ExitGameData {
        std::string gameLink;
        std::string gamePackage;
    };

    ADSHOWINGTYPE InterstitialAdsShowingType = ADSHOWINGTYPE::ROTATIONAL;
    ADSHOWINGTYPE RewardedAdsShowingType = ADSHOWINGTYPE::ROTATIONAL;
    int BackupRotationalInterstitialAdsCount = 0;
    int BackupRotationalRewardedAdsCount = 0;
    std::vector<ADS> MenuAds;
    std::vector<ADS> VideoAds;
    std::vector<ADS> RewardVideoAds;
    std::vector<ADS> InterstitialAds;
    ShareLinks Share;
    RatePopUpData RatePopUp;
    SharePopUpData SharePopUp;
    AdsDelayData AdsDelay;
    bool isBannerAdAvailable = false;
    bool isMiniBannerAdAvailable = false;
    bool isAdaptiveBannerAdAvailable = false;
    VersionData version;
    bool isalterAds = false;
    ExitGameData ExitGame;
    int exitPageAdType = 0;

    // The built-in default document's values (the template for the server and the package).
    static BaseData Defaults();

    // The record as its document.
    nlohmann::ordered_json toJson() const;
    // Reads a document over `into`: absent keys keep what `into` holds. Throws
    // std::invalid_argument naming the key when a present key has the wrong type or an
    // enumeration value outside its range, or when `doc` is not an object.
    static void FromJson(const nlohmann::json& doc, BaseData& into);
    // A whole record from document text (keys absent from it keep the initial values).
    // Throws std::invalid_argument when the text is not such a document.
    static BaseData Parse(const std::string& text);
};
