#include "app/DeviceTransport.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/websocket.h>
#else
#include <boost/asio/io_context.hpp>

#include "app/AsioPoller.h"
#include "net/BeastTransport.h"
#endif

namespace pucklane {

#ifdef __EMSCRIPTEN__

struct DeviceTransport::Impl {
    explicit Impl(RunLoop&) {}
    ~Impl() { drop(); }

    void drop() {
        if (socket > 0) {
            emscripten_websocket_close(socket, 1000, "");
            emscripten_websocket_delete(socket);
        }
        // Zero stands for no socket. With it set, a second drop does nothing and current() turns
        // away late events of the old handle.
        socket = 0;
    }

    // Events of a socket dropped since are not ours any more.
    static Impl* current(void* user, EMSCRIPTEN_WEBSOCKET_T from) {
        Impl* self = static_cast<Impl*>(user);
        // The handler is null after close(), so an event that still arrives then has nobody to go
        // to.
        return self->socket == from && self->handler != nullptr ? self : nullptr;
    }

    void open(const std::string& url, Handler& h) {
        drop();
        handler = &h;
        EmscriptenWebSocketCreateAttributes attributes;
        emscripten_websocket_init_create_attributes(&attributes);
        attributes.url = url.c_str();
        attributes.createOnMainThread = EM_TRUE;
        const EMSCRIPTEN_WEBSOCKET_T made = emscripten_websocket_new(&attributes);
        if (made <= 0) {
            // Told from the loop, never from inside open.
            Handler* told = handler;
            emscripten_async_call([](void* p) { static_cast<Handler*>(p)->closed("no WebSocket"); },
                                  told, 0);
            // The socket stays 0 here, so send() does nothing until a later open succeeds.
            return;
        }
        // Set before the callbacks are registered, because current() compares each event's socket
        // with this field.
        socket = made;
        emscripten_websocket_set_onopen_callback(
            socket, this, [](int, const EmscriptenWebSocketOpenEvent* e, void* user) {
                if (Impl* self = current(user, e->socket)) self->handler->opened();
                return EM_TRUE;
            });
        emscripten_websocket_set_onmessage_callback(
            socket, this, [](int, const EmscriptenWebSocketMessageEvent* e, void* user) {
                Impl* self = current(user, e->socket);
                if (self == nullptr) return EM_TRUE;
                if (!e->isText) {
                    self->handler->received(std::string());  // not ours to read
                    return EM_TRUE;
                }
                // Text frames come with a terminating zero in numBytes.
                std::size_t n = e->numBytes;
                if (n > 0 && e->data[n - 1] == 0) --n;
                self->handler->received(std::string(reinterpret_cast<const char*>(e->data), n));
                return EM_TRUE;
            });
        emscripten_websocket_set_onclose_callback(
            socket, this, [](int, const EmscriptenWebSocketCloseEvent* e, void* user) {
                if (Impl* self = current(user, e->socket)) {
                    // Deleted and zeroed before the handler hears of it, so a handler that opens
                    // again from closed() starts from an empty state and drop() never touches the
                    // dead handle.
                    emscripten_websocket_delete(self->socket);
                    self->socket = 0;
                    self->handler->closed("closed");
                }
                return EM_TRUE;
            });
    }

    void send(const std::string& text) {
        unsigned short state = 0;
        // Ready state 1 is OPEN. Text given while the socket is still connecting or already
        // closing is dropped, not queued.
        if (socket > 0 && emscripten_websocket_get_ready_state(socket, &state) == 0 && state == 1) {
            emscripten_websocket_send_utf8_text(socket, text.c_str());
        }
    }

    void close() {
        // Cleared before the drop, so closing on purpose is not reported back through closed().
        handler = nullptr;
        drop();
    }

    EMSCRIPTEN_WEBSOCKET_T socket = 0;
    Handler* handler = nullptr;
};

#else

struct DeviceTransport::Impl {
    explicit Impl(RunLoop& runLoop) : beast(ioc), poller(runLoop, ioc) {}
    ~Impl() {
        poller.stop();
        beast.close();
    }

    void open(const std::string& url, Handler& handler) {
        beast.open(url, handler);
        poller.start();
    }
    void send(const std::string& text) { beast.send(text); }
    void close() { beast.close(); }

    boost::asio::io_context ioc;
    net::BeastTransport beast;
    AsioPoller poller;
};

#endif

DeviceTransport::DeviceTransport(RunLoop& loop) : impl_(std::make_unique<Impl>(loop)) {}

DeviceTransport::~DeviceTransport() = default;

void DeviceTransport::open(const std::string& url, Handler& handler) {
    impl_->open(url, handler);
}

void DeviceTransport::send(const std::string& text) {
    impl_->send(text);
}

void DeviceTransport::close() {
    impl_->close();
}

}  // namespace pucklane
