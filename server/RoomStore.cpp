#include "RoomStore.h"

#include "EventStates.h"
#include "Metrics.h"
#include "SqliteRoomStore.h"
#ifdef PUCKLANE_HAVE_POSTGRES
#include "PostgresRoomStore.h"
#endif

namespace pucklane::server {

bool RoomStore::isPostgres(const std::string& db) {
    return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

std::string RoomStore::redacted(const std::string& db) {
    if (!isPostgres(db)) return db;
    const std::size_t scheme = db.find("://") + 3;
    const std::size_t at = db.find('@', scheme);
    const std::size_t colon = db.find(':', scheme);
    if (at == std::string::npos || colon == std::string::npos || colon > at) return db;
    return db.substr(0, colon) + db.substr(at);
}

bool RoomStore::postgresBuilt() {
#ifdef PUCKLANE_HAVE_POSTGRES
    return true;
#else
    return false;
#endif
}

std::unique_ptr<RoomStore> RoomStore::forLocation(const std::string& db) {
#ifdef PUCKLANE_HAVE_POSTGRES
    if (isPostgres(db)) return std::make_unique<PostgresRoomStore>();
#endif
    (void)db;
    return std::make_unique<SqliteRoomStore>();
}

std::string RoomStore::withState(const std::string& body, const std::string& state) {
    std::string out = body;
    out.pop_back();  // the closing brace; the object is never empty
    out += ",\"state\":";
    out += state;
    out += '}';
    return out;
}

// Sets `states` to the room's match after event `after`: from the latest
// event up to it that holds its state (or the room's start), on through
// those that don't.
bool RoomStore::stateBefore(const std::string& name, std::int64_t after, EventStates& states) {
    const std::optional<std::string> settings = settingsOf(name);
    if (!settings) return false;
    const std::optional<Stored> base = latestWithState(name, after);
    std::int64_t from = 0;
    bool ok = true;
    if (base) {
        from = base->seq;
        ok = base->whole ? states.startFromBody(*settings, base->body)
                         : states.start(*settings, base->state);
    } else {
        ok = states.start(*settings, std::string());
    }
    if (!ok) return false;
    for (const std::string& body : bodiesBetween(name, from, after)) {
        if (states.apply(body).empty()) return false;
    }
    return true;
}

RoomStore::Events RoomStore::eventsAfter(const std::string& name, std::int64_t after, int limit) {
    Events out;
    if (!readable()) return out;
    std::vector<Stored> rows = storedAfter(name, after, limit);
    EventStates states;
    bool current = false;  // `states` holds the match after the previous row
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Stored& r = rows[i];
        if (r.whole || !r.state.empty()) {
            out.emplace_back(r.seq, r.whole ? std::move(r.body) : withState(r.body, r.state));
            current = false;
            continue;
        }
        if (!current) {
            const Stored* prev = i > 0 ? &rows[i - 1] : nullptr;
            const std::string settings = settingsOf(name).value_or(std::string());
            const bool ok = prev == nullptr ? stateBefore(name, after, states)
                            : prev->whole   ? states.startFromBody(settings, out.back().second)
                                            : states.start(settings, prev->state);
            if (!ok) {
                logLine("room " + name + ": no state to read event " + std::to_string(r.seq) +
                        " back from");
                break;
            }
            current = true;
        }
        const std::string state = states.apply(r.body);
        if (state.empty()) {
            logLine("room " + name + ": event " + std::to_string(r.seq) + " cannot be read back");
            break;
        }
        out.emplace_back(r.seq, withState(r.body, state));
    }
    return out;
}

}  // namespace pucklane::server
