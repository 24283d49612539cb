#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pucklane {

// Breaks UTF-8 text into lines: at every '\n', and between words where a line
// would be wider than `maxWidth` (a word wider than that, a link say, is
// broken after a '/', '-', '#', '?', '&', '=' or '.' where one is on the
// line, else between characters). `measure` gives a string's width in the same unit. With
// `maxLines` > 0 the lines past it are dropped and the last one kept ends
// with an ellipsis. A `maxWidth` that isn't positive means no width limit.
class TextLayout {
  public:
    static std::vector<std::string> wrap(const std::string& text, float maxWidth, int maxLines,
                                         const std::function<float(const std::string&)>& measure);
    // `text` as it is if it fits `maxWidth`, else as much of it as fits
    // with an ellipsis after it.
    static std::string ellipsized(const std::string& text, float maxWidth,
                                  const std::function<float(const std::string&)>& measure);
};

}  // namespace pucklane
