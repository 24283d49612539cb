#include "CameraPacing.h"

namespace pucklane {

void CameraPacing::throwAtRest(bool closesRound) {
    closesRound_ = closesRound;
    phase_ = Phase::Settling;
}

TurnPacing::Cue CameraPacing::tick() {
    if (phase_ == Phase::Settling) {
        if (closesRound_) {
            camera_.setViewTarget(0.0);
        }
        camera_.moveTowardsViewAbs(5.0);
        if (!camera_.atViewTarget()) {
            return Cue::Wait;
        }
        camera_.setViewTarget(nearEnd_);
        phase_ = Phase::Pausing;
        pause_.throwAtRest(closesRound_);
    }
    if (phase_ == Phase::Pausing) {
        const Cue cue = pause_.tick();
        if (cue != Cue::NextTurn) {
            return cue;
        }
        phase_ = Phase::Returning;
    }
    if (camera_.atViewTarget()) {
        return Cue::NextTurn;
    }
    camera_.moveTowardsViewAbs(15.0);
    return camera_.atViewTarget() ? Cue::CloseRoundEnd : Cue::Wait;
}

}  // namespace pucklane
