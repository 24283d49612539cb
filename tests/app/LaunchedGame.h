#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/PucklaneAppDelegate.h"
#include "platform/Application.h"
#include "record/GameInfo.h"
#include "record/SavedGameFile.h"
#include "tests/record/TempDir.h"

namespace pucklane::test {

// The game launched on `app` from a saved game in `dir` holding `record`, as
// a player's earlier settings would leave it, and run past its first frames.
inline std::unique_ptr<PucklaneAppDelegate> launchGame(Application& app, TempDir& dir,
                                                       const GameInfo& record) {
    EXPECT_TRUE(SavedGameFile(dir.file(SavedGameFile::kFileName)).write(record));
    auto delegate = std::make_unique<PucklaneAppDelegate>(
        app, SavedGameFile(dir.file(SavedGameFile::kFileName)));
    delegate->applicationDidFinishLaunching(app);
    app.advanceTime(0.5);
    return delegate;
}

}  // namespace pucklane::test
