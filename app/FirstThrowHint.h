#pragma once

#include <string>

namespace pucklane {

// Whether the game still shows how to throw: on a fresh install, until the
// first throw that counts. Kept in a small file beside the saved game
// ("pending" or "done"), so it lasts across launches; a saved game with no
// such file beside it is not a fresh install. Anything but a
// regular file in its place is left alone (and the hint goes by the save).
class FirstThrowHint {
  public:
    // `path`: the file; `savedGamePath`: the saved game it sits beside.
    FirstThrowHint(std::string path, const std::string& savedGamePath);

    bool isPending() const { return pending_; }
    // The first throw counted: never show the hint again.
    void done();

    // The file's place beside the saved game at `savedGamePath`.
    static std::string pathBeside(const std::string& savedGamePath);

  private:
    void write(const char* state) const;

    std::string path_;
    bool pending_ = false;
    bool ignored_ = false;  // something other than a regular file is in its place
};

}  // namespace pucklane
