/*
 * Checks that the settings view and the game record agree in both directions. Each test gets a
 * fresh record with default values and a controller built on it; controls are found by the tag
 * that the record's own field table gives for a key. Values are then changed through touches or
 * direct calls and read back from the record. The controller's callback only counts its calls,
 * which shows when the view asks to be flipped away.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "HeadlessApplication.h"
#include "platform/Application.h"
#include "platform/Label.h"
#include "platform/SegmentedControl.h"
#include "platform/Slider.h"
#include "platform/Switch.h"
#include "platform/Window.h"
#include "record/GameInfo.h"
#include "views/InfoViewController.h"

namespace pucklane::test {
namespace {

// Searches the table by key. An unknown key records a failure and returns the first field, so the
// caller still has a valid reference and the test goes on to report.
const SettingField& fieldOf(const std::string& key) {
    for (const SettingField& f : GameInfo::settingFields()) {
        if (f.key == key) return f;
    }
    ADD_FAILURE() << "no setting " << key;
    return GameInfo::settingFields()[0];
}

// The control tag of the record's setting `key`.
int tagOf(const std::string& key) {
    return fieldOf(key).tag;
}

class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        app = makeHeadlessApplication();
        ASSERT_TRUE(app->isReady());
        gi = GameInfo::withDefaults();
        controller = std::make_unique<InfoViewController>(*gi, [this](View&) { ++flips; });
    }
    // Puts the view in the window, which touches sent to the app need. The controller's view() is
    // still used to find controls afterwards.
    void show() { app->window().addSubview(controller->takeView()); }
    template <class T>
    T& control(int tag) {
        T* c = controller->view()->subviewWithTag<T>(tag);
        EXPECT_NE(c, nullptr) << tag;
        return *c;
    }
    // Touches the middle of the view, in window coordinates. The clock moves on 0.1 for the touch
    // and 0.1 after it: the first tap is down at 1.0 and up at 1.1, and the next starts at 1.2, so
    // times never repeat.
    void tap(View& v) {
        const Point p =
            v.convertToWindow(Point{v.bounds().size.width / 2, v.bounds().size.height / 2});
        app->touchDown(p, clock);
        app->touchUp(p, clock += 0.1);
        clock += 0.1;
    }

    std::unique_ptr<Application> app;
    std::unique_ptr<GameInfo> gi;
    // Declared after the record it refers to, so it is destroyed first.
    std::unique_ptr<InfoViewController> controller;
    int flips = 0;
    double clock = 1.0;
};

TEST_F(SettingsTest, ShowsTheRecord) {
    EXPECT_FALSE(control<Switch>(tagOf("isBlueComputer")).isOn());
    EXPECT_TRUE(control<Switch>(tagOf("isRedComputer")).isOn());
    EXPECT_FLOAT_EQ(control<Slider>(tagOf("aiDifficulty")).value(), 0.3f);
    EXPECT_FLOAT_EQ(control<Slider>(tagOf("friction")).value(), 0.5f);
    EXPECT_FLOAT_EQ(control<Slider>(tagOf("elasticity")).value(), 0.8f);
    EXPECT_FLOAT_EQ(control<Slider>(tagOf("boardHeight")).value(), 1.0f);
    EXPECT_EQ(control<SegmentedControl>(tagOf("gamePoints")).selectedSegment(), 1);
    EXPECT_EQ(control<SegmentedControl>(tagOf("gamePoints")).frame().size.height, 29.0f);
    EXPECT_FALSE(control<Switch>(tagOf("bumpers")).isOn());
    EXPECT_TRUE(control<Switch>(tagOf("soundOn")).isOn());
    for (const auto& child : controller->view()->subviews()) {
        if (auto* label = dynamic_cast<Label*>(child.get())) {
            // Labels with tag 0 have the bold 16 point font; those with another tag have the plain
            // 14 point one.
            EXPECT_EQ(label->font(), label->tag() == 0 ? Font::boldSystem(16) : Font::system(14))
                << label->text();
            EXPECT_FALSE(label->tag() >= 10 && label->tag() <= 18);
        }
    }
}

TEST_F(SettingsTest, ControlsWriteTheRecordAtOnce) {
    show();
    tap(control<Switch>(tagOf("isBlueComputer")));
    EXPECT_TRUE(gi->isBlueComputer());
    tap(control<Switch>(tagOf("isBlueComputer")));
    EXPECT_FALSE(gi->isBlueComputer());
    tap(control<Switch>(tagOf("bumpers")));
    EXPECT_TRUE(gi->bumpers());
    tap(control<Switch>(tagOf("soundOn")));
    EXPECT_FALSE(gi->soundOn());

    auto& segments = control<SegmentedControl>(tagOf("gamePoints"));
    // A quarter of the width falls in the left of the two segments. The default is the right one,
    // 21, so this touch has to change the record.
    const Point left = segments.convertToWindow({segments.bounds().size.width * 0.25f, 10});
    app->touchDown(left, clock);
    app->touchUp(left, clock += 0.1);
    EXPECT_EQ(gi->gamePoints(), 11);

    // Each slider writes its own field.
    for (const char* key : {"aiDifficulty", "friction", "elasticity", "boardHeight"}) {
        auto& slider = control<Slider>(tagOf(key));
        // The value is set in code and settingChanged called by hand, so this checks the writing
        // and not the dragging. A float holds 0.25 exactly, so the doubles below can be compared
        // with EXPECT_EQ.
        slider.setValue(0.25f);
        controller->settingChanged(fieldOf(key), slider);
    }
    EXPECT_EQ(gi->aiDifficulty(), 0.25);
    EXPECT_EQ(gi->friction(), 0.25);
    EXPECT_EQ(gi->elasticity(), 0.25);
    EXPECT_EQ(gi->boardHeight(), 0.25);
}

TEST_F(SettingsTest, StoredTargetsOtherThanElevenOrTwentyOne) {
    // The nearer target is shown: 16 is as far from 11 as from 21 and goes to 11, while 17 goes to
    // 21. Values outside the two take the closer end.
    struct Case {
        int points, segment;
    } cases[] = {{11, 0}, {21, 1}, {5, 0}, {16, 0}, {17, 1}, {40, 1}, {-3, 0}};
    for (const Case& c : cases) {
        gi->setGamePoints(c.points);
        // A new controller for each case, so the selection read is the one made from the stored
        // value.
        controller = std::make_unique<InfoViewController>(*gi, [](View&) {});
        EXPECT_EQ(control<SegmentedControl>(tagOf("gamePoints")).selectedSegment(), c.segment)
            << c.points;
    }
}

TEST_F(SettingsTest, NewGameResetsTheMatchOnly) {
    // Each value differs from what a reset gives, so a field left alone would show.
    gi->setCurrentPuck(3);
    gi->setBlueScore(9);
    gi->setRedScore(4);
    gi->setBlueStarts(true);
    gi->setPuckX(2, 0.4);
    gi->setPuckY(2, 1.5);
    gi->setFriction(0.7);
    controller->newgamePressed(*controller->view());
    EXPECT_EQ(gi->currentPuck(), 8);
    EXPECT_EQ(gi->blueScore(), 0);
    EXPECT_EQ(gi->redScore(), 0);
    EXPECT_FALSE(gi->blueStarts());
    // The reset marks the puck by its x alone; y keeps the 1.5 set above.
    EXPECT_EQ(gi->getPuckX(2), -1.0);
    EXPECT_EQ(gi->getPuckY(2), 1.5);
    EXPECT_EQ(gi->friction(), 0.7);
    EXPECT_EQ(flips, 1);
    controller->resumePressed(*controller->view());
    EXPECT_EQ(flips, 2);
}

}  // namespace
}  // namespace pucklane::test
