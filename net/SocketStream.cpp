#include "SocketStream.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/teardown.hpp>

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace pucklane::net {

struct SocketStream::Impl {
    virtual ~Impl() = default;
    virtual beast::tcp_stream& tcp() = 0;
    virtual bool tls() const = 0;
    virtual void handshake(beast::role_type role, const std::string& host, DoneHandler handler) = 0;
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

class PlainStream final : public SocketStream::Impl {
  public:
    explicit PlainStream(tcp::socket s) : stream_(std::move(s)) {}
    beast::tcp_stream& tcp() override { return stream_; }
    bool tls() const override { return false; }
    void handshake(beast::role_type, const std::string&,
                   SocketStream::DoneHandler handler) override {
        asio::post(stream_.get_executor(),
                   [h = std::move(handler)]() mutable { std::move(h)(beast::error_code()); });
    }
    void readSome(asio::mutable_buffer b, SocketStream::ReadHandler handler) override {
        stream_.async_read_some(b, onStream(stream_, std::move(handler)));
    }
    void writeSome(const SocketStream::Pieces& pieces, SocketStream::ReadHandler handler) override {
        stream_.async_write_some(pieces, onStream(stream_, std::move(handler)));
    }
    void teardown(beast::role_type role, SocketStream::DoneHandler handler) override {
        beast::websocket::async_teardown(role, stream_.socket(),
                                         onStream(stream_, std::move(handler)));
    }

  private:
    beast::tcp_stream stream_;
};

class TlsStream final : public SocketStream::Impl {
  public:
    TlsStream(tcp::socket s, asio::ssl::context& ssl) : stream_(std::move(s), ssl) {}
    beast::tcp_stream& tcp() override { return stream_.next_layer(); }
    bool tls() const override { return true; }
    void handshake(beast::role_type role, const std::string& host,
                   SocketStream::DoneHandler handler) override {
        if (role == beast::role_type::client) {
            SSL_set_tlsext_host_name(stream_.native_handle(), host.c_str());
            stream_.set_verify_callback(asio::ssl::host_name_verification(host));
        }
        stream_.async_handshake(role == beast::role_type::server ? asio::ssl::stream_base::server
                                                                 : asio::ssl::stream_base::client,
                                onStream(stream_, std::move(handler)));
    }
    void readSome(asio::mutable_buffer b, SocketStream::ReadHandler handler) override {
        stream_.async_read_some(b, onStream(stream_, std::move(handler)));
    }
    void writeSome(const SocketStream::Pieces& pieces, SocketStream::ReadHandler handler) override {
        // The TLS stream flattens the pieces into one record.
        stream_.async_write_some(pieces, onStream(stream_, std::move(handler)));
    }
    void teardown(beast::role_type role, SocketStream::DoneHandler handler) override {
        beast::async_teardown(role, stream_, onStream(stream_, std::move(handler)));
    }

  private:
    beast::ssl_stream<beast::tcp_stream> stream_;
};

}  // namespace

SocketStream::SocketStream(tcp::socket socket, asio::ssl::context* ssl) {
    if (ssl != nullptr) {
        impl_ = std::make_unique<TlsStream>(std::move(socket), *ssl);
    } else {
        impl_ = std::make_unique<PlainStream>(std::move(socket));
    }
}

SocketStream::SocketStream(SocketStream&&) noexcept = default;
SocketStream& SocketStream::operator=(SocketStream&&) noexcept = default;
SocketStream::~SocketStream() = default;

SocketStream::executor_type SocketStream::get_executor() noexcept {
    return impl_->tcp().get_executor();
}

tcp::socket& SocketStream::socket() {
    return impl_->tcp().socket();
}

bool SocketStream::tls() const {
    return impl_->tls();
}

void SocketStream::expiresAfter(std::chrono::steady_clock::duration d) {
    impl_->tcp().expires_after(d);
}

void SocketStream::expiresNever() {
    impl_->tcp().expires_never();
}

void SocketStream::connect(const tcp::resolver::results_type& endpoints, DoneHandler handler) {
    impl_->tcp().async_connect(
        endpoints,
        asio::bind_executor(get_executor(), [h = std::move(handler)](beast::error_code ec,
                                                                     const tcp::endpoint&) mutable {
            std::move(h)(ec);
        }));
}

void SocketStream::handshake(beast::role_type role, const std::string& host, DoneHandler handler) {
    impl_->handshake(role, host, std::move(handler));
}

void SocketStream::teardown(beast::role_type role, DoneHandler handler) {
    impl_->teardown(role, std::move(handler));
}

void SocketStream::close() {
    if (!impl_) return;  // moved on to a WebSocket
    beast::error_code ignored;
    impl_->tcp().socket().close(ignored);
}

void SocketStream::readSome(asio::mutable_buffer b, ReadHandler handler) {
    impl_->readSome(b, std::move(handler));
}

void SocketStream::writeSome(const Pieces& pieces, ReadHandler handler) {
    impl_->writeSome(pieces, std::move(handler));
}

void beast_close_socket(SocketStream& stream) {
    stream.close();
}

void teardown(beast::role_type, SocketStream& stream, beast::error_code& ec) {
    ec = {};
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream.close();
}

}  // namespace pucklane::net
