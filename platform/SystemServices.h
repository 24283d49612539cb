#pragma once

#include <string>

namespace pucklane {

// What the program asks of the system outside its window.
class SystemServices {
  public:
    // A message box with one button, shown before or without the window;
    // returns when the player has dismissed it. False when none could be
    // shown (no display).
    static bool showMessageBox(const std::string& title, const std::string& message);
    // The system's folder for this program's own files, made if missing and
    // ending in '/'; empty when there is none.
    static std::string preferencesFolder(const std::string& organisation,
                                         const std::string& application);
};

}  // namespace pucklane
