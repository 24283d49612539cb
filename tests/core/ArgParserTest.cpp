#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/ArgParser.h"

namespace pucklane {
namespace {

struct Parsed {
    bool quiet = false;
    std::string name;
    std::vector<std::string> pair;
    std::string error;
};

Parsed parse(const std::vector<std::string>& args) {
    Parsed out;
    ArgParser p;
    p.flag("--quiet", "say nothing", [&] { out.quiet = true; });
    p.option("--name", "NAME", "a name", [&](const std::string& v) {
        out.name = v;
        return v.empty() ? std::string("--name needs letters") : std::string();
    });
    p.option("--export", 2, "ROOM FILE", "a pair", [&](const std::vector<std::string>& v) {
        out.pair = v;
        return std::string();
    });
    if (!p.parse(args)) out.error = p.error();
    return out;
}

TEST(ArgParserTest, TakesFlagsValuesAndPairsAndSaysWhatIsWrong) {
    Parsed ok = parse({"--quiet", "--name=a=b", "--export", "room", "file"});
    EXPECT_EQ(ok.error, "");
    EXPECT_TRUE(ok.quiet);
    EXPECT_EQ(ok.name, "a=b");
    EXPECT_EQ(ok.pair, (std::vector<std::string>{"room", "file"}));
    EXPECT_EQ(parse({"--export=room", "file"}).pair, (std::vector<std::string>{"room", "file"}));
    // Given twice, the last value counts; a bad one still ends the parse.
    EXPECT_EQ(parse({"--name", "a", "--name=b"}).name, "b");
    EXPECT_EQ(parse({"--name", "a", "--name", ""}).error, "--name needs letters");
    // A value that looks like an option is still the option's value.
    EXPECT_EQ(parse({"--name", "--quiet"}).name, "--quiet");

    const struct {
        std::vector<std::string> args;
        const char* error;
    } bad[] = {
        {{"--loud"}, "unknown option '--loud'"},
        {{"stray"}, "unexpected argument 'stray'"},
        {{"--quiet=yes"}, "--quiet takes no value"},
        {{"--name"}, "--name needs a value"},
        {{"--name", ""}, "--name needs letters"},
        {{"--export", "room"}, "--export needs 2 values"},
    };
    for (const auto& c : bad) {
        EXPECT_EQ(parse(c.args).error, c.error) << c.args[0];
    }
}

// --help is made from the table: every row with a help line, in order, the
// lines lined up and wrapped, an alias without one left out.
TEST(ArgParserTest, HelpListsEveryRowWithItsValueAndWrapsLongLines) {
    ArgParser p;
    p.flag("--help", "this list", [] {});
    p.flag("-h", "", [] {});
    p.option("--seed", "N", "seed", [](const std::string&) { return std::string(); });
    p.option("--a-rather-long-option", "VALUE", "on a line of its own",
             [](const std::string&) { return std::string(); });
    p.option("--export", 2, "ROOM FILE",
             "a help line long enough that it has to be wrapped at a space before the "
             "seventy-ninth column",
             [](const std::vector<std::string>&) { return std::string(); });
    EXPECT_EQ(p.help(),
              "  --help              this list\n"
              "  --seed N            seed\n"
              "  --a-rather-long-option VALUE\n"
              "                      on a line of its own\n"
              "  --export ROOM FILE  a help line long enough that it has to be wrapped at a\n"
              "                      space before the seventy-ninth column\n");
}

TEST(ArgParserTest, ReadersTakeOnlyWholeValuesInRange) {
    const struct {
        const char* text;
        long long lo, hi;
        const char* error;  // empty: taken
    } whole[] = {
        {"65535", 0, 65535, ""},
        {"65536", 0, 65535, "--n takes a whole number from 0 to 65535, not '65536'"},
        {"-1", 0, 9, "--n takes a whole number from 0 to 9, not '-1'"},
        {"3x", 0, 9, "--n takes a whole number from 0 to 9, not '3x'"},
        {"", 0, 9, "--n takes a whole number from 0 to 9, not ''"},
        {"0", 1, LLONG_MAX, "--n takes a whole number of at least 1, not '0'"},
        {"99999999999999999999", 1, LLONG_MAX,
         "--n takes a whole number of at least 1, not '99999999999999999999'"},
        {"4294967295", 0, 4294967295LL, ""},
    };
    for (const auto& c : whole) {
        long long out = -7;
        EXPECT_EQ(readWholeNumber("--n", c.text, c.lo, c.hi, out), c.error) << c.text;
        EXPECT_EQ(out, c.error[0] == '\0' ? std::stoll(c.text) : -7) << c.text;
    }
    // A row's handler sets its field, of its own type, only with a value taken.
    unsigned short port = 7;
    EXPECT_EQ(setWholeNumber("--port", 0, 65535, port)("8080"), "");
    EXPECT_EQ(port, 8080);
    EXPECT_EQ(setWholeNumber("--port", 0, 65535, port)("65536"),
              "--port takes a whole number from 0 to 65535, not '65536'");
    EXPECT_EQ(port, 8080);
    const struct {
        const char* text;
        bool taken;
    } decimal[] = {{"0.5", true},  {"1", true},     {"1.01", false}, {"nan", false},
                   {"inf", false}, {"0.5s", false}, {"-0.0", true}};
    for (const auto& c : decimal) {
        double out = 9.0;
        const std::string problem = readDecimal("--p", c.text, 0.0, 1.0, "a setting position", out);
        EXPECT_EQ(problem.empty(), c.taken) << c.text;
        if (!c.taken) {
            EXPECT_EQ(problem, std::string("--p takes a setting position from 0 to 1, not '") +
                                   c.text + "'");
            EXPECT_EQ(out, 9.0);
        }
    }
}

}  // namespace
}  // namespace pucklane
