#pragma once

#include <array>
#include <memory>
#include <string>

#include "CueSink.h"
#include "platform/AudioFX.h"

namespace pucklane {

class AudioDevice;

// The game's cues on the real mixer: one AudioFX a cue, loaded once from the
// resources, and the vibrator.
class AudioFXCues final : public CueSink {
  public:
    AudioFXCues(AudioDevice& device, const std::string& resourceDirectory);

    void play(Cue cue, float volume) override;
    void vibrate(int milliseconds) override { AudioFX::vibrate(milliseconds); }
    void playTones(const std::vector<Tone>& tones, float pan, float volume) override;

  private:
    AudioDevice* device_;
    std::array<std::unique_ptr<AudioFX>, 6> sounds_;
};

}  // namespace pucklane
