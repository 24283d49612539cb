#include "MainView.h"

#include <optional>

#include "AimGuideView.h"
#include "AimSound.h"
#include "Announcer.h"
#include "BigBoardView.h"
#include "BigPuckView.h"
#include "BoardLines.h"
#include "CameraPacing.h"
#include "KeyboardThrow.h"
#include "PlayerFeedback.h"
#include "ScoreBoard.h"
#include "SmallBoardView.h"
#include "SmallPuckView.h"
#include "SoundCues.h"
#include "ThrowButtons.h"
#include "ThrowKeys.h"
#include "TurnCue.h"
#include "engine/Board.h"
#include "engine/Format.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/InfoButton.h"
#include "platform/ScrollView.h"
#include "platform/SystemServices.h"
#include "record/GameInfo.h"

namespace pucklane {

namespace {

// The engine's scroll view: takes the board's scrolling switch.
class BoardScrollView final : public ScrollView, public ScrollSwitch {
  public:
    using ScrollView::ScrollView;
    // The base must be named here: an unqualified call would find this override again and never
    // return.
    void setScrollEnabled(bool enabled) override { ScrollView::setScrollEnabled(enabled); }
};

}  // namespace

MainView::MainView(const Rect& frame, GameInfo& gi, Application& app,
                   std::function<void(View&)> infoButtonPressed, RunLoop* loop)
    : View(frame), app_(app) {
    myBoard_ = std::make_unique<Board>(gi, loop != nullptr ? *loop : app.runLoop(), *this);
    myBoard_->addObserver(scoreBoard_);
    // Over the pucks, which the board has added by now.
    feedback_ = bigView_->addSubview(
        std::make_unique<PlayerFeedback>(*bigView_, myBoard_->match().boardHeight(), app));
    myBoard_->addObserver(feedback_);
    feedback_->setKeepsNotes(gi.keepNotes());
    if (gi.aimGuide()) {
        aimGuide_ =
            bigView_->addSubview(std::make_unique<AimGuideView>(*bigView_, *myBoard_, bigPucks_));
        // Its edge marker and path keep under the how-to-throw hint.
        aimGuide_->setClearTop([this]() -> std::optional<float> {
            if (!feedback_->isHintShown()) return std::nullopt;
            return feedback_->convertPoint(Point{0.0f, feedback_->hintBottom()}, aimGuide_).y;
        });
    }
    keyboardThrow_ = bigView_->addSubview(
        std::make_unique<KeyboardThrow>(*bigView_, *myBoard_, app.runLoop(), gi.controls()));
    if (aimGuide_ != nullptr) aimGuide_->setKeyboardThrow(keyboardThrow_);
    keyboardThrow_->setChanged([this] {
        if (aimSound_) {
            aimSound_->aimChanged(keyboardThrow_->strength(), keyboardThrow_->aim(),
                                  KeyboardThrow::kMaxAim);
        }
    });
    if (gi.controls().throwByButtons()) {
        // Right of the overview strip and the score panel's column, so the
        // strip's foot and the name under it (larger text) stay in sight.
        const Rect b = bounds();
        const float left = smallView_->frame().maxX();
        throwButtons_ = addSubview(std::make_unique<ThrowButtons>(
            Rect(left, b.minY(), b.maxX() - left, b.size.height), *keyboardThrow_));
        myBoard_->addObserver(throwButtons_);
    }
    // Round the score panel's rows (each a total, its points and the side's
    // mark), with the name under them, above the overview strip; with
    // larger text, under the strip, where there is room.
    const Point panel = scoreBoard_->frame().origin;
    auto inScreen = [&](Rect r) {
        return Rect(r.minX() + panel.x - 3.0f, r.minY() + panel.y, r.size.width + 3.0f,
                    r.size.height);
    };
    const Rect red = inScreen(scoreBoard_->redRow());
    const Rect strip = smallView_->frame();
    const Rect name = app.textScale() > 1.0f
                          ? Rect(strip.minX(), strip.maxY() + 1.0f, strip.size.width + 15.0f, 20.0f)
                          : Rect(red.minX(), red.maxY() + 1.0f, red.size.width, 16.0f);
    turnCue_ = addSubview(std::make_unique<TurnCue>(inScreen(scoreBoard_->blueRow()), red, name));
    myBoard_->addObserver(turnCue_);
    announcer_ = std::make_unique<Announcer>([this](const std::string& text) {
        SystemServices::announce(text);
        if (speech_) speech_(text);
    });
    myBoard_->addObserver(announcer_.get());
    announceTurn();

    auto button = std::make_unique<InfoButton>(Rect(4.0f, 4.0f, 20.0f, 20.0f));
    button->setHidden(false);
    button->setAction(std::move(infoButtonPressed));
    infoButton_ = addSubview(std::move(button));
    bringSubviewToFront(infoButton_);
}

MainView::~MainView() {
    // The engine goes first: it may still dismiss its alert through us, and
    // it tells its observers until it is gone.
    myBoard_.reset();
    app_.runLoop().invalidateTimer(alertTimer_);
    for (const ShownAlert& a : engineAlerts_) app_.dismissAlert(a.id);
    sounds_.reset();
    aimSound_.reset();
    announcer_.reset();
}

void MainView::announceTurn() {
    // The board set its first turn up while it was being built, before
    // anyone could listen.
    const PuckColor side = myBoard_->match().whoseTurn();
    const bool computer =
        side == PuckColor::Blue ? myBoard_->isBlueComputer() : myBoard_->isRedComputer();
    feedback_->turnSetUp(*myBoard_, side, computer);
    turnCue_->turnSetUp(*myBoard_, side, computer);
    if (throwButtons_ != nullptr) throwButtons_->turnSetUp(*myBoard_, side, computer);
    announcer_->turnSetUp(*myBoard_, side, computer);
}

void MainView::throwsOnlyFor(PuckColor side) {
    feedback_->throwsOnlyFor(side);
    if (throwButtons_ != nullptr) throwButtons_->throwsOnlyFor(side);
    const PuckColor turn = myBoard_->match().whoseTurn();
    feedback_->turnSetUp(
        *myBoard_, turn,
        turn == PuckColor::Blue ? myBoard_->isBlueComputer() : myBoard_->isRedComputer());
}

void MainView::setSpeech(std::function<void(const std::string&)> speech) {
    speech_ = std::move(speech);
    if (speech_ && !announcer_->last().empty()) speech_(announcer_->last());
}

bool MainView::keyDown(Key key, bool repeat) {
    showHowToThrow();
    if (keyboardThrow_->keyDown(key, repeat)) return true;
    // R and S, unless the player gave them to the throw.
    if (key == Key::R || key == Key::S) {
        if (repeat) return true;
        if (key == Key::R) {
            announcer_->repeatLast();
        } else {
            announcer_->sayScore(*myBoard_);
        }
        return true;
    }
    return false;
}

void MainView::showHowToThrow() {
    std::string text = ThrowKeys::howToThrowNow(myBoard_->gi().controls(), app_.lastInputWasKey());
    if (text.empty()) text = "Drag the puck up the board and let go while it moves";
    if (feedback_->hintText() != text) feedback_->setHintText(text);
}

bool MainView::keyUp(Key key) {
    return keyboardThrow_->keyUp(key);
}

void MainView::setCueSink(CueSink* sink) {
    if (sounds_) {
        myBoard_->removeObserver(sounds_.get());
        sounds_.reset();
    }
    if (aimSound_) {
        myBoard_->removeObserver(aimSound_.get());
        aimSound_.reset();
    }
    if (sink != nullptr) {
        sounds_ = std::make_unique<SoundCues>(*sink, myBoard_->gi());
        myBoard_->addObserver(sounds_.get());
        aimSound_ = std::make_unique<AimSound>(*sink, myBoard_->gi().controls());
        myBoard_->addObserver(aimSound_.get());
    }
}

void MainView::showHintUntilFirstThrow(std::function<void()> accepted,
                                       std::function<void()> howToPlay) {
    if (howToPlay && howToPlay_ == nullptr) {
        // Over the board's top right, clear of the score panel and the puck.
        auto button = std::make_unique<Button>(Rect(206.0f, 6.0f, 108.0f, 30.0f), "How to play");
        button->setFont(Font::boldSystem(13.0f));
        button->setAction([open = std::move(howToPlay)](View&) { open(); });
        howToPlay_ = addSubview(std::move(button));
    }
    showHowToThrow();
    feedback_->showHintUntilFirstThrow([this, accepted = std::move(accepted)] {
        if (howToPlay_ != nullptr) howToPlay_->setHidden(true);
        if (accepted) accepted();
    });
    announceTurn();
}

PresentationFactory::BoardViews MainView::createBoardViews(Board& board) {
    const Rect b = bounds();
    BoardScrollView* scrollView = addSubview(std::make_unique<BoardScrollView>(
        Rect(b.origin.x + 55.0f, b.origin.y, b.size.width - 45.0f, b.size.height)));
    bigView_ = scrollView->addSubview(
        std::make_unique<BigBoardView>(Rect(0.0f, b.origin.y, b.size.width - 45.0f, b.size.height),
                                       board.match().boardHeight(), board, *scrollView));
    if (board.match().bumpersOn()) {
        // Under the pucks, which are added later.
        addBumperRails(*bigView_, bigView_->bgView()->frame(), 6.0f);
    }
    scrollView->ScrollView::setScrollEnabled(true);
    scrollView->setContentSize(
        Size{b.size.width - 45.0f, static_cast<float>(bigView_->frameHeight())});
    scrollView_ = scrollView;

    smallView_ = addSubview(std::make_unique<SmallBoardView>(
        Rect(5.0f, b.origin.y, 55.0f, b.size.height), board.match().boardHeight()));
    if (board.match().bumpersOn()) {
        // The strip is the board itself: its rails lie just inside.
        const Rect whole = smallView_->bounds();
        addBumperRails(*smallView_,
                       Rect(2.0f, 2.0f, whole.size.width - 4.0f, whole.size.height - 4.0f), 2.0f);
    }
    scoreBoard_ = addSubview(
        std::make_unique<ScoreBoard>(Rect(5.0f, 25.0f, 48.0f, 50.0f), app_.textScale() > 1.0f));
    pacing_ = std::make_unique<CameraPacing>(*bigView_, board.match().boardHeight());
    return {bigView_, scrollView, scoreBoard_, pacing_.get()};
}

// Needs the boards from createBoardViews, since both are dereferenced here. bigPucks_ takes its
// order from the order of these calls.
PresentationFactory::PuckViews MainView::createPuckViews(Puck& puck, PuckColor color) {
    BigPuckView* big = BigPuckView::create(color, *bigView_, puck);
    bigPucks_.push_back(big);
    SmallPuckView* small = SmallPuckView::create(color, *smallView_, puck);
    return {big, small};
}

AlertId MainView::showAlert(const std::string& title, const std::string& message,
                            const std::string& buttonTitle) {
    if (alertFilter_ && !alertFilter_(title)) return 0;
    if (gameOver_ && title == "Game Over") {
        gameOver_(message);
        return 0;
    }
    std::vector<std::string> buttons;
    if (!buttonTitle.empty()) {
        buttons.push_back(buttonTitle);
    }
    const bool takenDownByEngine = buttons.empty();
    const AlertId id = app_.showAlert(title, message, std::move(buttons));
    if (takenDownByEngine) engineAlerts_.push_back({id, app_.now(), false});
    return id;
}

AlertId MainView::showRoundEnd(int blueScore, int redScore, int blueTotal, int redTotal) {
    std::string line;
    if (redScore > 0) {
        line = format("This round Red scored %d", redScore);
    } else if (blueScore > 0) {
        line = format("This round Blue scored %d", blueScore);
    } else {
        line = "Nobody scored this round.";
    }
    return showAlert(
        "End of Round",
        line + "\n\nCurrent scores:\n" + format("Blue %d, Red %d", blueTotal, redTotal), "");
}

AlertId MainView::showMatchEnd(int blueTotal, int redTotal) {
    return showAlert("Game Over",
                     redTotal > blueTotal ? format("Red wins %d-%d!", redTotal, blueTotal)
                                          : format("Blue wins %d-%d!", blueTotal, redTotal),
                     "Play Again");
}

namespace {

// The least time an alert the engine takes down stays on screen: long
// enough to read its few lines.
constexpr double kAlertReadTime = 5.0;

}  // namespace

void MainView::dismissAlert(AlertId id) {
    for (const ShownAlert& a : engineAlerts_) {
        if (a.id == id) {
            dismissWhenRead(id);
            return;
        }
    }
    app_.dismissAlert(id);
}

void MainView::dismissWhenRead(AlertId id) {
    for (ShownAlert& a : engineAlerts_) {
        if (a.id == id) a.taken = true;
    }
    dismissReadAlerts();
}

void MainView::dismissReadAlerts() {
    // Only the view's time changes: the engine has gone on at once.
    const double now = app_.now();
    double next = -1.0;
    for (auto it = engineAlerts_.begin(); it != engineAlerts_.end();) {
        const double due = it->shown + kAlertReadTime;
        if (it->taken && due <= now) {
            app_.dismissAlert(it->id);
            it = engineAlerts_.erase(it);
            continue;
        }
        if (it->taken && (next < 0.0 || due < next)) next = due;
        ++it;
    }
    app_.runLoop().invalidateTimer(alertTimer_);
    alertTimer_ = 0;
    if (next >= 0.0) {
        alertTimer_ = app_.runLoop().scheduleTimer(next - now, false, [this] {
            alertTimer_ = 0;
            dismissReadAlerts();
        });
    }
}

}  // namespace pucklane
