#pragma once

#include <string>
#include <vector>

#include "engine/Types.h"
#include "record/RestState.h"

namespace pucklane {

// The runners' trace: one JSON object a line (without its newline) for each
// event, made alike by a local run and by an online seat so that their traces
// compare line for line. Numbers as the engine has them: floats with nine
// significant digits, which give each back exactly.
class TraceLine {
  public:
    struct Puck {
        double x = 0.0;
        double y = 0.0;
        long long status = 0;
    };
    struct Throw {
        long long match = 0, round = 0, turn = 0;
        std::string side;
        long long puck = 0;
        double fromX = 0.0, fromY = 0.0, velocityX = 0.0, velocityY = 0.0;
        long long ticks = 0;
        std::vector<Puck> pucks;
        long long blueScore = 0, redScore = 0, blueTotal = 0, redTotal = 0;
    };
    // A throw as the engine has it: its launch in floats and its rest state.
    static Throw of(long long match, long long round, long long turn, const std::string& side,
                    long long puck, BoardPoint from, BoardPoint velocity, long long ticks,
                    const RestState& rest);
    static std::string throwEvent(const Throw& t);
    // A launch the board refused: the throw's fields up to its velocity.
    static std::string refused(const Throw& t);
    static std::string round(long long match, long long round, long long blueScore,
                             long long redScore, long long blueTotal, long long redTotal,
                             const std::string& nextStarter);
    static std::string match(long long match, long long rounds, const std::string& winner,
                             long long blueTotal, long long redTotal);
};

}  // namespace pucklane
