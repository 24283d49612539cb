/*
 * Finds the resources and fonts folders by looking at the disk. The resources decide which base
 * folder is used; the fonts are then sought under that same base, and separately fall back to the
 * system's folder.
 */
#include "platform/DataLocation.h"

#include <SDL2/SDL.h>

#include <filesystem>
#include <system_error>

#include "platform/FontLibrary.h"

// PUCKLANE_INSTALLED_DATA (the data folder relative to the installed
// program) and PUCKLANE_SYSTEM_FONTS come from the build.

namespace pucklane {

namespace {

namespace fs = std::filesystem;

bool isDirectory(const fs::path& path) {
    // With an error_code the check returns false instead of throwing, so an unreadable path counts
    // as absent.
    std::error_code error;
    return fs::is_directory(path, error);
}

bool isFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

std::string asDirectory(const fs::path& path) {
    // Works on the text alone: "/usr/bin/../share/x" becomes "/usr/share/x/" without following
    // links.
    std::string text = path.lexically_normal().string();
    if (text.empty() || text.back() != '/') {
        text += '/';
    }
    return text;
}

}  // namespace

DataLocation::Directories DataLocation::find() {
    std::string program = "./";
    // SDL may return null, and then the current folder stands in. The string is the caller's to
    // free.
    if (char* base = SDL_GetBasePath()) {
        program = base;
        SDL_free(base);
    }
    return find(program, PUCKLANE_INSTALLED_DATA, PUCKLANE_SYSTEM_FONTS);
}

DataLocation::Directories DataLocation::find(const std::string& programDirectory,
                                             const std::string& installedData,
                                             const std::string& systemFonts) {
    fs::path base = programDirectory;
    if (!isDirectory(base / "resources") && !installedData.empty() &&
        isDirectory(base / installedData / "resources")) {
        base /= installedData;
    }
    Directories found;
    found.resources = asDirectory(base / "resources");
    found.fonts = asDirectory(base / "fonts");
    // One file decides for the whole folder.
    if (!isFile(base / "fonts" / FontLibrary::kPlainFile) && !systemFonts.empty() &&
        isFile(fs::path(systemFonts) / FontLibrary::kPlainFile)) {
        found.fonts = asDirectory(systemFonts);
    }
    return found;
}

}  // namespace pucklane
