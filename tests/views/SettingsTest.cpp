#include <gtest/gtest.h>

#include <memory>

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

using Tag = InfoViewController::Tag;

class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        app = makeHeadlessApplication();
        ASSERT_TRUE(app->isReady());
        gi = GameInfo::withDefaults();
        controller =
            std::make_unique<InfoViewController>("InfoView", *gi, [this](View&) { ++flips; });
    }
    void show() { app->window().addSubview(controller->takeView()); }
    template <class T>
    T& control(int tag) {
        T* c = controller->view()->subviewWithTag<T>(tag);
        EXPECT_NE(c, nullptr) << tag;
        return *c;
    }
    void tap(View& v) {
        const Point p =
            v.convertToWindow(Point{v.bounds().size.width / 2, v.bounds().size.height / 2});
        app->touchDown(p, clock);
        app->touchUp(p, clock += 0.1);
        clock += 0.1;
    }

    std::unique_ptr<Application> app;
    std::unique_ptr<GameInfo> gi;
    std::unique_ptr<InfoViewController> controller;
    int flips = 0;
    double clock = 1.0;
};

TEST_F(SettingsTest, ShowsTheRecord) {
    EXPECT_FALSE(control<Switch>(Tag::BlueComputer).isOn());
    EXPECT_TRUE(control<Switch>(Tag::RedComputer).isOn());
    EXPECT_FLOAT_EQ(control<Slider>(Tag::AiDifficulty).value(), 0.3f);
    EXPECT_FLOAT_EQ(control<Slider>(Tag::Friction).value(), 0.5f);
    EXPECT_FLOAT_EQ(control<Slider>(Tag::Elasticity).value(), 0.8f);
    EXPECT_FLOAT_EQ(control<Slider>(Tag::BoardHeight).value(), 1.0f);
    EXPECT_EQ(control<SegmentedControl>(Tag::GamePoints).selectedSegment(), 1);
    EXPECT_EQ(control<SegmentedControl>(Tag::GamePoints).frame().size.height, 29.0f);
    EXPECT_FALSE(control<Switch>(Tag::Bumpers).isOn());
    for (const auto& child : controller->view()->subviews()) {
        if (auto* label = dynamic_cast<Label*>(child.get())) {
            EXPECT_EQ(label->font(), label->tag() == 0 ? Font::boldSystem(16) : Font::system(14))
                << label->text();
            EXPECT_FALSE(label->tag() >= 10 && label->tag() <= 17);
        }
    }
}

TEST_F(SettingsTest, ControlsWriteTheRecordAtOnce) {
    show();
    tap(control<Switch>(Tag::BlueComputer));
    EXPECT_TRUE(gi->isBlueComputer());
    tap(control<Switch>(Tag::BlueComputer));
    EXPECT_FALSE(gi->isBlueComputer());
    tap(control<Switch>(Tag::Bumpers));
    EXPECT_TRUE(gi->bumpers());

    auto& segments = control<SegmentedControl>(Tag::GamePoints);
    const Point left = segments.convertToWindow({segments.bounds().size.width * 0.25f, 10});
    app->touchDown(left, clock);
    app->touchUp(left, clock += 0.1);
    EXPECT_EQ(gi->gamePoints(), 11);

    auto& slider = control<Slider>(Tag::Friction);
    slider.setValue(0.25f);
    controller->frictionValueSet(slider);
    EXPECT_EQ(gi->friction(), 0.25);
}

TEST_F(SettingsTest, StoredTargetsOtherThanElevenOrTwentyOne) {
    struct Case {
        int points, segment;
    } cases[] = {{11, 0}, {21, 1}, {5, 0}, {16, 0}, {17, 1}, {40, 1}, {-3, 0}};
    for (const Case& c : cases) {
        gi->setGamePoints(c.points);
        controller = std::make_unique<InfoViewController>("InfoView", *gi, [](View&) {});
        EXPECT_EQ(control<SegmentedControl>(Tag::GamePoints).selectedSegment(), c.segment)
            << c.points;
    }
}

TEST_F(SettingsTest, NewGameResetsTheMatchOnly) {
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
    EXPECT_EQ(gi->getPuckX(2), -1.0);
    EXPECT_EQ(gi->getPuckY(2), 1.5);
    EXPECT_EQ(gi->friction(), 0.7);
    EXPECT_EQ(flips, 1);
    controller->resumePressed(*controller->view());
    EXPECT_EQ(flips, 2);
    EXPECT_TRUE(InfoViewController::shouldAutorotateToInterfaceOrientation(1));
    EXPECT_FALSE(InfoViewController::shouldAutorotateToInterfaceOrientation(3));
}

}  // namespace
}  // namespace pucklane::test
