// The text at the end of the lines that hold diagnostics.
#include "diagnostics/LineEndNotes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds byte-range marks and a text to lineEndNotes and compares the notes that come back, at most
// one for a line. One test covers which mark speaks for a line and how the rest are counted, the
// other how a long message is shortened.
DiagnosticMark mark(size_t start, size_t end, DiagnosticSeverity severity, const std::string& message) {
    return DiagnosticMark{start, end, severity, message};
}

TEST(LineEndNotes, TheMostSevereOfEachLineAndHowManyMore) {
    // Lines start at bytes 0, 13, 26, 41.
    const std::string text = "package main\nfunc main() \nx := 1; y := 2\n}\n";
    using S = DiagnosticSeverity;
    struct Case {
        const char* label;
        std::vector<DiagnosticMark> marks;
        std::vector<LineEndNote> notes;
    };
    const Case cases[] = {
        {"none", {}, {}},
        {"one", {mark(26, 27, S::kError, "declared and not used: x")}, {{2, "declared and not used: x"}}},
        {"an error outranks a warning found first, on marks in any order",
         {mark(34, 35, S::kWarning, "y unused"), mark(13, 17, S::kHint, "hint"), mark(26, 27, S::kError, "x unused")},
         {{1, "hint"}, {2, "x unused  +1"}}},
        {"equals: the first on the line",
         {mark(26, 27, S::kWarning, "first"), mark(34, 35, S::kWarning, "second"), mark(30, 31, S::kInformation, "info")},
         {{2, "first  +2"}}},
        {"only a message's first line", {mark(0, 7, S::kError, "one\ntwo"), mark(41, 42, S::kError, "a\r\nb")},
         {{0, "one"}, {3, "a"}}},
        {"a start past the text is on its last line", {mark(500, 501, S::kError, "late")}, {{4, "late"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(lineEndNotes(c.marks, text), c.notes) << c.label;
}

TEST(LineEndNotes, ALongMessageIsCutAtACharactersStart) {
    // "é" is two bytes; the cut falls inside the one across byte 197.
    std::string message(kMaxLineEndNoteBytes - 4, 'a');
    for (int i = 0; i < 20; ++i) message += "\xC3\xA9";
    const std::vector<LineEndNote> notes =
        lineEndNotes({mark(0, 1, DiagnosticSeverity::kError, message)}, std::string_view("x\n"));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_LE(notes[0].text.size(), kMaxLineEndNoteBytes);
    // The dots take three bytes, which leaves room for kMaxLineEndNoteBytes - 3 of the message.
    // The last of those would be the first half of an "é", so the cut steps back one more byte.
    EXPECT_EQ(notes[0].text, message.substr(0, kMaxLineEndNoteBytes - 4) + "...");
    // A message of exactly the limit stays whole: only a longer one gets the dots.
    const std::string shortOne(kMaxLineEndNoteBytes, 'b');
    EXPECT_EQ(lineEndNotes({mark(0, 1, DiagnosticSeverity::kError, shortOne)}, std::string_view("x")).at(0).text, shortOne);
}

}  // namespace
