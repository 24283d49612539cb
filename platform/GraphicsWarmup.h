#pragma once

#include <thread>

namespace pucklane {

// Opens the X server's OpenGL driver on a thread of its own while SDL starts
// on the main thread. Loading and setting up the driver is most of what
// making an OpenGL window costs (with Mesa's software renderer, its LLVM
// too: some 150 ms of a loaded machine's start); SDL then finds the libraries
// loaded. The thread's own connection to the server is kept until the
// renderer is made, so the driver is not unloaded before SDL has it, and
// closed when this goes. Does nothing where SDL will not use X11 and GLX.
class GraphicsWarmup {
  public:
    GraphicsWarmup();
    ~GraphicsWarmup();
    GraphicsWarmup(const GraphicsWarmup&) = delete;
    GraphicsWarmup& operator=(const GraphicsWarmup&) = delete;

    // Whether a warm-up was started (not whether it has finished).
    bool started() const { return thread_.joinable(); }

  private:
    void warm();

    std::thread thread_;
    void* x11_ = nullptr;      // libX11, as SDL_LoadObject gives it
    void* gl_ = nullptr;       // libGL
    void* display_ = nullptr;  // the thread's connection (a Display*)
    void (*close_)(void*) = nullptr;
};

}  // namespace pucklane
