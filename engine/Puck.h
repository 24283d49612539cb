#pragma once

#include "Presentation.h"
#include "PuckBody.h"
#include "Types.h"

namespace pucklane {

class Board;
class Match;

// One of the board's eight pucks with its two views: a handle on the puck's
// plain state in the board's match (PuckBody), which tells the views of
// every change made through it. Changes the match makes on its own (a
// throw's ticks, fouls, a new round) reach the views with show().
class Puck {
  public:
    // Creates the puck's two views through the board's presentation factory.
    Puck(Board& board, int index);

    Puck(const Puck&) = delete;
    Puck& operator=(const Puck&) = delete;

    // Places the puck and tells both views (big view first). The motion is
    // not touched: callers follow this with setVelocity before advancing.
    void setLocation(BoardPoint p);
    BoardPoint getLocation() const { return body_->location(); }

    // Shows the puck's points on its views (overview marker first).
    void setScore(int points);

    // Starts a new motion from the current position with velocity v
    // (board units per second). A velocity with no finite length has no
    // direction: the puck then stays where it is.
    void setVelocity(BoardPoint v) { body_->setVelocity(v); }
    // The current velocity; (0, 0) once the puck has stopped.
    BoardPoint getVelocity() const;
    // Moves the puck along its motion by dt seconds (dt may be negative).
    void advanceTime(double dt);
    bool isMoving() const;

    PuckStatus status() const { return body_->status(); }
    // Waiting / InPlay change only the views' size; Removed takes the puck
    // out of play, parked at (-1000, -1000) at rest.
    void setStatus(PuckStatus status);

    PuckColor color() const { return body_->color(); }
    Board* myBoard() const { return myBoard_; }
    BigPuckPresenter* bigView() const { return bigView_; }
    PuckPresenter* smallView() const { return smallView_; }

    // Motion state, read by tests.
    BoardPoint initPos() const { return body_->initPos(); }
    BoardPoint dir() const { return body_->dir(); }
    BoardPoint unitDir() const { return body_->unitDir(); }
    double initSpeed() const { return body_->initSpeed(); }
    double totalTime() const { return body_->totalTime(); }

    // Tells the views the puck's place and size where they changed since
    // the views were last told.
    void show();
    // The same, with the puck shown at `p` (a frame between two ticks); the
    // match's place is not touched.
    void showAt(BoardPoint p);

  private:
    double friction() const;
    void tellLocation(BoardPoint p);
    void tellSmall(bool small);

    PuckPresenter* smallView_ = nullptr;
    BigPuckPresenter* bigView_ = nullptr;
    Board* myBoard_ = nullptr;
    PuckBody* body_ = nullptr;  // in the board's match
    BoardPoint shownAt_;
    bool locationShown_ = false;
    int shownSmall_ = -1;  // what the views were last told: 1 small, 0 full size, -1 nothing
};

}  // namespace pucklane
