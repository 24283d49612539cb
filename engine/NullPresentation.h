#pragma once

#include "HeadlessPacing.h"
#include "Presentation.h"

namespace pucklane {

// Presentation for a view-less build: every call does nothing, the camera is
// always at its target, alerts show nothing and turns keep the headless pace.
// One board at a time: the pacing follows one turn.
class NullPresentation final : public PresentationFactory {
  public:
    BoardViews createBoardViews(Board&) override {
        return {&camera_, &scroll_, &scores_, &pacing_};
    }
    PuckViews createPuckViews(Puck&, PuckColor) override { return {&puck_, &puck_}; }
    AlertPresenter& alerts() override { return alerts_; }

  private:
    struct NullPuck final : BigPuckPresenter {
        void setLocation(BoardPoint) override {}
        void setSmall(bool) override {}
        void setScore(int) override {}
        void setUserInteractionEnabled(bool) override {}
    };
    struct NullCamera final : BoardCamera {
        void setViewTarget(double) override {}
        void moveTowardsViewAbs(double) override {}
        void moveTowardsViewRel(double) override {}
        // Code that waits for the camera to arrive can go on at once, since no movement ever
        // happens here.
        bool atViewTarget() const override { return true; }
        void setComputer(bool) override {}
    };
    struct NullScroll final : ScrollSwitch {
        void setScrollEnabled(bool) override {}
    };
    struct NullScores final : ScorePanel {
        void setBlueScore(int, int, int, int) override {}
    };
    struct NullAlerts final : AlertPresenter {
        AlertId showRoundEnd(int, int, int, int) override { return ++last; }
        AlertId showMatchEnd(int, int) override { return ++last; }
        void dismissAlert(AlertId) override {}
        AlertId last = 0;
    };

    NullPuck puck_;
    NullCamera camera_;
    NullScroll scroll_;
    NullScores scores_;
    NullAlerts alerts_;
    HeadlessPacing pacing_;
};

}  // namespace pucklane
