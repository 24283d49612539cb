#pragma once

#include "platform/View.h"

namespace pucklane {

// The root of the application's view tree: the 320 x 460-point application
// area. Its children are the screens shown (the game screen or the settings
// screen); a screen is "in the window" while it is one of them. Drawing is
// clipped to the area so nothing spills into the letterbox bars.
class Window final : public View {
  public:
    Window(Application& application, Size size);

    Application& app() const { return *application_; }

  protected:
    Application* rootApplication() const override { return application_; }

  private:
    Application* application_;
};

}  // namespace pucklane
