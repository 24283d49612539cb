/*
 * Checks that SaveFolder::locate() picks its folder from XDG_DATA_HOME, falls back to HOME when
 * that value won't do, and creates what it returns. Environment variables belong to the whole
 * process, so the fixture saves both before the test and puts them back after it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/SaveFolder.h"
#include "tests/record/TempDir.h"

namespace pucklane {
namespace {

class SaveFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"XDG_DATA_HOME", "HOME"}) {
            const char* v = std::getenv(name);
            // Copied into a string because a later setenv may invalidate the pointer; nullopt
            // keeps unset apart from empty.
            saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
        }
    }
    void TearDown() override {
        // Same order as in SetUp, as values are matched to names by index.
        const char* names[] = {"XDG_DATA_HOME", "HOME"};
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i]) {
                setenv(names[i], saved_[i]->c_str(), 1);
            } else {
                unsetenv(names[i]);
            }
        }
    }

    TempDir dir_;
    std::vector<std::optional<std::string>> saved_;
};

TEST_F(SaveFolderTest, FollowsXdgDataHomeAndMakesTheFolder) {
    const std::string home = dir_.file("home");
    // Two levels that don't exist yet, so missing parents must be made too.
    const std::string xdg = dir_.file("xdg/data");
    std::filesystem::create_directory(home);
    setenv("HOME", home.c_str(), 1);

    setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    EXPECT_EQ(SaveFolder::locate(), xdg + "/pucklane");
    EXPECT_TRUE(std::filesystem::is_directory(xdg + "/pucklane"));

    // Unset, empty or relative: the default under HOME.
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
        if (value) {
            setenv("XDG_DATA_HOME", value, 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
        EXPECT_EQ(SaveFolder::locate(), home + "/.local/share/pucklane");
        EXPECT_TRUE(std::filesystem::is_directory(home + "/.local/share/pucklane"));
    }
}

}  // namespace
}  // namespace pucklane
