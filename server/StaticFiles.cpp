/*
 * Turns a request target into a regular file below one root folder and describes how to send it:
 * path, type, size, encoding and entity tag. lookup() drives the rest: resolve() checks the target
 * as text, realPath() follows links, inside() checks where they led, and then a precompressed copy
 * may take the file's place. The contents are read here only to compute tags, which etagOf()
 * caches; sending is left to the caller. A target that fails a check gets an otherwise untouched
 * Answer.
 */
#include "StaticFiles.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

namespace pucklane::server {

namespace {

constexpr std::size_t kEtagCacheMax = 4096;

const char* typeOf(const std::string& path) {
    static const std::pair<const char*, const char*> types[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".data", "application/octet-stream"},
        {".webmanifest", "application/manifest+json"},
        {".json", "application/json"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".svg", "image/svg+xml"},
        {".txt", "text/plain; charset=utf-8"},
    };
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    // The dot must come after the last slash, so a dot in a folder name does not count:
    // /v1.js/readme has no extension and gets the fallback type.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        std::string ext = path.substr(dot);
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const auto& [e, t] : types) {
            if (ext == e) return t;
        }
    }
    return "application/octet-stream";
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percentDecode(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            // Two characters must follow the percent sign. "%2F" gives 2 * 16 + 15 = 47, a slash;
            // "%2" at the end fails the whole string.
            if (i + 2 >= s.size()) return std::nullopt;
            const int hi = hexValue(s[i + 1]);
            const int lo = hexValue(s[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::optional<std::string> realPath(const std::string& p) {
    char buf[PATH_MAX];
    if (realpath(p.c_str(), buf) == nullptr) return std::nullopt;
    return std::string(buf);
}

bool isFile(const std::string& p, struct stat& st) {
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Collects the codings the client takes, in lower case; q only decides yes or no, not a
// preference. "gzip;q=0, br" gives just br. A missing q counts as 1, an unreadable one as 0.
std::set<std::string> acceptedEncodings(const std::string& header) {
    std::set<std::string> allowed;
    std::size_t start = 0;
    while (start <= header.size()) {
        std::size_t comma = header.find(',', start);
        if (comma == std::string::npos) comma = header.size();
        std::string part = header.substr(start, comma - start);
        start = comma + 1;
        std::string coding;
        double q = 1.0;
        std::size_t semi = part.find(';');
        coding = part.substr(0, semi);
        while (!coding.empty() && coding.front() == ' ') coding.erase(0, 1);
        while (!coding.empty() && coding.back() == ' ') coding.pop_back();
        for (char& c : coding) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        while (semi != std::string::npos) {
            std::size_t next = part.find(';', semi + 1);
            std::string f = part.substr(
                semi + 1, next == std::string::npos ? std::string::npos : next - semi - 1);
            while (!f.empty() && f.front() == ' ') f.erase(0, 1);
            if (f.rfind("q=", 0) == 0) {
                char* end = nullptr;
                q = std::strtod(f.c_str() + 2, &end);
                if (end == f.c_str() + 2) q = 0.0;
            }
            semi = next;
        }
        if (!coding.empty() && q > 0) allowed.insert(coding);
    }
    return allowed;
}

}  // namespace

bool etagMatches(const std::string& header, const std::string& etag) {
    // A list of tags, each possibly weak (W/"x"); weak comparison: the
    // opaque parts alone.
    const auto opaque = [](std::string t) {
        while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.erase(0, 1);
        while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
        if (t.rfind("W/", 0) == 0) t.erase(0, 2);
        return t;
    };
    std::size_t start = 0;
    const std::string want = opaque(etag);
    while (start <= header.size()) {
        std::size_t comma = header.find(',', start);
        if (comma == std::string::npos) comma = header.size();
        const std::string t = opaque(header.substr(start, comma - start));
        // Splitting at commas suits the tags from etagOf(), which hold only hex digits between
        // quotes. An asterisk matches whatever the file's tag is.
        if (t == "*" || (!t.empty() && t == want)) return true;
        start = comma + 1;
    }
    return false;
}

StaticFiles::StaticFiles(const std::string& root) {
    // Stored with links resolved, since inside() compares it with resolved paths. If the folder
    // does not exist, root_ stays empty and resolve() turns down all targets.
    if (!root.empty()) root_ = realPath(root).value_or(std::string());
}

bool StaticFiles::inside(const std::string& real) const {
    // The slash after the prefix matters: with root /srv/web, the path /srv/web2/a.js has the same
    // first characters but is outside.
    if (real.size() <= root_.size() || real.compare(0, root_.size(), root_) != 0 ||
        real[root_.size()] != '/') {
        return false;
    }
    // Hidden nowhere below the root, even where a link led.
    std::size_t i = root_.size();
    while (i < real.size()) {
        if (real[i] == '/' && i + 1 < real.size() && real[i + 1] == '.') return false;
        ++i;
    }
    return true;
}

std::optional<std::string> StaticFiles::resolve(const std::string& target) const {
    if (root_.empty()) return std::nullopt;
    // The query is cut off before decoding, so an encoded question mark stays part of the name.
    // Splitting comes after decoding, so "%2e%2e" is recognised as "..".
    std::string path = target.substr(0, target.find_first_of("?#"));
    const auto decoded = percentDecode(path);
    if (!decoded || decoded->empty() || decoded->front() != '/') return std::nullopt;
    path = *decoded;
    // A NUL would end the path early once it is passed on as a C string.
    if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) {
        return std::nullopt;
    }
    std::vector<std::string> parts;
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        const std::string part = path.substr(start, slash - start);
        start = slash + 1;
        if (part.empty() || part == ".") continue;
        if (part == ".." || part.front() == '.') return std::nullopt;
        parts.push_back(part);
    }
    // "/" becomes index.html and "/docs/" becomes docs/index.html. "/docs" stays as it is and, if
    // it is a folder, fails isFile() in lookup().
    if (parts.empty() || path.back() == '/') parts.push_back("index.html");
    std::string full = root_;
    for (const std::string& p : parts) full += "/" + p;
    return full;
}

std::string StaticFiles::etagOf(const std::string& path, std::uint64_t size, std::int64_t mtime) {
    // A changed size or time makes a new key, so an edited file is hashed again. The tag comes
    // from the contents alone: a file rewritten with the same bytes keeps its tag.
    const auto key = std::make_tuple(path, size, mtime);
    auto it = etags_.find(key);
    if (it != etags_.end()) return it->second;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return "\"0\"";
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    char buf[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) EVP_DigestUpdate(ctx, buf, n);
    std::fclose(f);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx, digest, &len);
    EVP_MD_CTX_free(ctx);
    static const char* hex = "0123456789abcdef";
    std::string tag = "\"";
    // 16 bytes of the digest give 32 hex digits, 34 characters with the quotes.
    for (unsigned int i = 0; i < 16 && i < len; ++i) {
        tag += hex[digest[i] >> 4];
        tag += hex[digest[i] & 15];
    }
    tag += "\"";
    if (etags_.size() >= kEtagCacheMax) etags_.clear();
    etags_.emplace(key, tag);
    return tag;
}

StaticFiles::Answer StaticFiles::lookup(const std::string& target,
                                        const std::string& acceptEncoding,
                                        const std::string& ifNoneMatch) {
    Answer a;
    const auto wanted = resolve(target);
    if (!wanted) return a;
    const auto real = realPath(*wanted);
    struct stat st {};
    if (!real || !inside(*real) || !isFile(*real, st)) return a;
    a.contentType = typeOf(*real);
    const std::set<std::string> allowed = acceptedEncodings(acceptEncoding);
    std::string body = *real;
    // Order is preference: a client that takes both gets br if that copy exists. The copy passes
    // the same checks as the file, since it may be a link too. vary is set even if the client
    // takes neither, because the answer still depends on its header.
    static const std::pair<const char*, const char*> encodings[] = {{"br", ".br"}, {"gzip", ".gz"}};
    for (const auto& [name, suffix] : encodings) {
        struct stat cst {};
        const auto copy = realPath(*real + suffix);
        if (copy && inside(*copy) && isFile(*copy, cst)) {
            a.vary = true;
            if (a.encoding.empty() && allowed.count(name)) {
                body = *copy;
                a.encoding = name;
                // Size and tag must describe the bytes that are sent, so the copy's stat replaces
                // the original's.
                st = cst;
            }
        }
    }
    a.path = body;
    a.size = static_cast<std::uint64_t>(st.st_size);
    a.etag = etagOf(body, a.size,
                    static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
    a.status = (!ifNoneMatch.empty() && etagMatches(ifNoneMatch, a.etag)) ? 304 : 200;
    return a;
}

}  // namespace pucklane::server
