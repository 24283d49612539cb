#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HeadlessApplication.h"
#include "platform/Alert.h"
#include "platform/Application.h"
#include "platform/Label.h"
#include "platform/SegmentedControl.h"
#include "platform/Slider.h"
#include "platform/Switch.h"
#include "platform/Window.h"
#include "record/GameInfo.h"
#include "views/InfoViewController.h"
#include "views/SettingsList.h"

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

void eachLabel(View& v, const std::function<void(Label&)>& f) {
    if (auto* label = dynamic_cast<Label*>(&v)) f(*label);
    for (const auto& child : v.subviews()) eachLabel(*child, f);
}

class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        app = makeHeadlessApplication();
        ASSERT_TRUE(app->isReady());
        gi = GameInfo::withDefaults();
        controller = std::make_unique<InfoViewController>(*gi, [this](View&) { ++flips; });
    }
    void show() { app->window().addSubview(controller->takeView()); }
    template <class T>
    T& control(int tag) {
        T* c = dynamic_cast<T*>(controller->controlWithTag(tag));
        EXPECT_NE(c, nullptr) << tag;
        return *c;
    }
    void tap(View& v) {
        // Scrolled into sight first, as a person would.
        if (v.isDescendantOf(controller->list())) {
            controller->list()->scrollToShow(v.convertPoint(Point{0, 0}, controller->list()),
                                             v.bounds().size);
        }
        const Point p =
            v.convertToWindow(Point{v.bounds().size.width / 2, v.bounds().size.height / 2});
        app->touchDown(p, clock);
        app->touchUp(p, clock += 0.1);
        clock += 0.1;
    }

    bool shows(const std::string& text) {
        bool found = false;
        eachLabel(*controller->view(), [&](Label& l) { found = found || l.text() == text; });
        return found;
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
    EXPECT_EQ(control<SegmentedControl>(tagOf("gamePoints")).frame().size.height, 44.0f);
    EXPECT_FALSE(control<Switch>(tagOf("bumpers")).isOn());
    EXPECT_TRUE(control<Switch>(tagOf("soundOn")).isOn());
    EXPECT_FALSE(control<Switch>(tagOf("vibration")).isOn());
    EXPECT_FALSE(control<Switch>(tagOf("reduceMotion")).isOn());
    EXPECT_FALSE(control<Switch>(tagOf("largerText")).isOn());
    // Each slider says its value.
    EXPECT_TRUE(shows("0.30"));  // skill
    EXPECT_TRUE(shows("1.00"));  // friction
    EXPECT_TRUE(shows("0.90"));  // bounciness
    EXPECT_TRUE(shows("6.00 long"));
    eachLabel(*controller->view(), [](Label& label) {
        EXPECT_EQ(label.font(), label.tag() == 0 ? Font::boldSystem(16) : Font::system(14))
            << label.text();
        EXPECT_FALSE(label.tag() >= 10 && label.tag() <= 21) << label.text();
    });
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
    for (const char* key : {"vibration", "reduceMotion", "largerText", "aiChampion"}) {
        tap(control<Switch>(tagOf(key)));
        EXPECT_TRUE(gi->flag(fieldOf(key))) << key;
    }

    auto& segments = control<SegmentedControl>(tagOf("gamePoints"));
    controller->list()->scrollToShow(segments.convertPoint(Point{0, 0}, controller->list()),
                                     segments.bounds().size);
    const Point left = segments.convertToWindow({segments.bounds().size.width * 0.25f, 10});
    app->touchDown(left, clock);
    app->touchUp(left, clock += 0.1);
    EXPECT_EQ(gi->gamePoints(), 11);

    // Each slider writes its own field.
    for (const char* key : {"aiDifficulty", "friction", "elasticity", "boardHeight"}) {
        auto& slider = control<Slider>(tagOf(key));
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

// On the screen, New game asks first: Cancel (and Return or Escape, the
// first button) keeps the match; "New game" starts the new one.
TEST_F(SettingsTest, NewGameAsksFirst) {
    gi->setBlueScore(9);
    show();
    controller->newgamePressed(*controller->view());
    ASSERT_EQ(app->alertCount(), 1u);
    app->pressKey(Key::Escape);
    app->advanceTime(0.01);
    EXPECT_EQ(app->alertCount(), 0u);
    EXPECT_EQ(gi->blueScore(), 9);
    EXPECT_EQ(flips, 0);
    controller->newgamePressed(*controller->view());
    Alert* asked = nullptr;
    for (Alert::Id id = 1; id < 100 && asked == nullptr; ++id) asked = app->alert(id);
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->buttonTitles(), (std::vector<std::string>{"Cancel", "New game"}));
    asked->pressButton(1);
    EXPECT_EQ(gi->blueScore(), 0);
    EXPECT_EQ(flips, 1);
}

// Every control, by the keyboard alone: Tab reaches each in the list's
// order, scrolled into sight, Space and the arrows work it, Escape leaves.
TEST_F(SettingsTest, EveryControlByTheKeyboard) {
    show();
    bool escaped = false;
    app->setEscapeAction([&] { escaped = true; });
    std::vector<int> reached;
    for (int i = 0; i < 20; ++i) {
        app->pressKey(Key::Tab);
        View* v = app->focusedView();
        ASSERT_NE(v, nullptr);
        // In sight: inside the list's window onto its content, or outside the list.
        const Rect r = v->convertRectToWindow(v->bounds());
        const Rect shown = controller->list()->convertRectToWindow(controller->list()->bounds());
        if (v->isDescendantOf(controller->list())) {
            EXPECT_GE(r.minY(), shown.minY() - 0.5f) << v->tag();
            EXPECT_LE(r.maxY(), shown.maxY() + 0.5f) << v->tag();
        }
        if (!reached.empty() && v->tag() == reached.front()) break;
        reached.push_back(v->tag());
    }
    // The match's own settings first, every setting, then the two buttons.
    ASSERT_GE(reached.size(), 14u);
    EXPECT_EQ(reached.front(), tagOf("isBlueComputer"));
    for (const SettingField& f : GameInfo::settingFields()) {
        EXPECT_NE(std::find(reached.begin(), reached.end(), f.tag), reached.end()) << f.key;
    }
    app->setFocus(&control<Switch>(tagOf("bumpers")));
    app->pressKey(Key::Space);
    EXPECT_TRUE(gi->bumpers());
    app->setFocus(&control<Slider>(tagOf("aiDifficulty")));
    app->pressKey(Key::Right);
    EXPECT_FLOAT_EQ(static_cast<float>(gi->aiDifficulty()), 0.35f);
    EXPECT_TRUE(shows("0.35"));
    app->setFocus(&control<SegmentedControl>(tagOf("gamePoints")));
    app->pressKey(Key::Left);
    EXPECT_EQ(gi->gamePoints(), 11);
    app->pressKey(Key::Escape);
    EXPECT_TRUE(escaped);
}

// Other parts slot their sections in after the screen's own.
TEST_F(SettingsTest, AddedSectionsFollowTheScreensOwn) {
    controller = std::make_unique<InfoViewController>(*gi, [](View&) {});
    controller->addSectionBuilder([](SettingsList& list) {
        list.addSection("Elsewhere")->addPanel(std::make_unique<View>(Rect(0, 0, 10, 120)));
    });
    const auto& sections = controller->view()->subviews();
    (void)sections;
    const auto& inList = controller->list()->subviews();
    ASSERT_EQ(inList.size(), 5u);
    auto* last = dynamic_cast<SettingsSection*>(inList.back().get());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->heading()->text(), "Elsewhere");
    EXPECT_EQ(last->frame().size.height, 36.0f + 120.0f);
    EXPECT_GE(controller->list()->contentSize().height, last->frame().maxY());
}

}  // namespace
}  // namespace pucklane::test
