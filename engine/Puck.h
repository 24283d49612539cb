#pragma once

#include "Presentation.h"
#include "Types.h"

namespace pucklane {

class Board;

// One of the eight pucks: colour, status, position and the one straight-line
// motion it is making. The motion is closed form in the time since the last
// setVelocity, so the engine can step a puck backward as well as forward
// without drift. Positions and vectors are single precision; speeds, times and
// the board's friction are double; every formula is evaluated in double on
// widened components and rounded to single when stored.
class Puck {
  public:
    // Creates the puck's two views through the board's presentation factory.
    // The new puck is Waiting at (0, 0) and at rest.
    Puck(PuckColor color, Board& board);

    Puck(const Puck&) = delete;
    Puck& operator=(const Puck&) = delete;

    // Places the puck and tells both views (big view first). The motion is
    // not touched: callers follow this with setVelocity before advancing.
    void setLocation(BoardPoint p);
    BoardPoint getLocation() const { return pos_; }

    // Shows the puck's points on its views (overview marker first).
    void setScore(int points);

    // Starts a new motion from the current position with velocity v
    // (board units per second). A velocity with no finite length has no
    // direction: the puck then stays where it is.
    void setVelocity(BoardPoint v);
    // The current velocity; (0, 0) once the puck has stopped.
    BoardPoint getVelocity() const;
    // Moves the puck along its motion by dt seconds (dt may be negative).
    void advanceTime(double dt);
    bool isMoving() const;

    PuckStatus status() const { return status_; }
    // Waiting / InPlay change only the views' size; Removed takes the puck
    // out of play, parked at (-1000, -1000) at rest.
    void setStatus(PuckStatus status);

    PuckColor color() const { return color_; }
    Board* myBoard() const { return myBoard_; }
    BigPuckPresenter* bigView() const { return bigView_; }
    PuckPresenter* smallView() const { return smallView_; }

    // Motion state, read by tests and by the contact loop's bookkeeping.
    BoardPoint initPos() const { return initPos_; }
    BoardPoint dir() const { return dir_; }
    BoardPoint unitDir() const { return unitDir_; }
    double initSpeed() const { return initSpeed_; }
    double totalTime() const { return totalTime_; }

  private:
    double friction() const;

    PuckPresenter* smallView_ = nullptr;
    BigPuckPresenter* bigView_ = nullptr;
    Board* myBoard_ = nullptr;
    BoardPoint pos_;          // board units
    BoardPoint initPos_;      // where the current motion began
    BoardPoint dir_;          // launch velocity of the current motion, units/s
    BoardPoint unitDir_;      // unit vector along dir_; (0, 1) when dir_ is zero
    double initSpeed_ = 0.0;  // length of dir_, units/s
    PuckStatus status_ = PuckStatus::Waiting;
    PuckColor color_ = PuckColor::Blue;
    double totalTime_ = 0.0;  // seconds since the current motion began
};

}  // namespace pucklane
