#include "record/SaveLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace pucklane {

SaveLock::SaveLock(std::string path) : path_(std::move(path)) {}

SaveLock::~SaveLock() {
    if (fd_ >= 0) ::close(fd_);
}

SaveLock::Result SaveLock::acquire() {
    if (fd_ >= 0) return Result::Taken;
    problem_.clear();
    auto unavailable = [this](std::string why) {
        problem_ = std::move(why);
        return Result::Unavailable;
    };
    // Non-blocking and never through a link, so a FIFO or a link put in its
    // place can neither hold the start nor lead the lock elsewhere.
    constexpr int kFlags = O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | kFlags, 0600);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
        // A lock file already there serves read-only too (on a read-only
        // disk, say): a lock needs no write.
        fd = ::open(path_.c_str(), O_RDONLY | kFlags);
    }
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        if (::lstat(path_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            return unavailable("it is a symbolic link");
        }
        if (error == EISDIR) return unavailable("it is a folder");
        if (error == ENOTDIR) return unavailable("the folder it goes in is not a folder");
        return unavailable(std::strerror(error));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return unavailable("it is not a regular file");
    }
    int rc = 0;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return Result::HeldElsewhere;
        return unavailable(std::strerror(error));
    }
    fd_ = fd;
    return Result::Taken;
}

}  // namespace pucklane
