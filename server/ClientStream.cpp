#include "ClientStream.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/teardown.hpp>

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace pucklane::server {

struct ClientStream::Impl {
    virtual ~Impl() = default;
    virtual beast::tcp_stream& tcp() = 0;
    virtual bool tls() const = 0;
    virtual void start(DoneHandler handler) = 0;
    virtual void readSome(asio::mutable_buffer b, ReadHandler handler) = 0;
    virtual void writeSome(const Pieces& pieces, ReadHandler handler) = 0;
    virtual void teardown(beast::role_type role, DoneHandler handler) = 0;
};

namespace {

// The type-erased handler's own executor can't be posted to; the socket's
// (the same strand) can.
template <class Stream, class Handler>
auto onStream(Stream& stream, Handler&& handler) {
    return asio::bind_executor(beast::get_lowest_layer(stream).get_executor(),
                               std::forward<Handler>(handler));
}

class PlainStream final : public ClientStream::Impl {
  public:
    explicit PlainStream(tcp::socket s) : stream_(std::move(s)) {}
    beast::tcp_stream& tcp() override { return stream_; }
    bool tls() const override { return false; }
    void start(ClientStream::DoneHandler handler) override {
        asio::post(stream_.get_executor(),
                   [h = std::move(handler)]() mutable { std::move(h)(beast::error_code()); });
    }
    void readSome(asio::mutable_buffer b, ClientStream::ReadHandler handler) override {
        stream_.async_read_some(b, onStream(stream_, std::move(handler)));
    }
    void writeSome(const ClientStream::Pieces& pieces, ClientStream::ReadHandler handler) override {
        stream_.async_write_some(pieces, onStream(stream_, std::move(handler)));
    }
    void teardown(beast::role_type role, ClientStream::DoneHandler handler) override {
        beast::websocket::async_teardown(role, stream_.socket(),
                                         onStream(stream_, std::move(handler)));
    }

  private:
    beast::tcp_stream stream_;
};

class TlsStream final : public ClientStream::Impl {
  public:
    TlsStream(tcp::socket s, asio::ssl::context& ssl) : stream_(std::move(s), ssl) {}
    beast::tcp_stream& tcp() override { return stream_.next_layer(); }
    bool tls() const override { return true; }
    void start(ClientStream::DoneHandler handler) override {
        stream_.async_handshake(asio::ssl::stream_base::server,
                                onStream(stream_, std::move(handler)));
    }
    void readSome(asio::mutable_buffer b, ClientStream::ReadHandler handler) override {
        stream_.async_read_some(b, onStream(stream_, std::move(handler)));
    }
    void writeSome(const ClientStream::Pieces& pieces, ClientStream::ReadHandler handler) override {
        // The TLS stream flattens the pieces into one record.
        stream_.async_write_some(pieces, onStream(stream_, std::move(handler)));
    }
    void teardown(beast::role_type role, ClientStream::DoneHandler handler) override {
        beast::async_teardown(role, stream_, onStream(stream_, std::move(handler)));
    }

  private:
    beast::ssl_stream<beast::tcp_stream> stream_;
};

}  // namespace

ClientStream::ClientStream(tcp::socket socket, asio::ssl::context* ssl) {
    if (ssl != nullptr) {
        impl_ = std::make_unique<TlsStream>(std::move(socket), *ssl);
    } else {
        impl_ = std::make_unique<PlainStream>(std::move(socket));
    }
}

ClientStream::ClientStream(ClientStream&&) noexcept = default;
ClientStream& ClientStream::operator=(ClientStream&&) noexcept = default;
ClientStream::~ClientStream() = default;

ClientStream::executor_type ClientStream::get_executor() noexcept {
    return impl_->tcp().get_executor();
}

tcp::socket& ClientStream::socket() {
    return impl_->tcp().socket();
}

bool ClientStream::tls() const {
    return impl_->tls();
}

void ClientStream::expiresAfter(std::chrono::steady_clock::duration d) {
    impl_->tcp().expires_after(d);
}

void ClientStream::expiresNever() {
    impl_->tcp().expires_never();
}

void ClientStream::start(DoneHandler handler) {
    impl_->start(std::move(handler));
}

void ClientStream::teardown(beast::role_type role, DoneHandler handler) {
    impl_->teardown(role, std::move(handler));
}

void ClientStream::close() {
    if (!impl_) return;  // moved on to a WebSocket
    beast::error_code ignored;
    impl_->tcp().socket().close(ignored);
}

void ClientStream::readSome(asio::mutable_buffer b, ReadHandler handler) {
    impl_->readSome(b, std::move(handler));
}

void ClientStream::writeSome(const Pieces& pieces, ReadHandler handler) {
    impl_->writeSome(pieces, std::move(handler));
}

void beast_close_socket(ClientStream& stream) {
    stream.close();
}

void teardown(beast::role_type, ClientStream& stream, beast::error_code& ec) {
    ec = {};
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream.close();
}

}  // namespace pucklane::server
