#pragma once

#include <vector>

namespace pucklane {

// The game's sounds.
enum class Cue {
    Knock,       // puck on puck
    Bump,        // puck off a bumper
    Slide,       // pucks sliding
    Drop,        // a puck off the board
    RoundChime,  // a round is over
    MatchChime,  // the match is over
};

// A pure tone of a sound made as the game goes (AimSound's).
struct Tone {
    double hz;
    double seconds;
};

// Where the game's sound and touch cues go: the real mixer and vibrator, or
// a recording in tests.
class CueSink {
  public:
    virtual ~CueSink() = default;
    // volume: 0 silent .. 1 full.
    virtual void play(Cue cue, float volume) = 0;
    virtual void vibrate(int milliseconds) = 0;
    // `tones` one after another, placed across the stereo field (`pan` -1
    // left .. 1 right).
    virtual void playTones(const std::vector<Tone>& tones, float pan, float volume) {
        (void)tones, (void)pan, (void)volume;
    }
};

}  // namespace pucklane
