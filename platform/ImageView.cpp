/*
 * Hands the stored image name and the view's bounds to the painter, and skips the call while the
 * name is empty.
 */
#include "platform/ImageView.h"

#include "platform/Painter.h"

namespace pucklane {

ImageView::ImageView(const Rect& frame, std::string imageName)
    : View(frame), imageName_(std::move(imageName)) {
    setUserInteractionEnabled(false);
}

void ImageView::draw(Painter& painter) const {
    if (!imageName_.empty()) {
        painter.drawImage(imageName_, bounds());
    }
}

}  // namespace pucklane
