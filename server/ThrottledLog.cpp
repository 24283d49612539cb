#include "ThrottledLog.h"

#include "Metrics.h"
#include "ServerState.h"

namespace pucklane::server {

void ThrottledLog::line(const std::string& text) {
    const double now = steadySeconds();
    ++count_;
    if (now - last_ < 1.0) return;
    logLine(count_ > 1 ? text + " (" + std::to_string(count_) + " times in the last second)"
                       : text);
    last_ = now;
    count_ = 0;
}

}  // namespace pucklane::server
