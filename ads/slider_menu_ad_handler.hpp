// The menu's promotion of the maker's other games: an icon button with the icon of one cached
// game picked at random, and the slider panel with one page per cached game. Which cache is
// shown: online with the slider switched on, only a finished cache of the configured version;
// otherwise any cache with at least one game. Each game's picture and icon are fetched from
// the configured folder and kept in the data folder by the game's position in the list.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/ui.hpp"

class SliderMenuAdHandler : public engine::Behaviour {
  public:
    static SliderMenuAdHandler* Instance;

    engine::GameObject* SliderMenuAd = nullptr;      // the slider panel
    engine::GameObject* SliderMenuAdIcon = nullptr;  // the icon button
    engine::RawImage* iconImage = nullptr;           // shows the icon on the button
    // Cached games that are not installed, in cache order, without repeats.
    std::vector<std::string> pkgs;
    int iconIndex = 0;

    // Fills `pkgs` from the cache (when it may be shown) and shows a random icon.
    void ShowMenuAdIcon();
    // Opens the slider panel when the cache may be shown.
    void ShowMenuAdSlider();
    // Opens the slider at the icon's game; the back key closes it.
    void OnIconClick();
    // Closes the slider and picks a new icon.
    void OnSliderAdClose();
    void ShowMoreGamesSideOff();
    // Picks a random offered game and puts its cached icon on the button (a resumable routine).
    engine::Routine LoadIcon();

    struct GameFiles {
        std::string picture, icon;          // remote addresses
        std::string pictureFile, iconFile;  // names in the persistent data folder
    };
    // Game i of the list: the text after the package's last "." names its files on the
    // storage ("<name>.jpg" for portrait games, "<name>_L.jpg" otherwise, "<name>_I.png"); they
    // are kept as "AD<i>.jpg" and "AD<i>_I.png".
    static GameFiles FilesOf(const std::string& package, int index, const std::string& folder,
                             bool portrait);
    // Whether the cache may be shown: online with the slider switched on, only a finished cache
    // of the configured version; otherwise any cache with at least one game.
    static bool CacheShown(bool online, bool isEnabled,
                           const std::optional<std::vector<std::string>>& cached, int cachedVersion,
                           int configuredVersion);
    // The cached games to offer: not installed, in cache order, each once.
    static std::vector<std::string> Offered(const std::vector<std::string>& cached,
                                            bool (*installed)(const std::string&));
    // Whether the device has a package installed; by default the native bridge answers (no
    // bridge: not installed).
    static bool (*IsGameAlreadyInstalled)(const std::string& package);
    static bool Installed(const std::string& package) { return IsGameAlreadyInstalled(package); }
    // The cached list the views show now, or nothing when the rule above says no.
    static std::optional<std::vector<std::string>> ShownCache();

    void Awake() override;
    void OnDestroy() override;
};
