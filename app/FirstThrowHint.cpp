#include "app/FirstThrowHint.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

namespace pucklane {

namespace {

// stdio rather than <fstream>: iostreams would add a fifth to the page's code.
std::string readWord(const std::string& path) {
    std::string text;
    if (std::FILE* in = std::fopen(path.c_str(), "r")) {
        // The states the file holds are short.
        char buf[64];
        text.assign(buf, std::fread(buf, 1, sizeof buf, in));
        std::fclose(in);
    }
    // The first word, as `>>` would read it.
    const auto start = text.find_first_not_of(" \t\r\n\f\v");
    if (start == std::string::npos) {
        return {};
    }
    return text.substr(start, text.find_first_of(" \t\r\n\f\v", start) - start);
}

}  // namespace

FirstThrowHint::FirstThrowHint(std::string path, const std::string& savedGamePath)
    : path_(std::move(path)) {
    const std::string state = readWord(path_);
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
    // Best effort: without the file the hint shows again next time, no more.
    if (std::FILE* out = std::fopen(path_.c_str(), "w")) {
        std::fprintf(out, "%s\n", state);
        std::fclose(out);
    }
}

}  // namespace pucklane
