// The store's open path on a damaged file: the input is the store file as found on disk. The
// store must open it, move it aside or run in memory, and then take reads and writes, never
// crash. With LANERUSH_FUZZ_SEEDS set to a folder, start-up writes a few good stores there
// for the fuzzer to mutate.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/store.hpp"
#include "fuzz/fuzz_support.hpp"

namespace {

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Good stores of a few shapes: small, with long strings, with many keys.
void writeSeeds(const std::filesystem::path& out) {
    std::filesystem::create_directories(out);
    for (int shape = 0; shape < 3; ++shape) {
        const std::filesystem::path folder = fuzz::scratch() / ("seed" + std::to_string(shape));
        std::filesystem::remove_all(folder);
        {
            engine::Store store(folder / "prefs.sqlite");
            store.setInt("GCOins", 1200);
            store.setInt("CMissionId", 7);
            store.setString("VLockss", "0011111111111111111111111111111");
            for (int i = 0; i < (shape == 2 ? 300 : 3); ++i) {
                store.setString(
                    "key" + std::to_string(i),
                    std::string(shape == 1 ? 3000 : 8, static_cast<char>('a' + i % 26)));
            }
        }
        const std::string bytes = readAll(folder / "prefs.sqlite");
        std::ofstream(out / ("store" + std::to_string(shape)), std::ios::binary) << bytes;
        std::filesystem::remove_all(folder);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietLog();
    if (const char* seeds = std::getenv("LANERUSH_FUZZ_SEEDS"); seeds && *seeds) writeSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path folder = fuzz::scratch() / "data";
    std::filesystem::remove_all(folder);
    fuzz::writeFile(folder / "prefs.sqlite", data, size);
    {
        engine::Store store(folder / "prefs.sqlite");
        const auto all = store.all();
        for (const auto& [key, value] : all) {
            (void)store.getInt(key);
            (void)store.getString(key);
        }
        store.setInt("GCOins", 5);
        store.setString("VLockss", "0");
        store.keepLastGood();
        if (store.getString("VLockss") != "0") std::abort();  // a write that was lost
    }
    return 0;
}
