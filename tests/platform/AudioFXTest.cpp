#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "HeadlessFixture.h"
#include "platform/AudioDevice.h"
#include "platform/AudioFX.h"
#include "platform/ToneFX.h"

namespace pucklane {
namespace {

struct FinishCounter final : AudioFXDelegate {
    void audioFXDidFinish(AudioFX&) override { ++finished; }
    int finished = 0;
};

// On SDL's dummy audio driver, which plays (into nothing) in real time.
class AudioFXTest : public HeadlessFixture {
  protected:
    void SetUp() override {
        // Whatever the machine has: these need an output that always opens.
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        HeadlessFixture::SetUp();
    }
    std::string sound(const char* name) { return app->resourceDirectory() + name; }
    // Polls the device until `done` holds or a few seconds have gone.
    template <typename F>
    bool pollUntil(AudioDevice& device, F done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < end) {
            device.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
};

TEST_F(AudioFXTest, PlaysAndTellsItsDelegateWhenDone) {
    AudioDevice& device = app->audio();
    ASSERT_TRUE(device.isOpen());
    AudioFX knock(device, sound("knock.wav"));
    ASSERT_TRUE(knock.isLoaded());
    FinishCounter counter;
    knock.setDelegate(&counter);
    knock.play(0.5f);
    EXPECT_TRUE(knock.isPlaying());
    EXPECT_TRUE(pollUntil(device, [&] { return counter.finished == 1; }));
    EXPECT_FALSE(knock.isPlaying());

    // Played over itself: done once, when the last play ends.
    knock.play();
    knock.play();
    EXPECT_TRUE(pollUntil(device, [&] { return !knock.isPlaying(); }));
    EXPECT_EQ(counter.finished, 2);

    // Silence, and a file that isn't there, play nothing.
    knock.play(0.0f);
    EXPECT_FALSE(knock.isPlaying());
    AudioFX missing(device, sound("no-such.wav"));
    EXPECT_FALSE(missing.isLoaded());
    missing.play();
    EXPECT_FALSE(missing.isPlaying());
}

TEST_F(AudioFXTest, AOneShotGoesOnItsOwnAndIsReleased) {
    AudioDevice& device = app->audio();
    ASSERT_TRUE(device.isOpen());
    AudioFX::playOnce(device, sound("chime.wav"));
    EXPECT_EQ(device.oneShotCount(), 1u);
    EXPECT_TRUE(pollUntil(device, [&] { return device.oneShotCount() == 0; }));
    AudioFX::playOnce(device, sound("no-such.wav"));
    EXPECT_EQ(device.oneShotCount(), 0u);
}

// The samples of a tone's WAV: its pitch by zero crossings, its place by
// each side's loudness.
struct Heard {
    double hz;
    double left;
    double right;
};
Heard hear(const std::vector<std::uint8_t>& wav) {
    const std::size_t frames = (wav.size() - 44) / 4;
    auto at = [&](std::size_t frame, int side) {
        const std::size_t i = 44 + frame * 4 + static_cast<std::size_t>(side) * 2;
        return static_cast<double>(static_cast<std::int16_t>(wav[i] | (wav[i + 1] << 8)));
    };
    double l = 0.0, r = 0.0;
    int crossings = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        l += at(f, 0) * at(f, 0);
        r += at(f, 1) * at(f, 1);
        const double mid = at(f, 0) + at(f, 1);
        if (f > 0 && (mid > 0.0) != (at(f - 1, 0) + at(f - 1, 1) > 0.0)) ++crossings;
    }
    const double seconds = static_cast<double>(frames) / ToneFX::kRate;
    const double n = static_cast<double>(frames);
    return {crossings / 2.0 / seconds, std::sqrt(l / n), std::sqrt(r / n)};
}

TEST(ToneFXTest, PitchAndPlaceAreTheNotesAndThePan) {
    const struct {
        double hz;
        float pan;
    } cases[] = {{220.0, -1.0f}, {440.0, 0.0f}, {880.0, 0.5f}, {660.0, 1.0f}};
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> wav = ToneFX::wav({{c.hz, 0.2}}, c.pan);
        ASSERT_GT(wav.size(), 44u);
        EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
        const Heard h = hear(wav);
        EXPECT_NEAR(h.hz, c.hz, c.hz * 0.03) << c.hz;
        // Equal power: the sides' squares sum the same wherever it is.
        const double p = (static_cast<double>(c.pan) + 1.0) * 0.25 * 3.14159265358979;
        const double total = std::hypot(h.left, h.right);
        EXPECT_NEAR(h.left / total, std::cos(p), 0.01) << c.pan;
        EXPECT_NEAR(h.right / total, std::sin(p), 0.01) << c.pan;
    }
}

TEST_F(AudioFXTest, ATonePlaysOnceFromMemory) {
    AudioDevice& device = app->audio();
    ASSERT_TRUE(device.isOpen());
    ToneFX::play(device, {{440.0, 0.05}, {0.0, 0.02}, {660.0, 0.05}}, 0.3f, 0.5f);
    EXPECT_EQ(device.oneShotCount(), 1u);
    EXPECT_TRUE(pollUntil(device, [&] { return device.oneShotCount() == 0; }));
}

}  // namespace
}  // namespace pucklane
