/*
 * Fetches the configuration document and decides which record the game runs on. LoadServerData
 * tries the server first, then the packaged copy, and otherwise keeps the record already held.
 * Whichever wins, the fixed ad settings are written over it before the hub is told that loading is
 * done, so the ad walks work with those settings and not the document's.
 */
#include "framework/server_data_handler.hpp"

#include <spdlog/spdlog.h>

#include <fstream>
#include <sstream>

#include "framework/plugin_manager.hpp"

ServerDataHandler* ServerDataHandler::Instance = nullptr;

void ServerDataHandler::Awake() {
    Instance = this;
}

void ServerDataHandler::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void ServerDataHandler::ApplyFixedAdSettings(::BaseData& d) {
    d.InterstitialAdsShowingType = ADSHOWINGTYPE::BACKUP_ROTATIONAL;
    d.RewardedAdsShowingType = ADSHOWINGTYPE::BACKUP_ROTATIONAL;
    // With four entries in each list, positions 0 and 1 are the primary sources and 2 and 3 the
    // backups.
    d.BackupRotationalInterstitialAdsCount = 2;
    d.BackupRotationalRewardedAdsCount = 2;
    d.InterstitialAds = {ADS::ADMOB, ADS::ADMOB, ADS::ADMOB, ADS::ADMOB};
    d.RewardVideoAds = {ADS::ADMOB, ADS::ADMOB, ADS::ADMOB, ADS::ADMOB};
    d.isBannerAdAvailable = true;
    d.isMiniBannerAdAvailable = true;
    d.isAdaptiveBannerAdAvailable = true;
}

bool ServerDataHandler::ReadPackagedCopy(::BaseData& out) const {
    const auto file = packageFolder / (BaseDataFileName + ".txt");
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        spdlog::error("configuration: cannot read the packaged copy {}", file.string());
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    try {
        // Parse signals a bad document by throwing, which is turned into a false return here so
        // that the loading routine can carry on.
        out = ::BaseData::Parse(text.str());
        return true;
    } catch (const std::exception& e) {
        spdlog::error("configuration: the packaged copy {} is not a valid document: {}",
                      file.string(), e.what());
        return false;
    }
}

engine::Routine ServerDataHandler::LoadServerData() {
    const std::string url = PluginManager::Instance ? PluginManager::Instance->BaseDataURL : "";
    bool fromServer = false;
    {
        // The request is released when this step ends, whatever the outcome.
        auto request = engine::net::get(url, limits);
        co_await engine::wait::done(request);
        if (url.empty()) {
            // Nothing was asked of any server: the packaged copy is the plan, not a fallback.
            spdlog::info("configuration: no configuration address is set; using the packaged copy");
        } else if (request->isNetworkError()) {
            spdlog::warn("configuration: {} failed: {}; using the packaged copy", url,
                         request->error());
        } else if (request->failed()) {
            spdlog::warn("configuration: {} answered HTTP {}; using the packaged copy", url,
                         request->status());
        } else {
            try {
                // The assignment happens only after Parse has returned, so a bad reply leaves the
                // held record as it was.
                BaseData = ::BaseData::Parse(request->text());
                fromServer = true;
            } catch (const std::exception& e) {
                spdlog::warn(
                    "configuration: the reply of {} is not a valid document ({}); using "
                    "the packaged copy",
                    url, e.what());
            }
        }
    }
    if (fromServer) {
        configSource = "server";
    } else {
        ::BaseData packaged;
        // Read into a separate record first, so a failed read cannot disturb the configuration
        // being kept.
        if (ReadPackagedCopy(packaged)) {
            BaseData = std::move(packaged);
            configSource = "packaged";
        } else {
            spdlog::error("configuration: keeping the base scene's configuration");
        }
    }
    co_await engine::wait::nextFrame();
    // Must come after the source is chosen, since replacing BaseData would wipe these settings,
    // and before OnServerDataLoaded, so the hub finds them and isInitilized already set.
    ApplyFixedAdSettings(BaseData);
    isInitilized = true;
    if (PluginManager::Instance) PluginManager::Instance->OnServerDataLoaded();
}
