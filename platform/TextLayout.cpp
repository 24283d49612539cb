#include "platform/TextLayout.h"

#include <cmath>

namespace pucklane {

namespace {

const char kEllipsis[] = "\xE2\x80\xA6";

// Length in bytes of the UTF-8 sequence starting at s[i]; stray
// continuation bytes count as one so the loop always advances.
std::size_t codepointLength(const std::string& s, std::size_t i) {
    std::size_t n = 1;
    while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) {
        ++n;
    }
    return n;
}

// Steps back over continuation bytes (10xxxxxx) to the byte that starts the last character. For
// "aé", bytes 61 C3 A9, it passes A9 and stops at C3, returning 1; an empty string gives 0.
std::size_t lastCodepointStart(const std::string& s) {
    std::size_t i = s.size();
    while (i > 0) {
        --i;
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            break;
        }
    }
    return i;
}

// Starts with one empty paragraph, so empty text still yields one line and a trailing '\n' yields
// an empty last one.
std::vector<std::string> splitParagraphs(const std::string& text) {
    std::vector<std::string> out(1);
    for (char ch : text) {
        if (ch == '\n') {
            out.emplace_back();
        } else if (ch != '\r') {
            out.back().push_back(ch);
        }
    }
    return out;
}

std::vector<std::string> splitWords(const std::string& paragraph) {
    std::vector<std::string> words;
    std::string word;
    for (char ch : paragraph) {
        if (ch == ' ' || ch == '\t') {
            if (!word.empty()) {
                words.push_back(std::move(word));
                word.clear();
            }
        } else {
            word.push_back(ch);
        }
    }
    if (!word.empty()) {
        words.push_back(std::move(word));
    }
    return words;
}

}  // namespace

std::vector<std::string> TextLayout::wrap(const std::string& text, float maxWidth, int maxLines,
                                          const std::function<float(const std::string&)>& measure) {
    const bool limited = maxWidth > 0.0f && std::isfinite(maxWidth);
    std::vector<std::string> lines;
    for (const std::string& paragraph : splitParagraphs(text)) {
        if (!limited) {
            lines.push_back(paragraph);
            continue;
        }
        std::string line;
        for (const std::string& word : splitWords(paragraph)) {
            std::string candidate = line.empty() ? word : line + " " + word;
            if (measure(candidate) <= maxWidth) {
                line = std::move(candidate);
                continue;
            }
            if (!line.empty()) {
                lines.push_back(std::move(line));
                line.clear();
            }
            if (measure(word) <= maxWidth) {
                line = word;
                continue;
            }
            // Too wide on its own: as much as fits on each line, broken
            // after its last break character if it has one.
            std::string rest = word;
            while (!rest.empty()) {
                std::size_t n = 0;
                while (n < rest.size()) {
                    const std::size_t next = n + codepointLength(rest, n);
                    if (n > 0 && measure(rest.substr(0, next)) > maxWidth) break;
                    n = next;
                }
                if (n < rest.size()) {
                    const std::size_t at = rest.find_last_of("/-#?&=.", n - 1);
                    if (at != std::string::npos && at > 0 && at + 1 < n) n = at + 1;
                    lines.push_back(rest.substr(0, n));
                    rest.erase(0, n);
                } else {
                    line = std::move(rest);
                    rest.clear();
                }
            }
        }
        lines.push_back(std::move(line));
    }
    if (maxLines > 0 && lines.size() > std::size_t(maxLines)) {
        lines.resize(std::size_t(maxLines));
        std::string& last = lines.back();
        while (!last.empty() && limited && measure(last + kEllipsis) > maxWidth) {
            last.erase(lastCodepointStart(last));
        }
        last += kEllipsis;
    }
    return lines;
}

std::string TextLayout::ellipsized(const std::string& text, float maxWidth,
                                   const std::function<float(const std::string&)>& measure) {
    if (measure(text) <= maxWidth) return text;
    std::string kept = text;
    while (!kept.empty() && measure(kept + kEllipsis) > maxWidth) {
        kept.erase(lastCodepointStart(kept));
    }
    return kept + kEllipsis;
}

}  // namespace pucklane
