#include "app/FirstThrowHint.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

namespace pucklane {

FirstThrowHint::FirstThrowHint(std::string path, const std::string& savedGamePath)
    : path_(std::move(path)) {
    std::ifstream in(path_);
    std::string state;
    if (in >> state) {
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
    std::ofstream out(path_, std::ios::trunc);
    out << state << '\n';
}

}  // namespace pucklane
