#include <gtest/gtest.h>

#include <optional>

#include "platform/FramePacer.h"

namespace pucklane {
namespace {

// How long the loop sleeps between passes: never spinning when idle or
// hidden, never sleeping through a timer, paced by the display while
// something moves.
TEST(FramePacerTest, SleepsUntilTheNextThingToDo) {
    const FramePacer::Output shown{1.0 / 60.0, false, true};
    const FramePacer::Output vsynced{1.0 / 60.0, true, true};
    const FramePacer::Output hidden{1.0 / 60.0, false, false};
    FramePacer idle;
    idle.frameDrawn(100.0);
    const struct {
        const char* what;
        bool animating;
        FramePacer::Output output;
        std::optional<double> deadline;
        double wait;
    } cases[] = {
        {"idle: until the keep-alive frame", false, shown, std::nullopt, 5.0},
        {"idle: until the next timer", false, shown, 100.02, 0.02},
        {"a timer already due: not at all", false, shown, 99.0, 0.0},
        {"hidden: no faster than the keep-alive", false, hidden, std::nullopt, 5.0},
        {"animating: the rest of the refresh interval", true, shown, std::nullopt, 1.0 / 60.0},
        {"animating with vsync: the present waited already", true, vsynced, std::nullopt,
         1.0 / 60.0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(idle.waitTime(100.0, 100.0, c.animating, c.output, c.deadline), c.wait, 1e-9)
            << c.what;
    }
    // With vsync, a pass that took half the interval has been paced by the
    // present: go straight on.
    EXPECT_EQ(idle.waitTime(100.01, 100.0, true, vsynced, std::nullopt), 0.0);
    // A change on screen is drawn on the next pass, and then it is idle again.
    idle.invalidate();
    EXPECT_TRUE(idle.frameDue(100.001, false));
    idle.frameDrawn(100.001);
    EXPECT_FALSE(idle.frameDue(104.0, false));
    EXPECT_TRUE(idle.frameDue(105.01, false));
}

}  // namespace
}  // namespace pucklane
