#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pucklane {

class GameInfo;

// The saved game on disk: a keyed archive (a binary property list laid out as
// the phone platform's archiver writes it) with the record as its root
// object. The application hands in the path; nothing here looks for folders.
class SavedGameFile {
  public:
    // The saved game's name inside the data folder.
    static constexpr const char* kFileName = "game.data";
    // A saved game is well under a kilobyte; no file larger than this is read.
    static constexpr std::size_t kMaxSize = std::size_t{1} << 20;

    enum class ReadStatus {
        Read,
        Missing,
        NotRegularFile,  // a FIFO, device, folder...: left alone
        TooLarge,
        CannotRead,     // open or read failed
        NotASavedGame,  // no keyed archive of a record, or one that cannot be used
    };
    struct ReadResult {
        std::unique_ptr<GameInfo> record;  // set exactly when status is Read
        ReadStatus status = ReadStatus::Missing;
        std::string problem;  // what was wrong, for the player; empty when read or missing
        // Read, but its shot log was damaged or did not fit the match and was
        // dropped: why. Empty otherwise.
        std::string logProblem;
    };

    explicit SavedGameFile(std::string path);

    const std::string& path() const { return path_; }
    // Where an unreadable saved game is kept.
    std::string unreadablePath() const { return path_ + ".unreadable"; }

    // Reads the record without blocking on special files. Absurd values
    // are absorbed (see decode).
    ReadResult load() const;
    // The record alone; nullptr when the file is missing or cannot be used.
    std::unique_ptr<GameInfo> read() const;

    // Replaces the file atomically: written to one fixed temporary beside the
    // target, flushed and renamed over it, so the old file stays whole until
    // the new one is on disk. A symlink is written through (the file it points
    // to is replaced, the link kept); a target that exists and is no regular
    // file is refused and left alone. False on failure, with the reason in
    // `error` when given; the old file is then as it was.
    bool write(const GameInfo& record, std::string* error = nullptr) const;

    // Moves an unreadable saved game aside to unreadablePath(), replacing an
    // older one there. False when it could not be moved.
    bool keepAsUnreadable() const;

    // The keyed-archive codec: the marker word and the keyed values.
    static std::vector<std::uint8_t> encode(const GameInfo& record);
    // nullptr when the bytes are no keyed archive of a record, fail the marker
    // check or hold a value of the wrong kind. A key the file lacks keeps the
    // fresh record's value; totals are clamped to 0..999, a target other than
    // 11 or 21 becomes the nearer of the two, and a puck whose place a float
    // cannot hold is out of play.
    // A shot log that is damaged or does not fit the match is dropped (the
    // record loads with an empty log), with the reason in `logProblem` when
    // given; one longer than a match can be makes the whole file unusable.
    static std::unique_ptr<GameInfo> decode(const std::uint8_t* bytes, std::size_t size,
                                            std::string* logProblem = nullptr);

  private:
    std::string path_;
};

}  // namespace pucklane
