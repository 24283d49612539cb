#include "platform/AudioFX.h"

#include <SDL2/SDL_mixer.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <cmath>

#include "platform/AudioDevice.h"

namespace pucklane {

AudioFX::AudioFX(AudioDevice& device, const std::string& path) : device_(&device) {
    if (device.isOpen()) {
        chunk_ = Mix_LoadWAV(path.c_str());
    }
}

AudioFX::~AudioFX() {
    device_->forget(*this);
    if (chunk_ != nullptr) {
        Mix_FreeChunk(chunk_);  // halts the channels still playing it
    }
}

void AudioFX::play(float volume) {
    if (chunk_ == nullptr || !(volume > 0.0f)) {
        return;
    }
    const int channel = Mix_PlayChannel(-1, chunk_, 0);
    if (channel < 0) {
        return;
    }
    Mix_Volume(channel, static_cast<int>(std::lround(std::min(volume, 1.0f) * MIX_MAX_VOLUME)));
    playingOn_ = channel;
    device_->started(*this, channel);
}

void AudioFX::finished() {
    playingOn_ = -1;
    if (delegate_ != nullptr) {
        delegate_->audioFXDidFinish(*this);
    }
}

void AudioFX::vibrate(int milliseconds) {
#ifdef __EMSCRIPTEN__
    // clang-format off
    EM_ASM({ if (navigator.vibrate) navigator.vibrate($0); }, milliseconds);
    // clang-format on
#else
    (void)milliseconds;
#endif
}

void AudioFX::playOnce(AudioDevice& device, const std::string& path, float volume) {
    device.playOnce(path, volume);
}

}  // namespace pucklane
