// Smoke page for the browser build: draws a rectangle, a PNG and a line of
// text each frame and tells the page (Module.smokeReady) after the first one.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>
#include <emscripten.h>
#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

// Both the window size and the logical size that the fixed coordinates in frame() are laid out in.
constexpr int kWidth = 320;
constexpr int kHeight = 480;

// Filled by setUp() before the loop starts and read by every frame. The textures stay alive for as
// long as the page runs.
struct App {
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* tile = nullptr;
    SDL_Texture* text = nullptr;
    int textW = 0;
    int textH = 0;
    int frames = 0;
    std::string info;
};

// Global because the main loop's callback takes no arguments.
App app;

// Builds a JS string literal; the messages come from SDL and may hold quotes.
std::string jsString(const std::string& s) {
    // A raw line break would end a JS literal, so it becomes \n, and quotes and backslashes get a
    // backslash: can't turns into 'can\'t'.
    std::string out = "'";
    for (char c : s) {
        if (c == '\'' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "'";
}

// The && guard skips the call when the page has not defined the hook. `fn` is pasted in as code
// and must be a plain property name; only `arg` is quoted.
void callPage(const char* fn, const std::string& arg) {
    const std::string js =
        std::string("Module.") + fn + " && Module." + fn + "(" + jsString(arg) + ")";
    emscripten_run_script(js.c_str());
}

// Tells the page first, then throws so that setUp() stops at once. main() catches it and returns
// before any frame is drawn.
[[noreturn]] void fail(const std::string& what) {
    callPage("smokeFailed", what);
    throw std::runtime_error(what);
}

void frame() {
    SDL_Event event;
    // The events are thrown away; the loop only keeps the queue from filling.
    while (SDL_PollEvent(&event)) {
    }
    SDL_SetRenderDrawColor(app.renderer, 20, 30, 60, 255);
    SDL_RenderClear(app.renderer);
    const SDL_Rect rect{40, 60, 240, 80};
    SDL_SetRenderDrawColor(app.renderer, 230, 60, 40, 255);
    SDL_RenderFillRect(app.renderer, &rect);
    const SDL_Rect tileDst{128, 180, 64, 64};
    SDL_RenderCopy(app.renderer, app.tile, nullptr, &tileDst);
    // Centres the text at its own size: a width of 200 gives x = 60.
    const SDL_Rect textDst{(kWidth - app.textW) / 2, 300, app.textW, app.textH};
    SDL_RenderCopy(app.renderer, app.text, nullptr, &textDst);
    SDL_RenderPresent(app.renderer);
    // Comes after the present, so the page hears of a frame that has been handed over.
    if (++app.frames == 1) callPage("smokeReady", app.info);
}

void setUp() {
    // Shows that this build can catch exceptions, which fail() and main() depend on.
    bool exceptionsWork = false;
    try {
        throw std::runtime_error("probe");
    } catch (const std::exception&) {
        exceptionsWork = true;
    }

    // Runs libplist once, and the XML length ends up in the info text. The dictionary owns the
    // number put into it, so freeing the dictionary frees both; the XML text is a separate
    // allocation.
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "frames", plist_new_uint(1));
    char* xml = nullptr;
    uint32_t xmlLength = 0;
    plist_to_xml(dict, &xml, &xmlLength);
    std::free(xml);
    plist_free(dict);

    if (SDL_Init(SDL_INIT_VIDEO) != 0) fail(std::string("SDL_Init: ") + SDL_GetError());
    SDL_Window* window = SDL_CreateWindow("smoke", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          kWidth, kHeight, SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) fail(std::string("SDL_CreateWindow: ") + SDL_GetError());
    app.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!app.renderer) fail(std::string("SDL_CreateRenderer: ") + SDL_GetError());
    // Draw in CSS pixels; the backing store has devicePixelRatio times more.
    SDL_RenderSetLogicalSize(app.renderer, kWidth, kHeight);
    SDL_RendererInfo rendererInfo{};
    SDL_GetRendererInfo(app.renderer, &rendererInfo);
    int pixelW = 0;
    int pixelH = 0;
    // Gives real pixels, not logical units: 640x960 at a devicePixelRatio of 2.
    SDL_GetRendererOutputSize(app.renderer, &pixelW, &pixelH);

    // IMG_Init returns the set of formats that are ready, so the PNG bit is what has to be tested.
    if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0)
        fail(std::string("IMG_Init: ") + IMG_GetError());
    app.tile = IMG_LoadTexture(app.renderer, "/assets/tile.png");
    if (!app.tile) fail(std::string("IMG_LoadTexture: ") + IMG_GetError());

    if (TTF_Init() != 0) fail(std::string("TTF_Init: ") + TTF_GetError());
    TTF_Font* font = TTF_OpenFont("/assets/DejaVuSans.ttf", 22);
    if (!font) fail(std::string("TTF_OpenFont: ") + TTF_GetError());
    SDL_Surface* surface =
        TTF_RenderUTF8_Blended(font, "Pucklane on the web", SDL_Color{255, 255, 255, 255});
    if (!surface) fail(std::string("TTF_RenderUTF8_Blended: ") + TTF_GetError());
    app.text = SDL_CreateTextureFromSurface(app.renderer, surface);
    // The size is copied out before the surface is freed, since frame() needs it to place the
    // texture.
    app.textW = surface->w;
    app.textH = surface->h;
    SDL_FreeSurface(surface);
    TTF_CloseFont(font);

    app.info = std::string("renderer=") + rendererInfo.name + " output=" + std::to_string(pixelW) +
               "x" + std::to_string(pixelH) + " plistXml=" + std::to_string(xmlLength) +
               " exceptions=" + (exceptionsWork ? "yes" : "no");
}

}  // namespace

int main() {
    try {
        setUp();
    } catch (const std::exception&) {
        return 1;
    }
    // The browser owns the loop: frame() runs from requestAnimationFrame.
    emscripten_set_main_loop(frame, 0, 1);
    // With 1 as its last argument the call above does not return, so a successful start does not
    // get here.
    return 0;
}
