#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Mix_Chunk;

namespace pucklane {

class AudioDevice;
class AudioFX;

// Told when an AudioFX has finished playing, on the main thread.
class AudioFXDelegate {
  public:
    virtual ~AudioFXDelegate() = default;
    virtual void audioFXDidFinish(AudioFX& fx) = 0;
};

// A sound effect: a sound loaded from a file, played on demand. Also sets off
// the vibrator, and plays a file once, releasing it when it ends.
class AudioFX {
  public:
    // Loads the sound (WAV) in `path`; isLoaded() says whether that worked.
    // A sound that didn't load plays nothing.
    AudioFX(AudioDevice& device, const std::string& path);
    // The same from a WAV file's bytes in memory.
    AudioFX(AudioDevice& device, const std::vector<std::uint8_t>& wav);
    ~AudioFX();
    AudioFX(const AudioFX&) = delete;
    AudioFX& operator=(const AudioFX&) = delete;

    bool isLoaded() const { return chunk_ != nullptr; }
    // Plays the sound from its start at `volume` (0 silent .. 1 full). A
    // play while it still sounds plays it again over itself.
    void play(float volume = 1.0f);
    bool isPlaying() const { return playingOn_ >= 0; }

    void setDelegate(AudioFXDelegate* delegate) { delegate_ = delegate; }
    AudioFXDelegate* delegate() const { return delegate_; }

    // A short buzz of the vibrator where there is one (a phone's browser);
    // nothing elsewhere.
    static void vibrate(int milliseconds);
    // Plays the sound in `path` once; it is released when it ends.
    static void playOnce(AudioDevice& device, const std::string& path, float volume = 1.0f);

  private:
    friend class AudioDevice;
    void finished();

    AudioDevice* device_;
    Mix_Chunk* chunk_ = nullptr;
    AudioFXDelegate* delegate_ = nullptr;
    int playingOn_ = -1;  // the channel of the latest play, -1 when silent
};

}  // namespace pucklane
