#pragma once

#include "engine/Presentation.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/View.h"

namespace pucklane {

class Puck;
class SmallBoardView;

// A puck's marker on the overview strip, with its points just above it. A
// reserve puck's marker has no size, so it does not show.
class SmallPuckView final : public View, public PuckPresenter {
  public:
    // Builds the marker and adds it to `view`; it starts hidden.
    static SmallPuckView* create(PuckColor color, SmallBoardView& view, Puck& puck);
    SmallPuckView(PuckColor color, SmallBoardView& view, Puck& puck);

    void setLocation(BoardPoint p) override;
    void setSmall(bool small) override;
    void setScore(int points) override;

    Puck& puck() const { return *puck_; }
    SmallBoardView& boardView() const { return *boardView_; }
    ImageView* imgPuck() const { return imgPuck_; }
    Label* scoreLabel() const { return scoreLabel_; }

  protected:
    void draw(Painter& painter) const override;

  private:
    Puck* puck_;
    SmallBoardView* boardView_;
    Label* scoreLabel_ = nullptr;
    ImageView* imgPuck_ = nullptr;
};

}  // namespace pucklane
