// UI page documents: any text is read and built into scene objects under a canvas; a broken
// node is logged and skipped, never a crash.
#include <cstddef>
#include <cstdint>

#include "engine/engine.hpp"
#include "engine/ui.hpp"
#include "engine/ui_document.hpp"
#include "fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLog();
    const std::filesystem::path file = fuzz::scratch() / "page.json";
    fuzz::writeFile(file, data, size);
    engine::Runtime rt;
    engine::GameObject* canvas = engine::GameObject::create("Canvas");
    canvas->addComponent<engine::Canvas>();
    engine::GameObject* page = engine::ui::buildFile(file.string(), &canvas->transform());
    (void)page;
    rt.step();
    return 0;
}
