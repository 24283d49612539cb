#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BoardTestAccess.h"
#include "HeadlessApplication.h"
#include "app/PucklaneAppDelegate.h"
#include "engine/Board.h"
#include "engine/LoggedThrow.h"
#include "platform/Alert.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/Switch.h"
#include "platform/Window.h"
#include "record/GameInfo.h"
#include "record/SavedGameFile.h"
#include "tests/record/TempDir.h"
#include "views/Announcer.h"
#include "views/HowToPlayView.h"
#include "views/InfoViewController.h"
#include "views/KeyButton.h"
#include "views/KeyboardThrow.h"
#include "views/LearnSection.h"
#include "views/MainView.h"
#include "views/PlayerFeedback.h"
#include "views/RecentNotes.h"
#include "views/ReplayView.h"
#include "views/ThrowSettings.h"

namespace pucklane::test {
namespace {

// Used to compare saves byte for byte. A file that can't be opened gives an empty vector.
std::vector<char> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The shell in a headless application, its saved game in a folder of its own.
class DelegateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        app = makeHeadlessApplication();
        ASSERT_TRUE(app->isReady());
    }
    // Takes up whatever stands at savePath(), so a test that needs a certain start writes the file
    // first. Calling it again after delegate.reset() acts as a restart with the same application
    // and folder.
    void launch() {
        delegate = std::make_unique<PucklaneAppDelegate>(*app, SavedGameFile(savePath()));
        delegate->applicationDidFinishLaunching(*app);
    }
    std::string savePath() const { return dir.file(SavedGameFile::kFileName); }
    // The delegate was built on *app, so it has to go first.
    void TearDown() override {
        delegate.reset();
        app.reset();
    }
    // How many alerts with this title are up.
    int alertsTitled(const std::string& title, std::string* message = nullptr) const {
        int n = 0;
        // Probes ids 0 to 99, taking a null as no alert with that id. With several matches,
        // `message` ends up with the text of the highest id.
        for (Alert::Id id = 0; id < 100; ++id) {
            if (const Alert* a = app->alert(id); a != nullptr && a->title() == title) {
                ++n;
                if (message != nullptr) *message = a->message();
            }
        }
        return n;
    }

    // Touches the middle of the view's width, 10 points below its top edge, for 0.05 s, then lets
    // the clock run a little so that what the tap set off can happen.
    void tap(View& v) {
        const Point p = v.convertToWindow(Point{v.bounds().size.width / 2, 10.0f});
        app->touchDown(p, app->now());
        app->touchUp(p, app->now() + 0.05);
        app->advanceTime(0.1);
    }
    // The same call goes both ways, from the game to the settings and back, so tests call flip()
    // twice to rebuild the board.
    void flip() {
        delegate->infoButtonPressed(app->window());
        app->advanceTime(1.1);  // let the flip finish
    }

    // Declared first so that it is destroyed last, after the delegate and the application that may
    // still use the folder.
    TempDir dir;
    std::unique_ptr<Application> app;
    std::unique_ptr<PucklaneAppDelegate> delegate;
};

TEST_F(DelegateTest, FlipsToTheSettingsAndBackRebuildingTheMatch) {
    launch();
    ASSERT_NE(delegate->mainView(), nullptr);
    // This reference is used on both sides of the flips: the record belongs to the delegate and
    // outlasts the game screen, which is gone while the settings show.
    GameInfo& gi = *delegate->info();

    flip();
    EXPECT_EQ(delegate->mainView(), nullptr);
    ASSERT_TRUE(delegate->infoViewController()->isViewLoaded());
    EXPECT_EQ(delegate->infoViewController()->view()->superview(), &app->window());

    // Changed while no board exists; the flip back builds one from the record, which is how the
    // setting reaches the match.
    gi.setIsBlueComputer(true);
    flip();
    ASSERT_NE(delegate->mainView(), nullptr);
    EXPECT_EQ(delegate->infoViewController()->view()->superview(), nullptr);
    EXPECT_TRUE(delegate->mainView()->board().isBlueComputer());
    // Blue is the computer now: its turn runs on its own.
    EXPECT_NE(delegate->mainView()->board().animationTimer(), 0u);
}

// The settings list the last five sentences the game said, newest first,
// from the game screen just left.
TEST_F(DelegateTest, TheSettingsListTheLastNotes) {
    launch();
    delegate->info()->setIsBlueComputer(true);
    delegate->info()->setIsRedComputer(true);
    flip();
    flip();
    const std::vector<std::string>& said = delegate->mainView()->announcer().said();
    for (int i = 0; i < 5000 && said.size() < 7; ++i) app->advanceTime(0.02);
    ASSERT_GE(said.size(), 7u);
    std::string expected;
    for (std::size_t i = 0; i < 5; ++i) {
        expected += (i == 0 ? "" : "\n") + said[said.size() - 1 - i];
    }
    flip();
    ASSERT_NE(delegate->recentNotesView(), nullptr);
    EXPECT_EQ(delegate->recentNotesView()->text(), expected);
}

TEST_F(DelegateTest, LeavingTheGameStopsItsTimerAndAlert) {
    launch();
    GameInfo& gi = *delegate->info();
    gi.setIsBlueComputer(true);
    flip();
    flip();  // a board whose computer turn is pending
    Board& board = delegate->mainView()->board();
    // Hands the board an alert as if it had raised it itself, so that leaving the game has one to
    // take down.
    BoardTestAccess::setAlert(board, delegate->mainView()->showAlert("End of Round", "x", ""));
    ASSERT_EQ(app->alertCount(), 1u);
    flip();
    EXPECT_EQ(app->alertCount(), 0u);
    // Nothing of the discarded match runs on.
    app->advanceTime(10.0);
    EXPECT_EQ(delegate->mainView(), nullptr);
}

TEST_F(DelegateTest, TerminationSavesTheRecord) {
    launch();
    // The launch has already saved, so that file is removed; what is read below can only come from
    // the termination.
    std::filesystem::remove(savePath());
    delegate->applicationWillTerminate(*app);
    auto saved = SavedGameFile(savePath()).read();
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->currentPuck(), delegate->info()->currentPuck());
}

// Keys chosen on the settings screen work the throw, and are kept across a
// save and a new launch.
TEST_F(DelegateTest, ChosenKeysAndThrowSettingsAreKeptAndUsed) {
    using Action = PlayControls::Action;
    const Key w = keyOffset(Key::A, 'W' - 'A');
    launch();
    flip();
    ThrowSettings* settings = delegate->throwSettings();
    ASSERT_NE(settings, nullptr);
    KeyButton* stronger = settings->keyButtons().at(static_cast<std::size_t>(Action::Stronger));
    KeyButton* weaker = settings->keyButtons().at(static_cast<std::size_t>(Action::Weaker));
    EXPECT_EQ(stronger->title(), "Stronger: Up");
    app->setFocus(stronger);  // scrolled into sight
    app->setFocus(nullptr);
    tap(*stronger);
    EXPECT_TRUE(stronger->isWaiting());
    app->pressKey(w);
    EXPECT_EQ(stronger->title(), "Stronger: W");
    // Up goes to Weaker, whose Down goes where Up was: no key works two.
    app->setFocus(weaker);
    app->pressKey(Key::Space);
    ASSERT_TRUE(weaker->isWaiting());
    app->pressKey(Key::Up);
    EXPECT_EQ(weaker->title(), "Weaker: Up");
    // Escape while one waits keeps its key and stays on the settings.
    app->setFocus(stronger);
    app->pressKey(Key::Enter);
    app->pressKey(Key::Escape);
    app->advanceTime(1.1);
    EXPECT_EQ(stronger->title(), "Stronger: W");
    EXPECT_EQ(delegate->mainView(), nullptr);
    tap(*settings->buttonsSwitch());
    tap(*settings->soundSwitch());
    EXPECT_TRUE(delegate->info()->controls().throwByButtons());
    EXPECT_TRUE(delegate->info()->controls().aimBySound());

    delegate->applicationWillTerminate(*app);
    delegate.reset();
    launch();
    const PlayControls& kept = delegate->info()->controls();
    EXPECT_TRUE(kept.throwByButtons());
    EXPECT_TRUE(kept.aimBySound());
    EXPECT_EQ(ThrowKeys::keyFor(kept, Action::Stronger), w);
    EXPECT_EQ(ThrowKeys::keyFor(kept, Action::Weaker), Key::Up);
    MainView* game = delegate->mainView();
    ASSERT_NE(game, nullptr);
    EXPECT_NE(game->throwButtons(), nullptr);
    app->pressKey(w);
    app->pressKey(w);
    EXPECT_NEAR(game->keyboardThrow()->strength(), 0.5 + KeyboardThrow::kStrengthStep, 1e-9);
}

TEST_F(DelegateTest, EscapeOnTheSettingsResumes) {
    launch();
    app->injectKey(SDLK_ESCAPE, 0);  // on the game screen: nothing
    // Waits as long as a flip takes, so a flip wrongly begun by the key would show in the next
    // check.
    app->advanceTime(1.1);
    ASSERT_NE(delegate->mainView(), nullptr);
    flip();
    ASSERT_EQ(delegate->mainView(), nullptr);
    app->injectKey(SDLK_ESCAPE, 0);
    app->advanceTime(1.1);
    EXPECT_NE(delegate->mainView(), nullptr);
}

TEST_F(DelegateTest, HintOnAFreshInstallUntilAThrowCounts) {
    launch();
    ASSERT_TRUE(delegate->firstThrowHint().isPending());
    MainView& game = *delegate->mainView();
    EXPECT_TRUE(game.feedback()->isHintShown());
    // A throw this slow doesn't count, so the hint has to stay; the one at speed 4 below does
    // count and ends it.
    game.board().throwPuck({0.0f, -0.1f});  // refused: still to come
    EXPECT_TRUE(delegate->firstThrowHint().isPending());
    game.board().throwPuck({0.0f, -4.0f});
    EXPECT_FALSE(delegate->firstThrowHint().isPending());
    EXPECT_FALSE(game.feedback()->isHintShown());
    // Kept across launches.
    delegate->applicationWillTerminate(*app);
    // Only constructed, never launched: the constructor alone has to find the hint's stored state
    // beside the save.
    const PucklaneAppDelegate next(*app, SavedGameFile(savePath()));
    EXPECT_FALSE(next.firstThrowHint().isPending());
}

TEST_F(DelegateTest, HowToPlayIsOfferedBesideTheHintAndFromTheSettings) {
    launch();
    MainView& game = *delegate->mainView();
    Button* offer = game.howToPlayButton();
    ASSERT_NE(offer, nullptr);
    auto tap = [&](View& v) {
        const Point p = v.convertToWindow(Point{v.bounds().size.width / 2, 10.0f});
        app->touchDown(p, app->now());
        app->touchUp(p, app->now() + 0.05);
        app->advanceTime(0.1);
    };
    // Null when the topmost subview is no overlay page, which is how the checks below tell that a
    // page has closed.
    auto topPage = [&]() -> OverlayPage* {
        return dynamic_cast<OverlayPage*>(app->window().subviews().back().get());
    };
    tap(*offer);
    ASSERT_NE(dynamic_cast<HowToPlayView*>(topPage()), nullptr);
    app->injectKey(SDLK_ESCAPE, 0);  // leaves the page, not the game
    app->advanceTime(0.1);
    EXPECT_EQ(topPage(), nullptr);
    // Compares addresses: the page lay over the same game screen, which was neither dropped nor
    // rebuilt.
    EXPECT_EQ(delegate->mainView(), &game);
    // Offered only while the hint is due.
    game.board().throwPuck({0.0f, -4.0f});
    EXPECT_TRUE(offer->isHidden());

    flip();
    LearnSection* section = delegate->learnSection();
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->recordLabel()->text(), "No match finished yet");
    section->aimGuideSwitch()->activate();
    EXPECT_TRUE(delegate->info()->aimGuide());
    section->howToPlayButton()->activate();
    ASSERT_NE(dynamic_cast<HowToPlayView*>(topPage()), nullptr);
    tap(*topPage()->doneButton());
    EXPECT_EQ(topPage(), nullptr);
}

TEST_F(DelegateTest, AGameSavedBeforeTheHintExistedIsNoFreshInstall) {
    launch();
    delegate->applicationWillTerminate(*app);
    // Leaves a save without the hint's file beside it. The save alone has to show that the player
    // isn't new.
    std::filesystem::remove(FirstThrowHint::pathBeside(savePath()));
    const PucklaneAppDelegate older(*app, SavedGameFile(savePath()));
    EXPECT_FALSE(older.firstThrowHint().isPending());
}

TEST_F(DelegateTest, SavesTheMatchAsBuiltAndAfterEveryTurn) {
    GameInfo both;
    // Only Blue needs setting, as Red is the computer by default; both sides then play without
    // touches.
    both.setIsBlueComputer(true);
    ASSERT_TRUE(SavedGameFile(savePath()).write(both));
    launch();
    auto saved = SavedGameFile(savePath()).read();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->currentPuck(), -1);  // the new round as built

    // Each turn the engine records reaches the file at once.
    const GameInfo& gi = *delegate->info();
    for (int turn = 0; turn < 3; ++turn) {
        const int before = gi.currentPuck();
        // Steps 0.02 s at a time for at most 40 virtual seconds and stops at the first step that
        // changes the record, so the file is checked right after the turn, before a later save
        // could hide a missing one.
        for (int step = 0; step < 2000 && gi.currentPuck() == before; ++step)
            app->advanceTime(0.02);
        ASSERT_NE(gi.currentPuck(), before);
        saved = SavedGameFile(savePath()).read();
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->currentPuck(), gi.currentPuck());
        // Exact equality is meant: the saved positions must come back without rounding.
        for (int i = 0; i < 8; ++i) EXPECT_EQ(saved->getPuckX(i), gi.getPuckX(i));
    }
}

// The page's way: turns leave their saves to a timed saveIfChanged, which
// writes a changed record once and an unchanged one never.
TEST_F(DelegateTest, DeferredTurnSavesAreWrittenWhenTheRecordChanged) {
    GameInfo both;
    both.setIsBlueComputer(true);
    ASSERT_TRUE(SavedGameFile(savePath()).write(both));
    launch();
    delegate->deferTurnSaves();
    GameInfo& gi = *delegate->info();
    // The baseline for the counts below, since the launch has already written.
    const std::uint64_t launched = delegate->writes();
    delegate->saveIfChanged();
    EXPECT_EQ(delegate->writes(), launched);  // the launch's save holds it

    const int before = gi.currentPuck();
    for (int step = 0; step < 2000 && gi.currentPuck() == before; ++step) app->advanceTime(0.02);
    ASSERT_NE(gi.currentPuck(), before);
    EXPECT_EQ(delegate->writes(), launched);
    // The file still holds the turn before, so the unchanged count above isn't merely a miscount.
    EXPECT_EQ(SavedGameFile(savePath()).read()->currentPuck(), before);

    delegate->saveIfChanged();
    EXPECT_EQ(delegate->writes(), launched + 1);
    EXPECT_EQ(SavedGameFile(savePath()).read()->currentPuck(), gi.currentPuck());
    // The save just made has become the one to compare with, so a second call finds nothing to
    // write.
    delegate->saveIfChanged();
    EXPECT_EQ(delegate->writes(), launched + 1);

    gi.setSoundOn(!gi.soundOn());  // a setting counts as a change too
    delegate->saveIfChanged();
    EXPECT_EQ(delegate->writes(), launched + 2);
    EXPECT_EQ(SavedGameFile(savePath()).read()->soundOn(), gi.soundOn());
}

TEST_F(DelegateTest, AFinishedMatchCountsOnceInTheRecordOfWins) {
    // Two people, the last throw of a round that takes Blue past the target:
    // Blue's four pucks score, Red's last puck slides off the side.
    GameInfo nearTheEnd;
    nearTheEnd.setIsRedComputer(false);
    nearTheEnd.setGamePoints(11);
    nearTheEnd.setBlueScore(9);
    nearTheEnd.setBlueStarts(true);
    // The record holds the last puck thrown and the board the next one, so 6 here becomes
    // puckNum() 7 below, the last throw of the round.
    nearTheEnd.setCurrentPuck(6);
    // All eight pucks start out at a negative x, off the board; the next loop brings back the
    // first four, Blue's, at x = 0.15, 0.35, 0.55 and 0.75. Even at one point each they take Blue
    // from 9 to 13, past the target of 11.
    for (int i = 0; i < 8; ++i) nearTheEnd.setPuckX(i, -1.0);
    for (int i = 0; i < 4; ++i) {
        nearTheEnd.setPuckX(i, 0.15 + 0.2 * i);
        nearTheEnd.setPuckY(i, 1.0);
    }
    ASSERT_TRUE(SavedGameFile(savePath()).write(nearTheEnd));
    launch();
    Board& board = delegate->mainView()->board();
    ASSERT_EQ(board.puckNum(), 7);
    // Three times as fast sideways as forward, so the puck leaves over the side and can't disturb
    // Blue's four.
    board.throwPuck({3.0f, -1.0f});
    const GameInfo& gi = *delegate->info();
    // The current puck returns to -1 once a new round is set up, which here also means that the
    // finished match has been counted.
    for (int step = 0; step < 2000 && gi.currentPuck() != -1; ++step) app->advanceTime(0.02);
    ASSERT_EQ(gi.currentPuck(), -1);  // the next match is set up
    EXPECT_EQ(gi.results().blueWinsOnDevice(), 1);
    EXPECT_EQ(gi.results().redWinsOnDevice(), 0);
    // Saved with the new match, and not counted again by what follows.
    app->advanceTime(5.0);
    delegate->applicationWillTerminate(*app);
    auto saved = SavedGameFile(savePath()).read();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->results().blueWinsOnDevice(), 1);
    // A restart from the save made after the win: loading it mustn't count the match a second
    // time.
    delegate.reset();
    launch();
    app->advanceTime(5.0);
    EXPECT_EQ(delegate->info()->results().blueWinsOnDevice(), 1);
}

TEST_F(DelegateTest, TakeBackRestoresTheRecordSavedBeforeThePersonsLastThrow) {
    struct Case {
        bool redComputer;
        int throwsBack;  // turns the take back goes back over
    } cases[] = {{true, 2}, {false, 1}};
    // Against the computer, throws 0 to 3 are made, and taking back 2 and 3 leaves Blue to throw.
    // With two people, throws 0 and 1 are made, and taking back 1 leaves Red to throw.
    for (const Case& c : cases) {
        GameInfo start;
        start.setIsRedComputer(c.redComputer);
        ASSERT_TRUE(SavedGameFile(savePath()).write(start));
        launch();
        const GameInfo& gi = *delegate->info();
        // Gives a turn up to 60 virtual seconds to come to rest and be recorded.
        auto waitForTurn = [&](int turn) {
            for (int i = 0; i < 3000 && gi.currentPuck() != turn; ++i) app->advanceTime(0.02);
            ASSERT_EQ(gi.currentPuck(), turn);
        };
        // Blue's first throw; then, as saved before it, the person's next.
        delegate->mainView()->board().throwPuck({0.02f, -3.0f});
        waitForTurn(0);
        if (c.redComputer) waitForTurn(1);  // the computer's reply
        // Taken when the person is about to throw again, so these bytes are what a take back has
        // to restore exactly.
        const auto beforeThrow = fileBytes(savePath());
        delegate->mainView()->board().throwPuck({-0.03f, -3.2f});
        waitForTurn(c.redComputer ? 3 : 1);
        // Makes sure the throw did change the file; otherwise the comparison after the take back
        // would prove nothing.
        ASSERT_NE(fileBytes(savePath()), beforeThrow);

        ASSERT_TRUE(delegate->canTakeBack());
        app->injectKey(SDLK_z, KMOD_LCTRL);
        EXPECT_EQ(fileBytes(savePath()), beforeThrow) << c.redComputer;
        // The record in memory has to go back along with the file, so both are compared in encoded
        // form.
        EXPECT_EQ(SavedGameFile::encode(gi),
                  SavedGameFile::encode(*SavedGameFile(savePath()).read()));
        // The game screen plays on from there: the same person to throw again.
        const Board& board = delegate->mainView()->board();
        EXPECT_EQ(board.whoseTurn(), c.redComputer ? PuckColor::Blue : PuckColor::Red);
        // The number of throws gone back over equals the next puck's index in both cases: 4 - 2 =
        // 2 and 2 - 1 = 1.
        EXPECT_EQ(board.puckNum(), c.throwsBack);
        // Once more goes back to the start of the match; then there is nothing.
        app->injectKey(SDLK_z, KMOD_LCTRL);
        EXPECT_EQ(gi.currentPuck(), -1);
        EXPECT_FALSE(delegate->canTakeBack());
        // Ends this run before the next case writes its own starting save.
        delegate.reset();
    }
}

TEST_F(DelegateTest, TakeBackFromTheSettingsScreenAndMidThrow) {
    GameInfo start;
    start.setIsRedComputer(false);
    ASSERT_TRUE(SavedGameFile(savePath()).write(start));
    launch();
    // Read after the launch, which saves the match as built, and not from the record written
    // above.
    const auto atStart = fileBytes(savePath());
    EXPECT_FALSE(delegate->canTakeBack());
    // Mid-throw, Ctrl+Z takes back the throw under way.
    delegate->mainView()->board().throwPuck({0.0f, -3.0f});
    // Half a second in, the puck is still on its way and the turn isn't recorded yet.
    app->advanceTime(0.5);
    ASSERT_TRUE(delegate->canTakeBack());
    app->injectKey(SDLK_z, KMOD_CTRL);
    EXPECT_EQ(fileBytes(savePath()), atStart);
    EXPECT_FALSE(delegate->mainView()->board().animatingPucks());

    delegate->mainView()->board().throwPuck({0.0f, -3.0f});
    // Unlike the throw above, this one is played to its end, so the take back starts from a
    // recorded turn.
    for (int i = 0; i < 3000 && delegate->info()->currentPuck() != 0; ++i) app->advanceTime(0.02);
    flip();
    Button* button = delegate->learnSection()->takeBackButton();
    ASSERT_TRUE(button->isUserInteractionEnabled());
    // Taking back from the settings also leaves them: the game screen has to be there again after
    // the flip.
    button->activate();
    app->advanceTime(1.2);  // the flip back to the game
    EXPECT_EQ(fileBytes(savePath()), atStart);
    ASSERT_NE(delegate->mainView(), nullptr);
    EXPECT_EQ(delegate->mainView()->board().puckNum(), 0);
}

TEST_F(DelegateTest, TheLastMatchIsWatchedAgainAndEndsInItsLoggedRestStates) {
    // The computer against itself, one point each from the end of a match.
    GameInfo nearTheEnd;
    nearTheEnd.setIsBlueComputer(true);
    nearTheEnd.setGamePoints(11);
    nearTheEnd.setBlueScore(10);
    nearTheEnd.setRedScore(10);
    ASSERT_TRUE(SavedGameFile(savePath()).write(nearTheEnd));
    launch();
    EXPECT_EQ(delegate->lastMatch(), nullptr);
    for (int i = 0; i < 200000 && delegate->lastMatch() == nullptr; ++i) app->advanceTime(0.02);
    ASSERT_NE(delegate->lastMatch(), nullptr);
    // The game-over alert offers it.
    Alert* gameOver = nullptr;
    for (Alert::Id id = 1; id < 1000 && gameOver == nullptr; ++id) {
        Alert* a = app->alert(id);
        if (a != nullptr && a->title() == "Game Over") gameOver = a;
    }
    ASSERT_NE(gameOver, nullptr);
    EXPECT_EQ(gameOver->buttonTitles(), (std::vector<std::string>{"Play again", "Watch again"}));

    const GameInfo& last = *delegate->lastMatch();
    std::vector<ShotLog::Throw> logged;
    for (const ShotLog::Entry& e : last.shotLog().entries()) logged.push_back(e.shot);
    ASSERT_GE(logged.size(), 8u);
    const auto liveRecord = SavedGameFile::encode(*delegate->info());

    gameOver->pressButton(1);
    auto* replay = dynamic_cast<ReplayView*>(app->window().subviews().back().get());
    ASSERT_NE(replay, nullptr);
    EXPECT_EQ(delegate->mainView(), nullptr);  // set aside meanwhile
    replay->speedUp();
    replay->speedUp();
    EXPECT_EQ(replay->speed(), 4.0);
    for (int i = 0; i < 100000 && !replay->isOver(); ++i) app->advanceTime(0.02);
    ASSERT_TRUE(replay->isOver());
    EXPECT_EQ(replay->throwsMade(), static_cast<int>(logged.size()));
    ASSERT_EQ(replay->outcomes().size(), logged.size());
    for (std::size_t k = 0; k < logged.size(); ++k) {
        EXPECT_TRUE(replay->outcomes()[k].sameAs(logged[k].rest)) << k;
    }
    EXPECT_EQ(SavedGameFile::encode(*delegate->info()), liveRecord);  // the live match untouched

    tap(*replay->doneButton());
    ASSERT_NE(delegate->mainView(), nullptr);  // back to the game
    // Kept beside the saved game for the next launch.
    delegate.reset();
    launch();
    ASSERT_NE(delegate->lastMatch(), nullptr);
    EXPECT_EQ(delegate->lastMatch()->shotLog().throwCount(), logged.size());
}

TEST_F(DelegateTest, AnUnreadableSaveIsKeptAsideAndThePlayerTold) {
    const std::vector<char> junk = {'n', 'o', 't', ' ', 'a', ' ', 's', 'a', 'v', 'e'};
    {
        std::ofstream out(savePath(), std::ios::binary);
        out.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    launch();
    EXPECT_EQ(app->alertCount(), 1u);
    std::ifstream in(SavedGameFile(savePath()).unreadablePath(), std::ios::binary);
    // The bytes set aside must be exactly the ones found, so that nothing of the player's file is
    // lost.
    EXPECT_EQ(std::vector<char>(std::istreambuf_iterator<char>(in), {}), junk);
    auto fresh = SavedGameFile(savePath()).read();
    ASSERT_TRUE(fresh);
    // A new match has taken the place of the junk: no puck thrown and no points on either side.
    EXPECT_EQ(fresh->currentPuck(), -1);
    EXPECT_EQ(fresh->blueScore() + fresh->redScore(), 0);
}

TEST_F(DelegateTest, ASpecialFileInThePlaceOfTheSaveIsLeftAlone) {
    // Opening a FIFO to read blocks until a writer comes, and none does here, so a launch that
    // tried it would hang.
    ASSERT_EQ(::mkfifo(savePath().c_str(), 0600), 0);
    launch();
    EXPECT_EQ(app->alertCount(), 1u);
    delegate->applicationWillTerminate(*app);
    // Termination saves the match, and a save over this path would have put a regular file there.
    EXPECT_TRUE(std::filesystem::is_fifo(savePath()));
    EXPECT_FALSE(std::filesystem::exists(SavedGameFile(savePath()).unreadablePath()));
}

// A save that can't be written is told in the window: once while saves go
// on failing, and again when they fail after working for a while.
TEST_F(DelegateTest, FailingSavesAreToldInTheWindow) {
    const std::string folder = dir.file("gone");
    // Built by hand instead of through launch(), as the save has to lie in a folder that doesn't
    // exist yet.
    delegate = std::make_unique<PucklaneAppDelegate>(*app, SavedGameFile(folder + "/game.data"));
    delegate->applicationDidFinishLaunching(*app);
    std::string message;
    ASSERT_EQ(alertsTitled("Match Not Saved", &message), 1);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(message.rfind("The match can't be saved: ", 0), 0u) << message;
    EXPECT_NE(message.find("No such file or directory. It goes on, but won't be kept."),
              std::string::npos)
        << message;
    delegate->applicationWillTerminate(*app);
    // The first alert is still up, so a count of 1 shows that the second failure in a row added
    // none.
    EXPECT_EQ(alertsTitled("Match Not Saved"), 1);

    // With the folder there, the next save succeeds, and that makes a later failure news again.
    std::filesystem::create_directory(folder);
    delegate->applicationWillTerminate(*app);
    EXPECT_TRUE(SavedGameFile(folder + "/game.data").read());
    std::filesystem::remove_all(folder);
    delegate->applicationWillTerminate(*app);
    // The old alert still counts: one from the launch and one from the failure after the working
    // save.
    EXPECT_EQ(alertsTitled("Match Not Saved"), 2);
}

// Whatever other than a regular file stands where the hint's state is kept
// is neither waited on, nor read, nor replaced, nor written through.
TEST_F(DelegateTest, TheHintLeavesAnythingButARegularFileAlone) {
    const std::string hint = FirstThrowHint::pathBeside(savePath());
    const std::string target = dir.file("target");
    // Each case puts something at the hint's path and can tell afterwards whether it is still
    // there unchanged.
    const struct {
        const char* what;
        std::function<void()> make;
        std::function<bool()> intact;
    } cases[] = {
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(hint.c_str(), 0600), 0); },
         [&] { return std::filesystem::is_fifo(hint); }},
        {"folder", [&] { std::filesystem::create_directory(hint); },
         [&] { return std::filesystem::is_directory(hint); }},
        {"symlink",
         [&] {
             // Known contents in the target show a write through the link, which checking the link
             // alone would miss.
             std::ofstream(target) << "someone's file\n";
             std::filesystem::create_symlink(target, hint);
         },
         [&] {
             std::ifstream in(target);
             return std::filesystem::is_symlink(hint) &&
                    std::string(std::istreambuf_iterator<char>(in), {}) == "someone's file\n";
         }},
    };
    ::alarm(20);  // a blocked open ends the test here
    for (const auto& c : cases) {
        // Clears the previous case's object whatever its kind, a folder included; for a symbolic
        // link only the link goes, not its target.
        std::filesystem::remove_all(hint);
        std::filesystem::remove(savePath());
        c.make();
        launch();  // a fresh install, by the missing save
        ASSERT_TRUE(delegate->firstThrowHint().isPending()) << c.what;
        // This throw counts, so the hint's state changes and there is something to store. It must
        // change in memory even though the path can't take it.
        delegate->mainView()->board().throwPuck({0.0f, -4.0f});
        EXPECT_FALSE(delegate->firstThrowHint().isPending()) << c.what;
        delegate->applicationWillTerminate(*app);
        // Dropped before the check, so that anything written while it is destroyed would be
        // noticed too.
        delegate.reset();
        EXPECT_TRUE(c.intact()) << c.what;
    }
    ::alarm(0);
}

// A saved game the player may not open is no damaged one: it stays where
// it is, and this run saves nothing over it.
TEST_F(DelegateTest, ASaveThatMayNotBeOpenedIsLeftWhereItIs) {
    // Permissions don't stop root, so the file would open and the case under test wouldn't arise.
    if (::geteuid() == 0) GTEST_SKIP() << "root may open any file";
    GameInfo saved;
    // A score no new match has, by which the old save is known again at the end.
    saved.setBlueScore(7);
    ASSERT_TRUE(SavedGameFile(savePath()).write(saved));
    std::filesystem::permissions(savePath(), std::filesystem::perms::none);
    launch();
    EXPECT_EQ(alertsTitled("Saved Game Not Opened"), 1);
    // Tries the save that this run has to leave undone.
    delegate->applicationWillTerminate(*app);
    EXPECT_FALSE(std::filesystem::exists(SavedGameFile(savePath()).unreadablePath()));
    // Gives back only the right to read, which is all the check below needs.
    std::filesystem::permissions(savePath(), std::filesystem::perms::owner_read);
    auto kept = SavedGameFile(savePath()).read();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->blueScore(), 7);
}

}  // namespace
}  // namespace pucklane::test
