// The content documents under assets/: the first byte picks which document the rest of the
// input replaces in an otherwise empty content folder; loading must log and fall back,
// never crash.
#include <cstddef>
#include <cstdint>

#include "app/game_content.hpp"
#include "engine/mixer_settings.hpp"
#include "fuzz/fuzz_support.hpp"
#include "platform/ads/house_ad.hpp"
#include "screens/page_settings.hpp"

namespace {
constexpr const char* kDocuments[] = {
    "vehicles.json",    "levels.json",       "scene.json",      "road/track.json",
    "garage.json",      "ranks.json",        "rewards.json",    "ui/links.json",
    "ui/tutorial.json", "ui/animators.json", "sounds/mix.json", "ads/house_ads.json",
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLog();
    if (size < 1) return 0;
    const std::filesystem::path folder = fuzz::scratch() / "assets";
    std::filesystem::remove_all(folder);
    const char* document = kDocuments[data[0] % std::size(kDocuments)];
    fuzz::writeFile(folder / document, data + 1, size - 1);
    GameContent content = GameContent::load(folder);
    PageSettings settings = PageSettings::load(folder);
    engine::MixerSettings mix = engine::MixerSettings::load(folder / "sounds" / "mix.json");
    auto houseAds = platform::ads::HouseAd::load(folder / "ads" / "house_ads.json");
    (void)content;
    (void)settings;
    (void)mix;
    (void)houseAds;
    return 0;
}
