#pragma once

#include <vector>

#include "CueSink.h"
#include "engine/BoardObserver.h"

namespace pucklane {

class PlayControls;

// "Aim by sound": while a throw is readied by keys or buttons, a short tone
// for each change, its pitch rising with the strength (two octaves from
// empty to full) and its place across the stereo field following the aim;
// and when a throw's pucks have come to rest, a short sound for where the
// thrown puck lies: one rising pip for each point of its zone, a low fall for
// a puck short of the foul line, a low note for one off the board. Silent
// while the setting is off (the Sound switch aside: this is chosen alone).
class AimSound final : public BoardObserver {
  public:
    // Where the rest of a throw puts the thrown puck.
    enum class Rest { Zone1, Zone2, Zone3, Zone4, Short, Off };

    AimSound(CueSink& sink, const PlayControls& controls) : sink_(&sink), controls_(&controls) {}

    // The tone for a throw of `strength` (0..1) aimed `aim` of `maxAim`
    // radians right (negative: left), and where it sounds (-1 left .. 1 right).
    static Tone toneFor(double strength);
    static float panFor(double aim, double maxAim);
    static std::vector<Tone> tonesFor(Rest rest);

    // The throw waiting changed: sounds its tone.
    void aimChanged(double strength, double aim, double maxAim);

    void throwLaunched(const Board& board) override;
    void puckLeftBoard(const Board&, int puck, BoardEdge edge, BoardPoint where) override;
    void foulRemoved(const Board&, int puck, BoardPoint where) override;
    void throwFinished(const Board& board) override;

  private:
    CueSink* sink_;
    const PlayControls* controls_;
    int thrown_ = -1;  // the puck of the throw under way
    bool off_ = false;
    bool short_ = false;
};

}  // namespace pucklane
