/*
 * Keeps a match's history as a starting state plus a list of entries, and turns it into a flat
 * little-endian blob and back. A log takes entries after begin(), and encode() writes them through
 * Writer. decode() reads the blob through Reader in the same field order, checking ranges as it
 * goes, and fills the log after the whole blob has passed. fits() then compares the last throw's
 * rest state with the record. The write and read helpers mirror each other field by field, so a
 * change to one side needs the same change on the other.
 */
#include "record/ShotLog.h"

#include <cmath>
#include <cstring>

#include "record/GameInfo.h"

namespace pucklane {

namespace {

// The first word of a blob. decode() accepts this value alone and drops a blob with any other as
// damaged.
constexpr std::uint32_t kVersion = 1;
// The byte ahead of each entry. Neither tag is 0, so the 0 that a failed read gives matches no
// entry kind.
constexpr std::uint8_t kThrowTag = 1;
constexpr std::uint8_t kSettingsTag = 2;
constexpr int kMaxTotal = 999;      // as the record clamps its totals
constexpr int kMaxRoundScore = 16;  // four pucks of 4 points

// Appends values with no names, padding or type marks: the order of the calls is the layout. Bytes
// are placed by shifting, so the blob is the same on any host.
class Writer {
  public:
    void u8(std::uint32_t v) { bytes.push_back(static_cast<std::uint8_t>(v)); }
    // Lowest byte first, with u8() cutting each shifted value to its low 8 bits: 0x01020304 goes
    // out as 04 03 02 01.
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) u8(v >> (8 * i));
    }
    void i32(int v) { u32(static_cast<std::uint32_t>(v)); }
    // Copies the bit pattern, so the value comes back exactly, the sign of a zero included.
    void f32(float v) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        u32(bits);
    }
    void f64(double v) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        for (int i = 0; i < 8; ++i) u8(static_cast<std::uint32_t>(bits >> (8 * i)) & 0xFF);
    }
    std::vector<std::uint8_t> bytes;
};

// Reads little-endian values; past the end every read fails and gives 0.
class Reader {
  public:
    // Borrows the bytes, which must outlive the reader.
    Reader(const std::uint8_t* bytes, std::size_t size) : p_(bytes), left_(size) {}
    // Once false this stays false, so a caller can read a whole group of fields and ask once at
    // the end.
    bool ok() const { return ok_; }
    bool atEnd() const { return left_ == 0; }
    std::uint32_t u8() {
        if (!take(1)) return 0;
        // take() has moved the pointer past the value already, so the bytes just taken lie at
        // negative offsets.
        return p_[-1];
    }
    std::uint32_t u32() {
        if (!take(4)) return 0;
        std::uint32_t v = 0;
        // Goes from the last byte, p_[-1], back to p_[-4], so the most significant byte is shifted
        // in first.
        for (int i = 3; i >= 0; --i) v = (v << 8) | p_[i - 4];
        return v;
    }
    int i32() { return static_cast<int>(u32()); }
    float f32() {
        const std::uint32_t bits = u32();
        float v = 0.0f;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    double f64() {
        if (!take(8)) return 0.0;
        std::uint64_t bits = 0;
        for (int i = 7; i >= 0; --i) bits = (bits << 8) | p_[i - 8];
        double v = 0.0;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

  private:
    // Checks the length before moving, so nothing beyond the end is touched. With 3 bytes left a
    // u32() fails and takes none of them, and a u8() after it fails too.
    bool take(std::size_t n) {
        if (!ok_ || left_ < n) {
            ok_ = false;
            return false;
        }
        p_ += n;
        left_ -= n;
        return true;
    }
    const std::uint8_t* p_;
    std::size_t left_;
    bool ok_ = true;
};

// Writes 29 bytes: three doubles, the bumper byte and a 4-byte target. The starting state and
// settings entries share this form.
void writeSettings(Writer& w, const ShotLog::Settings& s) {
    w.f64(s.boardHeight);
    w.f64(s.friction);
    w.f64(s.elasticity);
    w.u8(s.bumpers ? 1 : 0);
    w.i32(s.gamePoints);
}

// Reads all the fields before judging them. A bumper byte above 1 is refused rather than taken as
// true, and the target must be exactly 11 or 21. The three positions need only be finite here.
bool readSettings(Reader& r, ShotLog::Settings& s) {
    s.boardHeight = r.f64();
    s.friction = r.f64();
    s.elasticity = r.f64();
    const std::uint32_t bumpers = r.u8();
    s.bumpers = bumpers == 1;
    s.gamePoints = r.i32();
    return std::isfinite(s.boardHeight) && std::isfinite(s.friction) &&
           std::isfinite(s.elasticity) && bumpers <= 1 &&
           (s.gamePoints == 11 || s.gamePoints == 21);
}

bool inRange(int v, int lo, int hi) {
    return v >= lo && v <= hi;
}

// Reads the 113 bytes of a throw after its tag: 25 for the launch, 9 for each of the eight pucks
// and 16 for the scores. Checks gather in `ok` instead of returning early. The puck comes from an
// unsigned byte, so only its upper bound needs a test.
bool readThrow(Reader& r, ShotLog::Throw& t) {
    t.puck = static_cast<int>(r.u8());
    t.fromX = r.f32();
    t.fromY = r.f32();
    t.velocityX = r.f32();
    t.velocityY = r.f32();
    t.launchClock = r.f64();
    bool ok = std::isfinite(t.launchClock) && t.puck < ShotLog::kPucks && std::isfinite(t.fromX) &&
              std::isfinite(t.fromY) && std::isfinite(t.velocityX) && std::isfinite(t.velocityY);
    for (ShotLog::PuckRest& p : t.rest.pucks) {
        p.x = r.f32();
        p.y = r.f32();
        p.status = static_cast<int>(r.u8());
        ok = ok && std::isfinite(p.x) && std::isfinite(p.y) && inRange(p.status, 0, 2);
    }
    t.rest.blueScore = r.i32();
    t.rest.redScore = r.i32();
    t.rest.blueTotal = r.i32();
    t.rest.redTotal = r.i32();
    return ok && inRange(t.rest.blueScore, 0, kMaxRoundScore) &&
           inRange(t.rest.redScore, 0, kMaxRoundScore) && inRange(t.rest.blueTotal, 0, kMaxTotal) &&
           inRange(t.rest.redTotal, 0, kMaxTotal);
}

// Widening a float to double is exact, so this holds only when the stored double is that very
// float value. A double 0.1 does not equal 0.1f.
bool sameAsFloat(double stored, float logged) {
    return stored == static_cast<double>(logged);
}

}  // namespace

bool ShotLog::Settings::operator==(const Settings& o) const {
    // Bit for bit where it matters: the same position maps to the same physics.
    return std::memcmp(&boardHeight, &o.boardHeight, sizeof boardHeight) == 0 &&
           std::memcmp(&friction, &o.friction, sizeof friction) == 0 &&
           std::memcmp(&elasticity, &o.elasticity, sizeof elasticity) == 0 &&
           bumpers == o.bumpers && gamePoints == o.gamePoints;
}

// A new setting has to be added here, in applyTo(), in the comparison and in both the write and
// read helpers, or it is lost on one of those paths.
ShotLog::Settings ShotLog::Settings::of(const GameInfo& gi) {
    Settings s;
    s.boardHeight = gi.boardHeight();
    s.friction = gi.friction();
    s.elasticity = gi.elasticity();
    s.bumpers = gi.bumpers();
    s.gamePoints = gi.gamePoints();
    return s;
}

void ShotLog::Settings::applyTo(GameInfo& gi) const {
    gi.setBoardHeight(boardHeight);
    gi.setFriction(friction);
    gi.setElasticity(elasticity);
    gi.setBumpers(bumpers);
    gi.setGamePoints(gamePoints);
}

// The record's scores are taken as the match totals, which is also how fits() compares them.
ShotLog::Start ShotLog::Start::of(const GameInfo& gi) {
    Start s;
    s.currentPuck = gi.currentPuck();
    s.blueStarts = gi.blueStarts();
    s.blueTotal = gi.blueScore();
    s.redTotal = gi.redScore();
    for (int i = 0; i < kPucks; ++i) {
        s.puckXs[static_cast<std::size_t>(i)] = gi.getPuckX(i);
        s.puckYs[static_cast<std::size_t>(i)] = gi.getPuckY(i);
    }
    s.settings = Settings::of(gi);
    return s;
}

void ShotLog::Start::applyTo(GameInfo& gi) const {
    gi.setCurrentPuck(currentPuck);
    gi.setBlueStarts(blueStarts);
    gi.setBlueScore(blueTotal);
    gi.setRedScore(redTotal);
    for (int i = 0; i < kPucks; ++i) {
        gi.setPuckX(i, puckXs[static_cast<std::size_t>(i)]);
        gi.setPuckY(i, puckYs[static_cast<std::size_t>(i)]);
    }
    settings.applyTo(gi);
}

// Counts by kind, since entries_.size() would include the settings changes.
std::size_t ShotLog::throwCount() const {
    std::size_t n = 0;
    for (const Entry& e : entries_) n += e.kind == Entry::Kind::Throw ? 1 : 0;
    return n;
}

void ShotLog::begin(const Start& start) {
    started_ = true;
    start_ = start;
    entries_.clear();
}

// Resets start_ as well, so a cleared log compares equal to a fresh one.
void ShotLog::clear() {
    started_ = false;
    start_ = Start{};
    entries_.clear();
}

// The unused `settings` of a throw entry keeps its defaults and is not encoded. decode() leaves
// the same defaults, so a decoded log can equal the one that was saved.
bool ShotLog::append(const Throw& shot) {
    if (!started_ || full()) return false;
    Entry e;
    e.kind = Entry::Kind::Throw;
    e.shot = shot;
    entries_.push_back(e);
    return true;
}

bool ShotLog::append(const Settings& settings) {
    if (!started_ || full()) return false;
    Entry e;
    e.kind = Entry::Kind::Settings;
    e.settings = settings;
    entries_.push_back(e);
    return true;
}

// The last settings entry wins. With none, the starting settings hold, and for a log not begun
// those are the defaults.
ShotLog::Settings ShotLog::currentSettings() const {
    Settings s = start_.settings;
    for (const Entry& e : entries_) {
        if (e.kind == Entry::Kind::Settings) s = e.settings;
    }
    return s;
}

// The fixed part is 178 bytes, the entry count included. Each throw adds 114 and each settings
// change 30, so a log with one of each takes 322 bytes.
std::vector<std::uint8_t> ShotLog::encode() const {
    if (!started_) return {};
    Writer w;
    w.u32(kVersion);
    w.i32(start_.currentPuck);
    w.u8(start_.blueStarts ? 1 : 0);
    w.i32(start_.blueTotal);
    w.i32(start_.redTotal);
    for (double x : start_.puckXs) w.f64(x);
    for (double y : start_.puckYs) w.f64(y);
    writeSettings(w, start_.settings);
    w.u32(static_cast<std::uint32_t>(entries_.size()));
    for (const Entry& e : entries_) {
        if (e.kind == Entry::Kind::Settings) {
            w.u8(kSettingsTag);
            writeSettings(w, e.settings);
            continue;
        }
        const Throw& t = e.shot;
        w.u8(kThrowTag);
        w.u8(static_cast<std::uint32_t>(t.puck));
        w.f32(t.fromX);
        w.f32(t.fromY);
        w.f32(t.velocityX);
        w.f32(t.velocityY);
        w.f64(t.launchClock);
        for (const PuckRest& p : t.rest.pucks) {
            w.f32(p.x);
            w.f32(p.y);
            w.u8(static_cast<std::uint32_t>(p.status));
        }
        w.i32(t.rest.blueScore);
        w.i32(t.rest.redScore);
        w.i32(t.rest.blueTotal);
        w.i32(t.rest.redTotal);
    }
    // `bytes` is a member of the local writer, so returning it without the move would copy the
    // whole blob.
    return std::move(w.bytes);
}

// Works on locals and changes the log at the end, so a failure halfway leaves it empty instead of
// partly filled. `problem` is written on failure only.
ShotLog::DecodeStatus ShotLog::decode(const std::uint8_t* bytes, std::size_t size,
                                      std::string* problem) {
    clear();
    const auto fail = [&](DecodeStatus status, const char* why) {
        clear();
        if (problem != nullptr) *problem = why;
        return status;
    };
    Reader r(bytes, size);
    if (r.u32() != kVersion) return fail(DecodeStatus::Damaged, "its version is unknown");
    Start s;
    s.currentPuck = r.i32();
    const std::uint32_t blueStarts = r.u8();
    s.blueStarts = blueStarts == 1;
    s.blueTotal = r.i32();
    s.redTotal = r.i32();
    for (double& x : s.puckXs) x = r.f64();
    for (double& y : s.puckYs) y = r.f64();
    const bool settingsOk = readSettings(r, s.settings);
    // A puck of -1 is a closed round, as fits() reads it, and 8 is what a fresh Start holds.
    if (!r.ok() || !settingsOk || blueStarts > 1 || !inRange(s.currentPuck, -1, 8) ||
        !inRange(s.blueTotal, 0, kMaxTotal) || !inRange(s.redTotal, 0, kMaxTotal)) {
        return fail(DecodeStatus::Damaged, "its starting state is damaged");
    }
    const std::uint32_t count = r.u32();
    // Tested before the reserve below, so a damaged count cannot ask for memory beyond kMaxEntries
    // entries.
    if (count > kMaxEntries) {
        return fail(DecodeStatus::TooLong, "its shot log is longer than a match can be");
    }
    std::vector<Entry> entries;
    entries.reserve(count);
    for (std::uint32_t n = 0; n < count; ++n) {
        Entry e;
        const std::uint32_t tag = r.u8();
        bool ok = false;
        if (tag == kThrowTag) {
            e.kind = Entry::Kind::Throw;
            ok = readThrow(r, e.shot);
        } else if (tag == kSettingsTag) {
            e.kind = Entry::Kind::Settings;
            ok = readSettings(r, e.settings);
        }
        // The range checks alone would not catch a blob cut short: missing bytes read as 0, and a
        // throw made of zeros passes every one of them.
        if (!ok || !r.ok()) return fail(DecodeStatus::Damaged, "an entry is damaged");
        entries.push_back(e);
    }
    if (!r.atEnd()) return fail(DecodeStatus::Damaged, "it runs on past its last entry");
    // begin() empties entries_, so the decoded entries must go in after it.
    begin(s);
    entries_ = std::move(entries);
    return DecodeStatus::Ok;
}

// A log not begun fits any record. Otherwise the last throw decides, and settings changes after it
// are passed over.
bool ShotLog::fits(const GameInfo& gi, std::string* problem) const {
    const auto no = [&](const char* why) {
        if (problem != nullptr) *problem = why;
        return false;
    };
    if (!started_) return true;
    const Throw* last = nullptr;
    for (const Entry& e : entries_) {
        if (e.kind == Entry::Kind::Throw) last = &e.shot;
    }
    // With no throw yet only the totals are compared, not the puck positions.
    if (last == nullptr) {
        if (gi.blueScore() != start_.blueTotal || gi.redScore() != start_.redTotal) {
            return no("its totals are not the match's");
        }
        return true;
    }
    const RestState& rest = last->rest;
    // The record is written at the start of the next turn: after a round's
    // last throw the round is closed and its scores are in the totals.
    const bool roundClosed = gi.currentPuck() < 0;
    // With totals at 7 and a round score of 3, the record must hold 10 once the round is closed
    // and 7 while it is still being played.
    const int blue = roundClosed ? rest.blueTotal + rest.blueScore : rest.blueTotal;
    const int red = roundClosed ? rest.redTotal + rest.redScore : rest.redTotal;
    if (gi.blueScore() != blue || gi.redScore() != red) {
        return no("its totals are not the match's");
    }
    // After a closed round the last throw's puck positions are not compared.
    if (roundClosed) return true;
    for (int i = 0; i < kPucks; ++i) {
        const PuckRest& p = rest.pucks[static_cast<std::size_t>(i)];
        const double x = gi.getPuckX(i);
        const double y = gi.getPuckY(i);
        // A removed puck needs only a negative x in the record, whatever its y. A puck in play
        // must match exactly in both.
        const bool fitsPuck = p.status == 2   ? x < 0.0
                              : p.status == 1 ? sameAsFloat(x, p.x) && sameAsFloat(y, p.y)
                                              : true;  // waiting: the puck about to be thrown
        if (!fitsPuck)
            return no("its last throw does not leave the pucks where the match has them");
    }
    return true;
}

}  // namespace pucklane
