#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HeadlessApplication.h"
#include "app/PucklaneAppDelegate.h"
#include "platform/Application.h"
#include "platform/SpeechService.h"
#include "record/GameInfo.h"
#include "record/SavedGameFile.h"
#include "tests/record/TempDir.h"
#include "views/Announcer.h"
#include "views/MainView.h"

extern char** environ;

namespace pucklane::test {
namespace {

using Clock = std::chrono::steady_clock;

// The stand-in speech service (ssip_stub.py) on a socket in a folder of
// the test's, for as long as the object lives.
class StubService {
  public:
    StubService(const TempDir& dir, bool mute)
        : socket_(dir.file("speechd.sock")), log_(dir.file("spoken.log")) {
        std::vector<std::string> args = {"python3", PUCKLANE_SSIP_STUB, socket_, log_};
        if (mute) args.emplace_back("--mute");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "python3", nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    }
    ~StubService() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Listening, within 10 s.
    bool ready() const {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < deadline) {
            if (std::filesystem::exists(socket_)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::string address() const { return "unix_socket:" + socket_; }
    // Every message spoken so far, as the stub wrote them (JSON strings).
    std::vector<std::string> spoken() const {
        std::vector<std::string> lines;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Waits up to 5 s for `count` messages.
    std::vector<std::string> waitFor(std::size_t count) const {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        std::vector<std::string> lines = spoken();
        while (lines.size() < count && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            lines = spoken();
        }
        return lines;
    }

  private:
    std::string socket_;
    std::string log_;
    pid_t pid_ = -1;
};

// A sentence as the stub logs it: a JSON string (the game's sentences
// have no characters JSON escapes but these).
std::string json(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

class SpeechTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!SpeechService::isBuiltIn()) GTEST_SKIP() << "built without libspeechd";
        app = makeHeadlessApplication();
        ASSERT_TRUE(app->isReady());
    }
    void TearDown() override {
        delegate.reset();
        app.reset();
        unsetenv("SPEECHD_ADDRESS");
    }
    // A seeded match between two computers, to 11, with "Speak the match" as given.
    void launch(bool speak) {
        GameInfo record;
        record.setIsBlueComputer(true);
        record.setIsRedComputer(true);
        record.setGamePoints(11);
        record.setSpeakMatch(speak);
        const SavedGameFile file(dir.file(SavedGameFile::kFileName));
        ASSERT_TRUE(file.write(record));
        delegate = std::make_unique<PucklaneAppDelegate>(*app, file);
        delegate->setSeed(36);
        delegate->applicationDidFinishLaunching(*app);
    }
    const std::vector<std::string>& said() const {
        return delegate->mainView()->announcer().said();
    }
    bool matchOver() const {
        for (const std::string& s : said()) {
            if (s.find("wins the match") != std::string::npos) return true;
        }
        return false;
    }

    TempDir dir;
    std::unique_ptr<Application> app;
    std::unique_ptr<PucklaneAppDelegate> delegate;
};

// Every sentence of the match reaches the service, in order, the round's
// scores and the result among them.
TEST_F(SpeechTest, TheServiceSpeaksTheWholeMatch) {
    StubService stub(dir, false);
    ASSERT_TRUE(stub.ready());
    setenv("SPEECHD_ADDRESS", stub.address().c_str(), 1);
    launch(true);
    std::size_t heard = 0;
    for (int i = 0; i < 200000 && !matchOver(); ++i) {
        app->advanceTime(0.02);
        // The service hears each sentence before the clock moves on, as it
        // would in real time.
        if (said().size() > heard) {
            heard = said().size();
            ASSERT_EQ(stub.waitFor(heard).size(), heard) << said().back();
        }
    }
    ASSERT_TRUE(matchOver());
    std::vector<std::string> expected;
    for (const std::string& s : said()) expected.push_back(json(s));
    const std::vector<std::string> spoken = stub.waitFor(expected.size());
    EXPECT_EQ(spoken, expected);
    int rounds = 0;
    for (const std::string& s : said()) rounds += s.rfind("End of the round", 0) == 0 ? 1 : 0;
    EXPECT_GE(rounds, 1);
}

// Nothing is said with the switch off; with no service running, or one
// that never answers, the match plays on and the game ends at once.
TEST_F(SpeechTest, SilentWhenOffAndNeverHeldUp) {
    struct Case {
        const char* name;
        bool speak;
        bool stub;
        bool mute;
    };
    for (const Case& c :
         {Case{"switch off", false, true, false}, Case{"no service", true, false, false},
          Case{"a service that never answers", true, true, true}}) {
        SCOPED_TRACE(c.name);
        app = makeHeadlessApplication();  // none of the last case's timers
        std::unique_ptr<StubService> stub;
        if (c.stub) {
            stub = std::make_unique<StubService>(dir, c.mute);
            ASSERT_TRUE(stub->ready());
            setenv("SPEECHD_ADDRESS", stub->address().c_str(), 1);
        } else {
            setenv("SPEECHD_ADDRESS", ("unix_socket:" + dir.file("nobody.sock")).c_str(), 1);
        }
        launch(c.speak);
        for (int i = 0; i < 3000; ++i) app->advanceTime(0.02);
        EXPECT_GT(said().size(), 3u);
        const auto start = Clock::now();
        delegate.reset();
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
        app.reset();
        if (stub != nullptr) {
            EXPECT_TRUE(stub->spoken().empty());
        }
        stub.reset();
        std::filesystem::remove(dir.file("speechd.sock"));
        std::filesystem::remove(dir.file("spoken.log"));
    }
}

}  // namespace
}  // namespace pucklane::test
