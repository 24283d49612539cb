#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pucklane {

// The small files of the data folder, read and replaced so that whatever
// else sits at their path (a FIFO, a device, a folder, a link, someone
// else's file) neither blocks the game nor gets overwritten.
class AtomicFile {
  public:
    enum class ReadStatus {
        Read,
        Missing,
        NotRegularFile,  // a FIFO, device, folder (or a link, when not followed): left alone
        TooLarge,
        NotPermitted,  // there, but the user may not open it
        NoFolder,      // a part of the path that should be a folder is not one
        CannotRead,    // any other failure to open or read
    };
    struct ReadResult {
        ReadStatus status = ReadStatus::Missing;
        std::vector<std::uint8_t> bytes;  // the content when Read
        std::string problem;              // what was wrong, for people; empty when read or missing
    };

    // Reads a regular file of at most `maxSize` bytes without blocking on
    // special files; a symlink is followed only when `followLinks`.
    static ReadResult read(const std::string& path, std::size_t maxSize, bool followLinks);

    // Replaces the file at `path` with `bytes`: written to a temporary of its
    // own beside it, flushed and renamed over it, so the old file stays whole
    // until the new one is on disk and writers at the same moment never see
    // each other's half-written files. A symlink at `path` is replaced itself
    // (callers that mean to write through links resolve them first). Writers
    // of one folder take turns (a lock on the folder, waited on for a few
    // seconds at most), and the one whose turn it is removes the temporaries
    // left by writers that were killed. In the page, whose files are in its
    // own memory, the lock, the sweep and the flushes are left out. False with
    // the reason in `error` when given; the old file is then as it was.
    static bool replace(const std::string& path, const std::vector<std::uint8_t>& bytes,
                        unsigned mode, std::string* error = nullptr);

    // The names a temporary of `path` takes (the name, this, six characters).
    static std::string temporaryPrefix(const std::string& path);
};

}  // namespace pucklane
