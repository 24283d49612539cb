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
    // Hands a link to the system's share sheet (a phone's browser has one);
    // false where there is none, and the caller copies it instead.
    static bool share(const std::string& title, const std::string& url);
    static std::string preferencesFolder(const std::string& organisation,
                                         const std::string& application);
    // For screen readers, in the browser's page: `text` is read out (the
    // page's live region), and `controls` (JSON, see the page) are offered as
    // labelled form controls, none when empty. The desktop has no such
    // channel through SDL 2: nothing happens there.
    static void announce(const std::string& text);
    static void describeControls(const std::string& controls);
};

}  // namespace pucklane
