#include "platform/ImageLibrary.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

namespace pucklane {

namespace {

bool staysInside(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\') {
        return false;
    }
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) {
            end = name.size();
        }
        if (name.compare(start, end - start, "..") == 0) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace

ImageLibrary::~ImageLibrary() {
    releaseTextures();
}

void ImageLibrary::setDirectory(std::string directory) {
    releaseTextures();
    directory_ = std::move(directory);
}

SDL_Texture* ImageLibrary::texture(SDL_Renderer* renderer, const std::string& name) {
    if (!renderer) {
        return nullptr;
    }
    if (renderer != renderer_) {
        releaseTextures();
        renderer_ = renderer;
    }
    if (auto it = textures_.find(name); it != textures_.end()) {
        return it->second;
    }
    SDL_Texture* texture = nullptr;
    if (staysInside(name)) {
        std::string path = directory_;
        if (!path.empty() && path.back() != '/') {
            path += '/';
        }
        path += name;
        if (SDL_Surface* surface = IMG_Load(path.c_str())) {
            texture = SDL_CreateTextureFromSurface(renderer, surface);
            SDL_FreeSurface(surface);
        }
        if (texture) {
            SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
        }
    }
    textures_.emplace(name, texture);
    return texture;
}

void ImageLibrary::releaseTextures() {
    for (auto& entry : textures_) {
        if (entry.second) {
            SDL_DestroyTexture(entry.second);
        }
    }
    textures_.clear();
}

}  // namespace pucklane
