/*
 * Activates the rate page for a finished level only if the configuration enables it, lists that
 * level number and the local record is not yet rated; a missing loader, record or page object
 * means nothing opens.
 */
#include "framework/rate_pop_handler.hpp"

#include <algorithm>

#include "framework/game_data_handler.hpp"
#include "framework/server_data_handler.hpp"

RatePopHandler* RatePopHandler::Instance = nullptr;

void RatePopHandler::Awake() {
    Instance = this;
}

void RatePopHandler::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void RatePopHandler::ShowRatePopUp(int levelNumber) {
    ServerDataHandler* loader = ServerDataHandler::Instance;
    GameDataHandler* data = GameDataHandler::Instance;
    if (!loader || !data || !data->GameData || !RatePopObj) return;
    const auto& rate = loader->BaseData.RatePopUp;
    if (!rate.isEnabled) return;
    if (std::find(rate.levelNumbers.begin(), rate.levelNumbers.end(), levelNumber) ==
        rate.levelNumbers.end())
        return;
    // Both the rate and the thank-you button of the page set this flag.
    if (data->GameData->isRated) return;
    RatePopObj->setActive(true);
}
