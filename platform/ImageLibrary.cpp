#include "platform/ImageLibrary.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <filesystem>
#include <system_error>
#include <vector>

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
    dropDecoded();
    releaseTextures();
}

void ImageLibrary::setDirectory(std::string directory) {
    dropDecoded();
    releaseTextures();
    directory_ = std::move(directory);
}

void ImageLibrary::preloadAll() {
#ifndef __EMSCRIPTEN__
    finishPreload();
    // Set up here, not lazily on the thread: the board's wood is a JPEG.
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(directory_, ec)) {
        const auto extension = entry.path().extension();
        if (extension == ".png" || extension == ".jpg") {
            names.push_back(entry.path().filename().string());
        }
    }
    // The thread writes decoded_ alone until finishPreload() joins it.
    preloader_ = std::thread([this, names] {
        for (const std::string& name : names) {
            if (SDL_Surface* surface = decode(name)) {
                decoded_.emplace(name, surface);
            }
        }
    });
#endif
}

void ImageLibrary::finishPreload() {
    if (preloader_.joinable()) {
        preloader_.join();
    }
}

void ImageLibrary::dropDecoded() {
    finishPreload();
    for (auto& entry : decoded_) {
        SDL_FreeSurface(entry.second);
    }
    decoded_.clear();
}

SDL_Surface* ImageLibrary::decode(const std::string& name) {
    if (!staysInside(name)) {
        return nullptr;
    }
    std::string path = directory_;
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += name;
    return IMG_Load(path.c_str());
}

std::string ImageLibrary::largeVariant(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return name + "-large";
    return name.substr(0, dot) + "-large" + name.substr(dot);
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
    finishPreload();
    SDL_Surface* surface = nullptr;
    if (auto it = decoded_.find(name); it != decoded_.end()) {
        surface = it->second;  // decoded once: the texture is kept from now on
        decoded_.erase(it);
    } else {
        surface = decode(name);
    }
    SDL_Texture* texture = nullptr;
    if (surface) {
        texture = SDL_CreateTextureFromSurface(renderer, surface);
        SDL_FreeSurface(surface);
    }
    if (texture) {
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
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
