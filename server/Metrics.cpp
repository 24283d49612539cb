#include "Metrics.h"

#include <cstdio>
#include <ctime>

namespace pucklane::server {

void Metrics::relayed(double seconds) {
    ++relays_;
    sum_ += seconds;
    // Buckets are cumulative, as the format wants: 0.003 s raises the 0.005 bucket and all the
    // larger ones. A relay of 2 s raises none and shows up only in relays_, which serves as the
    // +Inf bucket.
    for (std::size_t i = 0; i < kBuckets.size(); ++i) {
        if (seconds <= kBuckets[i]) ++counts_[i];
    }
}

// Uses find() because operator[] would add a zero entry, which text() would then list.
std::int64_t Metrics::refusals(const std::string& reason) const {
    auto it = refusals_.find(reason);
    return it == refusals_.end() ? 0 : it->second;
}

std::int64_t Metrics::pushes(const std::string& outcome) const {
    auto it = pushes_.find(outcome);
    return it == pushes_.end() ? 0 : it->second;
}

std::string Metrics::text() const {
    std::string out;
    char line[160];
    auto add = [&](const char* help, const char* type, const char* name, std::int64_t v) {
        std::snprintf(line, sizeof line, "# HELP %s %s\n# TYPE %s %s\n%s %lld\n", name, help, name,
                      type, name, static_cast<long long>(v));
        out += line;
    };
    add("Rooms with a socket on them.", "gauge", "pucklane_rooms_open", roomsOpen);
    add("Open match sockets.", "gauge", "pucklane_sockets", sockets);
    add("Sockets watching a room.", "gauge", "pucklane_watchers", watchers);
    add("Throws accepted and relayed.", "counter", "pucklane_throws_relayed_total", throwsRelayed);
    add("Launches whose rest digest differed from the server's rest state.", "counter",
        "pucklane_desyncs_total", desyncs);
    add("Seats taken back with a token.", "counter", "pucklane_resumes_total", resumes);
    add("Bytes in the database's write-ahead log.", "gauge", "pucklane_wal_bytes", walBytes);
    out +=
        "# HELP pucklane_relay_latency_seconds From a message's arrival to its relay's write.\n"
        "# TYPE pucklane_relay_latency_seconds histogram\n";
    for (std::size_t i = 0; i < kBuckets.size(); ++i) {
        std::snprintf(line, sizeof line, "pucklane_relay_latency_seconds_bucket{le=\"%g\"} %lld\n",
                      kBuckets[i], static_cast<long long>(counts_[i]));
        out += line;
    }
    std::snprintf(line, sizeof line,
                  "pucklane_relay_latency_seconds_bucket{le=\"+Inf\"} %lld\n"
                  "pucklane_relay_latency_seconds_sum %.9g\n"
                  "pucklane_relay_latency_seconds_count %lld\n",
                  static_cast<long long>(relays_), sum_, static_cast<long long>(relays_));
    out += line;
    out +=
        "# HELP pucklane_refusals_total Messages and connections refused, by reason.\n"
        "# TYPE pucklane_refusals_total counter\n";
    for (const auto& [reason, n] : refusals_) {
        out += "pucklane_refusals_total{reason=\"" + reason + "\"} " + std::to_string(n) + "\n";
    }
    out +=
        "# HELP pucklane_pushes_total Web Pushes to players, by how they ended.\n"
        "# TYPE pucklane_pushes_total counter\n";
    for (const auto& [outcome, n] : pushes_) {
        out += "pucklane_pushes_total{outcome=\"" + outcome + "\"} " + std::to_string(n) + "\n";
    }
    return out;
}

// A newline becomes \x0a. The backslash is doubled so that a typed \x0a still looks different from
// an escaped newline.
std::string escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters without this cast.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out;
}

void logLine(const std::string& text) {
    char stamp[32];
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    // UTC, which the Z in the stamp promises.
    gmtime_r(&t, &tm);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
    std::fprintf(stderr, "%s %s\n", stamp, escaped(text).c_str());
}

}  // namespace pucklane::server
