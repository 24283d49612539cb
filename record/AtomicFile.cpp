#include "record/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace pucklane {

namespace {

constexpr const char* kTempInfix = ".saving-";
constexpr std::size_t kTempRandom = 6;  // mkstemp's XXXXXX
// A writer holds its folder's lock for one small write; one that holds it
// longer is stuck, and the others go on without waiting for it.
constexpr auto kLockWait = std::chrono::seconds(3);

std::string describeErrno(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool writeAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Closes a written temporary and renames it over `path`. False when the
// write (`written`, its errno still set), the close or the rename failed,
// with that failure's errno in `savedErrno`.
bool closeAndMoveInto(int fd, bool written, const std::string& temp, const std::string& path,
                      int& savedErrno) {
    bool ok = written;
    savedErrno = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        savedErrno = errno;
    }
    return ok;
}

// The folder's lock, tried until it is had or the wait is over.
bool lockFolder(int dirFd) {
    const auto end = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
        if (::flock(dirFd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// With the folder's lock held no other writer is at work, so every
// temporary of `path` there was left by one that was killed.
void removeStaleTemporaries(int dirFd, const std::string& path) {
    const int listFd = ::dup(dirFd);
    if (listFd < 0) return;
    DIR* dir = ::fdopendir(listFd);
    if (dir == nullptr) {
        ::close(listFd);
        return;
    }
    const std::string prefix = nameOf(AtomicFile::temporaryPrefix(path));
    const std::string folder = folderOf(path);
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() == prefix.size() + kTempRandom &&
            name.compare(0, prefix.size(), prefix) == 0) {
            stale.push_back(name);
        }
    }
    ::closedir(dir);
    for (const std::string& name : stale) {
        const std::string full = folder + "/" + name;
        struct stat st {};
        if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(full.c_str());
    }
}

}  // namespace

std::string AtomicFile::temporaryPrefix(const std::string& path) {
    return path + kTempInfix;
}

AtomicFile::ReadResult AtomicFile::read(const std::string& path, std::size_t maxSize,
                                        bool followLinks) {
    ReadResult result;
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        if (error == ENOENT) return result;  // Missing
        if (error == ENOTDIR) {
            result.status = ReadStatus::NoFolder;
            result.problem = "a part of its path is not a folder";
        } else if (error == EACCES || error == EPERM) {
            result.status = ReadStatus::NotPermitted;
            result.problem = describeErrno("it cannot be opened", error);
        } else if (!followLinks && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            result.status = ReadStatus::NotRegularFile;
            result.problem = "it is a symbolic link";
        } else if (error == ENXIO) {  // a socket
            result.status = ReadStatus::NotRegularFile;
            result.problem = "it is not a regular file";
        } else {
            result.status = ReadStatus::CannotRead;
            result.problem = describeErrno("it cannot be opened", error);
        }
        return result;
    }
    struct stat st {};
    std::vector<std::uint8_t>& bytes = result.bytes;
    if (::fstat(fd, &st) != 0) {
        result.status = ReadStatus::CannotRead;
        result.problem = describeErrno("it cannot be examined", errno);
    } else if (!S_ISREG(st.st_mode)) {
        result.status = ReadStatus::NotRegularFile;
        result.problem = "it is not a regular file";
    } else if (static_cast<std::uint64_t>(st.st_size) > maxSize) {
        result.status = ReadStatus::TooLarge;
    } else {
        // Room for the file and a byte more, so that growth shows; it may
        // grow up to one byte past the limit.
        bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
        std::size_t done = 0;
        result.status = ReadStatus::Read;
        while (done <= maxSize) {
            if (done == bytes.size()) bytes.resize(std::min(2 * done, maxSize + 1));
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                result.status = ReadStatus::CannotRead;
                result.problem = describeErrno("it cannot be read", errno);
                break;
            }
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        bytes.resize(done);
        if (result.status == ReadStatus::Read && done > maxSize) {
            result.status = ReadStatus::TooLarge;
        }
    }
    ::close(fd);
    if (result.status == ReadStatus::TooLarge) {
        result.problem = "it is larger than " + std::to_string(maxSize) + " bytes";
    }
    if (result.status != ReadStatus::Read) bytes.clear();
    return result;
}

bool AtomicFile::replace(const std::string& path, const std::vector<std::uint8_t>& bytes,
                         unsigned mode, std::string* error) {
    auto fail = [&](std::string why) {
        if (error != nullptr) *error = std::move(why);
        return false;
    };
#ifdef __EMSCRIPTEN__
    // The page's files are in its own memory, one writer and no power cut:
    // a temporary renamed over the file keeps it whole should a write fail,
    // and the folder's lock, its sweep and the flushes would only cost a
    // slowed phone's frame (each call walks the path in script).
    const std::string temp = temporaryPrefix(path) + "page";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                          static_cast<mode_t>(mode & 0777));
    if (fd < 0) return fail(describeErrno(folderOf(path), errno));
    int savedErrno = 0;
    const bool ok = closeAndMoveInto(fd, writeAll(fd, bytes), temp, path, savedErrno);
    if (!ok) ::unlink(temp.c_str());
    return ok || fail(describeErrno(path, savedErrno));
#else
    const std::string folder = folderOf(path);
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
        return fail(describeErrno(folder, errno));
    }
    // A folder that can't be opened or locked is written all the same: each
    // writer's own temporary keeps the file whole, the turns only keep the
    // folder tidy.
    if (dirFd >= 0 && lockFolder(dirFd)) removeStaleTemporaries(dirFd, path);

    std::string temp = temporaryPrefix(path) + std::string(kTempRandom, 'X');
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        const int saved = errno;
        if (dirFd >= 0) ::close(dirFd);
        return fail(describeErrno(folder, saved));  // no new file can be made there
    }
    ::fchmod(fd, static_cast<mode_t>(mode & 0777));
    int savedErrno = 0;
    const bool ok =
        closeAndMoveInto(fd, writeAll(fd, bytes) && ::fsync(fd) == 0, temp, path, savedErrno);
    if (!ok) {
        ::unlink(temp.c_str());
    } else if (dirFd >= 0) {
        ::fsync(dirFd);  // the rename survives a power cut
    }
    if (dirFd >= 0) ::close(dirFd);
    return ok || fail(describeErrno(path, savedErrno));
#endif
}

}  // namespace pucklane
