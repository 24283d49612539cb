#include "platform/FontLibrary.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>

#include "platform/FileBytes.h"
#include "platform/TextLayout.h"

namespace pucklane {

namespace {

// Textures of text not drawn for this many frames are freed.
constexpr std::uint64_t kKeepFrames = 120;

// Far above the system fonts' size (under 1 MB); a larger file is not read.
constexpr std::size_t kMaxFontFileSize = 64 * 1024 * 1024;

std::string joinPath(const std::string& dir, const char* file) {
    if (dir.empty()) {
        return file;
    }
    return dir.back() == '/' ? dir + file : dir + "/" + file;
}

}  // namespace

FontLibrary::~FontLibrary() {
    releaseTextures();
    closeFonts();
}

void FontLibrary::setDirectory(std::string directory) {
    releaseTextures();
    closeFonts();
    directory_ = std::move(directory);
    // A weight that failed in the old folder gets a new try in this one.
    missing_[0] = missing_[1] = false;
}

void FontLibrary::closeFonts() {
    for (auto& entry : fonts_) {
        if (entry.second) {
            TTF_CloseFont(entry.second);
        }
    }
    fonts_.clear();
    // Only after the fonts that read from them.
    files_[0] = {};
    files_[1] = {};
}

bool FontLibrary::readFile(bool bold) {
    if (files_[bold].empty()) {
        files_[bold] =
            readFileBytes(joinPath(directory_, bold ? kBoldFile : kPlainFile), kMaxFontFileSize);
    }
    return !files_[bold].empty();
}

_TTF_Font* FontLibrary::font(bool bold, int pixelSize) {
    // Clamped before the key is made, so sizes 0 and 1 share one font.
    pixelSize = std::clamp(pixelSize, 1, 2048);
    const auto key = std::make_pair(bold, pixelSize);
    if (auto it = fonts_.find(key); it != fonts_.end()) {
        return it->second;
    }
    // One failure stops further tries for this weight until the folder changes, so a missing file
    // is not read and logged again on every call. Sizes already open are still found above.
    if (missing_[bold]) {
        return nullptr;
    }
    const char* file = bold ? kBoldFile : kPlainFile;
    // Each size is a face of its own: read from the file's bytes in memory,
    // opening one costs no calls into the file system (the page's file
    // system is slow to read in small pieces).
    TTF_Font* f = nullptr;
    if (readFile(bold)) {
        // The stream only points at the bytes in files_, which must not be resized or freed while
        // the font is open. The 1 below has SDL_ttf close the stream, even when opening fails.
        SDL_RWops* in = SDL_RWFromConstMem(files_[bold].data(), int(files_[bold].size()));
        f = in ? TTF_OpenFontRW(in, 1, pixelSize) : nullptr;
    }
    if (!f) {
        missing_[bold] = true;
        SDL_Log("Pucklane: can't open the font %s in %s: %s", file, directory_.c_str(),
                TTF_GetError());
        return nullptr;
    }
    fonts_.emplace(key, f);
    return f;
}

bool FontLibrary::available(bool bold) {
    return font(bold, 12) != nullptr;
}

int FontLibrary::measure(const std::string& text, bool bold, int pixelSize) {
    TTF_Font* f = font(bold, pixelSize);
    int w = 0;
    int h = 0;
    // Without a font the width is 0, so to wrap() every string seems to fit.
    if (!f || text.empty() || TTF_SizeUTF8(f, text.c_str(), &w, &h) != 0) {
        return 0;
    }
    return w;
}

int FontLibrary::lineSkip(bool bold, int pixelSize) {
    TTF_Font* f = font(bold, pixelSize);
    return f ? TTF_FontLineSkip(f) : 0;
}

std::vector<std::string> FontLibrary::wrap(const std::string& text, bool bold, int pixelSize,
                                           int maxWidth, int maxLines) {
    return TextLayout::wrap(text, float(maxWidth), maxLines, [&](const std::string& s) {
        return float(measure(s, bold, pixelSize));
    });
}

FontLibrary::Text FontLibrary::render(SDL_Renderer* renderer, const std::string& text, bool bold,
                                      int pixelSize) {
    if (text.empty() || !renderer) {
        return {};
    }
    // Textures belong to the renderer that made them, so a different one starts with an empty
    // cache.
    if (renderer != renderer_) {
        releaseTextures();
        renderer_ = renderer;
    }
    std::string key;
    key.reserve(text.size() + 8);
    key += bold ? 'B' : 'P';
    key += std::to_string(pixelSize);
    // The separator ends the size: without it, size 1 with the text "2x" and size 12 with the text
    // "x" would share a key.
    key += '\x1f';
    key += text;
    if (auto it = texts_.find(key); it != texts_.end()) {
        it->second.lastUsed = frame_;
        return it->second.text;
    }
    Entry entry;
    entry.lastUsed = frame_;
    if (TTF_Font* f = font(bold, pixelSize)) {
        SDL_Surface* surface =
            TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255});
        if (surface) {
            entry.text.texture = SDL_CreateTextureFromSurface(renderer, surface);
            entry.text.width = surface->w;
            entry.text.height = surface->h;
            SDL_FreeSurface(surface);
            if (entry.text.texture) {
                SDL_SetTextureBlendMode(entry.text.texture, SDL_BLENDMODE_BLEND);
            }
        }
    }
    // A failed rendering is stored too, with its null texture, so it is not tried again each
    // frame. The caller gets a copy of the entry, but the texture stays the library's to free.
    texts_.emplace(std::move(key), entry);
    return entry.text;
}

void FontLibrary::endFrame() {
    ++frame_;
    for (auto it = texts_.begin(); it != texts_.end();) {
        // Text last drawn in frame 10 goes when the counter reaches 131, the first difference
        // above 120.
        if (frame_ - it->second.lastUsed > kKeepFrames) {
            if (it->second.text.texture) {
                SDL_DestroyTexture(it->second.text.texture);
            }
            // erase() gives the next entry, so the loop steps on only in the other branch.
            it = texts_.erase(it);
        } else {
            ++it;
        }
    }
}

void FontLibrary::releaseTextures() {
    for (auto& entry : texts_) {
        if (entry.second.text.texture) {
            SDL_DestroyTexture(entry.second.text.texture);
        }
    }
    texts_.clear();
}

}  // namespace pucklane
