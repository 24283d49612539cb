/*
 * Ties a temporary folder's life to an object: the constructor makes it, the destructor deletes
 * it, and an empty path_ means that none was made.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace pucklane {

// A fresh folder under the system's temporary folder, removed with its content.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pucklane-XXXXXX").string();
        // mkdtemp replaces the X's inside pattern's own buffer, so path_ is set only after it
        // succeeds.
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

}  // namespace pucklane
