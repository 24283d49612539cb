#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ReplayClock.h"
#include "engine/BoardObserver.h"
#include "engine/Match.h"
#include "platform/View.h"
#include "record/GameInfo.h"
#include "record/ShotLog.h"

namespace pucklane {

class Application;
class Button;
class CueSink;
class Label;
class MainView;

// "Watch again": a finished match shown again throw by throw from its shot
// log, on a game screen of its own with the camera, notes and sounds of a
// live match. Each throw is made as logged, and once at rest the pucks are
// where the log has them, so the replay ends as the match did. A tap speeds
// it up (twice as fast each time, up to eight times); "Done" leaves it.
// Settings changed during the match are not replayed: each throw still ends
// where it really did.
class ReplayView final : public View {
  public:
    std::string accessibilityDialog() const override { return "Watching the match again"; }
    // `finished` holds the match's log; `sink` (may be null) plays its
    // sounds; `done` is called once the replay has been taken away.
    ReplayView(const GameInfo& finished, Application& app, CueSink* sink,
               std::function<void()> done);
    ~ReplayView() override;

    // Whether `record` holds a log a replay can show.
    static bool canReplay(const GameInfo& record);

    MainView& screen() const { return *screen_; }
    Button* doneButton() const { return done_; }
    // Offers "Share" (where a match server is set), which calls `share`.
    void setShareAction(std::function<void()> share);
    Button* shareButton() const { return share_; }
    // The log being shown, as given.
    const ShotLog& log() const { return log_; }
    int throwCount() const { return static_cast<int>(throws_.size()); }
    int throwsMade() const { return next_; }
    bool isOver() const { return over_; }
    double speed() const { return clock_.speed(); }
    // The rest state each throw made ended in, as the board had it.
    const std::vector<Match::RestState>& outcomes() const { return outcomes_; }

    void speedUp();
    void close();

  private:
    class Director;
    void turnSetUp();
    void throwNext();
    void showStatus();
    void ended(const std::string& message);

    Application* app_;
    std::function<void()> done_Action_;
    GameInfo record_;  // the replay's own: the live record is never touched
    ShotLog log_;
    std::vector<ShotLog::Throw> throws_;
    ReplayClock clock_;
    std::unique_ptr<Director> director_;
    MainView* screen_ = nullptr;
    Label* status_ = nullptr;
    Button* done_ = nullptr;
    Button* share_ = nullptr;
    int next_ = 0;
    bool over_ = false;
    bool closing_ = false;
    TimerId pending_ = 0;
    std::vector<Match::RestState> outcomes_;
};

}  // namespace pucklane
