#pragma once

#include <string>

namespace pucklane::server {

// A log line that may come in floods: at most one a second, saying how
// many it stood for.
class ThrottledLog {
  public:
    void line(const std::string& text);

  private:
    double last_ = -1e9;
    long count_ = 0;
};

}  // namespace pucklane::server
