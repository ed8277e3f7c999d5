/*
 * Supplies the built-in promotion record and converts it to and from JSON. toJson builds the
 * nested objects from the inside out, and FromJson descends through the same keys with one
 * callback for each level. The key names are repeated in both, so a renamed or added field must be
 * changed in both places, or its value is lost when a record is written and read again.
 */
#include "framework/common_data.hpp"

#include <nlohmann/json.hpp>

#include "framework/json_fields.hpp"

using jsonfields::read;
using jsonfields::readObject;

// GifAd is not set and keeps empty strings, and the slider keeps isEnabled false and version 0
// although its folder and packages are filled in.
CommonData CommonData::Defaults() {
    CommonData d;
    d.MenuAd.excludeMenuAds = {"com.lanerush.nights", "com.lanerush.drift", "com.lanerush.trucks"};
    d.MenuAd.VantrelAd.Landscape_Link = "https://storage.lanerush.example.com/promo/menu_ad.jpg";
    d.MenuAd.VantrelAd.Portrait_Link = "https://storage.lanerush.example.com/promo/menu_ad.jpg";
    d.MenuAd.VantrelAd.PackageName = "com.lanerush.nights";
    d.ExitPage.Landscape_Link = "https://lanerush.example.com/exit";
    d.ExitPage.Portrait_Link = "https://lanerush.example.com/exit";
    d.MoreGames = "com.lanerush.nights";
    d.MiniMoreGames.folderLocation = "https://storage.lanerush.example.com/slider/";
    d.MiniMoreGames.miniGamesPkg = {"com.lanerush.nights", "com.lanerush.drift",
                                    "com.lanerush.trucks"};
    return d;
}

nlohmann::ordered_json CommonData::toJson() const {
    using nlohmann::ordered_json;
    // Keys come out in insertion order, so moving these statements changes the layout of the
    // written document.
    ordered_json j;
    ordered_json vantrel;
    vantrel["Landscape_Link"] = MenuAd.VantrelAd.Landscape_Link;
    vantrel["Portrait_Link"] = MenuAd.VantrelAd.Portrait_Link;
    vantrel["PackageName"] = MenuAd.VantrelAd.PackageName;
    ordered_json menu;
    menu["excludeMenuAds"] = MenuAd.excludeMenuAds;
    // Assignment copies, so vantrel has to be complete before it goes into menu, and menu before
    // it goes into the document.
    menu["VantrelAd"] = vantrel;
    j["MenuAd"] = menu;
    ordered_json exitPage;
    exitPage["Landscape_Link"] = ExitPage.Landscape_Link;
    exitPage["Portrait_Link"] = ExitPage.Portrait_Link;
    j["ExitPage"] = exitPage;
    j["MoreGames"] = MoreGames;
    ordered_json mini;
    mini["isEnabled"] = MiniMoreGames.isEnabled;
    mini["folderLocation"] = MiniMoreGames.folderLocation;
    mini["miniGamesPkg"] = MiniMoreGames.miniGamesPkg;
    mini["version"] = MiniMoreGames.version;
    j["MiniMoreGames"] = mini;
    ordered_json gif;
    gif["gameGifLink"] = GifAd.gameGifLink;
    gif["gamePackage"] = GifAd.gamePackage;
    gif["gameName"] = GifAd.gameName;
    j["GifAd"] = gif;
    return j;
}

// Values go straight into the record. If a later key is refused with an exception, the fields read
// before it keep their new values.
void CommonData::FromJson(const nlohmann::json& doc, CommonData& d) {
    const std::string top;
    jsonfields::requireObject(doc, top);
    readObject(doc, "MenuAd", top, [&](const nlohmann::json& o, const std::string& p) {
        read(o, "excludeMenuAds", p, d.MenuAd.excludeMenuAds);
        // The inner callback reads from v with path q. Using the outer o and p here would look for
        // the links one level too high, directly in MenuAd.
        readObject(o, "VantrelAd", p, [&](const nlohmann::json& v, const std::string& q) {
            read(v, "Landscape_Link", q, d.MenuAd.VantrelAd.Landscape_Link);
            read(v, "Portrait_Link", q, d.MenuAd.VantrelAd.Portrait_Link);
            read(v, "PackageName", q, d.MenuAd.VantrelAd.PackageName);
        });
    });
    readObject(doc, "ExitPage", top, [&](const nlohmann::json& o, const std::string& p) {
        read(o, "Landscape_Link", p, d.ExitPage.Landscape_Link);
        read(o, "Portrait_Link", p, d.ExitPage.Portrait_Link);
    });
    read(doc, "MoreGames", top, d.MoreGames);
    readObject(doc, "MiniMoreGames", top, [&](const nlohmann::json& o, const std::string& p) {
        read(o, "isEnabled", p, d.MiniMoreGames.isEnabled);
        read(o, "folderLocation", p, d.MiniMoreGames.folderLocation);
        read(o, "miniGamesPkg", p, d.MiniMoreGames.miniGamesPkg);
        read(o, "version", p, d.MiniMoreGames.version);
    });
    readObject(doc, "GifAd", top, [&](const nlohmann::json& o, const std::string& p) {
        read(o, "gameGifLink", p, d.GifAd.gameGifLink);
        read(o, "gamePackage", p, d.GifAd.gamePackage);
        read(o, "gameName", p, d.GifAd.gameName);
    });
}
