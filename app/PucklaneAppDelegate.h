#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "app/FirstThrowHint.h"
#include "app/OnlinePlay.h"
#include "app/TakeBack.h"
#include "engine/BoardObserver.h"
#include "engine/RandomGenerator.h"
#include "record/SavedGameFile.h"
#include "views/ReplayClock.h"

namespace pucklane {

class Application;
class AudioFXCues;
class GameInfo;
class HowToPlayView;
class LearnSection;
struct LearnActions;
class RecentNotes;
class ReplaySharing;
class DesktopNotifier;
class SpeechService;
class ReplayView;
class ThrowSettings;
class InfoViewController;
class MainView;
class View;
class Window;

// Starts the game, keeps the record for the life of the process, flips
// between the game screen and the settings screen, and saves the record:
// whenever a match is built or the engine has written a new turn into it,
// and when the program ends. A crash loses at most the throw under way. It
// also gives the game screen its sounds and the first-throw hint, and makes
// Escape on the settings screen resume.
class PucklaneAppDelegate final : private BoardObserver {
  public:
    // `savedGame` is where the record is read from at launch and saved to.
    PucklaneAppDelegate(Application& application, SavedGameFile savedGame);
    ~PucklaneAppDelegate() override;

    // The server and the link to join given at launch, before it.
    void setOnlineStart(OnlinePlay::Start start) { onlineStart_ = std::move(start); }
    // Replaces how the online match reaches its server (tests).
    void setTransports(OnlinePlay::TransportFactory transports) {
        transports_ = std::move(transports);
    }
    // In place of flashing the window and the desktop's notification when
    // the friend's throw makes it this device's turn (tests).
    void setYourTurn(std::function<void(const std::string& text)> yourTurn) {
        yourTurn_ = std::move(yourTurn);
    }
    // The match server that shares replays: the page's own, given before
    // launch; else the one remembered beside the saved game, if any.
    void setShareServer(std::string server) { shareServer_ = std::move(server); }
    // A shared match to fetch and show once launched (a "#replay=ID" link).
    void setSharedReplay(std::string id) { sharedReplay_ = std::move(id); }
    ReplaySharing* sharing() const { return sharing_.get(); }
    // The draws start from `seed` rather than the time at launch (tests).
    void setSeed(unsigned seed) { seed_ = seed; }
    void applicationDidFinishLaunching(Application& application);
    void applicationWillTerminate(Application& application);
    // From the info button and the settings screen's two buttons.
    void infoButtonPressed(View& sender);
    // The learning pages over the screen shown.
    HowToPlayView* showHowToPlay();
    // The settings screen's section of learning aids and the player's record.
    LearnSection* learnSection() const { return learnSection_; }
    ThrowSettings* throwSettings() const { return throwSettings_.get(); }
    // Take back (Ctrl+Z, the settings screen's "Take back"): the match goes
    // back to before the person's last throw. False when there is none.
    bool canTakeBack() const;
    bool takeBackThrow();
    // "Watch again": the last finished match from its log, over the screen
    // shown (the game screen is set aside meanwhile). Null when there is none.
    ReplayView* watchLastMatch();
    const GameInfo* lastMatch() const { return lastMatch_.get(); }
    // Where the last finished match is kept, beside the saved game.
    std::string lastMatchPath() const;
    // Keeps `last` (a finished match with its log) as the last match, in
    // last-match.data too.
    void keepLastMatch(std::unique_ptr<GameInfo> last);

    Window* window() const { return window_; }
    MainView* mainView() const { return mainView_; }
    // The clock the online match's screen runs on.
    const ReplayClock& onlineClock() const { return *onlineClock_; }
    InfoViewController* infoViewController() const { return infoViewController_.get(); }
    GameInfo* info() const { return info_.get(); }
    // Writes the record unless the last write was of the record as it is
    // now (the page's timed flush).
    void saveIfChanged();
    // Leaves each turn's save to saveIfChanged, called on a timer: the page
    // does, where writing at the turn cost a slowed phone the turn's frame.
    void deferTurnSaves() { turnSavesDeferred_ = true; }
    // Successful writes of the record so far.
    std::uint64_t writes() const { return writes_; }
    const SavedGameFile& savedGame() const { return savedGame_; }
    const FirstThrowHint& firstThrowHint() const { return hint_; }
    bool hasSound() const { return cues_ != nullptr; }
    OnlinePlay* online() const { return online_.get(); }
    // The last few sentences the game said, oldest first (the settings
    // screen lists them).
    const std::deque<std::string>& recentNotes() const { return recentNotes_; }
    RecentNotes* recentNotesView() const { return recentNotesView_; }

  private:
    std::unique_ptr<MainView> makeMainView();
    ReplayView* watch(const GameInfo& match);
    // "Share" on a replay: its log stored on the server, the link shown and copied.
    void shareReplay(ReplayView& replay);
    void setUpSharing();
    // Larger text and reduced motion (the record's switch or the system's
    // wish), applied to the application.
    void applyDisplaySettings();
    // The game screen on `record` (null: the local match) from now on; a
    // game screen on show is rebuilt at once, the settings screen flips to it.
    void showMatch(GameInfo* record);
    void startSound();
    // The game screen's sentences, kept for the settings screen and, with
    // "Speak the match" on the desktop, spoken.
    void startSpeech(MainView& view);
    // Takes the game screen with its engine out of the window, and puts a
    // new one built from the record in.
    void discardGameScreen();
    void showGameScreen();
    bool throwUnderWay() const;
    LearnActions learnActions();
    // Escape: leaves the page on top, if any.
    bool closeTopPage();
    // Reads the saved game; an unusable one is kept aside and the player told.
    void loadRecord();
    // Writes the record; a failure is said on stderr (once until it changes)
    // and in the window (once until a save succeeds again).
    void save();
    void matchRecorded(const Board& board) override { matchRecorded(board, true); }
    void matchRecorded(const Board& board, bool saving);
    // Counted into the record before the new match is written into it, so
    // the save that follows holds both and a finished match counts once.
    void matchEnded(const Board& board) override;

    Application& app_;
    // The online match's engine runs on this clock, so that the throws made
    // while this device was away play quicker; it outlives every screen.
    std::unique_ptr<ReplayClock> onlineClock_;
    SavedGameFile savedGame_;
    FirstThrowHint hint_;
    TakeBack takeBack_;
    std::unique_ptr<AudioFXCues> cues_;
    Window* window_ = nullptr;      // owned by the application
    MainView* mainView_ = nullptr;  // in the window while the game screen shows
    std::unique_ptr<InfoViewController> infoViewController_;
    std::unique_ptr<GameInfo> info_;                // the record, from launch until exit
    std::unique_ptr<GameInfo> lastMatch_;           // the last finished match, with its log
    LearnSection* learnSection_ = nullptr;          // in the settings screen's list, while built
    std::unique_ptr<ThrowSettings> throwSettings_;  // the same
    OnlinePlay::Start onlineStart_;
    OnlinePlay::TransportFactory transports_;
    GameInfo* shownRecord_ = nullptr;  // the online match's while it is played
    std::unique_ptr<View> retired_;    // the game screen before the last showMatch
    std::unique_ptr<OnlinePlay> online_;
    // What the player must hear of the saved game once the screen is up.
    std::string loadTitle_;
    std::string loadMessage_;
    bool mayOverwrite_ = true;  // false while an unreadable save could not be kept aside
    std::string lastSaveError_;
    std::unique_ptr<GameInfo> written_;  // the record as last written
    std::uint64_t writes_ = 0;
    bool turnSavesDeferred_ = false;
    std::string shareServer_;
    std::string sharedReplay_;
    std::unique_ptr<ReplaySharing> sharing_;
    bool saveFailureShown_ = false;  // the player was told saves fail
    // The draws of the process: each new board continues them where the
    // discarded one stopped, as one sequence seeded once at launch.
    RandomGenerator random_;
    std::optional<unsigned> seed_;
    std::unique_ptr<SpeechService> speech_;
    std::function<void(const std::string& text)> yourTurn_;
    std::unique_ptr<DesktopNotifier> notifier_;  // made at the first notification
    std::deque<std::string> recentNotes_;
    RecentNotes* recentNotesView_ = nullptr;  // in the settings screen's list, while built
};

}  // namespace pucklane
