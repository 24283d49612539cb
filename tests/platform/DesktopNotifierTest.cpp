// The desktop's notification, against a stand-in service on a private
// session bus (the test runs under dbus-run-session): the turn's text
// arrives, a later one replaces it, and without a service nothing waits.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/DesktopNotifier.h"
#include "tests/record/TempDir.h"

extern char** environ;

namespace pucklane::test {
namespace {

using Clock = std::chrono::steady_clock;

const char* gStub = nullptr;  // the stub's path, from the command line

// The stub service, for as long as the object lives.
class StubService {
  public:
    explicit StubService(const TempDir& dir) : log_(dir.file("notified.log")) {
        std::vector<std::string> args = {gStub, log_, "60"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, gStub, nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    }
    ~StubService() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    std::vector<std::string> lines() const {
        std::ifstream in(log_);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    // Waits (10 s at most) until the log has `n` lines.
    std::vector<std::string> waitFor(std::size_t n) const {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        std::vector<std::string> got = lines();
        while (got.size() < n && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            got = lines();
        }
        return got;
    }

  private:
    std::string log_;
    pid_t pid_ = -1;
};

TEST(DesktopNotifierTest, TheTurnReachesTheServiceAndALaterOneReplacesIt) {
    if (!DesktopNotifier::isBuiltIn()) GTEST_SKIP() << "built without libnotify";
    TempDir dir;
    StubService stub(dir);
    ASSERT_EQ(stub.waitFor(1), std::vector<std::string>{"ready"});
    DesktopNotifier notifier;
    notifier.notify("Pucklane", "Your turn against Red: 5-3");
    std::vector<std::string> got = stub.waitFor(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], "0\tPucklane\tYour turn against Red: 5-3");
    notifier.notify("Pucklane", "Your turn against Red: 6-3");
    got = stub.waitFor(3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2], "1\tPucklane\tYour turn against Red: 6-3");
}

TEST(DesktopNotifierTest, WithoutAServiceNothingShowsAndNothingWaits) {
    const auto start = Clock::now();
    {
        DesktopNotifier notifier;
        notifier.notify("Pucklane", "Your turn against Blue: 0-0");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
}  // namespace pucklane::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: desktop_notifier_tests NOTIFICATION_STUB\n");
        return 2;
    }
    pucklane::test::gStub = argv[1];
    return RUN_ALL_TESTS();
}
