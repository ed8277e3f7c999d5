// The scene-held half of the configuration: the maker's own menu promotion, the exit web page
// links, the store target of "more games", the slider of other games and the video promotion.
// Never fetched; encoded like BaseData (keys = field names, absent keys keep their values).
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

struct CommonData {
    struct VantrelAdData {
        std::string Landscape_Link;
        std::string Portrait_Link;
        std::string PackageName;
    };
    struct MenuAdData {
        std::vector<std::string> excludeMenuAds;
        VantrelAdData VantrelAd;
    };
    struct ExitPageData {
        std::string Landscape_Link;
        std::string Portrait_Link;
    };
    struct MiniMoreGamesData {
        bool isEnabled = false;
        std::string folderLocation;
        std::vector<std::string> miniGamesPkg;
        int version = 0;
    };
    struct GifAdData {
        std::string gameGifLink;
        std::string gamePackage;
        std::string gameName;
    };

    MenuAdData MenuAd;
    ExitPageData ExitPage;
    std::string MoreGames;
    MiniMoreGamesData MiniMoreGames;
    GifAdData GifAd;

    // The built-in default record (the template written by CreateDefaultServerJSON).
    static CommonData Defaults();

    nlohmann::ordered_json toJson() const;
    // Reads a document over `into` (absent keys keep their values). Throws
    // std::invalid_argument naming the key on a wrong type or when `doc` is not an object.
    static void FromJson(const nlohmann::json& doc, CommonData& into);
};
