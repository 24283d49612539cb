#include "platform/AudioFX.h"

#include <SDL2/SDL.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <cmath>

#include "platform/AudioDevice.h"
#include "platform/MixerLibrary.h"

namespace pucklane {

AudioFX::AudioFX(AudioDevice& device, const std::string& path) : device_(&device) {
    if (device.isOpen()) {
        chunk_ = device.mixer().loadWAV(SDL_RWFromFile(path.c_str(), "rb"), 1);
    }
}

AudioFX::AudioFX(AudioDevice& device, const std::vector<std::uint8_t>& wav) : device_(&device) {
    if (device.isOpen() && !wav.empty()) {
        chunk_ =
            device.mixer().loadWAV(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1);
    }
}

AudioFX::~AudioFX() {
    // The device keeps a bare pointer, which poll would otherwise follow after this object is
    // gone.
    device_->forget(*this);
    if (chunk_ != nullptr) {
        device_->mixer().freeChunk(chunk_);  // halts the channels still playing it
    }
}

void AudioFX::play(float volume) {
    if (chunk_ == nullptr || !(volume > 0.0f)) {
        return;
    }
    MixerLibrary& mixer = device_->mixer();
    const int channel = mixer.playChannel(-1, chunk_, 0, -1);
    if (channel < 0) {
        return;
    }
    // Capped at full volume: 0.5 gives 64 of 128, 3.0 gives 128.
    mixer.volume(channel, static_cast<int>(std::lround(std::min(volume, 1.0f) * MIX_MAX_VOLUME)));
    playingOn_ = channel;
    device_->started(*this, channel);
}

void AudioFX::finished() {
    // Cleared first, so a delegate that calls play again keeps its new channel.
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
