#include "platform/GraphicsWarmup.h"

#include <SDL2/SDL.h>

namespace pucklane {

namespace {

// Only where SDL is going to use X11 with OpenGL through GLX, from the
// library SDL itself would load.
const char* glLibraryToWarm() {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    const char* driver = SDL_getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && *driver != '\0' && SDL_strcasecmp(driver, "x11") != 0) {
        return nullptr;
    }
    const char* display = SDL_getenv("DISPLAY");
    if (display == nullptr || *display == '\0' ||
        SDL_GetHintBoolean(SDL_HINT_VIDEO_X11_FORCE_EGL, SDL_FALSE)) {
        return nullptr;
    }
    const char* library = SDL_getenv("SDL_OPENGL_LIBRARY");
    return library != nullptr && *library != '\0' ? library : "libGL.so.1";
#else
    return nullptr;
#endif
}

}  // namespace

GraphicsWarmup::GraphicsWarmup() {
    const char* library = glLibraryToWarm();
    if (library == nullptr) {
        return;
    }
    // Loaded here, so that the destructor can count on them: both are
    // already mapped (SDL links libX11; libGL is small), only the driver
    // behind libGL is slow.
    x11_ = SDL_LoadObject("libX11.so.6");
    gl_ = SDL_LoadObject(library);
    if (x11_ == nullptr || gl_ == nullptr) {
        return;
    }
    // Xlib locks its own state only when told before its first use (which
    // this is: SDL has not started its video yet); libX11 1.8 on does so
    // anyway.
    using InitThreads = int (*)();
    auto initThreads = reinterpret_cast<InitThreads>(SDL_LoadFunction(x11_, "XInitThreads"));
    close_ = reinterpret_cast<void (*)(void*)>(SDL_LoadFunction(x11_, "XCloseDisplay"));
    if (initThreads != nullptr && close_ != nullptr && initThreads() != 0) {
        thread_ = std::thread([this] { warm(); });
    }
}

GraphicsWarmup::~GraphicsWarmup() {
    if (thread_.joinable()) {
        thread_.join();
    }
    if (display_ != nullptr) {
        close_(display_);
    }
    if (gl_ != nullptr) {
        SDL_UnloadObject(gl_);
    }
    if (x11_ != nullptr) {
        SDL_UnloadObject(x11_);
    }
}

void GraphicsWarmup::warm() {
    // The connection is the thread's alone.
    using OpenDisplay = void* (*)(const char*);
    using DefaultScreen = int (*)(void*);
    using QueryExtensions = const char* (*)(void*, int);
    auto open = reinterpret_cast<OpenDisplay>(SDL_LoadFunction(x11_, "XOpenDisplay"));
    auto screen = reinterpret_cast<DefaultScreen>(SDL_LoadFunction(x11_, "XDefaultScreen"));
    auto query =
        reinterpret_cast<QueryExtensions>(SDL_LoadFunction(gl_, "glXQueryExtensionsString"));
    if (open == nullptr || screen == nullptr || query == nullptr) {
        return;
    }
    void* display = open(nullptr);
    if (display == nullptr) {
        return;
    }
    // The first GLX call on a connection loads and starts the driver for
    // its screens.
    query(display, screen(display));
    display_ = display;
}

}  // namespace pucklane
