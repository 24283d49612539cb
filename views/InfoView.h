#pragma once

#include "platform/View.h"

namespace pucklane {

// The settings screen's root view: a plain view that draws nothing itself.
class InfoView final : public View {
  public:
    using View::View;
};

}  // namespace pucklane
