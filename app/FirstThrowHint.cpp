#include "app/FirstThrowHint.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "record/AtomicFile.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace pucklane {

namespace {

// The states the file holds are short.
constexpr std::size_t kMaxSize = 64;

// The first word, as `>>` would read it.
std::string firstWord(const std::vector<std::uint8_t>& bytes) {
    const std::string text(bytes.begin(), bytes.end());
    const auto start = text.find_first_not_of(" \t\r\n\f\v");
    if (start == std::string::npos) {
        return {};
    }
    return text.substr(start, text.find_first_of(" \t\r\n\f\v", start) - start);
}

}  // namespace

FirstThrowHint::FirstThrowHint(std::string path, const std::string& savedGamePath)
    : path_(std::move(path)) {
    // Never through a link and never blocking: whatever else sits there is
    // not ours, and is neither read nor replaced.
    const AtomicFile::ReadResult file = AtomicFile::read(path_, kMaxSize, false);
    const bool unusable = file.status != AtomicFile::ReadStatus::Read &&
                          file.status != AtomicFile::ReadStatus::Missing;
    if (unusable) {
        std::fprintf(stderr, "pucklane: %s: %s; it is ignored\n", path_.c_str(),
                     file.problem.c_str());
        ignored_ = true;
    }
    const std::string state = firstWord(file.bytes);
    if (!state.empty()) {
        pending_ = state != "done";
        return;
    }
    std::error_code ec;
    pending_ = !std::filesystem::exists(savedGamePath, ec);
    write(pending_ ? "pending" : "done");
}

void FirstThrowHint::done() {
    if (pending_) {
        pending_ = false;
        write("done");
    }
}

std::string FirstThrowHint::pathBeside(const std::string& savedGamePath) {
    const std::filesystem::path dir = std::filesystem::path(savedGamePath).parent_path();
    return (dir / "first-throw").string();
}

void FirstThrowHint::write(const char* state) const {
    if (ignored_) return;
    // Best effort: without the file the hint shows again next time, no more.
    const std::string text = std::string(state) + "\n";
    AtomicFile::replace(path_, std::vector<std::uint8_t>(text.begin(), text.end()), 0600);
#ifdef __EMSCRIPTEN__
    // Into the browser's storage now: an online match saves no game whose
    // flush would take it along, and a reload would show the hint again.
    EM_ASM(FS.syncfs(false, function(){}););
#endif
}

}  // namespace pucklane
