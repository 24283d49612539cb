#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "BoardObserver.h"
#include "PlayerIntents.h"
#include "Playout.h"
#include "Presentation.h"
#include "Puck.h"
#include "RandomGenerator.h"
#include "Types.h"
#include "core/RunLoop.h"

namespace pucklane {

class GameInfo;

// The match engine: physical parameters, the eight pucks, turn order and
// rounds, scoring and fouls, the throw animation loop and the computer
// player. One board per game screen, built from the shared game record; it
// reaches the views only through the presentation interfaces and the run
// loop only through RunLoop, so it runs headless as well.
class Board : public PlayerIntents {
  public:
    // Builds the views (through `views`) and the eight pucks, restores the
    // match held in `gi` and sets up the next turn. `gi`, `loop` and `views`
    // must outlive the board.
    Board(GameInfo& gi, RunLoop& loop, PresentationFactory& views);
    // Dismisses the end-of-round alert if it is still on screen. The owner
    // stops animationTimer() before discarding the board.
    ~Board();

    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // --- Point arithmetic (no board state) ---
    // Products and sums of components in single precision; scalings,
    // divisions and square roots in double; results rounded to single.
    static double interpolateWithParameter(double t, double min, double max);
    static double dotProductOfPoint(BoardPoint a, BoardPoint otherPoint);
    static double magnitudeOfPoint(BoardPoint p);
    static double distanceFromPoint(BoardPoint a, BoardPoint otherPoint);
    static BoardPoint subtractFromPoint(BoardPoint a, BoardPoint otherPoint);
    static BoardPoint addToPoint(BoardPoint a, BoardPoint otherPoint);
    static BoardPoint multiplyPoint(BoardPoint p, double byScalar);
    // The zero vector has no direction: it normalizes to (0, 0).
    static BoardPoint normalizePoint(BoardPoint p);
    static BoardPoint pointFromSize(BoardSize s) { return BoardPoint{s.width, s.height}; }
    static BoardSize sizeFromPoint(BoardPoint p) { return BoardSize{p.x, p.y}; }

    // --- Random draws, from the board's own generator ---
    // next() / 2147483647.0: in [0, 1], both ends possible.
    double unif01() { return RandomGenerator::toUnit(random_.next()); }
    // One normal draw per axis by the polar method; at least two uniform draws.
    BoardPoint gaussianPointWithMuX(double muX, double sigmaX, double muY, double sigmaY);
    // The owner seeds it (or copies a generator in) to choose the match.
    RandomGenerator& random() { return random_; }

    // --- Turn order ---
    int activePuckIndex() const;
    Puck& activePuck() { return *pucks_[static_cast<std::size_t>(activePuckIndex())]; }
    const Puck& activePuck() const { return *pucks_[static_cast<std::size_t>(activePuckIndex())]; }
    PuckColor whoseTurn() const;
    void nextPuck();
    void setupActivePuck();
    void nextRound();
    void saveGame();

    // --- Scoring and fouls ---
    static double frontPos(const std::vector<Puck*>& pucks);
    void updateScores();
    void killFoulPucks();

    // --- Collisions ---
    // (i, j) of the first touching pair of InPlay pucks, lower index first;
    // (-1, -1) when none touch.
    BoardPoint anyCollisions() const;
    void collidePuck(Puck& a, Puck& withPuck);

    // --- Throw animation loop ---
    void startAnimating();
    void animateStep();
    bool isAnimationFinished() const;
    void advanceTime(double dt);

    // --- Computer player ---
    // Value of a noisy throw (origin: launch point, size: launch velocity) for
    // `color`: its round score minus the opponent's after a closed-form
    // play-out on a copy of the pucks (the board is not touched).
    double evaluateThrow(BoardRect thr, PuckColor forColor) const;
    // Plan (origin: launch point, size: aiming target) spoiled with noise of level k.
    BoardRect generateNoisyThrow(BoardRect plan, double noise);
    void playAI();

    // --- Fields ---
    GameInfo& gi() { return gi_; }
    PresentationFactory& presentation() { return views_; }
    RunLoop& runLoop() { return loop_; }
    BoardCamera* bigView() const { return bigView_; }
    ScrollSwitch* scrollView() const { return scrollView_; }
    ScorePanel* scoreBoard() const { return scoreBoard_; }
    const std::vector<Puck*>& allPucks() const { return allPuckPtrs_; }
    const std::vector<Puck*>& redPucks() const { return redPucks_; }
    const std::vector<Puck*>& bluePucks() const { return bluePucks_; }
    TimerId animationTimer() const { return animationTimer_; }
    AlertId alert() const { return alert_; }
    double lastAnimationTime() const { return lastAnimationTime_; }
    bool blueStarts() const { return blueStarts_; }
    bool animatingPucks() const { return animatingPucks_; }
    int pauseFramesLeft() const { return pauseFramesLeft_; }
    int puckNum() const { return puckNum_; }
    int redScore() const { return redScore_; }
    int blueScore() const { return blueScore_; }
    int redTotal() const { return redTotal_; }
    int blueTotal() const { return blueTotal_; }
    double boardHeight() const { return boardHeight_; }
    double aiDifficulty() const { return aiDifficulty_; }
    // The headless runner sets it before each computer turn to give each side a skill of its own.
    void setAiDifficulty(double v) { aiDifficulty_ = v; }
    double friction() const { return friction_; }
    double elasticity() const { return elasticity_; }
    bool isBlueComputer() const { return isBlueComputer_; }
    bool isRedComputer() const { return isRedComputer_; }
    int gamePoints() const { return gamePoints_; }
    bool bumpersOn() const { return bumpersOn_; }
    double initialPause() const { return initialPause_; }

    // animateStep calls since the last accepted launch (the runner's trace).
    int ticksSinceLaunch() const { return ticksSinceLaunch_; }
    // Observers are told of the match's progress in the order they were
    // added. Not owned; not to be added or removed from inside a callback.
    void addObserver(BoardObserver* observer);
    void removeObserver(BoardObserver* observer);
    // Replaces every observer with `observer` (none when null).
    void setObserver(BoardObserver* observer);

    // --- What the player did (BoardIntents.cpp) ---
    void grabPuck() override;
    void dragPuck(BoardPoint p) override;
    void throwPuck(BoardPoint velocity) override;

  private:
    friend struct BoardTestAccess;  // tests only: tests/BoardTestAccess.h

    // The moving tick's contact loop: advances every puck in play by dt,
    // resolving each contact just before it happens.
    void advanceWithContacts(double dt);
    static constexpr std::uint64_t pairBit(int i, int j) { return std::uint64_t{1} << (i * 8 + j); }
    // Indices in allPucks of a touching pair, i < j; (-1, -1) for none.
    struct ContactPair {
        int i = -1;
        int j = -1;
    };
    ContactPair findContact(std::uint64_t excluded) const;
    std::uint64_t overlappingNotClosing() const;
    void applyEdges();
    Playout playoutOfBoard() const;
    void showEndOfRoundAlert();

    GameInfo& gi_;
    RunLoop& loop_;
    PresentationFactory& views_;
    BoardCamera* bigView_ = nullptr;
    ScrollSwitch* scrollView_ = nullptr;
    ScorePanel* scoreBoard_ = nullptr;
    std::vector<std::unique_ptr<Puck>> pucks_;  // owns the eight pucks, allPucks order
    std::vector<Puck*> allPuckPtrs_;
    std::vector<Puck*> redPucks_;
    std::vector<Puck*> bluePucks_;
    TimerId animationTimer_ = 0;
    double lastAnimationTime_ = 0.0;  // seconds, run-loop clock
    AlertId alert_ = 0;
    bool blueStarts_ = false;
    bool animatingPucks_ = false;
    int pauseFramesLeft_ = 0;
    int puckNum_ = 0;
    int redScore_ = 0;
    int blueScore_ = 0;
    int redTotal_ = 0;
    int blueTotal_ = 0;
    double boardHeight_ = 0.0;   // board units
    double aiDifficulty_ = 0.0;  // 0.001 .. 0.99
    double friction_ = 0.0;      // deceleration, board units per second squared
    double elasticity_ = 0.0;    // 0.51 .. 1.0
    bool isBlueComputer_ = false;
    bool isRedComputer_ = false;
    int gamePoints_ = 0;
    bool bumpersOn_ = false;
    double initialPause_ = 0.0;  // seconds before a computer throw starts
    int ticksSinceLaunch_ = 0;
    template <typename F>
    void notify(F&& event) const {
        for (BoardObserver* o : observers_) event(*o);
    }
    void reportMotion() const;
    void reportContact(int i, int j, BoardPoint va, BoardPoint vb) const;
    void reportBounces(int index, BoardPoint p, BoardPoint v) const;
    void reportExit(int index, BoardPoint p, BoardPoint dir) const;

    std::vector<BoardObserver*> observers_;
    RandomGenerator random_;
};

}  // namespace pucklane

#include "BoardPointMath.h"  // IWYU pragma: export
