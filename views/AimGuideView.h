#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/RunLoop.h"
#include "engine/AimPrediction.h"
#include "platform/View.h"

namespace pucklane {

class BigBoardView;
class BigPuckView;
class Board;
class KeyboardThrow;
class Painter;

// The aim guide: while a person drags the puck to throw (or readies a throw
// by keys or buttons), a faint line over
// the big board shows where it would travel if let go now, with the drag's
// velocity at this moment, and a ring where it would come to rest (contacts
// included); a throw that would be refused is marked instead. Worked out
// when a frame is drawn and only when the drag changed, on a copy of the
// match; the match itself is never touched. While the finger rests, the
// throw it would make slows: the guide is drawn again every frame. A rest
// point beyond the top of the screen (most throws on a long board) is shown
// at the top edge: an arrow, the ring under it across the board where the
// puck would stop, and how far beyond the screen that is. The notes are
// drawn on a dark backing, to read on the wood. Takes no touches.
class AimGuideView final : public View {
  public:
    // Covers `board`; `pucks` are the big puck views in the match's order.
    AimGuideView(BigBoardView& board, const Board& match, std::vector<BigPuckView*> pucks);
    ~AimGuideView() override;

    // The last prediction drawn, and how many were worked out so far.
    const AimPrediction& prediction() const { return prediction_; }
    bool isShowing() const { return showing_; }
    int computations() const { return computations_; }
    // The run loop's time of the last prediction drawn.
    double computedAt() const { return computedAt_; }
    // The rest ring as last drawn, in this view's points, and whether it was
    // drawn at the screen's edge for a rest point beyond it.
    Rect ringFrame() const { return ring_; }
    bool ringAtEdge() const { return atEdge_; }
    // Also shows the throw `keys` readies (by keys or buttons, no drag).
    void setKeyboardThrow(const KeyboardThrow* keys) { keys_ = keys; }
    // While `clearTop` gives a height (this view's points), nothing is drawn
    // above it: the edge marker sits under it and the path stops there (the
    // hint's foot while the hint shows).
    void setClearTop(std::function<std::optional<float>()> clearTop) {
        clearTop_ = std::move(clearTop);
    }
    // Without the notes' texts (their backings stay): to check how they read.
    void setTextShown(bool shown) { textShown_ = shown; }

  protected:
    void draw(Painter& painter) const override;

  private:
    // Brings the prediction up to date with the drag; false when no person
    // drags the puck to throw.
    bool update() const;
    void keepFramesComing(bool dragging) const;
    // A note centred on `centre`, on its backing.
    void note(Painter& painter, const std::string& text, Point centre, float size) const;
    // The ring at `c`, or at the top edge of `seen` with its arrow and
    // distance when `c` lies beyond it.
    void ring(Painter& painter, Point c, const Rect& seen, bool warn) const;
    // Where the edge marker's top goes in `seen`: below the clear top.
    float edgeTop(const Rect& seen) const;

    BigBoardView* board_;
    const Board* match_;
    const KeyboardThrow* keys_ = nullptr;
    std::vector<BigPuckView*> pucks_;
    // The prediction is a cache of what is drawn, refreshed while drawing.
    mutable AimPrediction prediction_;
    mutable BoardPoint from_{-1.0f, -1.0f};
    mutable BoardPoint velocity_{0.0f, 0.0f};
    mutable int turn_ = -1;  // puckNum the prediction is for
    mutable bool showing_ = false;
    mutable int computations_ = 0;
    mutable double computedAt_ = 0.0;
    mutable TimerId frameTimer_ = 0;
    mutable RunLoop* loop_ = nullptr;
    mutable Rect ring_;
    mutable bool atEdge_ = false;
    bool textShown_ = true;
    std::function<std::optional<float>()> clearTop_;
};

}  // namespace pucklane
