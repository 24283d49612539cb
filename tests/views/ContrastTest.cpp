#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "ContrastProbe.h"
#include "GameScreenFixture.h"
#include "platform/Alert.h"
#include "platform/SegmentedControl.h"
#include "platform/Switch.h"
#include "views/BigPuckView.h"
#include "views/InfoViewController.h"
#include "views/ScoreBoard.h"
#include "views/SettingsList.h"
#include "views/SmallPuckView.h"

namespace pucklane::test {
namespace {

// Every text the game draws, measured on the frame as drawn (at 2 pixels a
// point, so glyphs have fully inked pixels), against the guidelines'
// thresholds. Set PUCKLANE_CONTRAST_REPORT to print each ratio.
View* findTagged(View& root, int tag) {
    // Searches depth first, the root included, and returns the first view with the tag or null.
    if (root.tag() == tag) return &root;
    for (const auto& child : root.subviews()) {
        if (View* v = findTagged(*child, tag)) return v;
    }
    return nullptr;
}

class ContrastTest : public GameScreenFixture {
  protected:
    void SetUp() override {
        // The application and settings are made here and not by the base fixture's SetUp, because
        // the frames need two pixels a point.
        app = makeHeadlessApplication(2.0f);
        ASSERT_TRUE(app->isReady());
        gi = GameInfo::withDefaults();
        // With a person as Red, the game waits on Red's turn while it is measured.
        gi->setIsRedComputer(false);
    }
    void checkAll(View& root, const std::string& where) {
        ContrastProbe probe(*app);
        const bool report = std::getenv("PUCKLANE_CONTRAST_REPORT") != nullptr;
        forEachText(
            root,
            [&](Label& label) {
                const double r = probe.labelContrast(label);
                // The probe answers 0 when blanking the text changed no pixel. Such a label goes
                // unmeasured, so a test has to scroll it into view to cover it.
                if (r == 0.0) return;  // scrolled out of sight
                if (report)
                    std::printf("%s \"%s\": %.2f\n", where.c_str(), label.text().c_str(), r);
                EXPECT_GE(r, requiredRatio(label.font()))
                    << where << ": \"" << label.text() << "\" at " << label.font().size;
            },
            [&](Button& button) {
                // Buttons get no such exception: one that draws nothing rates 0 and fails.
                const double r = probe.buttonContrast(button);
                if (report)
                    std::printf("%s button \"%s\": %.2f\n", where.c_str(), button.title().c_str(),
                                r);
                EXPECT_GE(r, requiredRatio(button.font()))
                    << where << ": \"" << button.title() << "\"";
            });
    }
    void throwBlue(BoardPoint from, BoardPoint velocity) {
        // Dragging first sets where the throw starts from.
        board().dragPuck(from);
        board().throwPuck(velocity);
    }
};

TEST_F(ContrastTest, GameScreenTextsAndTurnNotes) {
    build();
    screen->scoreBoard()->setBlueScore(0, 12, 0, 7);
    checkAll(app->window(), "Blue's turn");
    // A scoring throw: the pucks' points on the board and the strip, then
    // Red's note.
    throwBlue({0.5f, 5.6f}, {0.0f, -3.15f});
    for (int i = 0; i < 400 && board().match().whoseTurn() != PuckColor::Red; ++i)
        app->advanceTime(0.02);
    ASSERT_EQ(board().match().whoseTurn(), PuckColor::Red);
    screen->scoreBoard()->setBlueScore(3, 12, 0, 7);
    checkAll(app->window(), "Red's turn");
    // The camera on Blue's puck, to read its points on it.
    const BigPuckView& onBoard = static_cast<BigPuckView&>(*puck(0).bigView());
    ASSERT_EQ(onBoard.scoreLabel()->text(), "1");
    big().setViewTarget(static_cast<double>(puck(0).getLocation().y));
    big().moveTowardsViewRel(0.0);
    ContrastProbe probe(*app);
    EXPECT_GE(probe.labelContrast(*onBoard.scoreLabel()), 4.5);
}

TEST_F(ContrastTest, LargerTextReadsAsWell) {
    // Set before build(), so the views are laid out at the larger size.
    app->setTextScale(1.25f);
    build();
    screen->scoreBoard()->setBlueScore(4, 20, 3, 18);
    checkAll(app->window(), "larger text");
    if (std::getenv("PUCKLANE_CONTRAST_SHOT")) {
        app->captureFrame().savePng(std::getenv("PUCKLANE_CONTRAST_SHOT"));
    }
}

TEST_F(ContrastTest, AlertsAndSettings) {
    build();
    const Alert::Id over = app->showAlert("Game Over", "Blue wins, 21 to 7", {"Play Again"});
    // Starting from the alert keeps the texts of the screen behind it out of this check.
    checkAll(*app->alert(over), "game over");
    app->dismissAlert(over);
    const Alert::Id round = app->showAlert("End of Round", "Blue scores 4\nBlue 16, Red 7");
    checkAll(*app->alert(round), "end of round");
    app->dismissAlert(round);

    screen->removeFromSuperview();
    // The view was just taken off the window, so the pointer is cleared and not used again.
    screen = nullptr;
    // The controller has to outlive the checks, as its list is still scrolled after the view has
    // been handed to the window.
    InfoViewController settings(*gi, [](View&) {});
    View* shown = app->window().addSubview(settings.takeView());
    checkAll(*shown, "settings");
    // The first pass skipped labels below the visible part of the list; this brings the last of
    // them into the frame.
    settings.list()->setContentOffset(Point{0, settings.list()->maxOffsetY()});
    checkAll(*shown, "settings, the list's end");
    // The target's segments draw their own titles: each on the other's
    // colour.
    const auto* segments = dynamic_cast<SegmentedControl*>(findTagged(*shown, 16));
    ASSERT_NE(segments, nullptr);
    // Has to come before the rectangle and the screenshot are taken, since both depend on how far
    // the list is scrolled.
    settings.list()->scrollToShow(segments->convertPoint(Point{0, 0}, settings.list()),
                                  segments->bounds().size);
    const Rect r = segments->convertRectToWindow(segments->bounds());
    const Screenshot shot = app->captureFrame();
    const float s = app->pixelScale();
    // The ratio between the two colours the control is drawn in.
    std::uint32_t lightest = 0, darkest = 0xffffffffu;
    // The rectangle is in points and the screenshot in pixels, hence the scale.
    for (int y = int(r.minY() * s); y < int(r.maxY() * s); ++y) {
        for (int x = int(r.minX() * s); x < int(r.maxX() * s); ++x) {
            const std::uint32_t p = shot.pixel(x, y);
            if (luminance(p) > luminance(lightest)) lightest = p;
            if (luminance(p) < luminance(darkest)) darkest = p;
        }
    }
    EXPECT_GE(contrastRatio(lightest, darkest), 4.5);
}

// Colour-vision filters on sRGB values (Machado, Oliveira and Fernandes
// 2009, severity 1, applied to linear light), and plain greyscale.
using Filter = std::array<double, 9>;
// Three rows of three, one row for each resulting channel. Here the rows are all the luminance
// weights, so every channel becomes the pixel's luminance.
const Filter kGrey{0.2126, 0.7152, 0.0722, 0.2126, 0.7152, 0.0722, 0.2126, 0.7152, 0.0722};
// Each row adds up to about 1, here and in the next filter, so greys pass unchanged and only
// coloured pixels shift.
const Filter kDeuteranopia{0.367322, 0.860646,  -0.227968, 0.280085, 0.672501,
                           0.047413, -0.011820, 0.042940,  0.968881};
const Filter kProtanopia{0.152286, 1.052583,  -0.204868, 0.114503, 0.786281,
                         0.099216, -0.003882, -0.048116, 1.051998};

// The lightness of a pixel as the filter leaves it.
double filtered(std::uint32_t p, const Filter& f) {
    // Undoes the sRGB curve first, because the matrices work on linear light.
    const double r = channelLuminance(p >> 24), g = channelLuminance((p >> 16) & 0xff),
                 b = channelLuminance((p >> 8) & 0xff);
    const double lr = f[0] * r + f[1] * g + f[2] * b, lg = f[3] * r + f[4] * g + f[5] * b,
                 lb = f[6] * r + f[7] * g + f[8] * b;
    return 0.2126 * lr + 0.7152 * lg + 0.0722 * lb;
}

// Whose a puck drawn at `centre` with `radius` (pixels) is, from its mark
// alone: Red's has a pale middle, Blue's a pale ring around a dark one.
PuckColor sideByMark(const Screenshot& shot, Point centre, float radius, const Filter& f) {
    // Reads the pixel at a share of the radius from the centre, in the given direction.
    auto at = [&](float fraction, double angle) {
        const int x = static_cast<int>(centre.x + fraction * radius * std::cos(angle));
        const int y = static_cast<int>(centre.y + fraction * radius * std::sin(angle));
        return filtered(shot.pixel(x, y), f);
    };
    double middle = 0.0, ring = 0.0;
    // Eight samples, 45 degrees apart (0.785398 is a quarter of pi), so one odd pixel doesn't
    // decide. Both sums have eight terms and can be compared without dividing. A tie counts as
    // Blue.
    for (int k = 0; k < 8; ++k) {
        const double a = k * 0.785398;
        middle += at(0.1f, a);
        ring += at(0.52f, a);
    }
    return middle > ring ? PuckColor::Red : PuckColor::Blue;
}

TEST_F(ContrastTest, PucksToldApartByMarkAndEdge) {
    build();
    // Blue's puck rests in the zones; Red's waits on the start line.
    throwBlue({0.5f, 5.6f}, {0.0f, -3.15f});
    for (int i = 0; i < 400 && board().match().whoseTurn() != PuckColor::Red; ++i)
        app->advanceTime(0.02);
    ASSERT_EQ(board().match().whoseTurn(), PuckColor::Red);
    const float s = app->pixelScale();
    struct Seen {
        int puck;
        bool strip;
    };
    auto check = [&](const Seen& seen, const Screenshot& shot) {
        Puck& p = puck(seen.puck);
        const PuckColor want = seen.puck < 4 ? PuckColor::Blue : PuckColor::Red;
        View* image = seen.strip ? static_cast<View*>(static_cast<SmallPuckView*>(p.smallView()))
                                 : static_cast<BigPuckView*>(p.bigView())->imgPuck();
        const Rect f = image->convertRectToWindow(image->bounds());
        const Point c{f.midX() * s, f.midY() * s};
        const float radius = f.size.width * 0.5f * s;
        for (const Filter* filter : {&kGrey, &kDeuteranopia, &kProtanopia}) {
            EXPECT_EQ(sideByMark(shot, c, radius, *filter), want)
                << "puck " << seen.puck << (seen.strip ? " on the strip" : " on the board");
        }
        // Where the puck's points lie on their own backing, nothing is
        // measured against the board or the strip.
        Label* points = seen.strip ? static_cast<SmallPuckView*>(p.smallView())->scoreLabel()
                                   : static_cast<BigPuckView*>(p.bigView())->scoreLabel();
        const Rect backing = points->isHidden() || points->text().empty()
                                 ? Rect()
                                 : points->convertRectToWindow(points->bounds());
        auto clear = [&](float r, double a) {
            const Point q{(c.x + r * static_cast<float>(std::cos(a))) / s,
                          (c.y + r * static_cast<float>(std::sin(a))) / s};
            return !backing.insetBy(-1.0f, -1.0f).contains(q);
        };
        // The least contrast, all round, between the ring at `inner` and
        // what lies beside it at `outer` (pixels from the centre).
        auto worstAround = [&](float inner, float outer) {
            double worst = 100.0;
            for (int k = 0; k < 16; ++k) {
                const double a = k * 0.392699;
                auto px = [&](float r) {
                    return shot.pixel(static_cast<int>(c.x + r * std::cos(a)),
                                      static_cast<int>(c.y + r * std::sin(a)));
                };
                if (clear(outer, a)) worst = std::min(worst, contrastRatio(px(inner), px(outer)));
            }
            return worst;
        };
        if (seen.strip) {
            EXPECT_GE(worstAround(radius + 0.5f * s, radius + 3.0f * s), 3.0)
                << "puck " << seen.puck << "'s rim on the strip";
        } else {
            EXPECT_GE(worstAround(radius * 0.95f - 1.0f, radius + 2.0f * s), 3.0)
                << "puck " << seen.puck << "'s edge on the board";
        }
    };
    const Screenshot start = app->captureFrame();
    if (std::getenv("PUCKLANE_CONTRAST_SHOT")) start.savePng(std::getenv("PUCKLANE_CONTRAST_SHOT"));
    const int red = board().match().activePuckIndex();
    check({red, false}, start);  // Red's, to throw
    check({0, true}, start);
    check({red, true}, start);
    big().setViewTarget(static_cast<double>(puck(0).getLocation().y));
    big().moveTowardsViewRel(0.0);
    check({0, false}, app->captureFrame());
}

// A switch's states apart at 3:1 without colour: the thumb against the
// track, the on track against the off one, and the mark (a bar for on, a
// ring for off) against its track, on the settings screen's backing.
TEST_F(ContrastTest, SwitchStatesApartWithoutColour) {
    auto* root = app->window().addSubview(std::make_unique<View>(Rect(0, 0, 320, 460)));
    root->setBackgroundColor(Color{0.12f, 0.14f, 0.18f, 1.0f});
    auto* sw = root->addSubview(std::make_unique<Switch>(Rect(100, 100, 51, 44)));
    const float s = app->pixelScale();
    const Rect r = sw->convertRectToWindow(sw->bounds());
    // The track's geometry as the switch draws it.
    const float h = std::min(r.size.height, r.size.width * 0.62f);
    const float w = std::min(r.size.width, h * 1.65f);
    const Rect track(r.midX() - w * 0.5f, r.midY() - h * 0.5f, w, h);
    auto px = [&](const Screenshot& shot, float x, float y) {
        return shot.pixel(static_cast<int>(x * s), static_cast<int>(y * s));
    };
    std::uint32_t trackColour[2] = {};
    for (const bool on : {false, true}) {
        sw->setOn(on);
        const Screenshot shot = app->captureFrame();
        const float thumbX = on ? track.maxX() - h * 0.5f : track.minX() + h * 0.5f;
        const float freeX = on ? track.minX() + h * 0.5f : track.maxX() - h * 0.5f;
        // The track where neither the thumb nor the mark lies.
        const std::uint32_t bare = px(shot, freeX, track.minY() + h * 0.12f);
        trackColour[on ? 1 : 0] = bare;
        EXPECT_GE(contrastRatio(px(shot, thumbX, track.midY()), bare), 3.0)
            << (on ? "on" : "off") << ": the thumb against the track";
        double mark = 0.0;
        for (float dy = -h * 0.25f; dy <= h * 0.25f; dy += 0.5f / s) {
            for (float dx = -h * 0.25f; dx <= h * 0.25f; dx += 0.5f / s) {
                mark = std::max(mark, contrastRatio(px(shot, freeX + dx, track.midY() + dy), bare));
            }
        }
        EXPECT_GE(mark, 3.0) << (on ? "on" : "off") << ": the mark against the track";
    }
    EXPECT_GE(contrastRatio(trackColour[0], trackColour[1]), 3.0) << "the on and off tracks";
}

// A scoring puck's points on the board read at 4.5:1 at every scale the
// game is drawn at (a small phone, one on its side, a dense screen), and
// lie clear of the side's mark in the puck's middle.
TEST_F(ContrastTest, PointsOnPucksReadAndLeaveTheMarkClear) {
    for (const float scale : {1.0f, 390.0f / 460.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        if (screen != nullptr) screen->removeFromSuperview();
        screen = nullptr;
        app = makeHeadlessApplication(scale);
        ASSERT_TRUE(app->isReady());
        gi = GameInfo::withDefaults();
        gi->setIsRedComputer(false);
        build();
        int measured = 0;
        auto measure = [&](int index) {
            auto& onBoard = static_cast<BigPuckView&>(*puck(index).bigView());
            ASSERT_FALSE(onBoard.scoreLabel()->text().empty()) << "puck " << index << " scores";
            big().setViewTarget(static_cast<double>(puck(index).getLocation().y));
            big().moveTowardsViewRel(0.0);
            ContrastProbe probe(*app);
            EXPECT_GE(probe.labelContrast(*onBoard.scoreLabel()), 4.5) << "puck " << index;
            const Rect image = onBoard.imgPuck()->convertRectToWindow(onBoard.imgPuck()->bounds());
            const Rect mark = image.insetBy(image.size.width * 0.3f, image.size.height * 0.3f);
            const Rect digit =
                onBoard.scoreLabel()->convertRectToWindow(onBoard.scoreLabel()->bounds());
            EXPECT_TRUE(digit.maxY() <= mark.minY() || digit.minY() >= mark.maxY() ||
                        digit.maxX() <= mark.minX() || digit.minX() >= mark.maxX())
                << "puck " << index << "'s points over its mark";
            ++measured;
        };
        // Blue's puck scoring, then Red's beyond it.
        throwBlue({0.5f, 5.6f}, {0.0f, -3.15f});
        for (int i = 0; i < 400 && board().match().whoseTurn() != PuckColor::Red; ++i) {
            app->advanceTime(0.02);
        }
        ASSERT_EQ(board().match().whoseTurn(), PuckColor::Red);
        measure(0);
        const int red = board().match().activePuckIndex();
        throwBlue({0.75f, 5.6f}, {0.0f, -3.2f});
        for (int i = 0; i < 400 && board().match().whoseTurn() != PuckColor::Blue; ++i) {
            app->advanceTime(0.02);
        }
        measure(red);
        EXPECT_EQ(measured, 2);
    }
}

}  // namespace
}  // namespace pucklane::test
