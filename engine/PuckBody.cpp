#include "PuckBody.h"

#include <cmath>

namespace pucklane {

void PuckBody::setVelocity(BoardPoint v) {
    restFriction_ = kNoRest;
    stillAtStart_ = false;
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) {
        v = BoardPoint{0.0f, 0.0f};
    }
    if (v.x == 0.0f && v.y == 0.0f) {  // at rest: the common case, and no root to take
        dir_ = v;
        initSpeed_ = 0.0;
        unitDir_ = BoardPoint{0.0f, 1.0f};
        initPos_ = pos_;
        totalTime_ = 0.0;
        // The end of a motion of no length is its start plus zeros: the same
        // single, but for -0, which the sum makes +0, and values that are not
        // finite.
        stillAtStart_ = std::isfinite(pos_.x) && std::isfinite(pos_.y) && !std::signbit(pos_.x) &&
                        !std::signbit(pos_.y);
        return;
    }
    dir_ = v;
    const float squared = v.x * v.x + v.y * v.y;  // single precision, as the motion law is defined
    initSpeed_ = std::sqrt(static_cast<double>(squared));
    if (!std::isfinite(initSpeed_)) {  // components so large their square overflows
        dir_ = BoardPoint{0.0f, 0.0f};
        initSpeed_ = 0.0;
    }
    if (initSpeed_ != 0.0) {
        unitDir_ = BoardPoint{static_cast<float>(static_cast<double>(dir_.x) / initSpeed_),
                              static_cast<float>(static_cast<double>(dir_.y) / initSpeed_)};
    } else {
        unitDir_ = BoardPoint{0.0f, 1.0f};
    }
    initPos_ = pos_;
    totalTime_ = 0.0;
}

BoardPoint PuckBody::velocity(double f) const {
    if (!isMoving(f)) {
        return BoardPoint{0.0f, 0.0f};
    }
    return BoardPoint{static_cast<float>(static_cast<double>(dir_.x) -
                                         (f * static_cast<double>(unitDir_.x)) * totalTime_),
                      static_cast<float>(static_cast<double>(dir_.y) -
                                         (f * static_cast<double>(unitDir_.y)) * totalTime_)};
}

void PuckBody::place(double f) {
    double t = totalTime_;
    if (!isMoving(f)) {
        t = initSpeed_ / f;  // the stopping time: the puck rests at the end of its path
        restFriction_ = f;
    } else {
        restFriction_ = kNoRest;  // (a puck at rest stepped back before its start moves)
        stillAtStart_ = false;
    }
    pos_.x = static_cast<float>(static_cast<double>(initPos_.x) + t * static_cast<double>(dir_.x) +
                                (t * (t * (f * static_cast<double>(unitDir_.x)))) * (-0.5));
    pos_.y = static_cast<float>(static_cast<double>(initPos_.y) + t * static_cast<double>(dir_.y) +
                                (t * (t * (f * static_cast<double>(unitDir_.y)))) * (-0.5));
}

void PuckBody::setStatus(PuckStatus status) {
    status_ = status;
    if (status != PuckStatus::Waiting && status != PuckStatus::InPlay) {
        pos_ = kParked;
        setVelocity(BoardPoint{0.0f, 0.0f});
    }
}

}  // namespace pucklane
