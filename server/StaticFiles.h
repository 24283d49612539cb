#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>

namespace pucklane::server {

// The page's files, served from one folder and nothing outside it: no
// listings, no hidden files (not even through a link), a .br or .gz copy
// for clients that accept it, an ETag on every answer and revalidation by
// If-None-Match.
class StaticFiles {
  public:
    // `root` empty: no page is served.
    explicit StaticFiles(const std::string& root);

    struct Answer {
        int status = 404;  // 200, 304 or 404
        std::string path;  // the file to send (200)
        std::uint64_t size = 0;
        std::string contentType;
        std::string encoding;  // "br", "gzip" or empty
        std::string etag;
        bool vary = false;  // the file has encoded copies
    };
    // The answer to a GET or HEAD of `target` (path and query, as sent).
    Answer lookup(const std::string& target, const std::string& acceptEncoding,
                  const std::string& ifNoneMatch);

    const std::string& root() const { return root_; }

  private:
    std::optional<std::string> resolve(const std::string& target) const;
    bool inside(const std::string& real) const;
    std::string etagOf(const std::string& path, std::uint64_t size, std::int64_t mtime);

    std::string root_;  // real path
    std::map<std::tuple<std::string, std::uint64_t, std::int64_t>, std::string> etags_;
};

// Whether an If-None-Match header matches `etag` (weak comparison; "*" matches).
bool etagMatches(const std::string& header, const std::string& etag);

}  // namespace pucklane::server
