#pragma once

#include "engine/Board.h"

namespace pucklane {

// What tests reach inside a board for: physical parameters set directly,
// an alert handed to the board, and the contact loop run on its own.
struct BoardTestAccess {
    static void setFriction(Board& b, double v) {
        MatchSettings s = b.match_.settings();
        s.friction = v;
        b.match_.setSettings(s);
    }
    static void setElasticity(Board& b, double v) {
        MatchSettings s = b.match_.settings();
        s.elasticity = v;
        b.match_.setSettings(s);
    }
    static void setAlert(Board& b, AlertId a) { b.alert_ = a; }
    static void advanceWithContacts(Board& b, double dt) { b.advanceWithContacts(dt); }
};

}  // namespace pucklane
