// The social network's consent panel and the game-services pages in the window. Headless runs
// draw neither: the consent is answered by the dialog policy and the pages are only recorded.
#pragma once

#include <nlohmann/json.hpp>

namespace app {

// With `interactive`, the SDKs show their panels from these documents; otherwise a consent is
// answered with `consentYes` at once.
void installSocialPresenters(const nlohmann::json& consentPage, const nlohmann::json& gamesPage,
                             bool interactive, bool consentYes);

}  // namespace app
