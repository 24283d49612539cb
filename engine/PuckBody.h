#pragma once

#include "Types.h"

namespace pucklane {

// A puck as plain values: colour, status, position and the one straight-line
// motion it is making. The motion is closed form in the time since the last
// setVelocity, so a puck can be stepped backward as well as forward without
// drift. Positions and vectors are single precision; speeds, times and the
// friction (board units per second squared, passed in) are double; every
// formula is evaluated in double on widened components and rounded to single
// when stored. Copyable: a match is eight of these and a few numbers.
class PuckBody {
  public:
    PuckBody() = default;
    explicit PuckBody(PuckColor color) : color_(color) {}

    BoardPoint location() const { return pos_; }
    // Places the puck; the motion is not touched, so callers follow this
    // with setVelocity before advancing.
    void setLocation(BoardPoint p) { pos_ = p; }

    // Starts a new motion from the current position with velocity v
    // (board units per second). A velocity with no finite length has no
    // direction: the puck then stays where it is.
    void setVelocity(BoardPoint v);
    // The current velocity; (0, 0) once the puck has stopped.
    BoardPoint velocity(double friction) const;
    // Moves the puck along its motion by dt seconds (dt may be negative).
    void advanceTime(double dt, double friction);
    bool isMoving(double friction) const { return totalTime_ * friction < initSpeed_; }

    PuckStatus status() const { return status_; }
    // Removed also parks the puck at (-1000, -1000) at rest.
    void setStatus(PuckStatus status);
    PuckColor color() const { return color_; }

    BoardPoint initPos() const { return initPos_; }
    BoardPoint dir() const { return dir_; }
    BoardPoint unitDir() const { return unitDir_; }
    double initSpeed() const { return initSpeed_; }
    double totalTime() const { return totalTime_; }

    static constexpr BoardPoint kParked{-1000.0f, -1000.0f};

  private:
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
