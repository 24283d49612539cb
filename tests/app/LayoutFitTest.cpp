#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "FinishedMatchLog.h"
#include "HeadlessApplication.h"
#include "LaunchedGame.h"
#include "app/PucklaneAppDelegate.h"
#include "engine/Board.h"
#include "platform/Alert.h"
#include "platform/Application.h"
#include "platform/Control.h"
#include "platform/Label.h"
#include "platform/ScrollView.h"
#include "platform/Window.h"
#include "record/GameInfo.h"
#include "record/SavedGameFile.h"
#include "tests/record/TempDir.h"
#include "views/AimGuideView.h"
#include "views/BigBoardView.h"
#include "views/FriendPanel.h"
#include "views/HowToPlayView.h"
#include "views/InfoViewController.h"
#include "views/MainView.h"
#include "views/OnlineBanner.h"
#include "views/ReplayView.h"
#include "views/ScoreBoard.h"
#include "views/SettingsList.h"
#include "views/ThrowButtons.h"

namespace pucklane::test {
namespace {

// Every text of every screen, as a frame draws it, within the place it was
// given, uncut, clear of the other texts and controls, and on the screen:
// at the sizes the game is played at (the area letterboxed in each, so at
// its scale there) with and without larger text.
struct ScreenSize {
    const char* name;
    float scale;      // pixels a point: the area fitted to the size
    float minTarget;  // the least a control may be to a finger, in CSS pixels
};
const ScreenSize kSizes[] = {
    {"320x568", 1.0f, 44.0f},
    {"390x844", 390.0f / 320.0f, 44.0f},
    {"844x390", 390.0f / 460.0f, 24.0f},
    {"desktop", 1.5f, 24.0f},  // the window's scale on a 1366 x 768 screen
};

bool within(const Rect& inner, const Rect& outer, float slack) {
    return inner.minX() >= outer.minX() - slack && inner.maxX() <= outer.maxX() + slack &&
           inner.minY() >= outer.minY() - slack && inner.maxY() <= outer.maxY() + slack;
}

float overlapArea(const Rect& a, const Rect& b) {
    const float w = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
    const float h = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
    return w > 0.0f && h > 0.0f ? w * h : 0.0f;
}

std::string describe(const Rect& r) {
    char text[96];
    std::snprintf(text, sizeof text, "(%.1f, %.1f, %.1f x %.1f)", static_cast<double>(r.minX()),
                  static_cast<double>(r.minY()), static_cast<double>(r.size.width),
                  static_cast<double>(r.size.height));
    return text;
}

bool inScrollView(const View* v) {
    for (const View* p = v; p != nullptr; p = p->superview()) {
        if (dynamic_cast<const ScrollView*>(p) != nullptr) return true;
    }
    return false;
}

Rect intersection(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.minX(), b.minX());
    const float y0 = std::max(a.minY(), b.minY());
    const float x1 = std::min(a.maxX(), b.maxX());
    const float y1 = std::min(a.maxY(), b.maxY());
    return Rect(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
}

// The controls under `root` that show, each as far as its scrolling
// parents show it, in window points.
void visibleControls(View& root, std::vector<Rect>& out, std::vector<const View*>& owners) {
    if (root.isHidden() || !(root.alpha() > 0.0f)) return;
    if (auto* c = dynamic_cast<Control*>(&root)) {
        Rect r = c->convertRectToWindow(c->bounds());
        for (const View* p = c->superview(); p != nullptr; p = p->superview()) {
            if (dynamic_cast<const ScrollView*>(p) != nullptr) {
                r = intersection(r, p->convertRectToWindow(p->bounds()));
            }
        }
        if (r.size.width > 0.0f && r.size.height > 0.0f) {
            out.push_back(r);
            owners.push_back(c);
        }
    }
    for (const auto& child : root.subviews()) visibleControls(*child, out, owners);
}

class LayoutFitTest : public ::testing::TestWithParam<std::tuple<int, bool>> {
  protected:
    void SetUp() override {
        size = kSizes[std::get<0>(GetParam())];
        larger = std::get<1>(GetParam());
        app = makeHeadlessApplication(size.scale);
        ASSERT_TRUE(app->isReady());
        app->setKeepsDrawnTexts(true);
        // The larger-text setting as the player sets it.
        auto record = GameInfo::withDefaults();
        record->setLargerText(larger);
        record->setIsRedComputer(false);
        delegate = launchGame(*app, dir, *record);
    }
    void TearDown() override {
        delegate.reset();
        app.reset();
    }
    std::string where(const std::string& screen) const {
        return screen + " at " + size.name + (larger ? ", larger text" : "");
    }

    // The texts `root` drew in a fresh frame, each checked.
    void check(View& root, const std::string& screen) {
        const Screenshot shot = app->captureFrame();
        if (const char* shots = std::getenv("PUCKLANE_LAYOUT_SHOTS")) {
            std::string name = where(screen);
            for (char& c : name) {
                if (c == ' ' || c == ',' || c == '/') c = '_';
            }
            shot.savePng(std::string(shots) + "/" + name + ".png");
        }
        const Rect area({0.0f, 0.0f}, Application::kAreaSize);
        std::vector<const DrawnText*> texts;
        for (const DrawnText& t : app->drawnTexts()) {
            if (t.view != nullptr && t.view->isDescendantOf(&root)) texts.push_back(&t);
        }
        std::vector<Rect> controls;
        std::vector<const View*> owners;
        visibleControls(root, controls, owners);
        const std::string at = where(screen);
        // Glyphs land on whole pixels: a pixel's rounding either way.
        const float slack = 0.5f + 1.0f / size.scale;
        // A scrolling list's texts as far as they show.
        auto seen = [](const DrawnText& t) {
            return t.clipped && inScrollView(t.view) ? intersection(t.extent, t.clip) : t.extent;
        };
        // Every control a finger's size: where a touch hits it, at this scale.
        for (const View* owner : owners) {
            const Rect hit = owner->hitRect();
            EXPECT_GE(std::min(hit.size.width, hit.size.height) * size.scale, size.minTarget)
                << at << ": a control at " << describe(owner->convertRectToWindow(hit))
                << " is a small target";
        }
        for (const DrawnText* t : texts) {
            const Rect shown = seen(*t);
            if (shown.size.width <= 0.0f || shown.size.height <= 0.0f) continue;
            const std::string what = at + ": \"" + t->text + "\" at " + describe(t->extent);
            EXPECT_FALSE(t->cut) << what << " is cut short";
            EXPECT_TRUE(within(t->extent, t->frame, 0.5f + slack))
                << what << " reaches past its frame " << describe(t->frame);
            EXPECT_TRUE(within(shown, area, slack)) << what << " reaches off the screen";
            if (t->clipped && !inScrollView(t->view)) {
                EXPECT_TRUE(within(t->extent, t->clip, slack))
                    << what << " is cut by its parent at " << describe(t->clip);
            }
            // Larger text may be fitted, but never below the normal size.
            if (larger) {
                EXPECT_GE(t->fitScale * 1.25f, 0.99f) << what << " is drawn smaller";
            }
            for (const DrawnText* u : texts) {
                if (u <= t || u->layer != t->layer) continue;
                // Line boxes hold a point of leading above and below the ink.
                EXPECT_LT(overlapArea(shown.insetBy(0.0f, 1.0f), seen(*u).insetBy(0.0f, 1.0f)),
                          2.0f)
                    << what << " overlaps \"" << u->text << "\" at " << describe(u->extent);
            }
            for (std::size_t i = 0; i < controls.size(); ++i) {
                if (t->view->isDescendantOf(owners[i])) continue;
                EXPECT_LT(overlapArea(shown, controls[i]), 2.0f)
                    << what << " runs under a control at " << describe(controls[i]);
            }
        }
    }
    void checkAlert(const std::string& title, const std::string& message,
                    std::vector<std::string> buttons) {
        const Alert::Id id = app->showAlert(title, message, std::move(buttons));
        check(*app->alert(id), "alert \"" + title + "\"");
        app->dismissAlert(id);
        app->advanceTime(0.01);
    }
    MainView& game() { return *delegate->mainView(); }
    void flip() {
        delegate->infoButtonPressed(app->window());
        app->advanceTime(1.1);
    }

    ScreenSize size{};
    bool larger = false;
    TempDir dir;
    std::unique_ptr<Application> app;
    std::unique_ptr<PucklaneAppDelegate> delegate;
};

TEST_P(LayoutFitTest, GameScreenAndItsAlerts) {
    // A fresh install: the hint and "How to play" over the board.
    game().showHintUntilFirstThrow([] {}, [] {});
    game().scoreBoard()->setBlueScore(4, 20, 3, 18);
    check(app->window(), "the game screen, first throw");
    Board& board = game().board();
    board.dragPuck({0.5f, 2.4f});
    board.throwPuck({0.0f, -3.0f});  // refused: the longest note
    check(app->window(), "a refused throw");

    // Two pucks side by side in a zone, one at the strip's side and one at
    // its top, all scoring: their points on the strip.
    GameInfo& gi = *delegate->info();
    gi.setPuckX(0, 0.45);
    gi.setPuckY(0, 0.45);
    gi.setPuckX(1, 0.58);
    gi.setPuckY(1, 0.47);
    gi.setPuckX(2, 0.02);
    gi.setPuckY(2, 0.52);
    gi.setPuckX(3, 0.9);  // over the far edge, at the strip's top
    gi.setPuckY(3, 0.01);
    gi.setCurrentPuck(6);  // all four of Blue's thrown, Red's out
    gi.setBlueStarts(true);
    gi.setBlueScore(19);
    gi.setRedScore(20);
    flip();
    flip();
    check(app->window(), "points on the strip");

    // The aim guide's ring at the screen's top edge, with its distance.
    gi.setAimGuide(true);
    gi.resetMatch();
    flip();
    flip();
    BigBoardView& big = *game().bigView();
    const Point start = big.convertToWindow(big.toViewCoords().apply(Point{0.5f, 5.6f}));
    app->touchDown(start, app->now());
    for (int i = 1; i <= 8; ++i) {
        app->advanceTime(0.01);
        app->touchMove(Point{start.x + 0.3f * float(i), start.y - 6.0f * float(i)}, app->now());
    }
    check(app->window(), "the aim guide");
    ASSERT_NE(game().aimGuide(), nullptr);
    EXPECT_TRUE(game().aimGuide()->ringAtEdge());
    app->touchUp(Point{start.x + 2.4f, start.y - 48.0f}, app->now());
    app->advanceTime(0.02);

    // Throwing by buttons: their row along the foot, the hint naming them,
    // then the meter and its number once a key sets the strength.
    gi.controls().setThrowByButtons(true);
    gi.resetMatch();
    flip();
    flip();
    ASSERT_NE(game().throwButtons(), nullptr);
    game().showHintUntilFirstThrow([] {}, [] {});
    check(app->window(), "throwing by buttons");
    app->pressKey(Key::Up);
    app->pressKey(Key::Up);
    app->advanceTime(0.05);
    check(app->window(), "a strength set by keys");

    checkAlert("Game Over", "Red wins the match, 21 to 19.", {"Play again", "Watch again"});
    checkAlert("End of Round", "Blue scores 4\nBlue 16, Red 7", {});
    checkAlert("Match shared",
               "Anyone can watch it at\nhttps://pucklane.example.org:8443/#watch=7fq2kd9x4m1p8a"
               "\n(the link is copied)",
               {"OK"});
    checkAlert("Start a new game?", "The match in progress ends, and its points are lost.",
               {"Cancel", "New game"});
    checkAlert("Leave this match?", "Your friend can't continue it.", {"Stay", "Leave"});
    checkAlert("Saved Game Unreadable",
               "The saved game could not be read, nor moved aside. A new match begins; it will "
               "not be saved.",
               {"OK"});
}

TEST_P(LayoutFitTest, OnlineBannerStates) {
    MainView& screen = game();
    auto* banner =
        screen.addSubview(std::make_unique<OnlineBanner>(OnlineBanner::frameIn(screen), [] {}));
    struct Case {
        const char* note;
        bool urgent;
        bool rematch;
    };
    const Case cases[] = {
        {"Your turn", false, false},
        {"Red is throwing", false, false},
        {"Reconnecting...", true, false},
        {"Can't reach the server, trying again", true, false},
        {"Waiting for Red to come back", false, false},
        {"Red left the match", true, false},
        {"You won", false, true},
        {"You lost", false, true},
        {"Red wants a rematch", false, true},
        {"Waiting for Red to want a rematch", false, false},
    };
    for (const Case& c : cases) {
        banner->setNote(c.note, c.urgent);
        banner->setRematchShown(c.rematch);
        check(app->window(), std::string("the banner: ") + c.note);
    }
}

TEST_P(LayoutFitTest, SettingsListAndTheFriendPanel) {
    // A record as long as it gets: matches at every skill, here and online.
    MatchResults& results = delegate->info()->results();
    for (int step = 0; step <= 10; ++step) {
        results.countMatch(false, true, step % 2 == 0, step / 10.0);
    }
    results.countMatch(false, false, true, 0.0);
    results.countOnline(false);
    flip();
    InfoViewController& settings = *delegate->infoViewController();
    SettingsList& list = *settings.list();
    for (float y = 0.0f;; y += 120.0f) {
        list.setContentOffset(Point{0.0f, std::min(y, list.maxOffsetY())});
        check(*settings.view(), "settings at " + std::to_string(int(y)));
        if (y >= list.maxOffsetY()) break;
    }

    // Every row within the list's scrolling reach.
    std::function<void(View&)> reachable = [&](View& v) {
        if (v.isHidden()) return;
        if (dynamic_cast<Label*>(&v) != nullptr || dynamic_cast<Control*>(&v) != nullptr) {
            const Point bottom = v.convertPoint(Point{0.0f, v.bounds().size.height}, &list);
            EXPECT_LE(bottom.y, list.contentSize().height + 0.5f)
                << where("settings") << ": a row past the list's end";
        }
        for (const auto& child : v.subviews()) reachable(*child);
    };
    reachable(list);

    View& shown = *settings.view();
    FriendPanel::Actions none;
    auto* panel = shown.addSubview(
        std::make_unique<FriendPanel>(shown.bounds(), none, FriendPanel::Sending::Share));
    const std::string server = "pucklane.example.org:8443";
    panel->showNoServer(
        "No match server is set. Start the game with --server HOST:PORT, or open a friend's "
        "invite link.");
    panel->setNote("That isn't an invite link or a room name.");
    check(*panel, "the friend panel, no server");
    panel->showReady(server);
    panel->setNote("Paste your friend's invite link, or type the room name.");
    check(*panel, "the friend panel, ready");
    panel->showInvite(server, "k7m29xqapz");
    panel->setNote("Waiting for your friend to join...");
    check(*panel, "the friend panel, an invitation");
    panel->showInRoom(server, "k7m29xqapz");
    panel->setNote("The server can't be reached. Trying again; your seat is kept.");
    check(*panel, "the friend panel, in a room");
    // The list at its fullest, with the longest lines a row may have.
    std::vector<FriendPanel::MatchRow> rows(
        FriendPanel::kRowsShown,
        {server, "k7m29xqapz", 1, 20, 19, 1, 1'000'000, 1'000'000'000LL + 6 * 86'400'000LL});
    panel->showMatches(rows, 1'000'000'000);
    panel->showNotify(true, "On an iPhone, add Pucklane to your home screen first to be told.");
    panel->setMatchesShown(true);
    check(*panel, "the friend panel, your matches");
}

TEST_P(LayoutFitTest, ReplayAndHowToPlay) {
    GameInfo finished(*delegate->info());
    finished.shotLog() = finishedMatchLog();
    ReplayView* replay =
        app->window().addSubview(std::make_unique<ReplayView>(finished, *app, nullptr, [] {}));
    replay->setShareAction([] {});
    check(*replay, "the replay");
    replay->speedUp();
    replay->speedUp();
    replay->speedUp();
    check(*replay, "the replay, fastest");
    for (int i = 0; i < 20000 && !replay->isOver(); ++i) app->advanceTime(0.05);
    ASSERT_TRUE(replay->isOver());
    check(*replay, "the replay's end");
    replay->removeFromSuperview();

    HowToPlayView* page = HowToPlayView::present(*app, 21);
    check(*page, "how to play");
}

INSTANTIATE_TEST_SUITE_P(Sizes, LayoutFitTest,
                         ::testing::Combine(::testing::Range(0, 4), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<LayoutFitTest::ParamType>& param) {
                             std::string name = kSizes[std::get<0>(param.param)].name;
                             for (char& c : name) {
                                 if (c == 'x') c = '_';
                             }
                             return name + (std::get<1>(param.param) ? "_larger" : "");
                         });

}  // namespace
}  // namespace pucklane::test
