#pragma once

#include <cstdint>
#include <vector>

namespace pucklane {

class AudioDevice;

// Short pure tones made at run time, for sounds that follow the game (an
// aim's pitch and place): a run of notes, one after another, each with a
// soft start and end so it never clicks, placed across the stereo field.
class ToneFX {
  public:
    struct Note {
        double hz;
        double seconds;
    };
    static constexpr int kRate = 22050;

    // The notes as a 16-bit stereo WAV file's bytes, `pan` from -1 (all
    // left) to 1 (all right), at equal loudness anywhere between.
    static std::vector<std::uint8_t> wav(const std::vector<Note>& notes, float pan,
                                         float volume = 0.6f);
    // Plays them once on `device` (nothing when it isn't open).
    static void play(AudioDevice& device, const std::vector<Note>& notes, float pan, float volume);
};

}  // namespace pucklane
