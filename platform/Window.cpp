/*
 * Places the root at the origin, so its coordinates match the window's.
 */
#include "platform/Window.h"

namespace pucklane {

Window::Window(Application& application, Size size)
    : View(Rect({0.0f, 0.0f}, size)), application_(&application) {
    setBackgroundColor(Color::black());
    setClipsToBounds(true);
}

}  // namespace pucklane
