/*
 * Promotes cached games through an icon button and a slider panel. ShowMenuAdIcon takes the list
 * from ShownCache, adds the games that Offered lets through to pkgs and starts LoadIcon, which
 * picks one and puts its picture on the button. A tap opens the panel at that game and registers a
 * back action; closing removes the action and picks again. Two numberings are in play: iconIndex
 * counts within pkgs, while the files are numbered by position in the full cached list.
 */
#include "ads/slider_menu_ad_handler.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "ads/slider_view_vantrel.hpp"
#include "engine/app.hpp"
#include "engine/picture_store.hpp"
#include "framework/game_data_handler.hpp"
#include "framework/plugin_manager.hpp"
#include "framework/server_data_handler.hpp"
#include "framework/stack_manager.hpp"
#include "framework/vantrel_lib_handler_vantrel.hpp"

SliderMenuAdHandler* SliderMenuAdHandler::Instance = nullptr;

namespace {
// The icon's name among the run-time pictures.
constexpr const char* kIconPicture = "slider_icon";
constexpr const char* kStackOwner = "SliderMenuAd";
}  // namespace

void SliderMenuAdHandler::Awake() {
    Instance = this;
}

void SliderMenuAdHandler::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

// The folder is joined as it stands, so it must bring its own trailing separator. For package
// "a.b.puzzle", index 2 and folder "F/", a landscape game gets "F/puzzle_L.jpg" and
// "F/puzzle_I.png", kept as "AD2.jpg" and "AD2_I.png". A package without a dot is used whole.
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
    // With version 3 cached and 4 configured, this refuses the cache online, yet the same list is
    // shown offline if it holds a game. A finished but empty list passes here and fails below.
    if (online && isEnabled) return cached.has_value() && cachedVersion == configuredVersion;
    return cached.has_value() && !cached->empty();
}

std::vector<std::string> SliderMenuAdHandler::Offered(const std::vector<std::string>& cached,
                                                      bool (*installed)(const std::string&)) {
    std::vector<std::string> out;
    // A null installed function counts every game as not installed. The search in out keeps the
    // first of any repeats, which preserves cache order.
    for (const std::string& p : cached)
        if (!(installed && installed(p)) && std::find(out.begin(), out.end(), p) == out.end())
            out.push_back(p);
    return out;
}

// The bridge is looked up on each call, so this pointer can be set before the bridge exists.
bool (*SliderMenuAdHandler::IsGameAlreadyInstalled)(const std::string&) =
    [](const std::string& package) {
        return VantrelLibHandler_Vantrel::Instance &&
               VantrelLibHandler_Vantrel::Instance->IsGameAlreadyInstalled(package);
    };

std::optional<std::vector<std::string>> SliderMenuAdHandler::ShownCache() {
    const GameDataHandler* data = GameDataHandler::Instance;
    if (!data || !data->GameData) return std::nullopt;
    const bool online = PluginManager::Instance && PluginManager::Instance->isInternetAvailable;
    const auto* mini = ServerDataHandler::Instance
                           ? &ServerDataHandler::Instance->CommonData.MiniMoreGames
                           : nullptr;
    // Without server data the slider counts as switched off, so the 0 given as the configured
    // version is not compared.
    if (!CacheShown(online, mini && mini->isEnabled, data->GameData->miniMoregames,
                    data->GameData->miniMoregamesVersion, mini ? mini->version : 0))
        return std::nullopt;
    return data->GameData->miniMoregames;
}

void SliderMenuAdHandler::ShowMenuAdIcon() {
    const auto cached = ShownCache();
    if (!cached) return;
    // pkgs is added to, not rebuilt, so a second call brings no repeats and keeps the earlier
    // positions that iconIndex refers to.
    for (const std::string& p : Offered(*cached, &Installed))
        if (std::find(pkgs.begin(), pkgs.end(), p) == pkgs.end()) pkgs.push_back(p);
    startCoroutine(LoadIcon());
}

void SliderMenuAdHandler::ShowMenuAdSlider() {
    if (ShownCache() && SliderMenuAd) SliderMenuAd->setActive(true);
}

engine::Routine SliderMenuAdHandler::LoadIcon() {
    if (pkgs.empty()) co_return;  // every cached game is installed: no icon
    iconIndex = engine::Random::range(0, static_cast<int>(pkgs.size()));
    // This is a copy of the list, which keeps the iterator taken from it usable after the wait
    // below.
    const auto cached = GameDataHandler::Instance && GameDataHandler::Instance->GameData
                            ? GameDataHandler::Instance->GameData->miniMoregames
                            : std::nullopt;
    if (!cached) co_return;
    // Turns the pick back into a cache position, because pkgs leaves games out. With A, B, C
    // cached and A installed, pkgs is B, C; pick 0 is B, whose icon is AD1_I.png.
    const auto at = std::find(cached->begin(), cached->end(), pkgs[static_cast<size_t>(iconIndex)]);
    if (at == cached->end()) co_return;
    const auto n = at - cached->begin();
    const auto file =
        engine::Application::persistentDataPath() / ("AD" + std::to_string(n) + "_I.png");
    co_await engine::wait::nextFrame();
    std::string why;
    if (!engine::PictureStore::load(kIconPicture, file, &why)) {
        // A missing or damaged cache file leaves the button as it was.
        spdlog::warn("slider: no icon for {} ({})", *at, why);
        co_return;
    }
    if (iconImage) iconImage->texture = engine::PictureStore::textureName(kIconPicture);
    // The button is switched on only after its picture has loaded, so a failed load does not bring
    // up an empty one.
    if (SliderMenuAdIcon) SliderMenuAdIcon->setActive(true);
}

void SliderMenuAdHandler::OnIconClick() {
    if (SliderMenuAd) SliderMenuAd->setActive(true);
    if (SliderView_Vantrel* slider = SliderView_Vantrel::Instance) {
        // The slider does not glide while a drag is on, so the flag is cleared to let it move to
        // the new page.
        slider->isDragging = false;
        slider->ShowingItem = iconIndex;
    }
    if (StackManager* stack = StackManager::Registered()) {
        // The action finds the handler through Instance when it runs, so it does nothing if the
        // handler has been destroyed by then.
        CallMethod back = CallMethod::NonParameterized([] {
            if (SliderMenuAdHandler::Instance) SliderMenuAdHandler::Instance->OnSliderAdClose();
        });
        back.owner = kStackOwner;
        stack->Push(std::move(back));
    }
}

void SliderMenuAdHandler::OnSliderAdClose() {
    if (StackManager* stack = StackManager::Registered()) stack->RemoveLast();
    if (SliderMenuAd) SliderMenuAd->setActive(false);
    // pkgs is not refilled here; the new pick comes from the same list.
    startCoroutine(LoadIcon());
}

void SliderMenuAdHandler::ShowMoreGamesSideOff() {
    if (SliderMenuAdIcon) SliderMenuAdIcon->setActive(false);
}
