// Byte offsets of the editor against the server's lines and UTF-16 units, both ways.

#include "lsp/Positions.h"

#include "lsp/Documents.h"
#include "lsp/JsonRpc.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>
#include <string>

namespace {

// "é" is 2 bytes and 1 unit, "€" 3 bytes and 1 unit, "😀" 4 bytes and 2 units.
const std::string kText =
    "package main\n"               // line 0
    "\t// é€😀 x\r\n"               // line 1, CR LF
    "\ts := \"😀\"; fmt.\n"          // line 2
    "old mac\r"                     // line 3 goes on: a lone CR ends no line for the server
    "\xFF\xFEz";                    // bytes that are no UTF-8

struct PositionCase {
    const char* label;
    size_t offset;
    LspPosition position;
    size_t backTo;  // the offset the position gives back
};

size_t at(const std::string& needle) { return kText.find(needle); }

const PositionCase kCases[] = {
    {"the start", 0, {0, 0}, 0},
    {"the end of line 0", 12, {0, 12}, 12},
    {"the start of line 1", 13, {1, 0}, 13},
    {"after é", at("€"), {1, 5}, at("€")},
    {"after €", at("😀"), {1, 6}, at("😀")},
    {"after 😀: two units", at("😀") + 4, {1, 8}, at("😀") + 4},
    {"inside é: its start", at("é") + 1, {1, 4}, at("é")},
    {"inside 😀: its start", at("😀") + 2, {1, 6}, at("😀")},
    {"between CR and LF: the line's end", at("\r\n") + 1, {1, 10}, at("\r\n")},
    {"after the non-ASCII string, at the '.'", at("fmt.") + 4, {2, 16}, at("fmt.") + 4},
    {"a lone CR is one unit of its line", at("old mac\r") + 8, {3, 8}, at("old mac\r") + 8},
    {"each invalid byte is one unit", kText.size() - 1, {3, 10}, kText.size() - 1},
    {"the text's end", kText.size(), {3, 11}, kText.size()},
    {"past the end: clamped", kText.size() + 5, {3, 11}, kText.size()},
};

TEST(PositionsTest, BothWaysThroughTheLine) {
    for (const PositionCase& c : kCases) {
        const LspPosition p = positionOfOffset(kText, c.offset);
        EXPECT_EQ(p.line, c.position.line) << c.label;
        EXPECT_EQ(p.character, c.position.character) << c.label;
        EXPECT_EQ(offsetOfPosition(kText, c.position), c.backTo) << c.label;
    }
}

TEST(PositionsTest, PositionsPastTheTextAreClamped) {
    EXPECT_EQ(offsetOfPosition(kText, {0, 500}), 12u);  // past the line's end: the line's end
    EXPECT_EQ(offsetOfPosition(kText, {1, 7}), at("😀"));  // inside the pair: its start
    EXPECT_EQ(offsetOfPosition(kText, {99, 0}), kText.size());
    EXPECT_EQ(offsetOfPosition("", {0, 3}), 0u);
    EXPECT_EQ(offsetOfPosition("a\n", {1, 0}), 2u);
}

TEST(PositionsTest, Utf16Lengths) {
    struct Case {
        std::string bytes;
        size_t units;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"\xC3\xA9", 1},
        {"\xF0\x9F\x98\x80", 2},
        {"\xC0\x80", 2},             // an overlong NUL: two bad bytes
        {"\xED\xA0\x80", 3},         // an encoded surrogate: three bad bytes
        {"\xF4\x90\x80\x80", 4},     // past U+10FFFF
        {"\xE2\x82", 2},             // cut short
        {"\xE2\x82\xAC\xE2", 2},     // "€" and a lead byte with nothing after it
    };
    for (const Case& c : cases) EXPECT_EQ(utf16Length(c.bytes), c.units) << c.bytes.size() << " bytes";
}

// The conversion as it was before the line table: a scan from the text's first byte for every
// position, kept as the reference. loneCrEndsLine: its old rule; the server's (false) counts only LF.
struct ReferenceScan {
    bool loneCrEndsLine;

    size_t lineEnd(std::string_view text, size_t start) const {
        while (start < text.size() && text[start] != '\n' &&
               !(text[start] == '\r' && (loneCrEndsLine || (start + 1 < text.size() && text[start + 1] == '\n')))) {
            ++start;
        }
        return start;
    }
    size_t nextLineStart(std::string_view text, size_t end) const {
        if (end >= text.size()) return text.size();
        if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') return end + 2;
        return end + 1;
    }
    LspPosition positionOfOffset(std::string_view text, size_t offset) const {
        if (offset > text.size()) offset = text.size();
        LspPosition position;
        size_t start = 0;
        size_t end = lineEnd(text, start);
        while (offset > end && end < text.size()) {
            const size_t next = nextLineStart(text, end);
            if (offset < next) {
                offset = end;
                break;
            }
            ++position.line;
            start = next;
            end = lineEnd(text, start);
        }
        const std::string_view line = text.substr(start, end - start);
        const size_t within = offset - start;
        size_t cut = 0;
        while (cut < within) {
            size_t these = 1;
            size_t length = utf8SequenceLength(line.substr(cut), these);
            if (length == 0) length = 1;
            if (cut + length > within) break;
            position.character += these;
            cut += length;
        }
        return position;
    }
    size_t offsetOfPosition(std::string_view text, const LspPosition& position) const {
        size_t start = 0;
        for (size_t line = 0; line < position.line; ++line) {
            const size_t end = lineEnd(text, start);
            if (end >= text.size()) return text.size();
            start = nextLineStart(text, end);
        }
        const size_t end = lineEnd(text, start);
        return start + byteOffsetOfUnits(text.substr(start, end - start), position.character);
    }
};

// Random texts of the pieces that matter: line ends of each kind, characters of 1 to 4 bytes,
// cut sequences and arbitrary bytes. withLoneCr false: every CR is followed by LF.
std::string randomText(std::mt19937& random, bool withLoneCr) {
    static const char* const kPieces[] = {"a", "\n", "\r\n", "\r", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                          "\xE2\x82", "\xF0\x9F", "\xFF", "\xED\xA0\x80", ""};
    const size_t pieces = std::uniform_int_distribution<size_t>(0, 40)(random);
    std::string text;
    for (size_t i = 0; i < pieces; ++i) {
        size_t choice = std::uniform_int_distribution<size_t>(0, std::size(kPieces) - 1)(random);
        if (choice == 3 && !withLoneCr) choice = 2;
        if (choice == std::size(kPieces) - 1) {
            text += static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
            if (!withLoneCr && text.back() == '\r') text += '\n';
        } else {
            text += kPieces[choice];
        }
    }
    return text;
}

// Every offset and every position up to past the ends, through the table and the reference.
void expectSameAsReference(const std::string& text, const ReferenceScan& reference) {
    const LineTable table(text);
    for (size_t offset = 0; offset <= text.size() + 2; ++offset) {
        const LspPosition expected = reference.positionOfOffset(text, offset);
        ASSERT_EQ(table.positionOf(offset), expected) << "offset " << offset << " of " << testing::PrintToString(text);
        ASSERT_EQ(positionOfOffset(text, offset), expected);
    }
    for (size_t line = 0; line <= table.lineCount() + 1; ++line) {
        for (size_t character = 0; character <= text.size() + 2; ++character) {
            const LspPosition position{line, character};
            const size_t expected = reference.offsetOfPosition(text, position);
            ASSERT_EQ(table.offsetOf(position), expected)
                << "position " << line << ":" << character << " of " << testing::PrintToString(text);
            ASSERT_EQ(offsetOfPosition(text, position), expected);
        }
    }
}

TEST(PositionsTest, TheLineTableGivesWhatTheScanGave) {
    std::mt19937 random(20261221);
    const ReferenceScan oldRule{true};
    const ReferenceScan serverRule{false};
    for (int round = 0; round < 3000; ++round) {
        // Where no CR stands alone both rules agree: the table must give exactly the old results.
        const std::string plain = randomText(random, false);
        ASSERT_NO_FATAL_FAILURE(expectSameAsReference(plain, oldRule));
        ASSERT_NO_FATAL_FAILURE(expectSameAsReference(randomText(random, true), serverRule));
    }
}

TEST(PositionsTest, ALoneCrEndsNoLineForTheServer) {
    const std::string text = "a\rb\r\nc\n\rd";
    const LineTable table(text);
    EXPECT_EQ(table.lineCount(), 3u);
    EXPECT_EQ(table.positionOf(text.find('b')), (LspPosition{0, 2}));
    EXPECT_EQ(table.positionOf(text.find('c')), (LspPosition{1, 0}));
    EXPECT_EQ(table.positionOf(text.find('d')), (LspPosition{2, 1}));
    EXPECT_EQ(table.offsetOf({0, 3}), text.find("\r\n"));  // past its line: before the CR LF
    EXPECT_EQ(table.offsetOf({2, 0}), text.find("\rd"));
}

// The UTF-16 length of valid UTF-8, counted apart from Positions: one unit for each byte that
// starts a character, one more for each character past U+FFFF.
size_t unitsOfValidUtf8(const std::string& bytes) {
    size_t units = 0;
    for (unsigned char b : bytes) units += ((b & 0xC0) != 0x80 ? 1 : 0) + (b >= 0xF0 ? 1 : 0);
    return units;
}

TEST(PositionsTest, TheServerCountsTheUnitsWeCount) {
    std::mt19937 random(1221);
    for (int round = 0; round < 5000; ++round) {
        std::string bytes;
        const size_t size = std::uniform_int_distribution<size_t>(0, 24)(random);
        for (size_t i = 0; i < size; ++i) bytes += static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
        if (round % 2 == 1) bytes = randomText(random, true) + bytes;
        // As didOpen and didChange carry it, read back as the server parses the frame's body.
        const std::string bodies[] = {
            notificationBody("textDocument/didOpen", didOpenParams("file:///C:/a.go", 1, bytes)),
            notificationBody("textDocument/didChange", didChangeParams("file:///C:/a.go", 2, bytes))};
        std::string texts[2];
        for (int i = 0; i < 2; ++i) {
            const nlohmann::json arrived = nlohmann::json::parse(bodies[i], nullptr, false);
            ASSERT_FALSE(arrived.is_discarded()) << testing::PrintToString(bytes);
            const nlohmann::json& params = arrived["params"];
            texts[i] = i == 0 ? params["textDocument"]["text"] : params["contentChanges"][0]["text"];
            ASSERT_EQ(utf16Length(bytes), unitsOfValidUtf8(texts[i])) << testing::PrintToString(bytes);
        }
        ASSERT_EQ(texts[0], texts[1]);
    }
    // Each invalid byte is one U+FFFD, a cut sequence too: E2 82 'A' is three units.
    EXPECT_EQ(validUtf8("\xE2\x82" "A"), "\xEF\xBF\xBD\xEF\xBF\xBD" "A");
}

}  // namespace
