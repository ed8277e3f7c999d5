#include "ads/slider_menu_ad_handler.hpp"

#include <algorithm>

SliderMenuAdHandler* SliderMenuAdHandler::Instance = nullptr;

void SliderMenuAdHandler::Awake() {
    Instance = this;
}

void SliderMenuAdHandler::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

SliderMenuAdHandler::GameFiles SliderMenuAdHandler::FilesOf(const std::string& package, int index,
                                                            const std::string& folder,
                                                            bool portrait) {
    const auto dot = package.rfind('.');
    const std::string name = dot == std::string::npos ? package : package.substr(dot + 1);
    // The addresses are fetched as configured: an https folder is not lowered to plain http.
    GameFiles f;
    f.picture = folder + name + (portrait ? ".jpg" : "_L.jpg");
    f.icon = folder + name + "_I.png";
    f.pictureFile = "AD" + std::to_string(index) + ".jpg";
    f.iconFile = "AD" + std::to_string(index) + "_I.png";
    return f;
}

bool SliderMenuAdHandler::CacheShown(bool online, bool isEnabled,
                                     const std::optional<std::vector<std::string>>& cached,
                                     int cachedVersion, int configuredVersion) {
    if (online && isEnabled) return cached.has_value() && cachedVersion == configuredVersion;
    return cached.has_value() && !cached->empty();
}

std::vector<std::string> SliderMenuAdHandler::Offered(const std::vector<std::string>& cached,
                                                      bool (*installed)(const std::string&)) {
    std::vector<std::string> out;
    for (const std::string& p : cached)
        if (!(installed && installed(p)) && std::find(out.begin(), out.end(), p) == out.end())
            out.push_back(p);
    return out;
}
