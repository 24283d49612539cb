#include "ReplayView.h"

#include <string>
#include <utility>

#include "MainView.h"
#include "OverlayPage.h"
#include "engine/Board.h"
#include "engine/LoggedThrow.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/InfoButton.h"
#include "platform/Label.h"
#include "platform/SystemServices.h"

namespace pucklane {

namespace {

constexpr double kBeforeThrow = 0.8;  // replay seconds from a turn's set-up to its throw
constexpr double kFastest = 8.0;
constexpr Color kStatusBackdrop{0.0f, 0.0f, 0.0f, 0.6f};

// Catches the taps that speed the replay up, so none reach the pucks.
class TapCatcher final : public View {
  public:
    TapCatcher(const Rect& frame, std::function<void()> tapped)
        : View(frame), tapped_(std::move(tapped)) {}
    void touchesBegan(const Touch&) override { tapped_(); }
    void touchesMoved(const Touch&) override {}
    void touchesEnded(const Touch&) override {}
    void touchesCancelled(const Touch&) override {}

  private:
    std::function<void()> tapped_;
};

}  // namespace

// Refers back to the view that owns it, and the board keeps a plain pointer to it, so it has to be
// taken off the board before it is destroyed.
class ReplayView::Director final : public BoardObserver {
  public:
    explicit Director(ReplayView& replay) : replay_(replay) {}
    void turnSetUp(const Board&, PuckColor, bool) override { replay_.turnSetUp(); }
    void throwFinished(const Board& board) override {
        replay_.outcomes_.push_back(board.match().restState());
    }

  private:
    ReplayView& replay_;
};

bool ReplayView::canReplay(const GameInfo& record) {
    return record.shotLog().started() && record.shotLog().throwCount() > 0;
}

ReplayView::ReplayView(const GameInfo& finished, Application& app, CueSink* sink,
                       std::function<void()> done)
    : View(Rect(0.0f, 0.0f, Application::kAreaSize.width, Application::kAreaSize.height)),
      app_(&app),
      done_Action_(std::move(done)),
      record_(finished),
      log_(finished.shotLog()),
      clock_(app.runLoop()),
      director_(std::make_unique<Director>(*this)) {
    setBackgroundColor(Color::black());
    const ShotLog& log = finished.shotLog();
    for (const ShotLog::Entry& e : log.entries()) {
        if (e.kind == ShotLog::Entry::Kind::Throw) throws_.push_back(e.shot);
    }
    // The match as the log began it, both sides thrown from here.
    log.start().applyTo(record_);
    record_.shotLog().clear();
    record_.setIsBlueComputer(false);
    record_.setIsRedComputer(false);
    record_.controls() = PlayControls();  // nobody throws a replay: no buttons, no tones

    auto screen = std::make_unique<MainView>(
        bounds(), record_, app, [](View&) {}, &clock_);
    screen_ = addSubview(std::move(screen));
    screen_->infoButton()->setHidden(true);
    screen_->setCueSink(sink);
    screen_->setGameOverHandler([this](const std::string& message) { ended(message); });
    Board& board = screen_->board();
    board.setLoggedOutcomes([this](Match::RestState& rest) {
        if (next_ == 0 || next_ > throwCount()) return false;
        rest = throws_[static_cast<std::size_t>(next_ - 1)].rest;
        return true;
    });
    board.addObserver(director_.get());

    addSubview(std::make_unique<TapCatcher>(bounds(), [this] { speedUp(); }));
    // Between "Share" and "Done", two lines high.
    auto status = std::make_unique<Label>(Rect(60.0f, 1.0f, 180.0f, 28.0f), "");
    status->setFont(Font::boldSystem(11.0f));
    status->setNumberOfLines(2);
    status->setTextColor(Color::white());
    status->setBackgroundColor(kStatusBackdrop);
    status->setTextAlignment(TextAlignment::Center);
    status_ = addSubview(std::move(status));
    auto button = std::make_unique<Button>(Rect(244.0f, 2.0f, 70.0f, 26.0f), "Done");
    button->setFont(Font::boldSystem(13.0f));
    button->setAction([this](View&) { close(); });
    done_ = addSubview(std::move(button));
    // The board set its first turn up while it was built.
    turnSetUp();
    SystemServices::announce("Watching a match again: " + std::to_string(throwCount()) + " throws");
}

ReplayView::~ReplayView() {
    // The pending callback uses this view, so it is dropped first.
    clock_.invalidateTimer(pending_);
    if (screen_ != nullptr) {
        // Gone before the clock and the director it uses.
        Board& board = screen_->board();
        board.removeObserver(director_.get());
        clock_.invalidateTimer(board.animationTimer());
        // Left to the base class, the screen would be destroyed only after this class's members,
        // clock_ and director_ among them.
        screen_->removeFromSuperview().reset();
        screen_ = nullptr;
    }
}

void ReplayView::showStatus() {
    std::string text =
        over_ ? "Replay over"
              : "Replay: " + std::to_string(next_) + " of " + std::to_string(throwCount());
    if (!over_) {
        const int times = static_cast<int>(speed());
        text += times >= static_cast<int>(kFastest) ? "\n" + std::to_string(times) + "x"
                : times > 1 ? "\n" + std::to_string(times) + "x - tap: faster"
                            : "\nTap: faster";
    }
    status_->setText(text);
}

void ReplayView::turnSetUp() {
    // At most one throw waits at a time. The clock's ids start at 1, which leaves 0 free to mean
    // none.
    if (over_ || pending_ != 0) return;
    if (next_ >= throwCount()) {
        over_ = true;
        showStatus();
        return;
    }
    pending_ = clock_.scheduleTimer(kBeforeThrow, false, [this] {
        // Cleared before the throw, or a turn set up in the course of it would be ignored and the
        // replay would stall.
        pending_ = 0;
        throwNext();
    });
    showStatus();
}

void ReplayView::throwNext() {
    Board& board = screen_->board();
    const ShotLog::Throw& shot = throws_[static_cast<std::size_t>(next_)];
    ++next_;
    if (shot.puck != board.match().activePuckIndex()) {
        over_ = true;  // a log that doesn't follow the turns: shown this far
        showStatus();
        return;
    }
    // An online match's throw slides as it did.
    board.setExactTicks(shot.launchClock == ShotLog::Throw::kExactTicks);
    board.grabPuck();
    board.dragPuck(BoardPoint{shot.fromX, shot.fromY});
    board.throwPuck(BoardPoint{shot.velocityX, shot.velocityY});
    showStatus();
}

void ReplayView::ended(const std::string& message) {
    // With this set, a later turn set-up neither schedules a throw nor writes over the message.
    over_ = true;
    status_->setText(message);
}

void ReplayView::setShareAction(std::function<void()> share) {
    // The button is made on the first call; later calls only replace its action.
    if (share_ == nullptr) {
        auto button = std::make_unique<Button>(Rect(4.0f, 2.0f, 52.0f, 26.0f), "Share");
        button->setFont(Font::boldSystem(13.0f));
        share_ = addSubview(std::move(button));
    }
    share_->setAction([share = std::move(share)](View&) { share(); });
}

void ReplayView::speedUp() {
    // A pause under way starts again in full at the new speed: going from 1 to 2, the 0.8 seconds
    // before a throw take 0.4 real ones from the tap.
    if (speed() < kFastest) clock_.setSpeed(speed() * 2.0);
    showStatus();
}

void ReplayView::close() {
    if (closing_ || app_ == nullptr) return;
    closing_ = true;
    // Passes a copy of the callback, because the member is destroyed with the view before the
    // callback runs.
    removeSoon(*this, *app_, done_Action_);
}

}  // namespace pucklane
