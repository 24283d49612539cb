#include "PucklaneAppDelegate.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <utility>

#include "app/DeviceTransport.h"
#include "app/ReplaySharing.h"
#include "engine/Board.h"
#include "platform/Application.h"
#include "platform/DesktopNotifier.h"
#include "platform/SpeechService.h"
#include "platform/SystemServices.h"
#include "platform/Window.h"
#include "record/GameInfo.h"
#include "views/AudioFXCues.h"
#include "views/BigBoardView.h"
#include "views/HowToPlayView.h"
#include "views/InfoViewController.h"
#include "views/LearnSection.h"
#include "views/MainView.h"
#include "views/RecentNotes.h"
#include "views/ReplayView.h"
#include "views/SettingsList.h"
#include "views/ThrowKeys.h"
#include "views/ThrowSettings.h"

namespace pucklane {

PucklaneAppDelegate::PucklaneAppDelegate(Application& application, SavedGameFile savedGame)
    : app_(application),
      onlineClock_(std::make_unique<ReplayClock>(application.runLoop())),
      savedGame_(std::move(savedGame)),
      hint_(FirstThrowHint::pathBeside(savedGame_.path()), savedGame_.path()) {}

PucklaneAppDelegate::~PucklaneAppDelegate() {
    // A game screen on the online match's record goes before the record.
    if (shownRecord_ != nullptr && mainView_ != nullptr) {
        mainView_->board().runLoop().invalidateTimer(mainView_->board().animationTimer());
        std::unique_ptr<View> gone = mainView_->removeFromSuperview();
        mainView_ = nullptr;
    }
    retired_.reset();
}

std::unique_ptr<MainView> PucklaneAppDelegate::makeMainView() {
    GameInfo& record = shownRecord_ != nullptr ? *shownRecord_ : *info_;
    // However the match is played, the player throws as they chose.
    if (shownRecord_ != nullptr) shownRecord_->controls() = info_->controls();
    // The screen is laid out for the text size it is drawn at.
    applyDisplaySettings();
    auto view = std::make_unique<MainView>(
        window_->bounds(), record, app_, [this](View& sender) { infoButtonPressed(sender); },
        shownRecord_ != nullptr ? onlineClock_.get() : nullptr);
    view->bigView()->setCutsCamera(app_.reducesMotion());
    view->board().random() = random_;
    view->board().addObserver(this);
    matchRecorded(view->board(), false);  // the turn it set up as it was built
    view->setCueSink(cues_.get());
    startSpeech(*view);
    if (shownRecord_ == nullptr) {  // an online match ends with its own choices
        view->setGameOverHandler([this](const std::string& message) {
            app_.showAlert("Game Over", message, {"Play again", "Watch again"}, [this](int button) {
                if (button == 1) watchLastMatch();
            });
        });
    }
    if (hint_.isPending()) {
        view->showHintUntilFirstThrow([this] { hint_.done(); }, [this] { showHowToPlay(); });
    }
    if (shownRecord_ != nullptr) {
        online_->attach(*view);
    } else if (online_ != nullptr) {
        online_->attachWaiting(*view);
    }
    return view;
}

void PucklaneAppDelegate::startSpeech(MainView& view) {
#ifndef __EMSCRIPTEN__
    // The page has its live region for screen readers; the desktop speaks.
    if (info_->speakMatch()) {
        if (speech_ == nullptr) speech_ = std::make_unique<SpeechService>();
    } else {
        speech_.reset();
    }
#endif
    view.setSpeech([this](const std::string& text) {
        if (recentNotes_.empty() || recentNotes_.back() != text) {
            recentNotes_.push_back(text);
            if (recentNotes_.size() > RecentNotes::kShown) recentNotes_.pop_front();
        }
        if (speech_ != nullptr) speech_->say(text);
    });
}

void PucklaneAppDelegate::applyDisplaySettings() {
    app_.setTextScale(info_->largerText() ? 1.25f : 1.0f);
    app_.setReduceMotion(info_->reduceMotion() || Application::systemPrefersReducedMotion());
}

void PucklaneAppDelegate::loadRecord() {
    // The last finished match, if one was kept and can be shown.
    lastMatch_ = SavedGameFile(lastMatchPath()).read();
    if (lastMatch_ != nullptr && !ReplayView::canReplay(*lastMatch_)) lastMatch_.reset();
    SavedGameFile::ReadResult loaded = savedGame_.load();
    info_ = std::move(loaded.record);
    if (!info_) info_ = GameInfo::withDefaults();  // missing or unusable: a fresh record
    // What became of the saved game, on stderr and, once the screen is up,
    // in the window.
    auto tell = [&](const std::string& outcome, const char* title, const char* message) {
        std::fprintf(stderr, "pucklane: %s: %s%s\n", savedGame_.path().c_str(),
                     loaded.problem.c_str(), outcome.c_str());
        loadTitle_ = title;
        loadMessage_ = message;
    };
    switch (loaded.status) {
        case SavedGameFile::ReadStatus::Read:
            // The match plays on; only its history is lost.
            if (!loaded.logProblem.empty()) {
                std::fprintf(stderr, "pucklane: %s: %s; the match goes on with a new log\n",
                             savedGame_.path().c_str(), loaded.logProblem.c_str());
            }
            return;
        case SavedGameFile::ReadStatus::Missing:
            return;
        case SavedGameFile::ReadStatus::NotRegularFile:
            // Not ours to move or replace: saving is refused until it is gone.
            tell("; it is left alone, and the game cannot be saved until it is removed",
                 "Saved Game Blocked",
                 "game.data is not a regular file. A new match begins, but it can't be saved "
                 "until that file is removed.");
            saveFailureShown_ = true;  // the player knows
            return;
        case SavedGameFile::ReadStatus::NotPermitted:
            // Perhaps whole, only not ours to open: kept as it is, not saved over.
            mayOverwrite_ = false;
            tell("; it is left as it is, and this match will not be saved", "Saved Game Not Opened",
                 "The saved game may not be opened (permission denied). It is left as it is; "
                 "a new match begins, but it won't be saved.");
            return;
        case SavedGameFile::ReadStatus::NoFolder:
            tell("; this match will not be saved", "No Data Folder",
                 "The game's data folder is not a folder, so there is no saved game. A new "
                 "match begins, but it won't be saved.");
            saveFailureShown_ = true;
            return;
        case SavedGameFile::ReadStatus::TooLarge:
        case SavedGameFile::ReadStatus::CannotRead:
        case SavedGameFile::ReadStatus::NotASavedGame:
            break;
    }
    if (savedGame_.keepAsUnreadable()) {
        tell("; kept as " + savedGame_.unreadablePath() + ", and a new match begins",
             "Saved Game Unreadable",
             "The saved game could not be read. It was kept as game.data.unreadable, and a new "
             "match begins.");
    } else {
        // Kept where it is rather than replaced by the new match.
        mayOverwrite_ = false;
        tell(", and it cannot be moved aside; this match will not be saved",
             "Saved Game Unreadable",
             "The saved game could not be read, nor moved aside. A new match begins; it will "
             "not be saved.");
    }
}

void PucklaneAppDelegate::save() {
    if (info_ == nullptr || !mayOverwrite_) return;
    std::string error;
    if (savedGame_.write(*info_, &error)) {
        written_ = std::make_unique<GameInfo>(*info_);
        ++writes_;
        lastSaveError_.clear();
        saveFailureShown_ = false;  // should it fail again, the player hears of it again
        return;
    }
    if (error != lastSaveError_) {
        std::fprintf(stderr, "pucklane: the game could not be saved: %s\n", error.c_str());
        lastSaveError_ = error;
    }
    if (!saveFailureShown_) {
        saveFailureShown_ = true;
        app_.showAlert("Match Not Saved",
                       "The match can't be saved: " + error + ". It goes on, but won't be kept.",
                       {"OK"});
    }
}

void PucklaneAppDelegate::saveIfChanged() {
    if (info_ != nullptr && written_ != nullptr && *written_ == *info_) return;
    save();
}

void PucklaneAppDelegate::applicationDidFinishLaunching(Application& application) {
    window_ = &application.window();
    loadRecord();
    // Seeded with the time at launch. A board draws nothing while it is
    // built, so seeding before the first one is the same as seeding after.
    random_.reseed(seed_ ? *seed_ : static_cast<unsigned>(std::time(nullptr)));
    std::unique_ptr<MainView> main = makeMainView();
    infoViewController_ = std::make_unique<InfoViewController>(
        *info_, [this](View& sender) { infoButtonPressed(sender); });
    infoViewController_->setChanged([this] { applyDisplaySettings(); });
    infoViewController_->addSectionBuilder([this](SettingsList& list) {
        learnSection_ = list.addSection("Learn and watch again")
                            ->addPanel(std::make_unique<LearnSection>(Point{0.0f, 0.0f}, *info_,
                                                                      learnActions()));
        recentNotesView_ = list.addSection("Recent notes")
                               ->addPanel(std::make_unique<RecentNotes>(Point{0.0f, 0.0f}, app_));
        recentNotesView_->refresh(recentNotes_);
    });
    infoViewController_->addSectionBuilder([this](SettingsList& list) {
        throwSettings_ = std::make_unique<ThrowSettings>(list, *info_);
    });
    OnlinePlay::Screens screens;
    screens.showMatch = [this](GameInfo* record) { showMatch(record); };
    screens.settings = [this]() -> const GameInfo& { return *info_; };
    screens.keepFinished = [this](std::unique_ptr<GameInfo> last) {
        keepLastMatch(std::move(last));
    };
    screens.matchSpeed = [this](double speed) { onlineClock_->setSpeed(speed); };
    screens.localGame = [this]() -> MainView* {
        const bool shown = mainView_ != nullptr && mainView_->superview() != nullptr;
        return shown && shownRecord_ == nullptr ? mainView_ : nullptr;
    };
    screens.yourTurn = [this](const std::string& text) {
        if (yourTurn_) return yourTurn_(text);
#ifndef __EMSCRIPTEN__
        // The page has its pushes; the desktop calls a player who is elsewhere.
        if (!app_.isWindowInBackground()) return;
        app_.flashWindow();
        if (notifier_ == nullptr) notifier_ = std::make_unique<DesktopNotifier>();
        notifier_->notify("Pucklane", text);
#endif
    };
    if (!transports_) {
        transports_ = [this] { return std::make_unique<DeviceTransport>(app_.runLoop()); };
    }
    online_ = std::make_unique<OnlinePlay>(
        app_, std::filesystem::path(savedGame_.path()).parent_path().string(), onlineStart_,
        std::move(screens), transports_);
    infoViewController_->setPlayFriend([this](View& screen) { online_->openPanel(screen); });
    mainView_ = window_->addSubview(std::move(main));
#ifdef __EMSCRIPTEN__
    // The match as built, from the first turn on; in the browser once the
    // first frame is drawn (the write would slow a phone's start, and the
    // page keeps the match in its storage every second besides).
    EventLoop& frames = application.runLoop();
    frames.scheduleTimer(0.0, false,
                         [this, &frames] { frames.scheduleTimer(0.0, false, [this] { save(); }); });
#else
    save();  // the match as built, from the first turn on
#endif
    online_->begin();  // a link to join, or the seat held last time
    setUpSharing();
    if (!loadMessage_.empty()) {
        app_.showAlert(loadTitle_, loadMessage_, {"OK"});
    }
    application.setWindowIcon("bluepuck.png");
    application.setUndoAction([this] {
        if (mainView_ != nullptr && mainView_->superview() != nullptr) takeBackThrow();
    });
    application.setEscapeAction([this] {
        if (closeTopPage()) return;
        if (mainView_ == nullptr) {
            infoButtonPressed(*window_);  // the settings screen: resume
        }
    });
    // The sound output opens once the first frame is up: it takes a while
    // on some systems (a slow phone's browser opens it and converts the
    // sounds), and a throw can't happen sooner anyway. Counted
    // from the first step, which draws that frame: a start slower than the
    // delay would otherwise open it before the frame.
    EventLoop& loop = application.runLoop();
    loop.scheduleTimer(0.0, false,
                       [this, &loop] { loop.scheduleTimer(0.1, false, [this] { startSound(); }); });
}

void PucklaneAppDelegate::showMatch(GameInfo* record) {
    // No turn from before an online match (nor from it) is taken back.
    if ((record == nullptr) != (shownRecord_ == nullptr)) takeBack_.clear();
    shownRecord_ = record;
    const bool gameShown = mainView_ != nullptr && mainView_->superview() != nullptr;
    if (!gameShown) {
        // On the settings screen: an online match that begins is shown at once.
        if (record != nullptr && !app_.isFlipping()) infoButtonPressed(*window_);
        return;
    }
    mainView_->board().runLoop().invalidateTimer(mainView_->board().animationTimer());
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

void PucklaneAppDelegate::matchEnded(const Board& board) {
    // The engine names Red the winner only when Red is ahead.
    const bool blueWon = !(board.match().redTotal() > board.match().blueTotal());
    if (shownRecord_ != nullptr) {
        // The server keeps the online match; only its result is ours.
        info_->results().countOnline(blueWon ==
                                     (online_->seat() == static_cast<int>(PuckColor::Blue)));
        return;
    }
    info_->results().countMatch(board.isBlueComputer(), board.isRedComputer(), blueWon,
                                info_->aiDifficulty());
    takeBack_.clear();  // a finished match stays finished, and counted

    // Kept with its log until the next one ends. The record written then
    // holds the match closed, as its log ends.
    auto last = std::make_unique<GameInfo>(*info_);
    last->setCurrentPuck(-1);
    last->setBlueScore(board.match().blueTotal());
    last->setRedScore(board.match().redTotal());
    keepLastMatch(std::move(last));
}

void PucklaneAppDelegate::keepLastMatch(std::unique_ptr<GameInfo> last) {
    std::string error;
    if (!SavedGameFile(lastMatchPath()).write(*last, &error)) {
        std::fprintf(stderr, "pucklane: the finished match could not be kept: %s\n", error.c_str());
    }
    lastMatch_ = std::move(last);
}

std::string PucklaneAppDelegate::lastMatchPath() const {
    const std::string& path = savedGame_.path();
    const std::size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
           "last-match.data";
}

ReplayView* PucklaneAppDelegate::watchLastMatch() {
    if (lastMatch_ == nullptr) return nullptr;
    return watch(*lastMatch_);
}

ReplayView* PucklaneAppDelegate::watch(const GameInfo& match) {
    if (!ReplayView::canReplay(match) || app_.isFlipping()) return nullptr;
    const bool fromGame = mainView_ != nullptr;
    if (fromGame) discardGameScreen();
    ReplayView* replay = window_->addSubview(
        std::make_unique<ReplayView>(match, app_, cues_.get(), [this, fromGame] {
            if (fromGame) showGameScreen();
        }));
    if (sharing_ != nullptr) replay->setShareAction([this, replay] { shareReplay(*replay); });
    return replay;
}

void PucklaneAppDelegate::setUpSharing() {
    if (shareServer_.empty()) {
        const std::string& path = savedGame_.path();
        const std::size_t slash = path.rfind('/');
        shareServer_ = ReplaySharing::rememberedServer(
                           slash == std::string::npos ? "." : path.substr(0, slash))
                           .value_or("");
    }
    if (shareServer_.empty()) return;
    sharing_ = std::make_unique<ReplaySharing>(app_.runLoop(), shareServer_);
    if (sharedReplay_.empty()) return;
    sharing_->fetch(sharedReplay_, [this](std::optional<ShotLog> log, const std::string& error) {
        if (!log) {
            app_.showAlert("The shared match can't be shown", error, {"OK"});
            return;
        }
        // Shown with this device's own settings for sound, motion and text.
        GameInfo shared(*info_);
        shared.shotLog() = std::move(*log);
        if (watch(shared) == nullptr) {
            app_.showAlert("The shared match can't be shown", "Its log holds no throws.", {"OK"});
        }
    });
}

void PucklaneAppDelegate::shareReplay(ReplayView& replay) {
    sharing_->share(replay.log(), [this](const std::string& link, const std::string& error) {
        if (link.empty()) {
            app_.showAlert("The match was not shared", error, {"OK"});
            return;
        }
        // A phone's share sheet where there is one, else the clipboard.
        if (SystemServices::share("A Pucklane match", link)) return;
        app_.setClipboardText(link);
        app_.showAlert("Match shared", "Anyone can watch it at\n" + link + "\n(the link is copied)",
                       {"OK"});
    });
}

HowToPlayView* PucklaneAppDelegate::showHowToPlay() {
    // The throw as this player makes it: by keys when a key came last.
    return HowToPlayView::present(
        app_, info_->gamePoints(), {},
        ThrowKeys::howToThrowNow(info_->controls(), app_.lastInputWasKey()));
}

LearnActions PucklaneAppDelegate::learnActions() {
    LearnActions actions;
    actions.howToPlay = [this] { showHowToPlay(); };
    actions.canTakeBack = [this] { return canTakeBack(); };
    actions.hasLastMatch = [this] { return lastMatch_ != nullptr; };
    actions.watchLastMatch = [this] { watchLastMatch(); };
    // From the settings screen: back to the game at the turn taken back.
    actions.takeBack = [this] {
        if (takeBackThrow()) infoButtonPressed(*window_);
    };
    return actions;
}

bool PucklaneAppDelegate::closeTopPage() {
    const auto& screens = window_->subviews();
    for (auto it = screens.rbegin(); it != screens.rend(); ++it) {
        auto* page = dynamic_cast<OverlayPage*>(it->get());
        if (page != nullptr && !page->isClosing()) {
            page->close();
            return true;
        }
        if (auto* replay = dynamic_cast<ReplayView*>(it->get()); replay != nullptr) {
            if (!replay->isHidden()) {
                replay->close();
                return true;
            }
        }
    }
    return false;
}

void PucklaneAppDelegate::applicationWillTerminate(Application&) {
    save();
}

void PucklaneAppDelegate::discardGameScreen() {
    std::unique_ptr<View> game = mainView_->removeFromSuperview();
    mainView_->board().runLoop().invalidateTimer(mainView_->board().animationTimer());
    random_ = mainView_->board().random();
    if (shownRecord_ != nullptr) online_->detach();
    mainView_ = nullptr;
    game.reset();  // discards the match engine with its screen
}

void PucklaneAppDelegate::showGameScreen() {
    if (info_->currentPuck() == 8) {
        takeBack_.clear();  // a new game: no throw of the old one comes back
    }
    mainView_ = window_->insertSubview(makeMainView(), 0);
}

void PucklaneAppDelegate::infoButtonPressed(View&) {
    if (app_.isFlipping()) {
        return;  // one flip at a time
    }
    const bool gameShown = mainView_ != nullptr && mainView_->superview() != nullptr;
    if (gameShown) {
        app_.flip(FlipDirection::FromLeft, [this] {
            infoViewController_->view();  // the first fetch builds it from the record
            if (learnSection_ != nullptr) learnSection_->refresh();
            if (recentNotesView_ != nullptr) recentNotesView_->refresh(recentNotes_);
            discardGameScreen();
            window_->addSubview(infoViewController_->takeView());
        });
    } else {
        app_.flip(FlipDirection::FromRight, [this] {
            infoViewController_->view();
            showGameScreen();
            infoViewController_->returnView(infoViewController_->view()->removeFromSuperview());
            save();  // the settings and the match rebuilt with them
        });
    }
}

void PucklaneAppDelegate::matchRecorded(const Board& board, bool saving) {
    if (shownRecord_ != nullptr) return;  // an online match's turns are the server's to keep
    if (saving && !turnSavesDeferred_) save();
    const bool computer = board.match().whoseTurn() == PuckColor::Blue ? board.isBlueComputer()
                                                                       : board.isRedComputer();
    takeBack_.turnRecorded(*info_, !computer);
}

bool PucklaneAppDelegate::throwUnderWay() const {
    // A person's throw rolls or pauses on a timer; the screen is rebuilt
    // from the turn recorded before it.
    return mainView_ != nullptr && mainView_->board().animationTimer() != 0;
}

bool PucklaneAppDelegate::canTakeBack() const {
    if (shownRecord_ != nullptr) return false;  // not in an online match
    return takeBack_.canTakeBack(*info_, throwUnderWay());
}

bool PucklaneAppDelegate::takeBackThrow() {
    if (!canTakeBack() || !takeBack_.takeBack(*info_, throwUnderWay())) {
        return false;
    }
    save();
    if (mainView_ != nullptr) {
        discardGameScreen();
        showGameScreen();
    }
    return true;
}

}  // namespace pucklane
