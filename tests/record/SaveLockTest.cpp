/*
 * Checks that a SaveLock admits one holder at a time, within a process and across processes, and
 * that it refuses to lock anything but a regular file. acquire() answers with one of three
 * results: taken, held elsewhere, or unavailable with a reason in problem(). The last test forks a
 * child that takes the lock and is killed, to show that a crash leaves nobody locked out.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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
        // A second object in the same process is refused as well. Record locks owned by a whole
        // process would let it through.
        SaveLock second(path);
        EXPECT_EQ(second.acquire(), Result::HeldElsewhere);
        EXPECT_FALSE(second.isHeld());
    }
    // Released with its holder; the lock file stays and stands in no one's way.
    EXPECT_TRUE(std::filesystem::exists(path));
    SaveLock again(path);
    EXPECT_EQ(again.acquire(), Result::Taken);
}

// Whatever stands in the lock file's place, acquire returns at once, says
// why it can't lock, and leaves it as it is.
TEST(SaveLock, AnythingButARegularFileIsUnavailable) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("folder"));
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir.file("target"), dir.file("link"));
    std::filesystem::create_symlink(dir.file("nowhere"), dir.file("dangling"));
    { std::ofstream(dir.file("file")) << "x"; }
    const struct {
        const char* name;
        const char* problem;
    } cases[] = {
        {"folder", "it is a folder"},
        {"fifo", "it is not a regular file"},
        {"link", "it is a symbolic link"},
        {"dangling", "it is a symbolic link"},
        {"file/game.lock", "the folder it goes in is not a folder"},
        {"missing/game.lock", "No such file or directory"},
    };
    { std::ofstream(dir.file("target")) << "keep"; }
    ::alarm(10);  // a blocked open ends the test here
    for (const auto& c : cases) {
        SaveLock lock(dir.file(c.name));
        EXPECT_EQ(lock.acquire(), Result::Unavailable) << c.name;
        EXPECT_EQ(lock.problem(), c.problem) << c.name;
        EXPECT_FALSE(lock.isHeld()) << c.name;
    }
    ::alarm(0);
    // The FIFO is still there, nothing was created through the dangling link, and the file behind
    // the other link keeps its text.
    EXPECT_TRUE(std::filesystem::is_fifo(dir.file("fifo")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere")));
    std::ifstream in(dir.file("target"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
}

TEST(SaveLock, AnotherProcessHoldsItUntilItDies) {
    TempDir dir;
    const std::string path = dir.file(SaveLock::kFileName);
    // The child reports through this pipe once it has tried the lock. Without that the parent
    // could try first and take the lock itself.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SaveLock lock(path);
        const char taken = lock.acquire() == Result::Taken ? 'y' : 'n';
        (void)::write(ready[1], &taken, 1);
        // The child must not return from here, or it would go on running the remaining tests as a
        // second copy.
        for (;;) ::pause();  // killed below, never unlocking itself
    }
    char taken = 0;
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ASSERT_EQ(taken, 'y');
    EXPECT_EQ(SaveLock(path).acquire(), Result::HeldElsewhere);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Waiting for the child first matters: its lock is certain to be gone only when the process
    // is, and an earlier attempt could still find it held.
    EXPECT_EQ(SaveLock(path).acquire(), Result::Taken);
    ::close(ready[0]);
    ::close(ready[1]);
}

}  // namespace
}  // namespace pucklane
