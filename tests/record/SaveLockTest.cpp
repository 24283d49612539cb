#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "record/SaveLock.h"
#include "tests/record/TempDir.h"

namespace pucklane {
namespace {

using Result = SaveLock::Result;

TEST(SaveLock, OneHolderAtATime) {
    TempDir dir;
    const std::string path = dir.file(SaveLock::kFileName);
    {
        SaveLock first(path);
        ASSERT_EQ(first.acquire(), Result::Taken);
        EXPECT_TRUE(first.isHeld());
        SaveLock second(path);
        EXPECT_EQ(second.acquire(), Result::HeldElsewhere);
        EXPECT_FALSE(second.isHeld());
    }
    // Released with its holder; the lock file stays and stands in no one's way.
    EXPECT_TRUE(std::filesystem::exists(path));
    SaveLock again(path);
    EXPECT_EQ(again.acquire(), Result::Taken);

    EXPECT_EQ(SaveLock(dir.file("no-such-folder/game.lock")).acquire(), Result::Unavailable);
}

TEST(SaveLock, AnotherProcessHoldsItUntilItDies) {
    TempDir dir;
    const std::string path = dir.file(SaveLock::kFileName);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SaveLock lock(path);
        const char taken = lock.acquire() == Result::Taken ? 'y' : 'n';
        (void)::write(ready[1], &taken, 1);
        for (;;) ::pause();  // killed below, never unlocking itself
    }
    char taken = 0;
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ASSERT_EQ(taken, 'y');
    EXPECT_EQ(SaveLock(path).acquire(), Result::HeldElsewhere);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(SaveLock(path).acquire(), Result::Taken);
    ::close(ready[0]);
    ::close(ready[1]);
}

}  // namespace
}  // namespace pucklane
