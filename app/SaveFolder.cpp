/*
 * Picks the folder for the platform built for, makes it with its missing parents, and puts into
 * words why a folder can't be used. locate does not report a failed mkdir; problemWith, called on
 * its result, finds out by looking at what is there.
 */
#include "app/SaveFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#if !defined(__EMSCRIPTEN__)
#include <pwd.h>
#endif
#if !defined(__EMSCRIPTEN__) && !defined(__linux__)
#include "platform/SystemServices.h"
#endif

namespace pucklane {

namespace {

// mkdir -p, each new folder private to the user.
void makeFolders(const std::string& path) {
    // For "/a/b/c" this makes "/a" and "/a/b", and the call after the loop the last one. The
    // search starts at 1 to skip the root's slash. A folder that exists just makes mkdir fail, and
    // its mode stays as it was.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    }
    ::mkdir(path.c_str(), 0700);
}

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
// An empty HOME counts as unset; the user database is asked next, and the working folder is the
// last resort.
std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    const passwd* pw = ::getpwuid(::getuid());
    if (pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
    return ".";
}
#endif

}  // namespace

std::string SaveFolder::locate() {
#if defined(__EMSCRIPTEN__)
    // The page mounts the browser's persistent storage here.
    const std::string folder = "/persist/pucklane";
#elif defined(__linux__)
    // A relative XDG_DATA_HOME is invalid and ignored.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const std::string base =
        xdg && xdg[0] == '/' ? std::string(xdg) : homeFolder() + "/.local/share";
    const std::string folder = base + "/pucklane";
#else
    std::string folder = SystemServices::preferencesFolder("Pucklane", "Pucklane");
    if (folder.empty()) folder = "./";
    // Drops the closing separator, so the "./" fallback becomes ".".
    folder.pop_back();
#endif
    makeFolders(folder);
    return folder;
}

std::string SaveFolder::problemWith(const std::string& folder) {
    struct stat st {};
    // stat follows links, so a link to a folder passes as a folder.
    if (::stat(folder.c_str(), &st) != 0) {
        return folder + " cannot be made: " + std::strerror(errno);
    }
    if (!S_ISDIR(st.st_mode)) return folder + " is a file, not a folder";
    return {};
}

}  // namespace pucklane
