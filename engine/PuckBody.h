#pragma once

#include <limits>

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
    void setLocation(BoardPoint p) {
        pos_ = p;
        restFriction_ = kNoRest;
        stillAtStart_ = false;
    }

    // Starts a new motion from the current position with velocity v
    // (board units per second). A velocity with no finite length has no
    // direction: the puck then stays where it is.
    void setVelocity(BoardPoint v);
    // The current velocity; (0, 0) once the puck has stopped.
    BoardPoint velocity(double friction) const;
    // Moves the puck along its motion by dt seconds (dt may be negative).
    // Inline for the puck at rest, which most are at any time.
    void advanceTime(double dt, double friction) {
        totalTime_ = totalTime_ + dt;
        if (restsWith(friction)) return;  // there already
        place(friction);
    }
    bool isMoving(double friction) const { return totalTime_ * friction < initSpeed_; }
    // At rest where its motion ends, and advancing it (forward) leaves it
    // there bit for bit.
    bool restsWith(double friction) const {
        return !isMoving(friction) && (restFriction_ == friction || restsAtStart(friction));
    }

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
    static constexpr double kNoRest = std::numeric_limits<double>::quiet_NaN();  // equals nothing
    BoardPoint pos_;                                                             // board units
    BoardPoint initPos_;      // where the current motion began
    BoardPoint dir_;          // launch velocity of the current motion, units/s
    BoardPoint unitDir_;      // unit vector along dir_; (0, 1) when dir_ is zero
    double initSpeed_ = 0.0;  // length of dir_, units/s
    PuckStatus status_ = PuckStatus::Waiting;
    PuckColor color_ = PuckColor::Blue;
    double totalTime_ = 0.0;  // seconds since the current motion began
    // The friction pos_ was last worked out for at the end of the motion:
    // that place depends on nothing else, so a resting puck's need not be
    // worked out again each step (kNoRest: not at rest, or moved since).
    double restFriction_ = kNoRest;
    // Set at rest where it is, a place the end of that motion rounds to
    // exactly, for any friction that stops it.
    bool stillAtStart_ = false;

    // Works out pos_ for totalTime_.
    void place(double friction);
    bool restsAtStart(double friction) const {
        return stillAtStart_ && friction > 0.0 &&
               friction < std::numeric_limits<double>::infinity();
    }
};

}  // namespace pucklane
