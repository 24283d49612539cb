#pragma once

#include <memory>

#include "platform/Application.h"

namespace pucklane::test {

// An application drawing off screen on a virtual clock, for tests that need
// the toolkit but no display.
inline std::unique_ptr<Application> makeHeadlessApplication(float scale = 1.0f) {
    Application::Options options;
    options.output = Application::Output::Offscreen;
    options.offscreenScale = scale;
    return std::make_unique<Application>(options);
}

}  // namespace pucklane::test
