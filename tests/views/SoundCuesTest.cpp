/*
 * Checks which sounds and vibrations a throw causes, and how loud they are. A recording sink takes
 * the place of the real player on a full game screen; each test builds the screen, attaches the
 * sink, throws, and steps time until the puck number moves on. The counts and volumes in the sink
 * are then compared with what happened on the board.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BoardTestAccess.h"
#include "GameScreenFixture.h"
#include "views/CueSink.h"

namespace pucklane::test {
namespace {

struct RecordingSink final : CueSink {
    struct Played {
        Cue cue;
        float volume;
    };
    void play(Cue cue, float volume) override { played.push_back({cue, volume}); }
    void vibrate(int milliseconds) override { buzzes.push_back(milliseconds); }
    int count(Cue cue) const {
        int n = 0;
        for (const Played& p : played) n += p.cue == cue ? 1 : 0;
        return n;
    }
    // Gives 0 when the cue was never played, so a result above 0 also proves that it was.
    float loudest(Cue cue) const {
        float v = 0.0f;
        for (const Played& p : played) v = p.cue == cue && p.volume > v ? p.volume : v;
        return v;
    }
    std::vector<Played> played;
    std::vector<int> buzzes;
};

// Blue throws straight at a red puck resting in its lane, on the real game
// screen, and the sounds of the throw reach the sink.
class SoundCuesTest : public GameScreenFixture {
  protected:
    // The speed is turned negative because the throw runs from y 5.6 up to the red puck at y 3.0.
    // Both have x 0.5, so they meet head on.
    void throwIntoRestingPuck(double speed) {
        gi->resetMatch();
        build();
        screen->setCueSink(&sink);
        Puck& red = puck(4);
        red.setStatus(PuckStatus::InPlay);
        red.setLocation({0.5f, 3.0f});
        red.setVelocity({0.0f, 0.0f});
        board().dragPuck({0.5f, 5.6f});
        board().throwPuck({0.0f, static_cast<float>(-speed)});
        // Stops here if the throw was refused, before time is spent waiting for it.
        ASSERT_TRUE(BoardTestAccess::animatingPucks(board()));
        for (int i = 0; i < 1000 && board().puckNum() == 0; ++i) app->advanceTime(0.02);
        ASSERT_EQ(board().puckNum(), 1);
    }
    RecordingSink sink;
};

TEST_F(SoundCuesTest, AStrikeKnocksAsLoudAsThePucksMet) {
    throwIntoRestingPuck(4.0);
    const float hard = sink.loudest(Cue::Knock);
    EXPECT_EQ(sink.count(Cue::Knock), 1);
    EXPECT_EQ(sink.buzzes.size(), 1u);
    EXPECT_GT(sink.count(Cue::Slide), 2);  // while sliding, not every tick
    EXPECT_LT(sink.count(Cue::Slide), 40);

    // Clears the first throw's cues so that the count and volume below belong to the slower one;
    // its loudest knock is kept in `hard`.
    sink.played.clear();
    throwIntoRestingPuck(3.0);
    EXPECT_EQ(sink.count(Cue::Knock), 1);
    EXPECT_LT(sink.loudest(Cue::Knock), hard);
    EXPECT_GT(sink.loudest(Cue::Knock), 0.0f);
}

TEST_F(SoundCuesTest, SoundSwitchedOffPlaysNothing) {
    gi->setSoundOn(false);
    throwIntoRestingPuck(4.0);
    EXPECT_TRUE(sink.played.empty());
    EXPECT_TRUE(sink.buzzes.empty());
}

TEST_F(SoundCuesTest, BumpersAndTheEdgeAndTheRoundsEnd) {
    gi->setBumpers(true);
    build();
    screen->setCueSink(&sink);
    board().dragPuck({0.5f, 5.6f});
    board().throwPuck({4.0f, -3.0f});  // off the right bumper
    for (int i = 0; i < 1000 && board().puckNum() == 0; ++i) app->advanceTime(0.02);
    EXPECT_GE(sink.count(Cue::Bump), 1);

    gi->setBumpers(false);
    gi->resetMatch();
    gi->setCurrentPuck(6);  // played up to the seventh: the round's last throw is next
    build();
    screen->setCueSink(&sink);
    // The sink still holds the first throw's cues, and the exact counts below must come from this
    // throw alone.
    sink.played.clear();
    board().dragPuck({0.5f, 5.6f});
    board().throwPuck({4.0f, -3.0f});  // off the right edge
    ASSERT_EQ(board().puckNum(), 7);
    // The throw made the number 7, and the loop runs until the round's end changes it.
    for (int i = 0; i < 2000 && board().puckNum() == 7; ++i) app->advanceTime(0.02);
    EXPECT_EQ(sink.count(Cue::Drop), 1);
    EXPECT_EQ(sink.count(Cue::RoundChime), 1);
}

}  // namespace
}  // namespace pucklane::test
