// What the fuzz targets share: a scratch folder of their own and a quiet log.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <spdlog/spdlog.h>

namespace fuzz {

// A folder for this process's files, made once and removed when the process ends.
inline const std::filesystem::path& scratch() {
    struct Folder {
        std::filesystem::path path;
        Folder()
            : path(std::filesystem::temp_directory_path() /
                   ("lanerush-fuzz-" + std::to_string(getpid()))) {
            std::filesystem::remove_all(path);
            std::filesystem::create_directories(path);
        }
        ~Folder() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static const Folder folder;
    return folder.path;
}

// Log lines would drown the fuzzer's own output; errors still count as handled input.
// LANERUSH_FUZZ_LOG=1 keeps them, to see why an input failed.
inline void quietLog() {
    if (const char* keep = std::getenv("LANERUSH_FUZZ_LOG"); keep && *keep == '1') return;
    spdlog::set_level(spdlog::level::off);
}

inline void writeFile(const std::filesystem::path& file, const std::uint8_t* data,
                      std::size_t size) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace fuzz
