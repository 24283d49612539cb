/*
 * Drives a FriendPanel with simulated taps, keys and clipboard text in a headless application, and
 * checks what it shows, copies and reports. The fixture's callbacks write to counters and an
 * optional invite, so a test acts on the panel and then reads those. Server states are set by
 * calling the panel's show methods directly.
 */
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
        panel = app->window().addSubview(std::make_unique<FriendPanel>(
            Rect(0, 0, 320, 460), std::move(actions), FriendPanel::Sending::Copy));
    }
    // Presses at the view's centre and releases 0.1 s later, then moves the clock on again so
    // event times keep rising: 1.0 and 1.1, then 1.2 and 1.3. A hidden view records a failure and
    // gets no touch, but the assertion leaves only this helper, not the calling test.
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
    double clock = 1.0;
};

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
