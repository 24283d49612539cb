#pragma once

#include "engine/Board.h"
#include "engine/ComputerPlayer.h"

namespace pucklane {

// What tests reach inside a board for: physical parameters set directly,
// an alert handed to the board, the steps of a turn, the contact loop and
// the random draws run on their own, and the animation's state.
struct BoardTestAccess {
    static BoardPoint gaussianPointWithMuX(Board& b, double muX, double sigmaX, double muY,
                                           double sigmaY) {
        return ComputerPlayer::gaussianPoint(b.random(), muX, sigmaX, muY, sigmaY);
    }
    static BoardRect generateNoisyThrow(Board& b, BoardRect plan, double noise) {
        return ComputerPlayer::noisyThrow(b.random(), plan, noise, b.match().friction(),
                                          b.match().boardHeight());
    }
    static constexpr int kMaxNoisyThrows = ComputerPlayer::kMaxNoisyThrows;
    static void generateNoisyThrows(Board& b, BoardRect plan, double noise, BoardRect* out,
                                    int count) {
        ComputerPlayer::noisyThrows(b.random(), plan, noise, b.match().friction(),
                                    b.match().boardHeight(), out, count);
    }
    static void nextRound(Board& b) { b.nextRound(); }
    static void saveGame(Board& b) { b.saveGame(); }
    static void killFoulPucks(Board& b) { b.killFoulPucks(); }
    static void collidePuck(Board& b, Puck& a, Puck& withPuck) { b.collidePuck(a, withPuck); }
    static bool isAnimationFinished(const Board& b) { return b.match().isAnimationFinished(); }
    static double initialPause(const Board& b) { return b.initialPause_; }
    static AlertId alert(const Board& b) { return b.alert_; }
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
