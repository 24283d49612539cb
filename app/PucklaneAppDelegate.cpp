#include "PucklaneAppDelegate.h"

#include <ctime>
#include <utility>

#include "engine/Board.h"
#include "platform/Application.h"
#include "platform/Window.h"
#include "record/GameInfo.h"
#include "views/AudioFXCues.h"
#include "views/InfoViewController.h"
#include "views/MainView.h"

namespace pucklane {

PucklaneAppDelegate::PucklaneAppDelegate(Application& application, SavedGameFile savedGame)
    : app_(application),
      savedGame_(std::move(savedGame)),
      hint_(FirstThrowHint::pathBeside(savedGame_.path()), savedGame_.path()) {}

PucklaneAppDelegate::~PucklaneAppDelegate() = default;

std::unique_ptr<MainView> PucklaneAppDelegate::makeMainView() {
    auto view = std::make_unique<MainView>(window_->bounds(), *info_, app_,
                                           [this](View& sender) { infoButtonPressed(sender); });
    view->board().random() = random_;
    view->setCueSink(cues_.get());
    if (hint_.isPending()) {
        view->showHintUntilFirstThrow([this] { hint_.done(); });
    }
    return view;
}

void PucklaneAppDelegate::applicationDidFinishLaunching(Application& application) {
    window_ = &application.window();
    info_ = savedGame_.read();
    if (!info_) info_ = GameInfo::withDefaults();  // missing or unusable: a fresh record
    // Seeded with the time at launch. A board draws nothing while it is
    // built, so seeding before the first one is the same as seeding after.
    random_.reseed(static_cast<unsigned>(std::time(nullptr)));
    std::unique_ptr<MainView> main = makeMainView();
    infoViewController_ = std::make_unique<InfoViewController>(
        *info_, [this](View& sender) { infoButtonPressed(sender); });
    mainView_ = window_->addSubview(std::move(main));
    application.setWindowIcon("bluepuck.png");
    application.setEscapeAction([this] {
        if (mainView_ == nullptr) {
            infoButtonPressed(*window_);  // the settings screen: resume
        }
    });
    // The sound output opens once the first frame is up: it takes a while
    // on some systems, and a throw can't happen sooner anyway.
    application.runLoop().scheduleTimer(0.1, false, [this] { startSound(); });
}

void PucklaneAppDelegate::startSound() {
    cues_ = std::make_unique<AudioFXCues>(app_.audio(), app_.resourceDirectory());
    if (mainView_ != nullptr) {
        mainView_->setCueSink(cues_.get());
    }
}

void PucklaneAppDelegate::applicationWillTerminate(Application&) {
    if (info_ != nullptr) {
        (void)savedGame_.write(*info_);
    }
}

void PucklaneAppDelegate::infoButtonPressed(View&) {
    if (app_.isFlipping()) {
        return;  // one flip at a time
    }
    const bool gameShown = mainView_ != nullptr && mainView_->superview() != nullptr;
    if (gameShown) {
        app_.flip(FlipDirection::FromLeft, [this] {
            infoViewController_->view();  // the first fetch builds it from the record
            std::unique_ptr<View> game = mainView_->removeFromSuperview();
            app_.runLoop().invalidateTimer(mainView_->board().animationTimer());
            random_ = mainView_->board().random();
            mainView_ = nullptr;
            game.reset();  // discards the match engine with its screen
            window_->addSubview(infoViewController_->takeView());
        });
    } else {
        app_.flip(FlipDirection::FromRight, [this] {
            infoViewController_->view();
            mainView_ = window_->addSubview(makeMainView());
            infoViewController_->returnView(infoViewController_->view()->removeFromSuperview());
        });
    }
}

}  // namespace pucklane
