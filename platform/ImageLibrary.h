#pragma once

#include <string>
#include <thread>
#include <unordered_map>

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace pucklane {

// PNG images of the resources folder by name, loaded once as textures of the
// renderer. A missing or unreadable image is remembered as missing and
// draws nothing.
class ImageLibrary {
  public:
    ImageLibrary() = default;
    ~ImageLibrary();
    ImageLibrary(const ImageLibrary&) = delete;
    ImageLibrary& operator=(const ImageLibrary&) = delete;

    // Drops what was loaded from the previous folder.
    void setDirectory(std::string directory);
    // Starts decoding every PNG and JPEG of the folder on a thread of its own, so
    // that the decoding overlaps the slow start of the renderer; the first
    // texture() waits for it. Where there are no threads (the browser), does
    // nothing.
    void preloadAll();
    const std::string& directory() const { return directory_; }
    // Makes the texture of one more PNG or JPEG of the folder that has none
    // yet, so that a caller with no threads can spread them over idle
    // frames. False when every image has one.
    bool loadOneMore(SDL_Renderer* renderer);

    // Null when the image can't be had. Names are plain file names inside
    // the folder: a name that climbs out of it (absolute, or with a ".."
    // part) is treated as missing.
    SDL_Texture* texture(SDL_Renderer* renderer, const std::string& name);
    void releaseTextures();

    // The name of an image's larger source, drawn instead of it when it would
    // be stretched: "puck.png" -> "puck-large.png".
    static std::string largeVariant(const std::string& name);

  private:
    void finishPreload();
    // Waits for the preloader and frees what it decoded and no texture took.
    void dropDecoded();
    SDL_Surface* decode(const std::string& name);

    std::string directory_;
    std::thread preloader_;
    std::unordered_map<std::string, SDL_Surface*> decoded_;  // by the preloader
    std::unordered_map<std::string, SDL_Texture*> textures_;
    SDL_Renderer* renderer_ = nullptr;
};

}  // namespace pucklane
