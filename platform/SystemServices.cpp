/*
 * Passes requests on to SDL or, in a browser build, to JavaScript in the page, and keeps no state
 * between calls. The build target decides which branch exists, so callers must cope with sharing
 * being refused and with page calls that do nothing.
 */
#include "platform/SystemServices.h"

#include <SDL2/SDL.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace pucklane {

bool SystemServices::showMessageBox(const std::string& title, const std::string& message) {
    // No parent window is given, so this works before one exists.
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), message.c_str(),
                                    nullptr) == 0;
}

// True means only that the browser offers sharing and was asked; the outcome arrives later, and a
// rejected promise, such as a cancelled share, is swallowed.
bool SystemServices::share(const std::string& title, const std::string& url) {
#ifdef __EMSCRIPTEN__
    // clang-format off
    return EM_ASM_INT({
        if (!navigator.share) return 0;
        navigator.share({title: UTF8ToString($0), url: UTF8ToString($1)}).catch(function() {});
        return 1;
    }, title.c_str(), url.c_str()) != 0;
    // clang-format on
#else
    (void)title;
    (void)url;
    return false;
#endif
}

std::string SystemServices::preferencesFolder(const std::string& organisation,
                                              const std::string& application) {
    // SDL allocates this string and the caller must release it with SDL_free, hence the copy
    // first.
    char* path = SDL_GetPrefPath(organisation.c_str(), application.c_str());
    if (path == nullptr) return {};
    std::string folder = path;
    SDL_free(path);
    return folder;
}

namespace {

// Calls the page's function `name` with `text`, if the page has it.
void callPage(const char* name, const std::string& text) {
#ifdef __EMSCRIPTEN__
    // clang-format off
    EM_ASM({
        var f = window[UTF8ToString($0)];
        if (typeof f === "function") f(UTF8ToString($1));
    }, name, text.c_str());
    // clang-format on
#else
    (void)name, (void)text;
#endif
}

}  // namespace

void SystemServices::announce(const std::string& text) {
    // The page's function is looked up by this name on every call, so the page may define it late;
    // a rename has to be made on both sides.
    callPage("pucklaneAnnounce", text);
}

void SystemServices::describeControls(const std::string& controls) {
    callPage("pucklaneControls", controls);
}

}  // namespace pucklane
