#include "AudioFXCues.h"

#include <cstddef>

#include "platform/ToneFX.h"

namespace pucklane {

namespace {

// In the order of Cue.
constexpr const char* kFiles[] = {"knock.wav", "bump.wav",  "slide.wav",
                                  "drop.wav",  "chime.wav", "chime_long.wav"};

}  // namespace

AudioFXCues::AudioFXCues(AudioDevice& device, const std::string& resourceDirectory)
    : device_(&device) {
    for (std::size_t i = 0; i < sounds_.size(); ++i) {
        sounds_[i] = std::make_unique<AudioFX>(device, resourceDirectory + kFiles[i]);
    }
}

void AudioFXCues::play(Cue cue, float volume) {
    const auto i = static_cast<std::size_t>(cue);
    if (i < sounds_.size()) {
        sounds_[i]->play(volume);
    }
}

void AudioFXCues::playTones(const std::vector<Tone>& tones, float pan, float volume) {
    std::vector<ToneFX::Note> notes;
    notes.reserve(tones.size());
    for (const Tone& t : tones) notes.push_back({t.hz, t.seconds});
    ToneFX::play(*device_, notes, pan, volume);
}

}  // namespace pucklane
