/*
 * Checks the view tree on its own and then on a headless screen. Bare views show how frame, bounds
 * and centre follow one another, who owns a child before and after it is removed, and how tags are
 * looked up. The later tests share a nested layout with a scrolled view in the middle, so that
 * coordinate conversion and hit testing have to account for frames and the scroll offset together.
 */
#include <gtest/gtest.h>

#include "HeadlessFixture.h"
#include "platform/Label.h"
#include "platform/ScrollView.h"
#include "platform/Switch.h"

namespace pucklane {
namespace {

// The centre is the origin plus half the size: 10 + 17.625 and 20 + 8.8125. The sizes have exact
// binary fractions, so comparing floats for equality holds.
TEST(ViewTest, FrameBoundsAndCentreStayInStep) {
    View v(Rect(10.0f, 20.0f, 35.25f, 17.625f));
    EXPECT_EQ(v.bounds(), Rect(0.0f, 0.0f, 35.25f, 17.625f));
    EXPECT_EQ(v.center(), (Point{27.625f, 28.8125f}));
    v.setCenter({100.0f, 200.0f});
    EXPECT_EQ(v.frame(), Rect(82.375f, 191.1875f, 35.25f, 17.625f));
    // A new size through the bounds keeps the centre.
    v.setBounds(Rect(0.0f, 0.0f, 70.5f, 70.5f));
    EXPECT_EQ(v.center(), (Point{100.0f, 200.0f}));
    // Half of 70.5 is 35.25, so the origin moves to 100 - 35.25 and 200 - 35.25.
    EXPECT_EQ(v.frame(), Rect(64.75f, 164.75f, 70.5f, 70.5f));
}

TEST(ViewTest, TreeOwnsChildrenAndHandsThemBack) {
    View parent(Rect(0, 0, 100, 100));
    // addSubview() takes ownership and returns a plain pointer of the type passed in, valid while
    // the child lives.
    View* a = parent.addSubview(std::make_unique<View>());
    Label* b = parent.addSubview(std::make_unique<Label>());
    View* c = parent.addSubview(std::make_unique<View>());
    EXPECT_EQ(a->superview(), &parent);
    // A null child is refused with null and adds no entry, so the count below is 3.
    EXPECT_EQ(parent.addSubview(std::unique_ptr<View>()), nullptr);
    ASSERT_EQ(parent.subviews().size(), 3u);

    // The list runs from back to front: a b c becomes b c a, and then c b a once c is sent back.
    parent.bringSubviewToFront(a);
    EXPECT_EQ(parent.subviews()[0].get(), b);
    EXPECT_EQ(parent.subviews()[2].get(), a);
    parent.sendSubviewToBack(c);
    EXPECT_EQ(parent.subviews()[0].get(), c);

    // A Ref doesn't keep the view alive: it follows b out of the tree and turns null once the last
    // owner lets go.
    const View::Ref ref = b->ref();
    std::unique_ptr<View> taken = b->removeFromSuperview();
    EXPECT_EQ(taken.get(), b);
    EXPECT_EQ(b->superview(), nullptr);
    EXPECT_EQ(parent.subviews().size(), 2u);
    // With no parent there is nothing to hand back, and taken still owns b.
    EXPECT_EQ(b->removeFromSuperview(), nullptr);
    EXPECT_EQ(ref.get(), b);
    taken.reset();
    EXPECT_EQ(ref.get(), nullptr);
}

TEST(ViewTest, AChildLeavingItsParentAsTheParentGoesIsHarmless) {
    struct Leaver : View {
        // The parent is already going, so it must not hand the child out: an owner returned here
        // would destroy a view whose destructor is running.
        ~Leaver() override { EXPECT_EQ(removeFromSuperview(), nullptr); }
    };
    auto parent = std::make_unique<View>();
    parent->addSubview(std::make_unique<Leaver>());
    // A second child means that one leaves while a sibling is involved too.
    parent->addSubview(std::make_unique<Leaver>());
    parent.reset();
}

TEST(ViewTest, TagsFindDirectChildrenOnly) {
    View root;
    auto sw = std::make_unique<Switch>();
    sw->setTag(10);
    root.addSubview(std::move(sw));
    auto label = std::make_unique<Label>();
    label->setTag(11);
    Label* l = root.addSubview(std::move(label));
    auto grandchild = std::make_unique<View>();
    grandchild->setTag(12);
    l->addSubview(std::move(grandchild));

    EXPECT_NE(root.subviewWithTag<Switch>(10), nullptr);
    // The tag alone isn't enough: the view found must also be of the type asked for.
    EXPECT_EQ(root.subviewWithTag<Label>(10), nullptr);  // wrong kind
    EXPECT_EQ(root.subviewWithTag<Label>(11), l);
    EXPECT_EQ(root.subviewWithTag(12), nullptr);  // not a direct child
}

// Five nested views with known places. At offset 100 the leaf covers 45 to 65 across and 75 to 95
// down in the window, which the points used below rely on.
class ViewTreeTest : public HeadlessFixture {
  protected:
    void SetUp() override {
        HeadlessFixture::SetUp();
        // screen > panel (10,20) > scroll (5,5, offset 0,100) > content > leaf
        panel = screen->addSubview(std::make_unique<View>(Rect(10, 20, 200, 300)));
        scroll = panel->addSubview(std::make_unique<ScrollView>(Rect(5, 5, 150, 200)));
        scroll->setContentSize({150, 1000});
        content = scroll->addSubview(std::make_unique<View>(Rect(0, 0, 150, 1000)));
        leaf = content->addSubview(std::make_unique<View>(Rect(30, 150, 20, 20)));
        scroll->setContentOffset({0, 100});
    }
    View* panel = nullptr;
    ScrollView* scroll = nullptr;
    View* content = nullptr;
    View* leaf = nullptr;
};

TEST_F(ViewTreeTest, PointsConvertThroughFramesAndOffsets) {
    // leaf's origin: 10+5+30 across, 20+5+150-100 down.
    EXPECT_EQ(leaf->convertToWindow({0, 0}), (Point{45, 75}));
    EXPECT_EQ(leaf->convertFromWindow({50, 80}), (Point{5, 5}));
    // Goes by way of the window: {1, 2} in the leaf is {46, 77} there, and less the panel's {10,
    // 20} that is {36, 57}.
    EXPECT_EQ(leaf->convertPoint({1, 2}, panel), (Point{36, 57}));
    EXPECT_EQ(panel->convertPoint({36, 57}, leaf), (Point{1, 2}));
    // A null view stands for the window. Content row 100 is the first one showing, so it lands on
    // the scroll view's own corner.
    EXPECT_EQ(content->convertPoint({0, 100}, nullptr), (Point{15, 25}));
    // A touch holds its point in window coordinates and converts it when asked.
    const Touch touch{{50, 80}, 0.0};
    EXPECT_EQ(touch.locationInView(*leaf), (Point{5, 5}));
    EXPECT_EQ(touch.locationInView(app->window()), (Point{50, 80}));
}

TEST_F(ViewTreeTest, HitTestFindsTheDeepestViewThatTakesTouches) {
    View& w = app->window();
    EXPECT_EQ(w.hitTest({50, 80}), leaf);
    EXPECT_EQ(w.hitTest({20, 80}), content);
    EXPECT_EQ(w.hitTest({12, 22}), panel);  // beside the scroll view
    EXPECT_EQ(w.hitTest({300, 400}), screen);
    // Outside the window there is no view to hit, not even the window itself.
    EXPECT_EQ(w.hitTest({-1, 5}), nullptr);

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // Each change alone must make the leaf pass the touch to the content behind it. An alpha of
    // 0.005 already counts as transparent, though it isn't zero.
    const Case cases[] = {
        {"hidden", [&] { leaf->setHidden(true); }},
        {"transparent", [&] { leaf->setAlpha(0.005f); }},
        {"no interaction", [&] { leaf->setUserInteractionEnabled(false); }},
    };
    for (const Case& c : cases) {
        c.change();
        EXPECT_EQ(w.hitTest({50, 80}), content) << c.what;
        // Undoes all three, so that the next case starts from a leaf that takes touches.
        leaf->setHidden(false);
        leaf->setAlpha(1.0f);
        leaf->setUserInteractionEnabled(true);
    }
    // A parent that takes no touches hides its children from them too.
    content->setUserInteractionEnabled(false);
    EXPECT_EQ(w.hitTest({50, 80}), scroll);
}

TEST_F(ViewTreeTest, LaterSiblingWinsAndOutsideTheParentIsNotHit) {
    // Same frame as the leaf but added later, so it lies in front until the order is changed.
    View* over = content->addSubview(std::make_unique<View>(Rect(30, 150, 20, 20)));
    EXPECT_EQ(app->window().hitTest({50, 80}), over);
    content->bringSubviewToFront(leaf);
    EXPECT_EQ(app->window().hitTest({50, 80}), leaf);
    // Drawn past its parent's edge, a child is not touched there.
    View* sticking = panel->addSubview(std::make_unique<View>(Rect(190, 0, 40, 10)));
    // The child spans 200 to 240 in the window, but the panel ends at 210: 205 hits the child, and
    // 215 falls through to the screen.
    EXPECT_EQ(app->window().hitTest({205, 25}), sticking);
    EXPECT_EQ(app->window().hitTest({215, 25}), screen);
}

}  // namespace
}  // namespace pucklane
