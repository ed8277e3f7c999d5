/*
 * Fans one page event out to three measurement handlers. The Page overloads turn the member into
 * its name and pass it to the text overloads, which do the sending, so a caller may use a Page or
 * a free text with the same result. Each handler is found through its own Instance at the moment
 * of the event; no event is queued for a handler that appears later.
 */
#include "analytics/analytics_handler_vantrel.hpp"

#include <map>

#include "analytics/apps_flyer_handler.hpp"
#include "analytics/firebase_analytics_handler_vantrel.hpp"
#include "analytics/game_analytics_handler_vantrel.hpp"

AnalyticsHandler_Vantrel* AnalyticsHandler_Vantrel::Instance = nullptr;

const char* AnalyticsHandler_Vantrel::PageName(Page page) {
    // With no default case, compilers that check enum switches can warn when a new member lacks a
    // name.
    switch (page) {
        case Page::Menu_Page:
            return "Menu_Page";
        case Page::Game_Page:
            return "Game_Page";
        case Page::LC_page:
            return "LC_page";
        case Page::LF_page:
            return "LF_page";
        case Page::Pause_To_Home:
            return "Pause_To_Home";
        case Page::Revive_Clicked:
            return "Revive_Clicked";
        case Page::Revive_Success:
            return "Revive_Success";
        case Page::VantrelAd_Clicked:
            return "VantrelAd_Clicked";
        case Page::Level_Completed:
            return "Level_Completed";
        case Page::Level_Failed:
            return "Level_Failed";
        case Page::None:
            return "None";
    }
    // Reached only by a value outside the enum's members, such as one cast from an integer.
    return "None";
}

void AnalyticsHandler_Vantrel::Awake() {
    Instance = this;
}

void AnalyticsHandler_Vantrel::OnDestroy() {
    // Only the registered handler clears the pointer; an older one destroyed after its replacement
    // leaves it alone.
    if (Instance == this) Instance = nullptr;
}

void AnalyticsHandler_Vantrel::SetReachedPage(Page page) {
    SetReachedPage(std::string(PageName(page)));
}

void AnalyticsHandler_Vantrel::SetReachedPage(Page page, int levelNo) {
    SetReachedPage(std::string(PageName(page)), levelNo);
}

// The three handlers live beside this one in the base scene; a scene without one of them
// still runs, so each is tested before use.
void AnalyticsHandler_Vantrel::SetReachedPage(const std::string& page) {
    // The three tests are independent, so a missing handler does not keep the event from the other
    // two.
    if (auto* app = FirebaseAnalyticsHandler_Vantrel::Instance) app->LogEvent(page);
    if (auto* game = GameAnalytics_Handler_Vantrel::Instance) game->TrackCustomEvent(page);
    if (auto* attribution = AppsFlyerHandler::Instance) attribution->LogEvent(page);
}

void AnalyticsHandler_Vantrel::SetReachedPage(const std::string& page, int levelNo) {
    // The level reaches each handler in its own form: the first two take the integer, the
    // attribution handler a map of texts.
    if (auto* app = FirebaseAnalyticsHandler_Vantrel::Instance) app->LogEvent(page, levelNo);
    if (auto* game = GameAnalytics_Handler_Vantrel::Instance) game->TrackCustomEvent(page, levelNo);
    if (auto* attribution = AppsFlyerHandler::Instance) {
        // The page name doubles as the key: Level_Completed with level 7 gives {"Level_Completed":
        // "7"}.
        std::map<std::string, std::string> values{{page, std::to_string(levelNo)}};
        attribution->trackEvent(page, values);
    }
}
