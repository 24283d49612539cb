#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pucklane {

// A program's command line: options named "--name", each a flag or taking one
// value written "--name value" or "--name=value". Handlers run in the order
// the arguments come; the first bad argument ends the parse with a message
// for people. Adding an option is one call.
class ArgParser {
  public:
    // Says what is wrong with a value, or nothing when it is taken.
    using ValueHandler = std::function<std::string(const std::string& value)>;

    void flag(std::string name, std::function<void()> onSeen);
    void option(std::string name, ValueHandler onValue);

    // False at the first bad argument, with the message in error().
    bool parse(const std::vector<std::string>& args);
    bool parse(int argc, char** argv);
    const std::string& error() const { return error_; }

  private:
    struct Entry {
        std::string name;
        bool takesValue = false;
        std::function<void()> onSeen;
        ValueHandler onValue;
    };
    const Entry* find(const std::string& name) const;

    std::vector<Entry> entries_;
    std::string error_;
};

}  // namespace pucklane
