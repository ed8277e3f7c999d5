// The content documents under assets/: the first byte picks which document the rest of the
// input replaces in an otherwise empty content folder; loading must log and fall back,
// never crash.
#include <cstddef>
#include <cstdint>

#include "app/game_content.hpp"
#include "fuzz/fuzz_support.hpp"
#include "screens/page_settings.hpp"

namespace {
constexpr const char* kDocuments[] = {
    "vehicles.json", "levels.json",  "scene.json",    "road/track.json",  "garage.json",
    "ranks.json",    "rewards.json", "ui/links.json", "ui/tutorial.json", "ui/animators.json",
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
    (void)content;
    (void)settings;
    return 0;
}
