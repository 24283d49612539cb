#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pucklane {

// What the game remembers of online play, in small files beside the saved
// game (never in the record, whose match stays the local one): the server
// last used ("server", one line), and the seat held in a room ("seat": the
// server, the room, the side, the seat's secret token and the last event
// held), so that a restart rejoins the same room and seat; and every seat
// this device holds ("seats", a line each, with the room as last heard of),
// for the list of its matches. Readable by this user only: the token is the
// seat. In the browser the page's folder
// is its storage, flushed with the saved game.
class OnlinePlace {
  public:
    struct Seat {
        std::string server;
        std::string room;
        int side = 0;  // 0 Blue, 1 Red
        std::string token;
        std::int64_t seen = 0;  // the last event of the room this device holds
        // In the list of seats: when this device took it (seconds since the
        // epoch), and the room as last heard of.
        std::int64_t since = 0;
        int blueTotal = 0;
        int redTotal = 0;
        int toThrow = 0;            // 0 Blue, 1 Red, -1 the match is over
        std::int64_t lastMove = 0;  // seconds since the epoch; 0: unknown
        std::int64_t deadline = 0;  // of the turn, ms since the epoch; 0: no limit
    };

    // `folder`: the saved game's folder.
    explicit OnlinePlace(std::string folder);

    // The server remembered, if there is a valid one.
    std::optional<std::string> server() const;
    bool rememberServer(const std::string& server) const;

    std::optional<Seat> seat() const;
    bool rememberSeat(const Seat& seat) const;
    // Left the room (or the match is over): no seat to take back.
    void forgetSeat() const;

    // Every seat held, as listed: the ones whose turn it is first, then the
    // newest. Lines that aren't a seat are passed over.
    std::vector<Seat> seats() const;
    // Adds the seat or, for a room held already, puts it in place of the old
    // (keeping when it was first held).
    bool keepSeat(const Seat& seat) const;
    // The room is left or ended: off the list.
    bool dropSeat(const std::string& server, const std::string& room) const;
    // The list's order: whose turn it is (this seat's first), then newest.
    static void order(std::vector<Seat>& seats);

    std::string serverPath() const { return folder_ + "/server"; }
    std::string seatPath() const { return folder_ + "/seat"; }
    std::string seatsPath() const { return folder_ + "/seats"; }

  private:
    std::string folder_;
};

}  // namespace pucklane
