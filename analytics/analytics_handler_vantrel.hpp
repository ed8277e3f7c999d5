// Sends every reached-page event to the three measurement services at once: the app-analytics,
// the game-analytics and the attribution handler. The hub forwards to it only while the
// network is up.
#pragma once

#include <string>

#include "engine/object.hpp"

class AnalyticsHandler_Vantrel : public engine::Behaviour {
  public:
    // The event name of a member is the member's own name.
    enum class Page {
        Menu_Page = 0,
        Game_Page = 1,
        LC_page = 2,
        LF_page = 3,
        Pause_To_Home = 4,
        Revive_Clicked = 5,
        Revive_Success = 6,
        VantrelAd_Clicked = 7,
        Level_Completed = 8,
        Level_Failed = 9,
        None = 10,
    };
    static const char* PageName(Page page);

    static AnalyticsHandler_Vantrel* Instance;

    void SetReachedPage(Page page);
    void SetReachedPage(Page page, int levelNo);
    void SetReachedPage(const std::string& page);
    void SetReachedPage(const std::string& page, int levelNo);

    Page ReachedPage = Page::None;

    void Awake() override;
    void OnDestroy() override;
};
