#pragma once

#include <SDL2/SDL_mixer.h>

namespace pucklane {

// The functions of SDL_mixer the sound uses. On Linux the library is opened
// with the sound output, after the first frame, rather than with the
// program: it and what it links (decoders of a dozen formats, a synthesizer
// and its glib) would be a third of the libraries loaded before main.
// Elsewhere (the browser links it in) they are SDL_mixer's own.
class MixerLibrary {
  public:
    MixerLibrary();
    ~MixerLibrary();
    MixerLibrary(const MixerLibrary&) = delete;
    MixerLibrary& operator=(const MixerLibrary&) = delete;

    // Whether every function below is there.
    bool isLoaded() const { return loaded_; }

    decltype(&Mix_OpenAudio) openAudio = nullptr;
    decltype(&Mix_CloseAudio) closeAudio = nullptr;
    decltype(&Mix_AllocateChannels) allocateChannels = nullptr;
    decltype(&Mix_LoadWAV_RW) loadWAV = nullptr;
    decltype(&Mix_FreeChunk) freeChunk = nullptr;
    decltype(&Mix_PlayChannelTimed) playChannel = nullptr;
    decltype(&Mix_HaltChannel) haltChannel = nullptr;
    decltype(&Mix_Volume) volume = nullptr;
    decltype(&Mix_Playing) playing = nullptr;

  private:
    void* object_ = nullptr;  // the library, as SDL_LoadObject gives it
    bool loaded_ = false;
};

}  // namespace pucklane
