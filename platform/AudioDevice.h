#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pucklane {

class AudioFX;
class MixerLibrary;

// The sound output, through SDL_mixer: opened once, shared by every sound.
// Also follows what is playing, so that sounds learn on the main thread
// when they have finished (SDL_mixer says so on its own thread) and one-shot
// sounds are released when they end.
class AudioDevice {
  public:
    // Opens the output; isOpen() says whether that worked (no sound card, no
    // driver: the game goes on silent).
    AudioDevice();
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    bool isOpen() const { return open_; }
    // SDL_mixer, loaded with the output; only while isOpen().
    MixerLibrary& mixer() { return *mixer_; }

    // Plays the sound in `path` once and releases it when it ends.
    void playOnce(const std::string& path, float volume);
    // The same for a WAV file's bytes (ToneFX makes them).
    void playOnce(const std::vector<std::uint8_t>& wav, float volume);
    std::size_t oneShotCount() const { return oneShots_.size(); }
    // Tells the sounds that have finished since the last call; called by the
    // application's loop.
    void poll();

  private:
    friend class AudioFX;
    void playOnce(std::unique_ptr<AudioFX> fx, float volume);
    // `fx` started on `channel`.
    void started(AudioFX& fx, int channel);
    // `fx` is going away: forget it.
    void forget(const AudioFX& fx);

    struct Playing {
        AudioFX* fx;
        int channel;
    };
    std::unique_ptr<MixerLibrary> mixer_;
    bool open_ = false;
    std::vector<Playing> playing_;
    std::vector<std::unique_ptr<AudioFX>> oneShots_;
};

}  // namespace pucklane
