// Cost of the key-value store's calls: each set is one committed write to the file.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "engine/store.hpp"

namespace {

namespace fs = std::filesystem;

// A store in a folder of its own, removed when done.
class BenchStore {
  public:
    // Relies on the member order below: folder_ is declared first, so the folder exists before the
    // store opens its file in it.
    BenchStore()
        : folder_(makeFolder()),
          store_(std::make_unique<engine::Store>(folder_ / "bench.sqlite")) {}
    ~BenchStore() {
        // The store is closed before its folder is deleted. The error code keeps a failed removal
        // from throwing out of the destructor.
        store_.reset();
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    BenchStore(const BenchStore&) = delete;
    BenchStore& operator=(const BenchStore&) = delete;

    engine::Store& operator*() { return *store_; }
    engine::Store* operator->() { return store_.get(); }

  private:
    static fs::path makeFolder() {
        static int counter = 0;
        // The process id separates programs running at once, and the counter separates stores
        // within one process, as the library may call a benchmark function several times to settle
        // its iteration count. A leftover folder from an earlier process with the same id is
        // cleared first.
        fs::path folder =
            fs::temp_directory_path() /
            ("lanerush-store-bench-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(folder);
        fs::create_directories(folder);
        return folder;
    }

    fs::path folder_;
    std::unique_ptr<engine::Store> store_;
};

void BM_StoreSetInt(benchmark::State& state) {
    BenchStore store;
    std::int32_t value = 0;
    // The value rises with each call, so every write changes what is stored.
    for (auto _ : state) store->setInt("best.score", value++);
}
BENCHMARK(BM_StoreSetInt);

void BM_StoreGetInt(benchmark::State& state) {
    BenchStore store;
    // Stored up front, so the loop times finding an existing key.
    store->setInt("best.score", 12345);
    for (auto _ : state) benchmark::DoNotOptimize(store->getInt("best.score"));
}
BENCHMARK(BM_StoreGetInt);

void BM_StoreSetString(benchmark::State& state) {
    BenchStore store;
    std::string value = "car.red.sport.00000";
    std::size_t n = 0;
    for (auto _ : state) {
        // Only the last digit cycles, so the text changes while its length stays the same: n = 12
        // writes '2', giving "car.red.sport.00002".
        value.back() = static_cast<char>('0' + n++ % 10);
        store->setString("selected.car", value);
    }
}
BENCHMARK(BM_StoreSetString);

}  // namespace
