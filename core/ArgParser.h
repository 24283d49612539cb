#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pucklane {

// A program's command line: options named "--name", each a flag or taking one
// value written "--name value" or "--name=value". The options are a table, one
// row (one call) each: the name, what its value is called, a help line and
// the handler; the program's --help is made from it. Handlers run in the
// order the arguments come, so an option given twice ends with its last
// value; the first bad argument ends the parse with a message for people.
class ArgParser {
  public:
    // Says what is wrong with a value, or nothing when it is taken.
    using ValueHandler = std::function<std::string(const std::string& value)>;
    using ValuesHandler = std::function<std::string(const std::vector<std::string>& values)>;

    // `help` empty: left out of help() (an alias such as "-h").
    void flag(std::string name, std::string help, std::function<void()> onSeen);
    // `value` names the value in help() ("N", "FILE", "on|off").
    void option(std::string name, std::string value, std::string help, ValueHandler onValue);
    // An option followed by `count` values ("--export ROOM FILE"); with
    // "--name=value" the first value is the one after the sign.
    void option(std::string name, std::size_t count, std::string values, std::string help,
                ValuesHandler onValues);

    // False at the first bad argument, with the message in error().
    bool parse(const std::vector<std::string>& args);
    bool parse(int argc, char** argv);
    const std::string& error() const { return error_; }

    // Every option with its help line, in the table's order, two spaces in
    // and the help lines lined up, wrapped to 79 columns.
    std::string help() const;

  private:
    struct Entry {
        std::string name;
        std::size_t values = 0;
        std::string valueName;
        std::string help;
        std::function<void()> onSeen;
        ValuesHandler onValues;
    };
    const Entry* find(const std::string& name) const;

    std::vector<Entry> entries_;
    std::string error_;
};

// Readers of one value for a handler: each says what is wrong with `text` for
// `option`, or nothing, and sets `out` only when the value is taken. The
// programs share them so that their messages read alike.

// A whole number from lo to hi ("of at least lo" when hi is the largest).
std::string readWholeNumber(const std::string& option, const std::string& text, long long lo,
                            long long hi, long long& out);
// A finite decimal from lo to hi; `what` names it in the message
// ("a setting position", "seconds").
std::string readDecimal(const std::string& option, const std::string& text, double lo, double hi,
                        const char* what, double& out);

// Handlers for the usual rows: a whole number from lo to hi into `out` (of
// any integer type wide enough), and the value as given into `out`.
template <typename T>
ArgParser::ValueHandler setWholeNumber(std::string option, long long lo, long long hi, T& out) {
    return [option = std::move(option), lo, hi, &out](const std::string& text) {
        long long n = 0;
        std::string problem = readWholeNumber(option, text, lo, hi, n);
        if (problem.empty()) out = static_cast<T>(n);
        return problem;
    };
}
ArgParser::ValueHandler setText(std::string& out);

}  // namespace pucklane
