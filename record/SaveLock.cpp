#include "record/SaveLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace pucklane {

SaveLock::SaveLock(std::string path) : path_(std::move(path)) {}

SaveLock::~SaveLock() {
    if (fd_ >= 0) ::close(fd_);
}

SaveLock::Result SaveLock::acquire() {
    if (fd_ >= 0) return Result::Taken;
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return Result::Unavailable;
    int rc = 0;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? Result::HeldElsewhere : Result::Unavailable;
    }
    fd_ = fd;
    return Result::Taken;
}

}  // namespace pucklane
