#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/RunLoop.h"
#include "record/ShotLog.h"

namespace pucklane {

// Shared matches on the match server (docs/protocol.md, "Shared replays"):
// a finished match's log stored for a link, and a stored one fetched. On the
// desktop a Boost.Beast client whose work the run loop does every 20 ms while
// a request is out; in the page, the browser's fetch. One request at a time:
// a new one replaces the one in flight, whose answer is then never given.
class ReplaySharing {
  public:
    // `server`: its base address, "http://host:port" or "https://host".
    ReplaySharing(RunLoop& loop, std::string server);
    ~ReplaySharing();
    ReplaySharing(const ReplaySharing&) = delete;
    ReplaySharing& operator=(const ReplaySharing&) = delete;

    const std::string& server() const { return server_; }

    // The link, or an empty one and why not.
    using Shared = std::function<void(const std::string& link, const std::string& error)>;
    void share(const ShotLog& log, Shared done);
    // The stored log, or none and why not.
    using Fetched = std::function<void(std::optional<ShotLog> log, const std::string& error)>;
    void fetch(const std::string& id, Fetched done);

    // The server remembered beside the saved game in `folder` (the "server"
    // file the online match writes), if it names one.
    static std::optional<std::string> rememberedServer(const std::string& folder);

    struct Impl;

  private:
    std::string server_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pucklane
