/*
 * Opens the store link for a tap on a slider page. The page holds no package of its own: the game
 * comes from the slider's shared ShowingItem, used as an index into the handler's pkgs.
 */
#include "ads/slider_view_item_vantrel.hpp"

#include "ads/slider_menu_ad_handler.hpp"
#include "ads/slider_view_vantrel.hpp"
#include "framework/plugin_manager.hpp"
#include "platform/url_opener.hpp"

void SliderView_Item_vantrel::DownloadNow() {
    const SliderMenuAdHandler* handler = SliderMenuAdHandler::Instance;
    const SliderView_Vantrel* slider = SliderView_Vantrel::Instance;
    if (!handler || !slider || slider->ShowingItem < 0 ||
        slider->ShowingItem >= static_cast<int>(handler->pkgs.size()))
        return;
    const std::string link = (PluginManager::Instance ? PluginManager::Instance->storeDetailsLink
                                                      : std::string("market://details?id=")) +
                             handler->pkgs[static_cast<size_t>(slider->ShowingItem)];
    // Recorded before the permission check, so a link that is not opened is listed too.
    if (PluginManager::Instance) PluginManager::Instance->requests.push_back("open:" + link);
    if (platform::UrlOpener::isAllowed(link)) platform::UrlOpener::open(link);
}
