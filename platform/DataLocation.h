#pragma once

#include <string>

namespace pucklane {

// Where the program's read-only data lies. A program in the build folder has
// fonts/ and resources/ beside it; an installed one finds them in
// <prefix>/share/pucklane, reached from its own folder, so a staged or moved
// installation runs as it is. Fonts that are not there come from the
// system's DejaVu folder, which the installed game uses rather than a copy.
class DataLocation {
  public:
    struct Directories {
        std::string resources;  // each ends in '/'
        std::string fonts;
    };

    // For this program, from SDL's base path.
    static Directories find();

    // For a program in `programDirectory` (ending in '/'), whose installed
    // data lies at `installedData` relative to it, with the system's fonts in
    // `systemFonts` (empty: none). The data beside the program wins; with
    // neither layout present, the folders beside it are named anyway.
    static Directories find(const std::string& programDirectory, const std::string& installedData,
                            const std::string& systemFonts);
};

}  // namespace pucklane
