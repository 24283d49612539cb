#pragma once

#include "CueSink.h"
#include "engine/BoardObserver.h"

namespace pucklane {

class GameInfo;

// Hears the match and makes its sounds: a knock for every contact, as loud
// as the pucks met, with a short buzz of the vibrator; a duller knock off a
// bumper; a soft slide while pucks move; a drop when one leaves the board; a
// chime at the end of a round, a longer one at the end of the match. Silent
// while the record's Sound setting is off.
class SoundCues final : public BoardObserver {
  public:
    SoundCues(CueSink& sink, const GameInfo& gi) : sink_(&sink), gi_(&gi) {}

    void throwLaunched(const Board&) override { lastSlide_ = -1.0; }
    void pucksMoving(const Board& board, int moving, double maxSpeed) override;
    void pucksCollided(const Board&, int a, int b, double approachSpeed) override;
    void bumperBounced(const Board&, int puck, BoardEdge edge, double normalSpeed) override;
    void puckLeftBoard(const Board&, int puck, BoardEdge edge, BoardPoint where) override;
    void roundEnded(const Board& board, int blueScore, int redScore, bool nextBlueStarts) override;

  private:
    bool on() const;

    CueSink* sink_;
    const GameInfo* gi_;
    double lastSlide_ = -1.0;  // run-loop time the slide last started
};

}  // namespace pucklane
