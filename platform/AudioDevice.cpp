#include "platform/AudioDevice.h"

#include <SDL2/SDL.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>

#include "platform/AudioFX.h"
#include "platform/MixerLibrary.h"

namespace pucklane {

namespace {

constexpr int kRate = 22050;      // the contacts' own rate: heard unresampled
constexpr int kChunkBytes = 512;  // about 12 ms a buffer: contacts heard at once
constexpr int kChannels = 16;     // sounds at once, before the oldest is cut

#ifdef __EMSCRIPTEN__
// A browser's audio runs at its output's rate unless asked otherwise, and SDL
// takes that rate for the device: every sound would be resampled as it loads,
// on the page's thread during the start, and mixed there at twice the rate.
// Made at the sounds' own rate, the browser resamples on its audio thread. A
// browser refusing the rate gets SDL's own context.
// clang-format off
EM_JS(void, audioAtRate, (int rate), {
    var sdl = Module["SDL2"] || (Module["SDL2"] = {});
    if (sdl.audioContext || typeof AudioContext === "undefined") return;
    var context;
    try { context = new AudioContext({sampleRate: rate}); } catch (e) { return; }
    sdl.audioContext = context;
    // Started by the first touch, click or key, as SDL's own would be.
    var events = ["touchstart", "touchend", "mousedown", "keydown"];
    var resume = function() {
        if (context.state === "suspended") context.resume();
        if (context.state !== "running") return;
        events.forEach(function(e) { document.removeEventListener(e, resume, true); });
    };
    events.forEach(function(e) { document.addEventListener(e, resume, true); });
});
// clang-format on
#endif

}  // namespace

AudioDevice::AudioDevice() : mixer_(std::make_unique<MixerLibrary>()) {
    if (!mixer_->isLoaded()) {
        SDL_Log("Pucklane: no sound: can't load SDL_mixer: %s", SDL_GetError());
        return;
    }
#ifdef __EMSCRIPTEN__
    audioAtRate(kRate);
#endif
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        SDL_Log("Pucklane: no sound: %s", SDL_GetError());
        return;
    }
    if (mixer_->openAudio(kRate, AUDIO_S16SYS, 2, kChunkBytes) != 0) {
        SDL_Log("Pucklane: no sound: %s", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    mixer_->allocateChannels(kChannels);
    open_ = true;
}

AudioDevice::~AudioDevice() {
    oneShots_.clear();
    playing_.clear();
    if (open_) {
        mixer_->haltChannel(-1);
        mixer_->closeAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void AudioDevice::playOnce(const std::string& path, float volume) {
    playOnce(std::make_unique<AudioFX>(*this, path), volume);
}

void AudioDevice::playOnce(const std::vector<std::uint8_t>& wav, float volume) {
    playOnce(std::make_unique<AudioFX>(*this, wav), volume);
}

void AudioDevice::playOnce(std::unique_ptr<AudioFX> fx, float volume) {
    if (!fx->isLoaded()) {
        return;
    }
    fx->play(volume);
    if (fx->isPlaying()) {
        oneShots_.push_back(std::move(fx));
    }
}

void AudioDevice::started(AudioFX& fx, int channel) {
    // A channel taken over from an older sound: that one has ended.
    for (auto it = playing_.begin(); it != playing_.end(); ++it) {
        if (it->channel == channel && it->fx != &fx) {
            AudioFX* old = it->fx;
            playing_.erase(it);
            if (old->playingOn_ == channel) {
                old->finished();
            }
            break;
        }
    }
    playing_.push_back({&fx, channel});
}

void AudioDevice::forget(const AudioFX& fx) {
    playing_.erase(std::remove_if(playing_.begin(), playing_.end(),
                                  [&](const Playing& p) { return p.fx == &fx; }),
                   playing_.end());
}

void AudioDevice::poll() {
    if (!open_) {
        return;
    }
    std::vector<AudioFX*> done;
    for (auto it = playing_.begin(); it != playing_.end();) {
        if (mixer_->playing(it->channel) == 0) {
            if (it->fx->playingOn_ == it->channel) {
                done.push_back(it->fx);
            }
            it = playing_.erase(it);
        } else {
            ++it;
        }
    }
    for (AudioFX* fx : done) {
        fx->finished();
    }
    oneShots_.erase(
        std::remove_if(oneShots_.begin(), oneShots_.end(),
                       [](const std::unique_ptr<AudioFX>& fx) { return !fx->isPlaying(); }),
        oneShots_.end());
}

}  // namespace pucklane
