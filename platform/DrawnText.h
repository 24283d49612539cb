#pragma once

#include <string>

#include "platform/Font.h"
#include "platform/Rect.h"

namespace pucklane {

class View;

// One text as a frame drew it, in the area's points: where it was asked to
// go, where its glyphs went, and what was given up to fit it there.
// Application::drawnTexts keeps the last frame's, for checks of the layout.
struct DrawnText {
    std::string text;
    Font font;              // as asked, before larger text and fitting
    float fitScale = 1.0f;  // the size drawn over the size asked (under 1: shrunk to fit)
    bool cut = false;       // lines or characters dropped for an ellipsis
    Rect frame;             // the rectangle it was drawn in
    Rect extent;            // the box around its drawn lines
    bool clipped = false;   // drawn under a clip: `clip` holds it
    Rect clip;
    const View* view = nullptr;  // the view that drew it, while that frame is current
    int layer = 0;               // 0 the window's screens, 1 the alerts over them
};

}  // namespace pucklane
