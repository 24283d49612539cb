#include "Puck.h"

#include <cmath>

#include "Board.h"

namespace pucklane {

// body_ is set before the factory call because color() reads it; both view pointers are still null
// during that call.
Puck::Puck(Board& board, int index) : myBoard_(&board), body_(&board.match_.puck(index)) {
    PresentationFactory::PuckViews views = board.presentation().createPuckViews(*this, color());
    bigView_ = views.bigView;
    smallView_ = views.smallView;
}

double Puck::friction() const {
    return myBoard_->match().friction();
}

void Puck::tellLocation(BoardPoint p) {
    shownAt_ = p;
    locationShown_ = true;
    bigView_->setLocation(p);
    smallView_->setLocation(p);
}

void Puck::tellSmall(bool small) {
    shownSmall_ = small ? 1 : 0;
    bigView_->setSmall(small);
    smallView_->setSmall(small);
}

void Puck::setLocation(BoardPoint p) {
    body_->setLocation(p);
    tellLocation(p);
}

void Puck::setScore(int points) {
    smallView_->setScore(points);
    bigView_->setScore(points);
}

bool Puck::isMoving() const {
    return body_->isMoving(friction());
}

BoardPoint Puck::getVelocity() const {
    return body_->velocity(friction());
}

void Puck::advanceTime(double dt) {
    body_->advanceTime(dt, friction());
    tellLocation(body_->location());
}

void Puck::setStatus(PuckStatus status) {
    body_->setStatus(status);
    if (status == PuckStatus::Waiting) {
        tellSmall(true);
    } else if (status == PuckStatus::InPlay) {
        tellSmall(false);
    } else {
        // Read after the body's change, so the views get the parked place; their size stays as
        // last told.
        tellLocation(body_->location());
    }
}

void Puck::show() {
    showAt(body_->location());
}

void Puck::showAt(BoardPoint p) {
    const PuckStatus s = body_->status();
    if (s == PuckStatus::Waiting && shownSmall_ != 1) {
        tellSmall(true);
    } else if (s == PuckStatus::InPlay && shownSmall_ != 0) {
        tellSmall(false);
    }
    if (!locationShown_ || !(p == shownAt_)) {
        tellLocation(p);
    }
}

}  // namespace pucklane
