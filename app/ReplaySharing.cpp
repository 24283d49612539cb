#include "app/ReplaySharing.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "net/SharedReplay.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <map>

// The page's fetch, with a time limit; its answer goes to pucklane_http_done
// (the text kept in Module.pucklaneHttp for it to read).
// clang-format off
EM_JS(void, pucklane_fetch, (int n, const char* url, const char* method, const char* body), {
    var init = {method: UTF8ToString(method), cache: 'no-store'};
    if (init.method === 'POST') {
        init.body = UTF8ToString(body);
        init.headers = {'Content-Type': 'application/json'};
    }
    var done = function(status, text) {
        Module.pucklaneHttp = Module.pucklaneHttp || {};
        // A text over 131072 characters is dropped but its status is kept, so an oversized 200
        // fails later, when its fields are looked for.
        Module.pucklaneHttp[n] = text.length > 131072 ? String() : text;
        Module._pucklane_http_done(n, status);
    };
    if (typeof AbortController !== 'undefined') {
        var controller = new AbortController();
        init.signal = controller.signal;
        // After 15 seconds the abort rejects a fetch still running, which lands in the catch below
        // as status 0. One already finished is not affected.
        setTimeout(function() { controller.abort(); }, 15000);
    }
    fetch(UTF8ToString(url), init)
        .then(function(r) { return r.text().then(function(t) { done(r.status, t); }); })
        .catch(function(e) { done(0, String(e)); });
});

// A field of a JSON object, read by the browser (the page carries no JSON
// library): its length, -1 when there is none; then its text.
EM_JS(int, pucklane_json_field_length, (const char* text, const char* key), {
    try {
        var v = JSON.parse(UTF8ToString(text));
        var f = v !== null && typeof v === 'object' ? v[UTF8ToString(key)] : undefined;
        if (typeof f === 'number') f = String(f);
        if (typeof f !== 'string') return -1;
        Module.pucklaneField = f;
        return lengthBytesUTF8(f);
    } catch (e) {
        return -1;
    }
});
EM_JS(void, pucklane_json_field_copy, (char* out, int size), {
    stringToUTF8(Module.pucklaneField, out, size);
});
// clang-format on
#else
#include <boost/asio/io_context.hpp>
#include <boost/json.hpp>

#include "app/AsioPoller.h"
#include "net/HttpClient.h"
#endif

namespace pucklane {

namespace {

using Answer = std::function<void(int status, const std::string& body, const std::string& error)>;

// A string or integer field of a JSON object, as text.
std::optional<std::string> jsonField(const std::string& text, const char* key) {
#ifdef __EMSCRIPTEN__
    const int size = pucklane_json_field_length(text.c_str(), key);
    if (size < 0) return std::nullopt;
    // One byte more than the text, for the terminator stringToUTF8 writes: a field of 8 bytes gets
    // 9, and the resize below cuts it back to 8.
    std::string field(static_cast<std::size_t>(size) + 1, '\0');
    pucklane_json_field_copy(field.data(), size + 1);
    field.resize(static_cast<std::size_t>(size));
    return field;
#else
    std::error_code ec;
    const boost::json::value v = boost::json::parse(text, ec);
    if (ec || !v.is_object()) return std::nullopt;
    const boost::json::value* f = v.as_object().if_contains(key);
    if (f != nullptr && f->is_string()) return std::string(f->as_string());
    if (f != nullptr && f->is_int64()) return std::to_string(f->as_int64());
    return std::nullopt;
#endif
}

// Empty means success, which is 200 or 201 only; other statuses give a sentence for the player.
std::string errorOf(int status, const std::string& body, const std::string& error) {
    if (status == 0) return "The server could not be reached (" + error + ").";
    std::string problem;
    if (status == 201 || status == 200) return {};
    // The server's own words when it gave any.
    const std::size_t at = body.find("\"error\":\"");
    // The marker is 9 characters long, so the text starts at `at + 9` and runs to the next quote.
    // A 404 with {"error":"gone"} becomes "The server said no (404: gone)."; without the marker
    // only the number is given.
    if (at != std::string::npos) {
        problem = body.substr(at + 9);
        problem.resize(problem.find('"') == std::string::npos ? problem.size() : problem.find('"'));
    }
    return "The server said no (" + std::to_string(status) + (problem.empty() ? "" : ": ") +
           problem + ").";
}

}  // namespace

#ifdef __EMSCRIPTEN__

// The page's fetch answers through pucklane_http_done, by request number.
struct ReplaySharing::Impl {
    explicit Impl(RunLoop&) {}
    // An answer from share points at its ReplaySharing, so it must leave the map before that
    // object goes; a late reply then finds no entry.
    ~Impl() { pending().erase(number); }
    static std::map<int, Answer>& pending() {
        static std::map<int, Answer> answers;
        return answers;
    }
    void send(const std::string& url, const std::string& method, const std::string& body,
              Answer answer) {
        // Shared by all instances, as the map is, so two of them never use the same number.
        // Counting starts at 1, which leaves 0 for "nothing sent yet".
        static int next = 0;
        // Forgets the request before this one. Its fetch still runs to its end in the browser, but
        // pucklane_http_done drops the result.
        pending().erase(number);
        number = ++next;
        pending()[number] = std::move(answer);
        pucklane_fetch(number, url.c_str(), method.c_str(), body.c_str());
    }
    int number = 0;
};

extern "C" EMSCRIPTEN_KEEPALIVE void pucklane_http_done(int number, int status) {
    // clang-format off
    const int size = EM_ASM_INT({ return lengthBytesUTF8(Module.pucklaneHttp[$0] || String()); }, number);
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    EM_ASM({
        stringToUTF8(Module.pucklaneHttp[$0] || String(), $1, $2);
        delete Module.pucklaneHttp[$0];
    }, number, text.data(), size + 1);
    // clang-format on
    text.resize(static_cast<std::size_t>(size));
    auto& pending = ReplaySharing::Impl::pending();
    auto it = pending.find(number);
    if (it == pending.end()) return;
    // Taken out of the map before it is called, so the callback can start a new request without
    // disturbing the entry being answered.
    Answer answer = std::move(it->second);
    pending.erase(it);
    answer(status, status == 0 ? std::string() : text, status == 0 ? text : std::string());
}

#else

struct ReplaySharing::Impl {
    explicit Impl(RunLoop& l) : client(ioc), poller(l, ioc) {}
    ~Impl() {
        client.cancel();
        poller.stop();
    }
    void send(const std::string& server, const std::string& method, const std::string& target,
              const std::string& body, Answer answer) {
        client.request(server, method, target, body, [this, answer](net::HttpClient::Response r) {
            answer(r.status, r.body, r.error);
        });
        poller.start([this] { return client.busy(); });
    }
    boost::asio::io_context ioc;
    net::HttpClient client;
    AsioPoller poller;
};

#endif

ReplaySharing::ReplaySharing(RunLoop& loop, std::string server)
    : server_(std::move(server)), impl_(std::make_unique<Impl>(loop)) {}

ReplaySharing::~ReplaySharing() = default;

void ReplaySharing::share(const ShotLog& log, Shared done) {
    const std::string body = net::sharedReplayBody(log);
    Answer answer = [this, done](int status, const std::string& text, const std::string& error) {
        std::string why = errorOf(status, text, error);
        std::optional<std::string> id = why.empty() ? jsonField(text, "id") : std::nullopt;
        // The server's id is checked before it goes into a link; one of the wrong form counts as
        // no id.
        if (id && !net::isReplayId(*id)) id.reset();
        if (why.empty() && !id) why = "The server's answer made no sense.";
        done(id ? net::replayLink(server_, *id) : std::string(), why);
    };
#ifdef __EMSCRIPTEN__
    // The browser's fetch takes one whole URL, while the desktop client takes the server and the
    // path apart.
    impl_->send(server_ + "/api/replays", "POST", body, std::move(answer));
#else
    impl_->send(server_, "POST", "/api/replays", body, std::move(answer));
#endif
}

void ReplaySharing::fetch(const std::string& id, Fetched done) {
    Answer answer = [done](int status, const std::string& text, const std::string& error) {
        std::string why = errorOf(status, text, error);
        std::optional<ShotLog> log;
        if (why.empty()) {
            // Stands as the reason when the version differs or a field is missing; readSharedLog
            // is handed it for its own failures.
            std::string wrong = "unknown version";
            const std::optional<std::string> base64 = jsonField(text, "log");
            if (jsonField(text, "version") == std::to_string(net::kSharedReplayVersion) && base64) {
                log = net::readSharedLog(*base64, wrong);
            }
            if (!log) why = "The shared match can't be read: " + wrong + ".";
        }
        done(std::move(log), why);
    };
#ifdef __EMSCRIPTEN__
    impl_->send(server_ + "/api/replays/" + id, "GET", "", std::move(answer));
#else
    impl_->send(server_, "GET", "/api/replays/" + id, "", std::move(answer));
#endif
}

std::optional<std::string> ReplaySharing::rememberedServer(const std::string& folder) {
    // A plain read: the page, which has no such file, carries no streams.
    std::FILE* f = std::fopen((folder + "/server").c_str(), "rb");
    if (f == nullptr) return std::nullopt;
    char text[512] = {};
    const std::size_t got = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    std::string line(text, got);
    // Without a line break find gives npos, the largest value, and min keeps the whole text.
    line.resize(std::min(line.size(), line.find('\n')));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '/')) {
        line.pop_back();
    }
    const bool web = line.rfind("http://", 0) == 0 || line.rfind("https://", 0) == 0;
    // A '#' or '?' would turn the path added later into a fragment or a query.
    if (!web || line.size() > 300 || line.find_first_of(" #?@") != std::string::npos) {
        return std::nullopt;
    }
    return line;
}

}  // namespace pucklane
