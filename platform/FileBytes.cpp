/*
 * Takes the stream's own length, checks it against the limit and fills a buffer with a single
 * read.
 */
#include "platform/FileBytes.h"

#include <SDL2/SDL.h>

namespace pucklane {

std::vector<std::uint8_t> readFileBytes(const std::string& path, std::size_t maxSize) {
    std::vector<std::uint8_t> bytes;
    SDL_RWops* in = SDL_RWFromFile(path.c_str(), "rb");
    if (in == nullptr) {
        return bytes;
    }
    const Sint64 size = SDL_RWsize(in);
    // SDL gives a negative size when it can't tell the length, which is refused here before the
    // cast to unsigned.
    if (size <= 0 || static_cast<std::uint64_t>(size) > maxSize) {
        SDL_SetError("%s is empty or too large", path.c_str());
    } else {
        bytes.resize(static_cast<std::size_t>(size));
        if (SDL_RWread(in, bytes.data(), 1, bytes.size()) != bytes.size()) {
            SDL_SetError("%s could not be read whole", path.c_str());
            bytes.clear();
        }
    }
    SDL_RWclose(in);
    return bytes;
}

}  // namespace pucklane
