#pragma once

#include <string>

namespace pucklane {

// One copy of the game at a time on a saved game: an advisory lock (flock)
// on a lock file beside it, held for the life of the process. The system
// drops the lock when its holder ends however it ends, so a lock file left
// by a dead process never stands in the way.
class SaveLock {
  public:
    // The lock file's name inside the data folder.
    static constexpr const char* kFileName = "game.lock";

    enum class Result {
        Taken,
        HeldElsewhere,  // another running copy has it
        Unavailable,    // the lock file cannot be made or locked: see problem()
    };

    explicit SaveLock(std::string path);
    ~SaveLock();
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;

    Result acquire();
    bool isHeld() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    // Why the lock was Unavailable, for people ("it is a folder").
    const std::string& problem() const { return problem_; }

  private:
    std::string path_;
    std::string problem_;
    int fd_ = -1;
};

}  // namespace pucklane
