#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "BoardTestAccess.h"
#include "GameScreenFixture.h"
#include "views/AimSound.h"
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
        ASSERT_TRUE(board().animatingPucks());
        for (int i = 0; i < 1000 && board().match().puckNum() == 0; ++i) app->advanceTime(0.02);
        ASSERT_EQ(board().match().puckNum(), 1);
    }
    RecordingSink sink;
};

TEST_F(SoundCuesTest, AStrikeKnocksAsLoudAsThePucksMet) {
    gi->setVibration(true);
    throwIntoRestingPuck(4.0);
    const float hard = sink.loudest(Cue::Knock);
    EXPECT_EQ(sink.count(Cue::Knock), 1);
    EXPECT_EQ(sink.buzzes.size(), 1u);
    EXPECT_GT(sink.count(Cue::Slide), 2);  // while sliding, not every tick
    EXPECT_LT(sink.count(Cue::Slide), 40);

    sink.played.clear();
    throwIntoRestingPuck(3.0);
    EXPECT_EQ(sink.count(Cue::Knock), 1);
    EXPECT_LT(sink.loudest(Cue::Knock), hard);
    EXPECT_GT(sink.loudest(Cue::Knock), 0.0f);
}

// Sound and Vibration each on their own.
TEST_F(SoundCuesTest, SoundAndVibrationSwitchApart) {
    struct Case {
        bool sound, vibration;
    } cases[] = {{false, false}, {false, true}, {true, false}};
    for (const Case& c : cases) {
        gi->setSoundOn(c.sound);
        gi->setVibration(c.vibration);
        sink.played.clear();
        sink.buzzes.clear();
        throwIntoRestingPuck(4.0);
        EXPECT_EQ(sink.played.empty(), !c.sound) << c.sound << c.vibration;
        EXPECT_EQ(sink.buzzes.size(), c.vibration ? 1u : 0u) << c.sound << c.vibration;
    }
}

TEST_F(SoundCuesTest, BumpersAndTheEdgeAndTheRoundsEnd) {
    gi->setBumpers(true);
    build();
    screen->setCueSink(&sink);
    board().dragPuck({0.5f, 5.6f});
    board().throwPuck({4.0f, -3.0f});  // off the right bumper
    for (int i = 0; i < 1000 && board().match().puckNum() == 0; ++i) app->advanceTime(0.02);
    EXPECT_GE(sink.count(Cue::Bump), 1);

    gi->setBumpers(false);
    gi->resetMatch();
    gi->setCurrentPuck(6);  // played up to the seventh: the round's last throw is next
    build();
    screen->setCueSink(&sink);
    sink.played.clear();
    board().dragPuck({0.5f, 5.6f});
    board().throwPuck({4.0f, -3.0f});  // off the right edge
    ASSERT_EQ(board().match().puckNum(), 7);
    for (int i = 0; i < 2000 && board().match().puckNum() == 7; ++i) app->advanceTime(0.02);
    EXPECT_EQ(sink.count(Cue::Drop), 1);
    EXPECT_EQ(sink.count(Cue::RoundChime), 1);
}

}  // namespace
}  // namespace pucklane::test

namespace pucklane::test {
namespace {

struct ToneSink final : CueSink {
    struct Played {
        std::vector<Tone> tones;
        float pan;
    };
    void play(Cue, float) override {}
    void vibrate(int) override {}
    void playTones(const std::vector<Tone>& tones, float pan, float) override {
        played.push_back({tones, pan});
    }
    std::vector<Played> played;
};

// "Aim by sound" on the game screen: the keys' throw sounds as it is set,
// and the thrown puck's rest says where it lies.
class AimSoundTest : public GameScreenFixture {
  protected:
    void SetUp() override {
        GameScreenFixture::SetUp();
        gi->controls().setAimBySound(true);
        build();
        screen->setCueSink(&sink);
    }
    ToneSink sink;
};

TEST_F(AimSoundTest, PitchFollowsTheStrengthAndPlaceTheAim) {
    app->pressKey(Key::Up);  // 50
    app->pressKey(Key::Up);  // 52
    app->pressKey(Key::Down);
    app->pressKey(Key::Down);  // 48
    app->pressKey(Key::Right);
    app->pressKey(Key::Left);
    app->pressKey(Key::Left);
    ASSERT_EQ(sink.played.size(), 7u);
    auto hz = [&](std::size_t i) { return sink.played[i].tones.at(0).hz; };
    EXPECT_LT(hz(0), hz(1));
    EXPECT_GT(hz(1), hz(2));
    EXPECT_GT(hz(2), hz(3));
    EXPECT_EQ(hz(4), hz(3));  // aiming keeps the pitch
    EXPECT_EQ(sink.played[3].pan, 0.0f);
    EXPECT_GT(sink.played[4].pan, 0.0f);
    EXPECT_EQ(sink.played[5].pan, 0.0f);
    EXPECT_LT(sink.played[6].pan, 0.0f);
    // Two octaves from none to full, and the pan to either side at the most aim.
    EXPECT_DOUBLE_EQ(AimSound::toneFor(1.0).hz, 4.0 * AimSound::toneFor(0.0).hz);
    EXPECT_EQ(AimSound::panFor(0.2, 0.2), 1.0f);
    EXPECT_EQ(AimSound::panFor(-0.5, 0.2), -1.0f);

    // A held Space sounds the meter as it fills, higher as it rises.
    app->pressKey(Key::Space);  // a strength is set: thrown at once
    EXPECT_TRUE(board().animatingPucks());
    for (int i = 0; i < 1000 && board().match().puckNum() == 0; ++i) app->advanceTime(0.02);
    ASSERT_EQ(sink.played.size(), 8u);  // the rest's
    const std::size_t before = sink.played.size();
    app->pressKey(Key::Space);
    app->advanceTime(0.7);
    ASSERT_GE(sink.played.size(), before + 3);
    EXPECT_LT(sink.played[before].tones.at(0).hz, sink.played.back().tones.at(0).hz);
    app->releaseKey(Key::Space);

    // Off: nothing.
    gi->controls().setAimBySound(false);
    const std::size_t heard = sink.played.size();
    app->pressKey(Key::Up);
    EXPECT_EQ(sink.played.size(), heard);
}

TEST_F(AimSoundTest, TheRestSaysTheZoneThePuckLiesIn) {
    // A pip a point, and a sound apart for short and off.
    for (int points = 1; points <= 4; ++points) {
        int pips = 0;
        for (const Tone& t : AimSound::tonesFor(static_cast<AimSound::Rest>(points - 1)))
            pips += t.hz > 0.0;
        EXPECT_EQ(pips, points);
    }
    EXPECT_NE(AimSound::tonesFor(AimSound::Rest::Short).front().hz,
              AimSound::tonesFor(AimSound::Rest::Off).front().hz);

    // A throw to rest at y 0.4 (the 2 zone), straight up the middle.
    const float y0 = board().activePuck().getLocation().y;
    const double reach = static_cast<double>(y0) - 0.4;
    board().throwPuck(
        {0.0f, static_cast<float>(-std::sqrt(2.0 * board().match().friction() * reach))});
    for (int i = 0; i < 1000 && board().match().puckNum() == 0; ++i) app->advanceTime(0.02);
    ASSERT_FALSE(sink.played.empty());
    const ToneSink::Played& rest = sink.played.back();
    EXPECT_EQ(rest.tones.size(), AimSound::tonesFor(AimSound::Rest::Zone2).size());
    EXPECT_NEAR(rest.pan, 0.0f, 0.05f);
}

}  // namespace
}  // namespace pucklane::test
