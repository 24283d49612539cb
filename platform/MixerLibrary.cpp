#include "platform/MixerLibrary.h"

#include <SDL2/SDL.h>

namespace pucklane {

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
namespace {

template <typename F>
bool bind(void* object, const char* name, F& function) {
    function = reinterpret_cast<F>(SDL_LoadFunction(object, name));
    return function != nullptr;
}

}  // namespace

MixerLibrary::MixerLibrary() {
    object_ = SDL_LoadObject("libSDL2_mixer-2.0.so.0");
    if (object_ == nullptr) {
        return;
    }
    loaded_ =
        bind(object_, "Mix_OpenAudio", openAudio) && bind(object_, "Mix_CloseAudio", closeAudio) &&
        bind(object_, "Mix_AllocateChannels", allocateChannels) &&
        bind(object_, "Mix_LoadWAV_RW", loadWAV) && bind(object_, "Mix_FreeChunk", freeChunk) &&
        bind(object_, "Mix_PlayChannelTimed", playChannel) &&
        bind(object_, "Mix_HaltChannel", haltChannel) && bind(object_, "Mix_Volume", volume) &&
        bind(object_, "Mix_Playing", playing);
}

// The library stays loaded for the rest of the process, as it did when
// linked: SDL_mixer and the decoders it loads keep a little memory past
// Mix_CloseAudio, which once unloaded nothing would reach (a leak checker
// then reports it), and unloading them gains nothing.
MixerLibrary::~MixerLibrary() = default;
#else
MixerLibrary::MixerLibrary()
    : openAudio(&Mix_OpenAudio),
      closeAudio(&Mix_CloseAudio),
      allocateChannels(&Mix_AllocateChannels),
      loadWAV(&Mix_LoadWAV_RW),
      freeChunk(&Mix_FreeChunk),
      playChannel(&Mix_PlayChannelTimed),
      haltChannel(&Mix_HaltChannel),
      volume(&Mix_Volume),
      playing(&Mix_Playing),
      loaded_(true) {}

MixerLibrary::~MixerLibrary() = default;
#endif

}  // namespace pucklane
