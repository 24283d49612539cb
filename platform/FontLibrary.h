#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;
struct _TTF_Font;

namespace pucklane {

// The plain and bold system fonts (DejaVu Sans, DejaVu Sans Bold) opened at
// pixel sizes, and the textures of text drawn with them. Text is drawn white
// and tinted when drawn, so one texture serves every colour.
class FontLibrary {
  public:
    static constexpr const char* kPlainFile = "DejaVuSans.ttf";
    static constexpr const char* kBoldFile = "DejaVuSans-Bold.ttf";

    FontLibrary() = default;
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // The folder holding the two font files; closes the fonts opened so far.
    void setDirectory(std::string directory);
    const std::string& directory() const { return directory_; }

    // False when a font file can't be opened; text then draws nothing.
    bool available(bool bold);

    int measure(const std::string& text, bool bold, int pixelSize);
    int lineSkip(bool bold, int pixelSize);
    std::vector<std::string> wrap(const std::string& text, bool bold, int pixelSize, int maxWidth,
                                  int maxLines);

    struct Text {
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
    };
    // The white text as a texture of `renderer`, made once and kept while it
    // is drawn; null texture for empty text or without the font.
    Text render(SDL_Renderer* renderer, const std::string& text, bool bold, int pixelSize);

    // Drops the textures not drawn for a while; call once a frame.
    void endFrame();
    // Frees every texture, before the renderer goes.
    void releaseTextures();

  private:
    _TTF_Font* font(bool bold, int pixelSize);
    // The plain or bold file's bytes into files_, once; false if unreadable.
    bool readFile(bool bold);
    void closeFonts();

    struct Entry {
        Text text;
        std::uint64_t lastUsed = 0;
    };
    std::string directory_;
    std::map<std::pair<bool, int>, _TTF_Font*> fonts_;
    std::vector<std::uint8_t> files_[2];  // what the open fonts read from
    bool missing_[2] = {false, false};
    std::unordered_map<std::string, Entry> texts_;
    SDL_Renderer* renderer_ = nullptr;
    std::uint64_t frame_ = 0;
};

}  // namespace pucklane
