// Replacing a file so that a crash or power cut at any moment leaves either the old content
// or the new, never a torn mix: the bytes go to a temporary file in the same folder, which is
// flushed and synced, renamed over the target, and the folder is synced so the rename itself
// is on disk.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

// Writes `bytes` to `file` atomically. Returns false (with the reason in `error`) when any
// step fails; the target then still holds its old content and the temporary file is removed.
bool writeFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                         std::string* error = nullptr);

}  // namespace engine
