// A fresh key-value store in a temporary folder for one test, removed afterwards.
#pragma once

#include <filesystem>
#include <random>
#include <string>

#include "engine/app.hpp"
#include "engine/store.hpp"

// Creates a randomly named folder and points the persistent data path and Prefs at it through
// static calls, so instances must not overlap.
class TempStore {
  public:
    TempStore() {
        std::random_device rd;
        folder_ = std::filesystem::temp_directory_path() /
                  ("lanerush-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(folder_);
        engine::Application::setPersistentDataPath(folder_);
        engine::Prefs::open(folder_);
    }
    ~TempStore() {
        engine::Prefs::close();
        // With ec, a failed removal is not thrown; an exception leaving this destructor would end
        // the test program.
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    const std::filesystem::path& folder() const { return folder_; }

  private:
    std::filesystem::path folder_;
};
