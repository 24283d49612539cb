#pragma once

#include "engine/Presentation.h"
#include "platform/ImageView.h"
#include "platform/Label.h"
#include "platform/View.h"

namespace pucklane {

class BigBoardView;
class Puck;

// A puck on the big board: its picture, its points, and the throw gesture.
// While it takes touches the player drags the puck (sideways only within the
// board) and lets go; the release velocity comes from a smoothed trail of
// the drag's positions and times.
class BigPuckView final : public View, public BigPuckPresenter {
  public:
    // Builds the view and adds it to `view`, over the board's own subviews;
    // it starts hidden. The view tree owns it.
    static BigPuckView* create(PuckColor color, BigBoardView& view, Puck& puck);
    BigPuckView(PuckColor color, BigBoardView& view, Puck& puck);

    void setLocation(BoardPoint p) override;
    void setSmall(bool small) override;
    void setScore(int points) override;
    void setUserInteractionEnabled(bool enabled) override {
        if (!enabled) dragging_ = false;
        View::setUserInteractionEnabled(enabled);
    }

    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    // A cancelled drag changes nothing: the puck stays where it was dragged
    // and can be grabbed again.
    void touchesCancelled(const Touch&) override { dragging_ = false; }

    // Whether a finger holds the puck now.
    bool isDragging() const { return dragging_; }
    // The velocity the puck would be thrown with if let go now, where it
    // was last dragged (board units per second).
    BoardPoint releaseVelocityNow() const;

    Puck& puck() const { return *puck_; }
    BigBoardView& boardView() const { return *boardView_; }
    ImageView* imgPuck() const { return imgPuck_; }
    Label* scoreLabel() const { return scoreLabel_; }
    BoardPoint backPoint() const { return backPoint_; }
    double backTime() const { return backTime_; }

  private:
    // The finger's position as the puck's centre in board units, x kept on
    // the board.
    BoardPoint draggedPosition(const Touch& touch) const;
    // The release velocity at `p` at `now` (the application's clock).
    BoardPoint releaseVelocity(BoardPoint p, double now) const;

    Puck* puck_;
    BigBoardView* boardView_;
    ImageView* imgPuck_ = nullptr;
    Label* scoreLabel_ = nullptr;
    Point locInPuck_;        // finger relative to the view's centre, board-view points
    BoardPoint backPoint_;   // trailing position of the drag, board units
    double baseTime_ = 0.0;  // current-time clock minus the event clock
    double backTime_ = 0.0;  // trailing time of the drag on the event clock
    double lastTime_ = 0.0;  // time stamp of the latest touch event
    BoardPoint lastPoint_;   // where the drag is now, board units
    bool dragging_ = false;
};

}  // namespace pucklane
