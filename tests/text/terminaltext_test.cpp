// SPDX-FileCopyrightText: 2026 The Vandrelle developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Text for a terminal: what is escaped and how, that no two texts show alike, and
// that the escaped characters are exactly those of Unicode's categories Cc, Cf, Zl
// and Zp as Python's own Unicode data has them.

#include "tests/support/case_name.h"
#include "text/escapedranges.h"
#include "text/terminaltext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vandrelle {
namespace {

struct ShownCase {
    const char* name;
    std::string bytes;
    std::string shown;
};

void PrintTo(const ShownCase& c, std::ostream* os) {
    *os << c.name;
}

class TerminalBytes : public ::testing::TestWithParam<ShownCase> {};

TEST_P(TerminalBytes, ShowsEachCharacterOnceAndSafely) {
    EXPECT_EQ(terminalBytes(GetParam().bytes), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, TerminalBytes,
    ::testing::Values(ShownCase{"Plain", "disk.img", "disk.img"},
                      ShownCase{"Utf8Letters", "d\xC3\xA9j\xC3\xA0 \xE2\x82\xAC",
                                "d\xC3\xA9j\xC3\xA0 \xE2\x82\xAC"},
                      // The four characters \x1b and an ESC byte are two texts, and show as two.
                      ShownCase{"BackslashDoubled", "a\\x1b\\", "a\\\\x1b\\\\"},
                      ShownCase{"Escape", "\x1b[2J", "\\u{1b}[2J"},
                      ShownCase{"NulAndNewline", std::string("a\0b\n", 4), "a\\u{0}b\\u{a}"},
                      ShownCase{"Delete", "\x7f", "\\u{7f}"},
                      // A C1 control in UTF-8 is one character; a lone byte 85h is no UTF-8 at all.
                      ShownCase{"C1Control", "\xC2\x85", "\\u{85}"},
                      ShownCase{"StrayByte", "\x85", "\\x85"},
                      ShownCase{"CutSequence", "\xE2\x80", "\\xe2\\x80"},
                      ShownCase{"OverlongSlash", "\xC0\xAF", "\\xc0\\xaf"},
                      ShownCase{"Surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
                      // Format characters and separators would reorder, hide or break the line.
                      ShownCase{"RightToLeftOverride", "evil\xE2\x80\xAEgpj.img",
                                "evil\\u{202e}gpj.img"},
                      ShownCase{"ZeroWidthSpace",
                                "a\xE2\x80\x8B"
                                "b",
                                "a\\u{200b}b"},
                      ShownCase{"LineSeparator", "a\xE2\x80\xA8", "a\\u{2028}"},
                      ShownCase{"ParagraphSeparator", "\xE2\x80\xA9", "\\u{2029}"},
                      ShownCase{"ByteOrderMark", "\xEF\xBB\xBFname", "\\u{feff}name"},
                      ShownCase{"SoftHyphen", "\xC2\xAD", "\\u{ad}"},
                      ShownCase{"ArabicNumberSign", "\xD8\x80", "\\u{600}"},
                      ShownCase{"LanguageTag", "\xF3\xA0\x80\x81", "\\u{e0001}"},
                      ShownCase{"TagLetter", "\xF3\xA0\x81\x81", "\\u{e0041}"},
                      // Neighbours of the escaped ranges stand as they are.
                      ShownCase{"NoBreakSpace", "\xC2\xA0", "\xC2\xA0"},
                      ShownCase{"HyphenBeforeTheSeparators", "\xE2\x80\xA7", "\xE2\x80\xA7"},
                      ShownCase{"NarrowNoBreakSpace", "\xE2\x80\xAF", "\xE2\x80\xAF"}),
    test::ByName{});

TEST(TerminalText, ShowsTheCodePageByItsCodePoints) {
    const std::pair<std::string, std::string> rows[] = {
        {"QL\x1b[2J", "QL\\u{1b}[2J"},
        {"a\\b", "a\\\\b"},
        {"\x80 3\xBD", "\xE2\x82\xAC 3\xC2\xBD"},
        // Undefined in the code page: the C1 control of the same value.
        {"V\x81G\x9D", "V\\u{81}G\\u{9d}"},
        {"soft\xADhyphen", "soft\\u{ad}hyphen"},
        {"Hayes\x7F", "Hayes\\u{7f}"},
    };
    for (const auto& [cp1252, shown] : rows) {
        std::string out;
        appendTerminalText(out, cp1252);
        EXPECT_EQ(out, shown);
    }
}

// Every text up to four bytes long over the bytes that make escapes and the starts
// of the escaped characters: no two show alike, and none shows a raw control.
TEST(TerminalBytes, NoTwoTextsShowAlike) {
    const std::string alphabet = "\\xu{}1ba\x1b\x85\xC2\xE2\x80\xAE";
    std::vector<std::string> texts{""};
    for (std::size_t length = 1, from = 0; length <= 4; ++length) {
        const std::size_t to = texts.size();
        for (std::size_t i = from; i < to; ++i)
            for (const char c : alphabet)
                texts.push_back(texts[i] + c);
        from = to;
    }
    std::set<std::string> shown;
    for (const std::string& text : texts) {
        const std::string out = terminalBytes(text);
        for (const char c : out)
            ASSERT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << out;
        ASSERT_TRUE(shown.insert(out).second) << "shown alike: " << out;
    }
    std::set<std::string> shownText;
    for (const std::string& text : texts) {
        std::string out;
        appendTerminalText(out, text);
        ASSERT_TRUE(shownText.insert(out).second) << "shown alike: " << out;
    }
}

// What Python's unicodedata says of every code point: 'e' for the categories shown
// escaped, 'n' for one its data leaves unassigned, '-' for any other; after the line
// with the Unicode version of its data.
std::string pythonCategories(std::string& version) {
    const std::string command =
        std::string(VANDRELLE_PYTHON) +
        " -c 'import sys, unicodedata\n"
        "print(unicodedata.unidata_version)\n"
        "kind = {\"Cc\": \"e\", \"Cf\": \"e\", \"Zl\": \"e\", \"Zp\": \"e\", \"Cn\": \"n\"}\n"
        "sys.stdout.write(\"\".join(kind.get(unicodedata.category(chr(c)), \"-\") "
        "for c in range(0x110000)))'";
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe(::popen(command.c_str(), "r"),
                                                               ::pclose);
    if (!pipe)
        return {};
    std::string all;
    char chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe.get())) > 0;)
        all.append(chunk, n);
    const std::size_t end = all.find('\n');
    if (end == std::string::npos)
        return {};
    version = all.substr(0, end);
    return all.substr(end + 1);
}

TEST(EscapedCharacters, AreThoseOfPythonsUnicodeDataForEveryCodePoint) {
    std::string version;
    const std::string kinds = pythonCategories(version);
    ASSERT_EQ(kinds.size(), 0x110000u) << "python3 gave no categories";
    std::vector<char32_t> wrong, newer;
    for (char32_t cp = 0; cp < 0x110000; ++cp) {
        const bool escaped = isEscapedCharacter(cp);
        const char kind = kinds[cp];
        if (kind == 'n') {
            if (escaped)
                newer.push_back(cp);
        } else if (escaped != (kind == 'e')) {
            wrong.push_back(cp);
        }
    }
    std::ostringstream listed;
    for (std::size_t i = 0; i < std::min<std::size_t>(wrong.size(), 20); ++i)
        listed << std::hex << " U+" << unsigned(wrong[i]);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " code points differ:" << listed.str();
    // The table may know characters of a later Unicode than the Python at hand;
    // of the same version, none.
    if (version == kEscapedRangesUnicodeVersion) {
        EXPECT_TRUE(newer.empty());
    }
    std::ostringstream said;
    said << "Python's Unicode " << version << ", the table's " << kEscapedRangesUnicodeVersion
         << "; escaped here and unassigned in Python's data: " << newer.size();
    for (const char32_t cp : newer)
        said << std::hex << " U+" << unsigned(cp);
    RecordProperty("versions", said.str());
    std::printf("%s\n", said.str().c_str());
}

} // namespace
} // namespace vandrelle
