/*
 * Holds a folder through one open descriptor on its lock file: fd_ is -1 unless the lock is held,
 * and release may be called repeatedly.
 */
#include "engine/data_folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine {

DataFolderLock::~DataFolderLock() {
    release();
}

bool DataFolderLock::acquire(const std::filesystem::path& folder) {
    release();
    busy_ = false;
    error_.clear();
    const std::filesystem::path file = folder / "lanerush.lock";
    // O_CLOEXEC keeps a program started by the game from inheriting the descriptor, and the lock
    // with it.
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        error_ = "cannot open " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        // Saved before close can change errno.
        const int e = errno;
        ::close(fd_);
        fd_ = -1;
        busy_ = e == EWOULDBLOCK;
        error_ = busy_ ? "another Lane Rush is using " + folder.string()
                       : "cannot lock " + file.string() + ": " + std::strerror(e);
        return false;
    }
    return true;
}

void DataFolderLock::release() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace engine
