#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "HeadlessApplication.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/Label.h"
#include "platform/TextField.h"
#include "platform/Window.h"
#include "views/FriendPanel.h"

namespace pucklane::test {
namespace {

class FriendPanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        app = makeHeadlessApplication();
        ASSERT_TRUE(app->isReady());
        FriendPanel::Actions actions;
        actions.invite = [this] { ++invites; };
        actions.join = [this](const InviteLink::Invite& i) { joined = i; };
        actions.leave = [this] { ++leaves; };
        actions.open = [this](const std::string&, const std::string& room) { opened = room; };
        actions.resign = [this](const std::string&, const std::string& room) { resigned = room; };
        panel = app->window().addSubview(std::make_unique<FriendPanel>(
            Rect(0, 0, 320, 460), std::move(actions), FriendPanel::Sending::Copy));
    }
    void tap(View& v) {
        ASSERT_FALSE(v.isHidden());
        const Point p = v.convertToWindow(Point{v.bounds().midX(), v.bounds().midY()});
        app->touchDown(p, clock);
        app->touchUp(p, clock += 0.1);
        clock += 0.1;
    }

    std::unique_ptr<Application> app;
    FriendPanel* panel = nullptr;
    int invites = 0;
    int leaves = 0;
    std::optional<InviteLink::Invite> joined;
    std::string opened;
    std::string resigned;
    double clock = 1.0;
};

// The turn limit cycles through its choices before the invite; the
// invitation then gives the link to watch by.
TEST_F(FriendPanelTest, InviteChoosesATurnLimitAndGivesAWatchLink) {
    panel->showReady("https://play.example.org");
    EXPECT_EQ(panel->turnDays(), 0);
    EXPECT_EQ(panel->turnButton()->title(), "No turn limit");
    const int expected[] = {1, 3, 7, 0};
    for (const int days : expected) {
        tap(*panel->turnButton());
        EXPECT_EQ(panel->turnDays(), days);
        EXPECT_EQ(panel->turnButton()->title(), FriendPanel::turnLimitText(days));
    }
    tap(*panel->turnButton());
    panel->showInvite("https://play.example.org", "k7m29xqapz");
    EXPECT_TRUE(panel->turnButton()->isHidden());
    EXPECT_EQ(panel->watchLink(), "https://play.example.org/#watch=k7m2-9xqa-pz");
    EXPECT_FALSE(panel->watchLabel()->isHidden());
    EXPECT_EQ(panel->turnDays(), 1);  // kept for the room invited to
}

// Three matches in different states, listed as given: each row says the
// friend's side, the totals from this seat's side, whose turn, and the times.
TEST_F(FriendPanelTest, YourMatchesListsEachRoomToOpenOrResign) {
    const std::int64_t now = 1'700'000'000'000;
    std::vector<FriendPanel::MatchRow> rows = {
        {"https://a.org", "mnpqrstuvw", 1, 5, 3, 1, now / 1000 - 7200, now + 20 * 3600 * 1000LL},
        {"https://a.org", "abcdefghjk", 0, 2, 9, 1, now / 1000 - 3 * 86400, 0},
        {"https://a.org", "23456789ab", 0, 11, 4, -1, now / 1000 - 30, 0},
    };
    tap(*panel->matchesButton());
    EXPECT_TRUE(panel->matchesShown());
    panel->showMatches(rows, now);
    ASSERT_EQ(panel->rowsShown(), 3);
    EXPECT_EQ(panel->rowLabel(0)->text(),
              "Against Blue, 3-5: Your turn\nLast move 2 h ago, 20 h left");
    EXPECT_EQ(panel->rowLabel(1)->text(), "Against Red, 2-9: their turn\nLast move 3 days ago");
    EXPECT_EQ(panel->rowLabel(2)->text(), "Against Red, 11-4: over\nLast move just now");
    EXPECT_TRUE(panel->resignButton(2)->isHidden());  // nothing to resign once over
    tap(*panel->openButton(1));
    EXPECT_EQ(opened, "abcdefghjk");
    tap(*panel->resignButton(0));
    EXPECT_EQ(resigned, "mnpqrstuvw");

    rows[0].deadline = now - 1;
    EXPECT_EQ(FriendPanel::describe(rows[0], now).second, "Last move 2 h ago, time is up");
    panel->showMatches({}, now);
    EXPECT_EQ(panel->rowsShown(), 0);
    tap(*panel->matchesButton());
    EXPECT_FALSE(panel->matchesShown());
}

TEST_F(FriendPanelTest, InviteShowsTheLinkAndTheRoomToReadAloudAndCopiesIt) {
    panel->showReady("http://10.0.0.2:8080");
    EXPECT_TRUE(panel->sendButton()->isHidden());
    EXPECT_TRUE(panel->leaveButton()->isHidden());
    tap(*panel->inviteButton());
    EXPECT_EQ(invites, 1);

    panel->showInvite("http://10.0.0.2:8080", "k7m29xqapz");
    EXPECT_TRUE(panel->inviteButton()->isHidden());
    EXPECT_EQ(panel->linkLabel()->text(), "http://10.0.0.2:8080/#join=k7m2-9xqa-pz");
    EXPECT_EQ(panel->roomLabel()->text(), "k7m2-9xqa-pz");
    EXPECT_EQ(panel->sendButton()->title(), "Copy");
    tap(*panel->sendButton());
    EXPECT_EQ(app->clipboardText(), "http://10.0.0.2:8080/#join=k7m2-9xqa-pz");
    tap(*panel->leaveButton());
    EXPECT_EQ(leaves, 1);
}

TEST_F(FriendPanelTest, JoinTakesAPastedLinkOrATypedRoomAndSaysWhatIsWrong) {
    panel->showNoServer("No server.");
    EXPECT_TRUE(panel->inviteButton()->isHidden());
    TextField& field = *panel->joinField();
    tap(*panel->joinButton());
    EXPECT_FALSE(joined);
    EXPECT_NE(panel->note().find("Paste"), std::string::npos);

    tap(field);
    ASSERT_TRUE(field.isFocused());
    // Eight of a room name's ten characters, so Return must refuse it.
    app->injectText("k7m2-9xqa");
    app->injectKey(SDLK_RETURN, 0);
    EXPECT_FALSE(joined);
    EXPECT_NE(panel->note().find("isn't"), std::string::npos);

    // The refused text and the focus are both still there, so these characters complete the name.
    app->injectText("-pz");
    tap(*panel->joinButton());
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->room, "k7m29xqapz");
    EXPECT_EQ(joined->server, "");
    EXPECT_FALSE(field.isFocused());

    field.setText("");
    // Capitals and the trailing newline must be accepted. The room is the same as before, so the
    // server is what tells this join from the first.
    app->setClipboardText("https://play.example.org/#join=K7M29XQAPZ\n");
    field.focus();
    app->injectKey(SDLK_v, KMOD_LCTRL);
    app->injectKey(SDLK_RETURN, 0);
    EXPECT_EQ(joined->server, "https://play.example.org");
    EXPECT_NE(panel->note().find("k7m2-9xqa-pz"), std::string::npos);
}

}  // namespace
}  // namespace pucklane::test
