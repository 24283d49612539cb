#include "PucklaneAppDelegate.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <utility>

#include "app/DeviceTransport.h"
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

PucklaneAppDelegate::~PucklaneAppDelegate() {
    // A game screen on the online match's record goes before the record.
    if (shownRecord_ != nullptr && mainView_ != nullptr) {
        app_.runLoop().invalidateTimer(mainView_->board().animationTimer());
        std::unique_ptr<View> gone = mainView_->removeFromSuperview();
        mainView_ = nullptr;
    }
    retired_.reset();
}

std::unique_ptr<MainView> PucklaneAppDelegate::makeMainView() {
    GameInfo& record = shownRecord_ != nullptr ? *shownRecord_ : *info_;
    auto view = std::make_unique<MainView>(window_->bounds(), record, app_,
                                           [this](View& sender) { infoButtonPressed(sender); });
    view->board().random() = random_;
    view->board().addObserver(this);
    view->setCueSink(cues_.get());
    if (hint_.isPending()) {
        view->showHintUntilFirstThrow([this] { hint_.done(); });
    }
    if (shownRecord_ != nullptr) online_->attach(*view);
    return view;
}

void PucklaneAppDelegate::loadRecord() {
    SavedGameFile::ReadResult loaded = savedGame_.load();
    info_ = std::move(loaded.record);
    if (!info_) info_ = GameInfo::withDefaults();  // missing or unusable: a fresh record
    const std::string& path = savedGame_.path();
    switch (loaded.status) {
        case SavedGameFile::ReadStatus::Read:
            // The match plays on; only its history is lost.
            if (!loaded.logProblem.empty()) {
                std::fprintf(stderr, "pucklane: %s: %s; the match goes on with a new log\n",
                             path.c_str(), loaded.logProblem.c_str());
            }
            return;
        case SavedGameFile::ReadStatus::Missing:
            return;
        case SavedGameFile::ReadStatus::NotRegularFile:
            // Not ours to move or replace: saving is refused until it is gone.
            std::fprintf(stderr,
                         "pucklane: %s: %s; it is left alone, and the game cannot be saved "
                         "until it is removed\n",
                         path.c_str(), loaded.problem.c_str());
            loadTitle_ = "Saved Game Blocked";
            loadMessage_ =
                "game.data is not a regular file. A new match begins, but it can't "
                "be saved until that file is removed.";
            return;
        case SavedGameFile::ReadStatus::TooLarge:
        case SavedGameFile::ReadStatus::CannotRead:
        case SavedGameFile::ReadStatus::NotASavedGame:
            break;
    }
    loadTitle_ = "Saved Game Unreadable";
    if (savedGame_.keepAsUnreadable()) {
        std::fprintf(stderr, "pucklane: %s: %s; kept as %s, and a new match begins\n", path.c_str(),
                     loaded.problem.c_str(), savedGame_.unreadablePath().c_str());
        loadMessage_ =
            "The saved game could not be read. It was kept as "
            "game.data.unreadable, and a new match begins.";
    } else {
        // Kept where it is rather than replaced by the new match.
        mayOverwrite_ = false;
        std::fprintf(stderr,
                     "pucklane: %s: %s, and it cannot be moved aside; this match will not be "
                     "saved\n",
                     path.c_str(), loaded.problem.c_str());
        loadMessage_ =
            "The saved game could not be read, nor moved aside. A new match "
            "begins; it will not be saved.";
    }
}

void PucklaneAppDelegate::save() {
    if (info_ == nullptr || !mayOverwrite_) return;
    std::string error;
    if (savedGame_.write(*info_, &error)) {
        lastSaveError_.clear();
    } else if (error != lastSaveError_) {
        std::fprintf(stderr, "pucklane: the game could not be saved: %s\n", error.c_str());
        lastSaveError_ = error;
    }
}

void PucklaneAppDelegate::applicationDidFinishLaunching(Application& application) {
    window_ = &application.window();
    loadRecord();
    // Seeded with the time at launch. A board draws nothing while it is
    // built, so seeding before the first one is the same as seeding after.
    random_.reseed(static_cast<unsigned>(std::time(nullptr)));
    std::unique_ptr<MainView> main = makeMainView();
    infoViewController_ = std::make_unique<InfoViewController>(
        *info_, [this](View& sender) { infoButtonPressed(sender); });
    OnlinePlay::Screens screens;
    screens.showMatch = [this](GameInfo* record) { showMatch(record); };
    screens.settings = [this]() -> const GameInfo& { return *info_; };
    if (!transports_) {
        transports_ = [this] { return std::make_unique<DeviceTransport>(app_.runLoop()); };
    }
    online_ = std::make_unique<OnlinePlay>(
        app_, std::filesystem::path(savedGame_.path()).parent_path().string(), onlineStart_,
        std::move(screens), transports_);
    infoViewController_->setPlayFriend([this](View& screen) { online_->openPanel(screen); });
    mainView_ = window_->addSubview(std::move(main));
    save();            // the match as built, from the first turn on
    online_->begin();  // a link to join, or the seat held last time
    if (!loadMessage_.empty()) {
        app_.showAlert(loadTitle_, loadMessage_, {"OK"});
    }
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

void PucklaneAppDelegate::showMatch(GameInfo* record) {
    shownRecord_ = record;
    const bool gameShown = mainView_ != nullptr && mainView_->superview() != nullptr;
    if (!gameShown) {
        // On the settings screen: an online match that begins is shown at once.
        if (record != nullptr && !app_.isFlipping()) infoButtonPressed(*window_);
        return;
    }
    app_.runLoop().invalidateTimer(mainView_->board().animationTimer());
    // Kept until the next change: this may run under the old screen's own call.
    retired_ = mainView_->removeFromSuperview();
    mainView_ = window_->addSubview(makeMainView());
}

void PucklaneAppDelegate::startSound() {
    cues_ = std::make_unique<AudioFXCues>(app_.audio(), app_.resourceDirectory());
    if (mainView_ != nullptr) {
        mainView_->setCueSink(cues_.get());
    }
}

void PucklaneAppDelegate::applicationWillTerminate(Application&) {
    save();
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
            if (shownRecord_ != nullptr) online_->detach();
            mainView_ = nullptr;
            game.reset();  // discards the match engine with its screen
            window_->addSubview(infoViewController_->takeView());
        });
    } else {
        app_.flip(FlipDirection::FromRight, [this] {
            infoViewController_->view();
            mainView_ = window_->addSubview(makeMainView());
            infoViewController_->returnView(infoViewController_->view()->removeFromSuperview());
            save();  // the settings and the match rebuilt with them
        });
    }
}

}  // namespace pucklane
