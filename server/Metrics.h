#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace pucklane::server {

// The server's counters, shown at /metrics in Prometheus's text format.
class Metrics {
  public:
    std::int64_t roomsOpen = 0;  // rooms with a socket on them
    std::int64_t sockets = 0;    // WebSockets
    std::int64_t watchers = 0;   // of those, watching a room
    std::int64_t throwsRelayed = 0;
    std::int64_t desyncs = 0;   // launches whose rest digest was not the server's
    std::int64_t resumes = 0;   // seats taken back with a token
    std::int64_t walBytes = 0;  // the database's -wal file

    void refused(const std::string& reason) { ++refusals_[reason]; }
    // A Web Push's end: "sent", "gone" (404 or 410), "dropped" (the queue
    // full), or the step that failed.
    void pushed(const std::string& outcome) { ++pushes_[outcome]; }
    std::int64_t pushes(const std::string& outcome) const;
    // A relay's latency: from a message's arrival at the socket to the write of
    // its last event, the waits to be read and written included.
    void relayed(double seconds);
    std::string text() const;
    std::int64_t refusals(const std::string& reason) const;

  private:
    static constexpr std::array<double, 10> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01,
                                                        0.025,  0.05,  0.1,    0.25,  1.0};
    std::array<std::int64_t, kBuckets.size()> counts_{};
    std::int64_t relays_ = 0;
    double sum_ = 0;
    std::map<std::string, std::int64_t> refusals_;
    std::map<std::string, std::int64_t> pushes_;
};

// A line of the server's log on standard error, with control characters
// and anything else unprintable escaped so no client can forge a line.
void logLine(const std::string& text);
std::string escaped(const std::string& text);

}  // namespace pucklane::server
