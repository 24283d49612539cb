/*
 * Maps a touch's window location down the view's chain of parents.
 */
#include "platform/Touch.h"

#include "platform/View.h"

namespace pucklane {

Point Touch::locationInView(const View& view) const {
    return view.convertFromWindow(location);
}

}  // namespace pucklane
