#include <gtest/gtest.h>

#include <cmath>

#include "HeadlessFixture.h"
#include "platform/Button.h"
#include "platform/InfoButton.h"
#include "platform/SegmentedControl.h"
#include "platform/Slider.h"
#include "platform/Switch.h"

namespace pucklane {
namespace {

class ControlsTest : public HeadlessFixture {
  protected:
    // Counts the actions a control sends and checks the sender.
    template <class T>
    T* add(std::unique_ptr<T> control) {
        T* c = screen->addSubview(std::move(control));
        c->setAction([this, c](View& sender) {
            EXPECT_EQ(&sender, c);
            ++actions;
        });
        return c;
    }
    int actions = 0;
};

TEST_F(ControlsTest, SwitchTogglesOnATapAndFollowsADrag) {
    Switch* sw = add(std::make_unique<Switch>(Rect(100, 100, 51, 31)));
    sw->setOn(true);
    EXPECT_EQ(actions, 0);  // set by the program: no action

    tap({120, 115});
    EXPECT_FALSE(sw->isOn());
    tap({120, 115});
    EXPECT_TRUE(sw->isOn());
    EXPECT_EQ(actions, 2);

    // A tap let go far away changes nothing.
    app->touchDown({120, 115}, 1.0);
    app->touchUp({120, 300}, 1.1);
    EXPECT_TRUE(sw->isOn());

    // Dragged to a side, it takes that side: an action only on a change.
    drag({140, 115}, {105, 115});
    EXPECT_FALSE(sw->isOn());
    drag({140, 115}, {105, 115});
    EXPECT_FALSE(sw->isOn());
    EXPECT_EQ(actions, 3);
    drag({105, 115}, {148, 115});
    EXPECT_TRUE(sw->isOn());
    EXPECT_EQ(actions, 4);
}

TEST_F(ControlsTest, SliderValueFollowsTheThumbAndStaysInRange) {
    // 228 wide with a 28-point thumb: 200 points of travel from x 14 to 214.
    Slider* slider = add(std::make_unique<Slider>(Rect(40, 100, 228, 28)));
    slider->setValue(0.25f);
    EXPECT_EQ(slider->thumbCenterX(), 64.0f);
    EXPECT_EQ(actions, 0);

    // Grabbed 3 points off the thumb's centre, moved 100 points right.
    drag({40 + 64 + 3, 114}, {40 + 164 + 3, 114});
    EXPECT_FLOAT_EQ(slider->value(), 0.75f);
    EXPECT_EQ(actions, 4);

    // Past the end: clamped, and no action once it stops changing.
    actions = 0;
    drag({40 + 164, 114}, {400, 114});
    EXPECT_EQ(slider->value(), 1.0f);
    drag({40 + 214, 114}, {0, 114});
    EXPECT_EQ(slider->value(), 0.0f);

    // A touch on the track away from the thumb jumps it there.
    tap({40 + 114, 114});
    EXPECT_FLOAT_EQ(slider->value(), 0.5f);

    for (const float bad : {-3.0f, 7.0f, std::nanf("")}) {
        slider->setValue(bad);
        EXPECT_GE(slider->value(), 0.0f);
        EXPECT_LE(slider->value(), 1.0f);
    }
}

TEST_F(ControlsTest, SegmentedControlSelectsTheSegmentTapped) {
    auto control = std::make_unique<SegmentedControl>(Rect(100, 100, 120, 30),
                                                      std::vector<std::string>{"11", "21"});
    SegmentedControl* points = add(std::move(control));
    EXPECT_EQ(points->selectedSegment(), -1);
    points->setSelectedSegment(1);
    EXPECT_EQ(actions, 0);

    tap({130, 115});
    EXPECT_EQ(points->selectedSegment(), 0);
    tap({130, 115});  // already selected: no action
    tap({200, 115});
    EXPECT_EQ(points->selectedSegment(), 1);
    EXPECT_EQ(actions, 2);

    for (const int bad : {2, -5, 100}) {
        points->setSelectedSegment(bad);
        EXPECT_EQ(points->selectedSegment(), -1) << bad;
    }
    EXPECT_EQ(points->titleForSegment(1), "21");
    EXPECT_EQ(points->titleForSegment(2), "");
}

TEST_F(ControlsTest, ButtonsActOnTouchUpInside) {
    Button* button = add(std::make_unique<Button>(Rect(100, 100, 100, 40), "Resume"));
    tap({150, 120});
    EXPECT_EQ(actions, 1);
    // Let go a little outside still counts; far away doesn't.
    app->touchDown({150, 120}, 1.0);
    EXPECT_TRUE(button->isHighlighted());
    app->touchMove({150, 150}, 1.1);
    app->touchUp({150, 150}, 1.2);
    app->touchDown({150, 120}, 2.0);
    app->touchMove({150, 400}, 2.1);
    EXPECT_FALSE(button->isHighlighted());
    app->touchUp({150, 400}, 2.2);
    EXPECT_EQ(actions, 2);

    // The small info button takes touches a little beyond its disc.
    add(std::make_unique<InfoButton>(Rect(4, 4, 20, 20)));
    tap({1, 30});
    EXPECT_EQ(actions, 3);
}

}  // namespace
}  // namespace pucklane
