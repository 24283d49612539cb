#include "platform/ImageLibrary.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/FileBytes.h"

namespace pucklane {

namespace {

// The PNGs and JPEGs of a folder, by name in order.
std::vector<std::string> imageNames(const std::string& directory) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(directory, ec)) {
        const auto extension = entry.path().extension();
        if (extension == ".png" || extension == ".jpg") {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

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

// Far above the game's images (the wood is under 100 KB); a larger file is
// not read.
constexpr std::size_t kMaxImageFileSize = 64 * 1024 * 1024;

// The whole file read at once, then decoded from memory: in the page each of
// the decoder's many small reads (and each format's probe) was a call into
// the file system.
SDL_Surface* loadFile(const std::string& path) {
    const std::vector<std::uint8_t> bytes = readFileBytes(path, kMaxImageFileSize);
    SDL_RWops* memory =
        bytes.empty() ? nullptr : SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    return memory != nullptr ? IMG_Load_RW(memory, 1) : nullptr;
}

// A JPEG decodes to 24-bit RGB, which no renderer takes, so each texture
// made of one went through a conversion to 32 bits. Done here instead (on
// the decoding thread where there is one), into memory the conversion fills
// whole: the library's own first clears a new surface, which took about as
// long again as converting on a slow phone. The texture is then uploaded as
// it is, in the format the renderer would have chosen (its first without
// alpha); the pixels are the same.
SDL_Surface* toUploadable(SDL_Surface* surface) {
    if (surface == nullptr || surface->format->format != SDL_PIXELFORMAT_RGB24) {
        return surface;
    }
    const int pitch = surface->w * 4;
    void* pixels =
        SDL_malloc(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(surface->h));
    SDL_Surface* out = pixels == nullptr
                           ? nullptr
                           : SDL_CreateRGBSurfaceWithFormatFrom(pixels, surface->w, surface->h, 32,
                                                                pitch, SDL_PIXELFORMAT_RGB888);
    if (out == nullptr ||
        SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels,
                          surface->pitch, out->format->format, pixels, pitch) != 0) {
        SDL_FreeSurface(out);
        SDL_free(pixels);
        return surface;  // converted when the texture is made, as before
    }
    out->flags &= ~static_cast<Uint32>(SDL_PREALLOC);  // its pixels go with it
    SDL_FreeSurface(surface);
    return out;
}

#ifdef __EMSCRIPTEN__
// The page has the browser decode the board's wood while the game downloads
// (index.html, Module.pucklaneDecoded: R, G, B, A rows by file name), off
// the main thread, so the game neither decodes nor converts it on its own.
// Each is handed over once; 0 when there is none.
// clang-format off
EM_JS(int, pucklane_decoded_width, (const char* name), {
    var image = Module.pucklaneDecoded && Module.pucklaneDecoded[UTF8ToString(name)];
    return image ? image.width : 0;
});
EM_JS(int, pucklane_decoded_height, (const char* name), {
    var image = Module.pucklaneDecoded && Module.pucklaneDecoded[UTF8ToString(name)];
    return image ? image.height : 0;
});
// Into the texture bound to TEXTURE_2D, from where the browser put them,
// with no copy through the game's memory. 1 when the browser took them.
EM_JS(int, pucklane_decoded_upload, (const char* name), {
    var key = UTF8ToString(name);
    var image = Module.pucklaneDecoded[key];
    if (typeof GLctx !== "object" || !GLctx) return 0;
    while (GLctx.getError() !== GLctx.NO_ERROR) {}
    var pixels = image.pixels;
    GLctx.texSubImage2D(GLctx.TEXTURE_2D, 0, 0, 0, image.width, image.height, GLctx.RGBA,
                        GLctx.UNSIGNED_BYTE, new Uint8Array(pixels.buffer, pixels.byteOffset, pixels.length));
    if (GLctx.getError() !== GLctx.NO_ERROR) return 0;
    delete Module.pucklaneDecoded[key];
    return 1;
});
EM_JS(void, pucklane_decoded_take, (const char* name, void* out), {
    var key = UTF8ToString(name);
    var pixels = Module.pucklaneDecoded[key].pixels;
    // As bytes: from the canvas's clamped array, the copy went value by value.
    HEAPU8.set(new Uint8Array(pixels.buffer, pixels.byteOffset, pixels.length), out);
    delete Module.pucklaneDecoded[key];
});
// clang-format on

// The decoded image as a texture of the page's WebGL renderer, or null
// (none decoded, another renderer, or the upload failed: it stays decoded).
SDL_Texture* uploadedByPage(SDL_Renderer* renderer, const std::string& name) {
    const int w = pucklane_decoded_width(name.c_str());
    const int h = pucklane_decoded_height(name.c_str());
    SDL_RendererInfo info;
    if (w <= 0 || h <= 0 || SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr ||
        SDL_strcmp(info.name, "opengles2") != 0) {
        return nullptr;
    }
    // R, G, B, A in memory, as the browser hands them over; the pucks'
    // format, which shares their shader.
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (texture == nullptr) {
        return nullptr;
    }
    bool uploaded = SDL_GL_BindTexture(texture, nullptr, nullptr) == 0;
    if (uploaded) {
        uploaded = pucklane_decoded_upload(name.c_str()) != 0;
        SDL_GL_UnbindTexture(texture);
    }
    if (!uploaded) {
        SDL_DestroyTexture(texture);
        return nullptr;
    }
    return texture;
}

// An opaque image's pixels as the browser decoded them, for a renderer that
// isn't the page's WebGL one. The alpha is all opaque, which draws as the
// JPEG's own formats did.
SDL_Surface* decodedByPage(const std::string& name) {
    const int w = pucklane_decoded_width(name.c_str());
    const int h = pucklane_decoded_height(name.c_str());
    if (w <= 0 || h <= 0) {
        return nullptr;
    }
    const int pitch = w * 4;
    void* pixels = SDL_malloc(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(h));
    SDL_Surface* out = pixels == nullptr ? nullptr
                                         : SDL_CreateRGBSurfaceWithFormatFrom(
                                               pixels, w, h, 32, pitch, SDL_PIXELFORMAT_ABGR8888);
    if (out == nullptr) {
        SDL_free(pixels);
        return nullptr;
    }
    pucklane_decoded_take(name.c_str(), pixels);
    out->flags &= ~static_cast<Uint32>(SDL_PREALLOC);  // its pixels go with it
    return out;
}
#endif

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
    const std::vector<std::string> names = imageNames(directory_);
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

bool ImageLibrary::loadOneMore(SDL_Renderer* renderer) {
    if (renderer == nullptr) return false;
    const std::vector<std::string> names = imageNames(directory_);
    for (const std::string& name : names) {
        if (renderer != renderer_ || textures_.count(name) == 0) {
            texture(renderer, name);
            return true;
        }
    }
    return false;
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
#ifdef __EMSCRIPTEN__
    if (SDL_Surface* surface = decodedByPage(name)) {
        return surface;
    }
#endif
    return toUploadable(loadFile(path));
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
    SDL_Texture* texture = nullptr;
#ifdef __EMSCRIPTEN__
    texture = uploadedByPage(renderer, name);
#endif
    if (texture == nullptr) {
        SDL_Surface* surface = nullptr;
        if (auto it = decoded_.find(name); it != decoded_.end()) {
            surface = it->second;  // decoded once: the texture is kept from now on
            decoded_.erase(it);
        } else {
            surface = decode(name);
        }
        if (surface) {
            texture = SDL_CreateTextureFromSurface(renderer, surface);
            SDL_FreeSurface(surface);
        }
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
