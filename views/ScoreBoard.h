#pragma once

#include "engine/Presentation.h"
#include "platform/Label.h"
#include "platform/View.h"

namespace pucklane {

// The score panel in the top left corner: "SCORES", then a row per side with
// its match total and, smaller, its points in the round as the pucks lie.
class ScoreBoard final : public View, public ScorePanel {
  public:
    // `largerText`: laid out for text 1.25 times its size.
    explicit ScoreBoard(const Rect& frame, bool largerText = false);
    // Each side's row (its total, its points and its mark), in the panel.
    Rect blueRow() const { return blueRow_; }
    Rect redRow() const { return redRow_; }

    void setBlueScore(int blueScore, int blueTotal, int redScore, int retdTotal) override;

    Label* redScore() const { return redScore_; }
    Label* blueScore() const { return blueScore_; }
    Label* redTotal() const { return redTotal_; }
    Label* blueTotal() const { return blueTotal_; }

  private:
    // The labels belong to the panel's view tree.
    Label* redScore_ = nullptr;
    Label* blueScore_ = nullptr;
    Label* redTotal_ = nullptr;
    Label* blueTotal_ = nullptr;
    Rect blueRow_;
    Rect redRow_;
};

}  // namespace pucklane
