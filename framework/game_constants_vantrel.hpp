// The framework's fixed names: the local data file, key names of the device's key-value
// store used by several framework services, and the time endpoint.
#pragma once

#include <filesystem>
#include <string>

class GameConstants_Vantrel {
  public:
    // The persistent data folder followed by "/GameData.dat" (the data folder as it is now,
    // so a run that moves the folder, as tests do, still finds its own file).
    static std::filesystem::path LocalGameDataPath();

    static constexpr const char* MENUAD_DOWNLOADED = "last_download_time";
    static constexpr const char* GifAD_DOWNLOADED = "gif_last_download_time";
    static constexpr const char* INSTALLCOUNT_INCREASE = "CountIncreasedOnInstall";
    static constexpr const char* VantrelAd = "vantrel_ad";
    static constexpr const char* VantrelGifAd = "vantrel_gif_ad";
    static constexpr const char* PreviousAdPkg = "previous_pkg";
    static constexpr const char* PreviousGifAdPkg = "previous_gif_pkg";
    static constexpr const char* NOTIFICATION_IDS = "NotificationIds";
    static constexpr const char* LANGUAGE_INDEX = "LanguageIndex";
    static constexpr const char* RATED = "RATED";

    // The time endpoint (path "/time.php" on the game's server). The host is a setting: empty
    // until the base scene sets it, and empty means the game has no time server.
    static std::string DATE_TIME_URL;
};
