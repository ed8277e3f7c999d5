/*
 * Replaces a file's content in one step: writeAll pushes the bytes through a raw descriptor, and
 * writeFileAtomically creates, writes, syncs, closes and renames in that order, stopping at the
 * first step that fails. The sync has to come before the rename, or a power cut could leave the
 * target's name on data that never reached the disk. Failures leave through one lambda that fills
 * the optional error text.
 */
#include "engine/atomic_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace engine {
namespace {

std::string errnoText(const char* what, const std::filesystem::path& p) {
    return std::string(what) + " " + p.string() + ": " + std::strerror(errno);
}

// write may take fewer bytes than asked, so the written part is cut off the front and the rest
// sent again; a call interrupted by a signal is retried.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

bool writeFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                         std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    const std::filesystem::path folder =
        file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    std::random_device rd;
    std::string tempName = file.filename().string();
    tempName.insert(tempName.begin(), '.');
    tempName.append(".tmp-").append(std::to_string(rd()));
    const std::filesystem::path temp = folder / tempName;
    // O_EXCL makes a name clash fail here instead of overwriting another writer's temporary file.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return fail(errnoText("cannot create", temp));
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0) {
        // The message is built first because close and unlink may change errno.
        std::string why = errnoText("cannot write", temp);
        ::close(fd);
        ::unlink(temp.c_str());
        return fail(why);
    }
    if (::close(fd) != 0) {
        std::string why = errnoText("cannot close", temp);
        ::unlink(temp.c_str());
        return fail(why);
    }
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        std::string why = errnoText("cannot rename over", file);
        ::unlink(temp.c_str());
        return fail(why);
    }
    // The rename is only durable once the folder's entry is on disk.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        const bool synced = ::fsync(dir) == 0;
        ::close(dir);
        if (!synced) return fail(errnoText("cannot sync folder", folder));
    }
    return true;
}

}  // namespace engine
