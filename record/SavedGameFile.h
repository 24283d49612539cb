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

    explicit SavedGameFile(std::string path);

    const std::string& path() const { return path_; }

    // The record in the file; nullptr when the file is missing or cannot be
    // used as a saved game.
    std::unique_ptr<GameInfo> read() const;

    // Replaces the file atomically (a temporary beside it, flushed, renamed
    // over it). False on failure; the old file is then left as it was.
    bool write(const GameInfo& record) const;

    // The keyed-archive codec: the marker word and the keyed values.
    static std::vector<std::uint8_t> encode(const GameInfo& record);
    // nullptr when the bytes are no keyed archive of a record, fail the marker
    // check or hold a value of the wrong kind.
    static std::unique_ptr<GameInfo> decode(const std::uint8_t* bytes, std::size_t size);

  private:
    std::string path_;
};

}  // namespace pucklane
