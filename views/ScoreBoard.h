#pragma once

#include "engine/Presentation.h"
#include "platform/Label.h"
#include "platform/View.h"

namespace pucklane {

// The score panel in the top left corner: "SCORES", then a row per side with
// its match total and, smaller, its points in the round as the pucks lie.
class ScoreBoard final : public View, public ScorePanel {
  public:
    explicit ScoreBoard(const Rect& frame);

    void setBlueScore(int blueScore, int blueTotal, int redScore, int retdTotal) override;

    Label* redScore() const { return redScore_; }
    void setRedScore(Label* label) { redScore_ = label; }
    Label* blueScore() const { return blueScore_; }
    void setBlueScore(Label* label) { blueScore_ = label; }
    Label* redTotal() const { return redTotal_; }
    void setRedTotal(Label* label) { redTotal_ = label; }
    Label* blueTotal() const { return blueTotal_; }
    void setBlueTotal(Label* label) { blueTotal_ = label; }

  private:
    // The labels belong to the panel's view tree.
    Label* redScore_ = nullptr;
    Label* blueScore_ = nullptr;
    Label* redTotal_ = nullptr;
    Label* blueTotal_ = nullptr;
};

}  // namespace pucklane
