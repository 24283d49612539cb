#include "core/ArgParser.h"

#include <utility>

namespace pucklane {

void ArgParser::flag(std::string name, std::function<void()> onSeen) {
    entries_.push_back({std::move(name), false, std::move(onSeen), nullptr});
}

void ArgParser::option(std::string name, ValueHandler onValue) {
    entries_.push_back({std::move(name), true, nullptr, std::move(onValue)});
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
        if (!entry->takesValue) {
            if (equals != std::string::npos) {
                error_ = name + " takes no value";
                return false;
            }
            entry->onSeen();
            continue;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            error_ = name + " needs a value";
            return false;
        }
        error_ = entry->onValue(value);
        if (!error_.empty()) return false;
    }
    return true;
}

}  // namespace pucklane
