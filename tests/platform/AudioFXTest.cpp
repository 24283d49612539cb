#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "HeadlessFixture.h"
#include "platform/AudioDevice.h"
#include "platform/AudioFX.h"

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

}  // namespace
}  // namespace pucklane
