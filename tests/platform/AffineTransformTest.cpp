#include <gtest/gtest.h>

#include "platform/AffineTransform.h"

namespace pucklane {
namespace {

// The board view's mapping: 235 points a board unit, a 20-point margin.
const AffineTransform kBoard{235.0f, 0.0f, 0.0f, 235.0f, 20.0f, 20.0f};

TEST(AffineTransformTest, InverseOfScaleAndTranslationIsComputedInSinglePrecision) {
    const AffineTransform inv = kBoard.inverted();
    EXPECT_EQ(inv.a, 1.0f / 235.0f);
    EXPECT_EQ(inv.d, 1.0f / 235.0f);
    EXPECT_EQ(inv.b, 0.0f);
    EXPECT_EQ(inv.c, 0.0f);
    EXPECT_EQ(inv.tx, -20.0f / 235.0f);
    EXPECT_EQ(inv.ty, -20.0f / 235.0f);
    const Point p = inv.apply(kBoard.apply({0.5f, 3.6f}));
    EXPECT_NEAR(p.x, 0.5f, 1e-6f);
    EXPECT_NEAR(p.y, 3.6f, 1e-6f);
}

TEST(AffineTransformTest, InverseUndoesAGeneralTransform) {
    const AffineTransform t{2.0f, 1.0f, -1.0f, 3.0f, 5.0f, -7.0f};
    ASSERT_TRUE(t.isInvertible());
    const AffineTransform inv = t.inverted();
    for (const Point p : {Point{0.0f, 0.0f}, Point{1.5f, -2.0f}, Point{-30.0f, 12.25f}}) {
        const Point back = inv.apply(t.apply(p));
        EXPECT_NEAR(back.x, p.x, 1e-4f);
        EXPECT_NEAR(back.y, p.y, 1e-4f);
    }
}

TEST(AffineTransformTest, SingularTransformIsReturnedUnchanged) {
    const AffineTransform flat{1.0f, 2.0f, 2.0f, 4.0f, 3.0f, 3.0f};
    EXPECT_FALSE(flat.isInvertible());
    EXPECT_EQ(flat.inverted(), flat);
    EXPECT_EQ(AffineTransform::scale(0.0f, 1.0f).inverted(), AffineTransform::scale(0.0f, 1.0f));
}

TEST(AffineTransformTest, PointIsMappedInDoubleAndRoundedOnce) {
    // 20 + 235 * 0.12f: one rounding of the double result gives 48.2000008;
    // rounding after the product too would give 48.1999969.
    EXPECT_EQ(kBoard.apply({0.0f, 0.12f}).y, 48.2000008f);
    EXPECT_NE(48.2000008f, 48.1999969f);
    // The zone line at 0.3 units lands on the half point.
    EXPECT_EQ(kBoard.apply({0.0f, 0.3f}).y, 90.5f);
}

TEST(AffineTransformTest, RectangleMapsToTheBoxAroundItsCorners) {
    struct Case {
        AffineTransform t;
        Rect in;
        Rect out;
    };
    const Case cases[] = {
        {kBoard, Rect(0.0f, 0.0f, 0.15f, 0.15f), Rect(20.0f, 20.0f, 35.25f, 35.25f)},
        {kBoard, Rect(0.0f, 0.6f, 1.0f, 0.0f), Rect(20.0f, 161.0f, 235.0f, 0.0f)},
        // A quarter turn: (x, y) -> (-y, x).
        {AffineTransform{0.0f, 1.0f, -1.0f, 0.0f, 0.0f, 0.0f}, Rect(1.0f, 2.0f, 3.0f, 4.0f),
         Rect(-6.0f, 1.0f, 4.0f, 3.0f)},
        // A negative size counts from the other corner.
        {AffineTransform::identity(), Rect(4.0f, 4.0f, -2.0f, -3.0f), Rect(2.0f, 1.0f, 2.0f, 3.0f)},
        {AffineTransform::scale(-2.0f, 1.0f), Rect(1.0f, 0.0f, 1.0f, 1.0f),
         Rect(-4.0f, 0.0f, 2.0f, 1.0f)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.t.applyToRect(c.in), c.out) << c.in.origin.x << "," << c.in.origin.y << " "
                                                << c.in.size.width << "x" << c.in.size.height;
    }
}

}  // namespace
}  // namespace pucklane
