#include "core/ArgParser.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace pucklane {

void ArgParser::flag(std::string name, std::string help, std::function<void()> onSeen) {
    entries_.push_back({std::move(name), 0, {}, std::move(help), std::move(onSeen), nullptr});
}

void ArgParser::option(std::string name, std::string value, std::string help,
                       ValueHandler onValue) {
    entries_.push_back({std::move(name), 1, std::move(value), std::move(help), nullptr,
                        [onValue = std::move(onValue)](const std::vector<std::string>& values) {
                            return onValue(values[0]);
                        }});
}

void ArgParser::option(std::string name, std::size_t count, std::string values, std::string help,
                       ValuesHandler onValues) {
    entries_.push_back({std::move(name), count == 0 ? 1 : count, std::move(values), std::move(help),
                        nullptr, std::move(onValues)});
}

std::string ArgParser::help() const {
    constexpr std::size_t kHelpColumn = 22;
    constexpr std::size_t kWidth = 79;
    std::string out;
    for (const Entry& e : entries_) {
        if (e.help.empty()) continue;
        std::string line = "  " + e.name + (e.valueName.empty() ? "" : " " + e.valueName);
        if (line.size() + 1 > kHelpColumn) {
            out += line + "\n";
            line.clear();
        }
        // The help's words, wrapped at spaces.
        std::size_t at = 0;
        while (at < e.help.size()) {
            line.resize(kHelpColumn, ' ');
            std::size_t end = e.help.size();
            if (kHelpColumn + (end - at) > kWidth) {
                const std::size_t space = e.help.rfind(' ', at + (kWidth - kHelpColumn));
                end = space != std::string::npos && space > at ? space : end;
            }
            line += e.help.substr(at, end - at);
            out += line + "\n";
            line.clear();
            at = end < e.help.size() ? end + 1 : end;
        }
    }
    return out;
}

const ArgParser::Entry* ArgParser::find(const std::string& name) const {
    for (const Entry& e : entries_) {
        if (e.name == name) return &e;
    }
    return nullptr;
}

bool ArgParser::parse(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return parse(args);
}

// Handlers run as the arguments are read, so those before a bad argument have already taken effect
// when this returns false.
bool ArgParser::parse(const std::vector<std::string>& args) {
    error_.clear();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const Entry* entry = find(name);
        if (entry == nullptr) {
            error_ = name.rfind('-', 0) == 0 ? "unknown option '" + name + "'"
                                             : "unexpected argument '" + arg + "'";
            return false;
        }
        if (entry->values == 0) {
            if (equals != std::string::npos) {
                error_ = name + " takes no value";
                return false;
            }
            entry->onSeen();
            continue;
        }
        std::vector<std::string> values;
        // With a count of 2, "--export=A B" takes A here and B from the next argument. Following
        // arguments are taken even when they begin with a dash, and "--name=" counts as one empty
        // value.
        if (equals != std::string::npos) values.push_back(arg.substr(equals + 1));
        while (values.size() < entry->values && i + 1 < args.size()) values.push_back(args[++i]);
        if (values.size() < entry->values) {
            error_ =
                name + (entry->values == 1 ? " needs a value"
                                           : " needs " + std::to_string(entry->values) + " values");
            return false;
        }
        error_ = entry->onValues(values);
        if (!error_.empty()) return false;
    }
    return true;
}

std::string readWholeNumber(const std::string& option, const std::string& text, long long lo,
                            long long hi, long long& out) {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // An end still at the start means no number was read, a character left at end means trailing
    // text such as "12x", and errno catches overflow, where strtoll returns a clamped value that
    // could lie within the range.
    if (errno != 0 || end == text.c_str() || *end != '\0' || value < lo || value > hi) {
        const std::string range = hi == LLONG_MAX
                                      ? "of at least " + std::to_string(lo)
                                      : "from " + std::to_string(lo) + " to " + std::to_string(hi);
        return option + " takes a whole number " + range + ", not '" + text + "'";
    }
    out = value;
    return {};
}

ArgParser::ValueHandler setText(std::string& out) {
    return [&out](const std::string& text) {
        out = text;
        return std::string();
    };
}

std::string readDecimal(const std::string& option, const std::string& text, double lo, double hi,
                        const char* what, double& out) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // strtod accepts "nan" and "inf"; NaN would pass both range comparisons, so isfinite has to
    // refuse it.
    if (errno != 0 || end == text.c_str() || *end != '\0' || !std::isfinite(value) || value < lo ||
        value > hi) {
        // Ranges are given as the programs' options have them: whole ends.
        return option + " takes " + what + " from " + std::to_string(static_cast<long long>(lo)) +
               " to " + std::to_string(static_cast<long long>(hi)) + ", not '" + text + "'";
    }
    out = value;
    return {};
}

}  // namespace pucklane
