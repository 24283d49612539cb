#include "platform/SystemServices.h"

#include <SDL2/SDL.h>

namespace pucklane {

bool SystemServices::showMessageBox(const std::string& title, const std::string& message) {
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), message.c_str(),
                                    nullptr) == 0;
}

std::string SystemServices::preferencesFolder(const std::string& organisation,
                                              const std::string& application) {
    char* path = SDL_GetPrefPath(organisation.c_str(), application.c_str());
    if (path == nullptr) return {};
    std::string folder = path;
    SDL_free(path);
    return folder;
}

}  // namespace pucklane
