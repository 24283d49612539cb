#pragma once

#include <string>

namespace pucklane {

// Where the game keeps its saved game: on Linux $XDG_DATA_HOME/pucklane (by
// default ~/.local/share/pucklane), in the browser the folder its storage is
// mounted on, elsewhere the system's preferences folder for the program.
class SaveFolder {
  public:
    // The folder, made (private to the user) if missing; no trailing '/'.
    static std::string locate();
    // What keeps `folder` from holding the saved game ("... is a file, not a
    // folder"); empty when it is a folder.
    static std::string problemWith(const std::string& folder);
};

}  // namespace pucklane
