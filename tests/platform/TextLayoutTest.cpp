#include <gtest/gtest.h>

#include "platform/TextLayout.h"

namespace pucklane {
namespace {

// One unit a character (a UTF-8 sequence counts once).
float width(const std::string& s) {
    float n = 0.0f;
    for (char c : s) {
        const auto ch = static_cast<unsigned char>(c);
        if ((ch & 0xC0) != 0x80) {
            n += 1.0f;
        }
    }
    return n;
}

using Lines = std::vector<std::string>;

TEST(TextLayoutTest, BreaksAtNewlinesAndBetweenWords) {
    struct Case {
        const char* text;
        float maxWidth;
        int maxLines;
        Lines lines;
    };
    const Case cases[] = {
        {"Blue wins", 20.0f, 0, {"Blue wins"}},
        {"Red\nwins", 20.0f, 0, {"Red", "wins"}},
        {"Red\n\nwins", 20.0f, 0, {"Red", "", "wins"}},
        {"one two three four", 9.0f, 0, {"one two", "three", "four"}},
        {"abcdefghij", 4.0f, 0, {"abcd", "efgh", "ij"}},
        {"no limit at all", 0.0f, 0, {"no limit at all"}},
        {"one two three four", 9.0f, 2, {"one two", "three\xE2\x80\xA6"}},
        {"aaaa bbbb cccc", 4.0f, 2, {"aaaa", "bbb\xE2\x80\xA6"}},
        {"", 10.0f, 0, {""}},
        // A link breaks after its punctuation where that is on the line.
        {"https://a.example.org/#watch=k7m2",
         14.0f,
         0,
         {"https://a.", "example.org/#", "watch=k7m2"}},
        {"Anyone at https://ex.org/r/abc", 12.0f, 0, {"Anyone at", "https://ex.", "org/r/abc"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextLayout::wrap(c.text, c.maxWidth, c.maxLines, width), c.lines) << c.text;
    }
}

TEST(TextLayoutTest, NeverSplitsACharacterAndAlwaysAdvances) {
    // "éééé" is eight bytes; a width of one fits one character a line, and
    // a width below one still takes a character a line rather than looping.
    EXPECT_EQ(TextLayout::wrap("\xC3\xA9\xC3\xA9\xC3\xA9", 1.0f, 0, width),
              (Lines{"\xC3\xA9", "\xC3\xA9", "\xC3\xA9"}));
    EXPECT_EQ(TextLayout::wrap("abc", 0.5f, 0, width), (Lines{"a", "b", "c"}));
}

TEST(TextLayoutTest, EllipsizedKeepsWhatFits) {
    EXPECT_EQ(TextLayout::ellipsized("Waiting", 10.0f, width), "Waiting");
    EXPECT_EQ(TextLayout::ellipsized("Waiting for Red", 8.0f, width), "Waiting\xE2\x80\xA6");
    EXPECT_EQ(TextLayout::ellipsized("ab", 0.5f, width), "\xE2\x80\xA6");
}

}  // namespace
}  // namespace pucklane
