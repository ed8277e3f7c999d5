// An exclusive hold on the persistent data folder, so two games never share one store: the
// second one is told which folder is taken instead of running on without saving. The hold is
// an advisory lock on "lanerush.lock" in the folder; the system drops it when the process
// ends, however it ends.
#pragma once

#include <filesystem>
#include <string>

namespace engine {

class DataFolderLock {
  public:
    DataFolderLock() = default;
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // Takes the lock on `folder`; false with the reason in error() when another process holds
    // it or the lock file cannot be made.
    bool acquire(const std::filesystem::path& folder);
    // Gives the lock up (also done by the destructor).
    void release();
    bool held() const { return fd_ >= 0; }
    // Whether the last acquire failed because another process holds the folder.
    bool busy() const { return busy_; }
    const std::string& error() const { return error_; }

  private:
    int fd_ = -1;
    bool busy_ = false;
    std::string error_;
};

}  // namespace engine
