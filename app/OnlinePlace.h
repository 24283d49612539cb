#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pucklane {

// What the game remembers of online play, in small files beside the saved
// game (never in the record, whose match stays the local one): the server
// last used ("server", one line), and the seat held in a room ("seat": the
// server, the room, the side, the seat's secret token and the last event
// held), so that a restart rejoins the same room and seat. Readable by this
// user only: the token is the seat. In the browser the page's folder
// is its storage, flushed with the saved game.
class OnlinePlace {
  public:
    struct Seat {
        std::string server;
        std::string room;
        int side = 0;  // 0 Blue, 1 Red
        std::string token;
        std::int64_t seen = 0;  // the last event of the room this device holds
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

    std::string serverPath() const { return folder_ + "/server"; }
    std::string seatPath() const { return folder_ + "/seat"; }

  private:
    std::string folder_;
};

}  // namespace pucklane
