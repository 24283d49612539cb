#pragma once

#include <functional>

#include "core/ArgParser.h"
#include "record/GameInfo.h"

namespace pucklane {

// The runners' options for the match settings (--friction P, --points 11|21
// ...): a row of `args` for each of the record's settings fields that names
// an option, its value read as the field's kind takes it (a position 0..1,
// on|off, 11|21) and given to `onValue`.
void addSettingOptions(ArgParser& args, std::function<void(const SettingField&, double)> onValue);

// A position 0..1 for `option`, as the settings options read one.
std::string readPosition(const std::string& option, const std::string& text, double& out);

}  // namespace pucklane
