/*
 * Turns a click on a star into the index written in its object's name and passes it to the rate
 * page.
 */
#include "framework/on_click_rate.hpp"

#include <spdlog/spdlog.h>

#include <charconv>

#include "framework/rate_pop_up_vantrel.hpp"

void OnClickRate::Start() {
    button = gameObject()->getComponent<engine::Button>();
    if (button) button->onClick.subscribe([this] { OnClick(); });
}

void OnClickRate::OnClick() {
    const std::string& name = gameObject()->name;
    int index = -1;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), index);
    // The end check refuses partly numeric names: from_chars alone would read "3x" as 3.
    if (ec != std::errc() || end != name.data() + name.size() || index < 0 || index > 4) {
        spdlog::error("rate page: star '{}' is not named 0 to 4; click ignored", name);
        return;
    }
    if (RatePopUp_Vantrel::Instance) RatePopUp_Vantrel::Instance->OnStarClicked(index);
}
