// The menu's promotion of the maker's other games: which cached games the icon button and the
// slider show, and where each game's picture and icon are fetched from and kept.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/engine.hpp"

class SliderMenuAdHandler : public engine::Behaviour {
  public:
    static SliderMenuAdHandler* Instance;

    // Cached games that are not installed, in cache order, without repeats.
    std::vector<std::string> pkgs;
    int iconIndex = 0;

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

    void Awake() override;
    void OnDestroy() override;
};
