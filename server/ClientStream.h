#pragma once

#include <array>
#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/role.hpp>
#include <chrono>
#include <memory>

namespace boost::asio::ssl {
class context;
}

namespace pucklane::server {

// One accepted connection, plain or TLS, behind one type: the HTTP and
// WebSocket sessions are built once over it instead of once per kind of
// socket. Reads and writes go through a virtual call to the concrete
// stream, which carries the time limit (`expiresAfter`).
class ClientStream {
  public:
    using executor_type = boost::asio::any_io_executor;
    using error_code = boost::beast::error_code;
    using ReadHandler = boost::asio::any_completion_handler<void(error_code, std::size_t)>;
    using DoneHandler = boost::asio::any_completion_handler<void(error_code)>;
    // At most this many pieces of a write go out in one call; write_some
    // may write less, and the callers write the rest.
    using Pieces = std::array<boost::asio::const_buffer, 8>;

    // A plain connection, or TLS with `ssl` set (its handshake run by start).
    ClientStream(boost::asio::ip::tcp::socket socket, boost::asio::ssl::context* ssl);
    ClientStream(ClientStream&&) noexcept;
    ClientStream& operator=(ClientStream&&) noexcept;
    ~ClientStream();

    executor_type get_executor() noexcept;
    boost::asio::ip::tcp::socket& socket();
    bool tls() const;
    void expiresAfter(std::chrono::steady_clock::duration d);
    void expiresNever();
    // The TLS handshake; at once without TLS.
    void start(DoneHandler handler);
    // Sends the end of the stream and closes the socket, as a WebSocket close does.
    void teardown(boost::beast::role_type role, DoneHandler handler);
    void close();

    template <class MutableBuffers, class Token>
    auto async_read_some(const MutableBuffers& buffers, Token&& token) {
        // A read may fill less than asked: the first piece is enough.
        boost::asio::mutable_buffer first;
        for (auto it = boost::asio::buffer_sequence_begin(buffers);
             it != boost::asio::buffer_sequence_end(buffers); ++it) {
            first = *it;
            if (first.size() > 0) break;
        }
        return boost::asio::async_initiate<Token, void(error_code, std::size_t)>(
            [this](auto handler, boost::asio::mutable_buffer b) {
                readSome(b, ReadHandler(std::move(handler)));
            },
            token, first);
    }

    template <class ConstBuffers, class Token>
    auto async_write_some(const ConstBuffers& buffers, Token&& token) {
        Pieces pieces{};
        std::size_t n = 0;
        for (auto it = boost::asio::buffer_sequence_begin(buffers);
             it != boost::asio::buffer_sequence_end(buffers) && n < pieces.size(); ++it) {
            if (boost::asio::const_buffer(*it).size() > 0) pieces[n++] = *it;
        }
        return boost::asio::async_initiate<Token, void(error_code, std::size_t)>(
            [this](auto handler, const Pieces& p) {
                writeSome(p, ReadHandler(std::move(handler)));
            },
            token, pieces);
    }

    struct Impl;

  private:
    void readSome(boost::asio::mutable_buffer b, ReadHandler handler);
    void writeSome(const Pieces& pieces, ReadHandler handler);

    std::unique_ptr<Impl> impl_;
};

// What the WebSocket stream finds for its close and its time limits.
void beast_close_socket(ClientStream& stream);
void teardown(boost::beast::role_type role, ClientStream& stream, boost::beast::error_code& ec);
template <class Handler>
void async_teardown(boost::beast::role_type role, ClientStream& stream, Handler&& handler) {
    stream.teardown(role, ClientStream::DoneHandler(std::forward<Handler>(handler)));
}

}  // namespace pucklane::server
