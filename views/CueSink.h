#pragma once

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

// Where the game's sound and touch cues go: the real mixer and vibrator, or
// a recording in tests.
class CueSink {
  public:
    virtual ~CueSink() = default;
    // volume: 0 silent .. 1 full.
    virtual void play(Cue cue, float volume) = 0;
    virtual void vibrate(int milliseconds) = 0;
};

}  // namespace pucklane
