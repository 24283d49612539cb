#include "Puck.h"

#include <cmath>

#include "Board.h"

namespace pucklane {

Puck::Puck(PuckColor color, Board& board) : color_(color) {
    PresentationFactory::PuckViews views = board.presentation().createPuckViews(*this, color_);
    bigView_ = views.bigView;
    smallView_ = views.smallView;
    myBoard_ = &board;
}

double Puck::friction() const {
    return myBoard_->friction();
}

void Puck::setLocation(BoardPoint p) {
    pos_ = p;
    bigView_->setLocation(p);
    smallView_->setLocation(p);
}

void Puck::setScore(int points) {
    smallView_->setScore(points);
    bigView_->setScore(points);
}

void Puck::setVelocity(BoardPoint v) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) {
        v = BoardPoint{0.0f, 0.0f};
    }
    if (v.x == 0.0f && v.y == 0.0f) {  // at rest: the common case, and no root to take
        dir_ = v;
        initSpeed_ = 0.0;
        unitDir_ = BoardPoint{0.0f, 1.0f};
        initPos_ = pos_;
        totalTime_ = 0.0;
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

bool Puck::isMoving() const {
    return totalTime_ * friction() < initSpeed_;
}

BoardPoint Puck::getVelocity() const {
    if (!isMoving()) {
        return BoardPoint{0.0f, 0.0f};
    }
    const double f = friction();
    return BoardPoint{static_cast<float>(static_cast<double>(dir_.x) -
                                         (f * static_cast<double>(unitDir_.x)) * totalTime_),
                      static_cast<float>(static_cast<double>(dir_.y) -
                                         (f * static_cast<double>(unitDir_.y)) * totalTime_)};
}

void Puck::advanceTime(double dt) {
    totalTime_ = totalTime_ + dt;
    const double f = friction();
    double t = totalTime_;
    if (!isMoving()) {
        t = initSpeed_ / f;  // the stopping time: the puck rests at the end of its path
    }
    pos_.x = static_cast<float>(static_cast<double>(initPos_.x) + t * static_cast<double>(dir_.x) +
                                (t * (t * (f * static_cast<double>(unitDir_.x)))) * (-0.5));
    pos_.y = static_cast<float>(static_cast<double>(initPos_.y) + t * static_cast<double>(dir_.y) +
                                (t * (t * (f * static_cast<double>(unitDir_.y)))) * (-0.5));
    bigView_->setLocation(pos_);
    smallView_->setLocation(pos_);
}

void Puck::setStatus(PuckStatus status) {
    status_ = status;
    if (status == PuckStatus::Waiting) {
        bigView_->setSmall(true);
        smallView_->setSmall(true);
    } else if (status == PuckStatus::InPlay) {
        bigView_->setSmall(false);
        smallView_->setSmall(false);
    } else {
        setLocation(BoardPoint{-1000.0f, -1000.0f});
        setVelocity(BoardPoint{0.0f, 0.0f});
    }
}

}  // namespace pucklane
