// Diagnostics: read from the server, placed on the document's bytes, moved with edits, shown as a
// tip, kept per document.

#include "diagnostics/Diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nlohmann::json;

// "é" is 2 bytes and 1 UTF-16 unit, "€" 3 and 1, "😀" 4 and 2.
const std::string kText =
    "package main\n"                   // line 0
    "// \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 ok\n"  // line 1: é€😀
    "\ts := \"\xF0\x9F\x98\x80\" + undefinedName\r\n"  // line 2, CR LF
    "\n"                               // line 3, empty
    "}";                               // line 4, no line end

// Byte offset of the first occurrence, so a needle has to be in kText and its first match has to
// be the one meant.
size_t at(const std::string& needle) { return kText.find(needle); }

// Takes start line and character, then end line and character, all from 0, with characters in
// UTF-16 units. The severity is fixed, as the tests using this look at places and messages.
ServerDiagnostic diagnostic(size_t l1, size_t c1, size_t l2, size_t c2, const char* message = "m") {
    return ServerDiagnostic{{l1, c1}, {l2, c2}, DiagnosticSeverity::kError, message};
}

// One bad entry must not cost the others: each is judged alone, and the good ones keep their
// order.
TEST(DiagnosticsTest, PublishedDiagnosticsAreRead) {
    const json params = json::parse(R"({"uri":"file:///Z:/w/main.go","version":3,"diagnostics":[
        {"range":{"start":{"line":2,"character":5},"end":{"line":2,"character":18}},"severity":1,
         "source":"compiler","message":"undefined: undefinedName"},
        {"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":7}},"severity":2,"message":"a warning"},
        {"range":{"start":{"line":1,"character":0},"end":{"line":1,"character":1}},"message":"no severity"},
        {"range":{"start":{"line":1,"character":0},"end":{"line":1,"character":1}},"severity":9,"message":"unknown severity"},
        {"range":{"start":{"line":1,"character":0},"end":{"line":1,"character":1}},"severity":4,"message":"a hint"},
        {"severity":1,"message":"no range"},
        {"range":{"start":{"line":-2,"character":0},"end":{"line":1,"character":1}},"message":"a negative line"},
        {"range":{"start":{"line":1,"character":0},"end":{"line":1,"character":1}},"message":42},
        "not a diagnostic"
    ]})");
    std::string uri;
    std::vector<ServerDiagnostic> read;
    ASSERT_TRUE(readPublishedDiagnostics(params, uri, read));
    EXPECT_EQ(uri, "file:///Z:/w/main.go");
    // Nine entries go in. The four dropped are the one without a range, the one with a negative
    // line, the one whose message is a number and the bare string.
    ASSERT_EQ(read.size(), 5u);
    EXPECT_EQ(read[0].message, "undefined: undefinedName");
    EXPECT_EQ(read[0].start, (LspPosition{2, 5}));
    EXPECT_EQ(read[0].end, (LspPosition{2, 18}));
    // The third and fourth entries have no severity and an unknown one; both count as errors.
    const DiagnosticSeverity severities[] = {DiagnosticSeverity::kError, DiagnosticSeverity::kWarning,
                                             DiagnosticSeverity::kError, DiagnosticSeverity::kError,
                                             DiagnosticSeverity::kHint};
    for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i].severity, severities[i]) << read[i].message;

    // No address or no list: nothing to act on; an empty list clears a document's marks.
    EXPECT_FALSE(readPublishedDiagnostics(json::parse(R"({"diagnostics":[]})"), uri, read));
    EXPECT_FALSE(readPublishedDiagnostics(json::parse(R"({"uri":"file:///C:/a.go"})"), uri, read));
    EXPECT_FALSE(readPublishedDiagnostics(json::parse(R"({"uri":7,"diagnostics":[]})"), uri, read));
    EXPECT_FALSE(readPublishedDiagnostics(json(nullptr), uri, read));
    ASSERT_TRUE(readPublishedDiagnostics(json::parse(R"({"uri":"file:///C:/a.go","diagnostics":[]})"), uri, read));
    // This is the vector filled above, so an accepted empty list has to leave none of the earlier
    // five behind.
    EXPECT_TRUE(read.empty());
}

TEST(DiagnosticsTest, MarksLandOnTheDocumentsBytes) {
    struct Case {
        const char* label;
        ServerDiagnostic diagnostic;
        size_t start;
        size_t end;
    } cases[] = {
        // Line 2 counts 😀 as two units: undefinedName starts at unit 13, byte 15.
        {"after a non-ASCII string", diagnostic(2, 13, 2, 26), at("undefinedName"), at("undefinedName") + 13},
        {"a range over two lines", diagnostic(1, 3, 2, 1), at("\xC3\xA9"), at("s :=") },
        {"inside a surrogate pair: the character's start", diagnostic(1, 6, 1, 7), at("\xF0\x9F\x98\x80"), at("\xF0\x9F\x98\x80")  + 4},
        {"a character past the line's end: the line's end", diagnostic(0, 0, 0, 400), 0, 12},
        {"a line past the text's end: the text's end", diagnostic(2, 13, 90, 0), at("undefinedName"), kText.size()},
        {"wholly past the end: the last character", diagnostic(50, 0, 60, 3), kText.size() - 1, kText.size()},
        {"empty: the character after it", diagnostic(2, 13, 2, 13), at("undefinedName"), at("undefinedName") + 1},
        {"empty before a multi-byte character: all its bytes", diagnostic(1, 3, 1, 3), at("\xC3\xA9"), at("\xC3\xA9") + 2},
        {"empty at a line's end: the character before it", diagnostic(1, 400, 1, 400), at(" ok\n") + 2, at(" ok\n") + 3},
        {"empty at the end of a line ending in CR LF", diagnostic(2, 26, 2, 26), at("\r\n") - 1, at("\r\n")},
        {"empty on an empty line: its line end", diagnostic(3, 0, 3, 0), at("\n\n}") + 1, at("\n\n}") + 2},
        {"empty at the text's end", diagnostic(4, 1, 4, 1), kText.size() - 1, kText.size()},
    };
    for (const Case& c : cases) {
        const std::vector<DiagnosticMark> marks = marksInText({c.diagnostic}, kText);
        // Must hold before marks[0] is read; a failure here ends the test at this row.
        ASSERT_EQ(marks.size(), 1u) << c.label;
        EXPECT_EQ(marks[0].start, c.start) << c.label;
        EXPECT_EQ(marks[0].end, c.end) << c.label;
    }
    EXPECT_TRUE(marksInText({diagnostic(0, 0, 0, 1)}, "").empty()) << "an empty text has no place for a mark";
}

// Marks are half-open, which settles the edge cases: text typed at byte 10 pushes the mark along,
// text typed at byte 20 leaves it alone. A deletion pulls each end back by the bytes removed
// before it: 5 bytes deleted at 8 remove 8 to 13, so the start falls to 8 and the end to 20 - 5 =
// 15. A mark with no bytes left is removed.
TEST(DiagnosticsTest, MarksMoveWithEdits) {
    // One mark over bytes [10, 20).
    struct Case {
        const char* label;
        TextEdit edit;
        size_t position;
        // Bytes inserted or deleted at position; 0 changes nothing.
        size_t length;
        bool kept;
        size_t start;
        size_t end;
    } cases[] = {
        {"typed before it", TextEdit::kInserted, 3, 4, true, 14, 24},
        {"typed at its start", TextEdit::kInserted, 10, 4, true, 14, 24},
        {"typed inside it", TextEdit::kInserted, 15, 4, true, 10, 24},
        {"typed at its end", TextEdit::kInserted, 20, 4, true, 10, 20},
        {"typed after it", TextEdit::kInserted, 25, 4, true, 10, 20},
        {"deleted before it", TextEdit::kDeleted, 2, 5, true, 5, 15},
        {"deleted over its start", TextEdit::kDeleted, 8, 5, true, 8, 15},
        {"deleted inside it", TextEdit::kDeleted, 12, 5, true, 10, 15},
        {"deleted over its end", TextEdit::kDeleted, 18, 5, true, 10, 18},
        {"deleted after it", TextEdit::kDeleted, 20, 5, true, 10, 20},
        {"deleted whole", TextEdit::kDeleted, 10, 10, false, 0, 0},
        {"deleted with more", TextEdit::kDeleted, 5, 30, false, 0, 0},
        {"nothing inserted", TextEdit::kInserted, 12, 0, true, 10, 20},
    };
    for (const Case& c : cases) {
        // Built again for each row because moveMarks changes the list in place.
        std::vector<DiagnosticMark> marks{{10, 20, DiagnosticSeverity::kError, "m"}};
        moveMarks(marks, c.edit, c.position, c.length);
        ASSERT_EQ(marks.size(), c.kept ? 1u : 0u) << c.label;
        // The mark is gone, so there is no marks[0] to look at.
        if (!c.kept) continue;
        EXPECT_EQ(marks[0].start, c.start) << c.label;
        EXPECT_EQ(marks[0].end, c.end) << c.label;
    }
}

// Messages of overlapping marks are joined by a line feed in the order of the list, and CR LF
// inside a message becomes a plain line feed. The last argument decides whether the position just
// after a mark still belongs to it.
TEST(DiagnosticsTest, TipsNameTheMessagesUnderAPosition) {
    std::string longMessage;
    // More lines than a tip may hold, to reach the limit.
    for (int i = 0; i < 30; ++i) longMessage += "line " + std::to_string(i) + "\r\n";
    const std::vector<DiagnosticMark> marks{
        {4, 9, DiagnosticSeverity::kError, "undefined: x"},
        {6, 12, DiagnosticSeverity::kWarning, "two\r\nlines"},
        {20, 22, DiagnosticSeverity::kHint, longMessage},
    };
    EXPECT_EQ(diagnosticTipAt(marks, 3, false), "");
    EXPECT_EQ(diagnosticTipAt(marks, 4, false), "undefined: x");
    // Byte 7 lies in both [4, 9) and [6, 12).
    EXPECT_EQ(diagnosticTipAt(marks, 7, false), "undefined: x\ntwo\nlines");
    EXPECT_EQ(diagnosticTipAt(marks, 9, false), "two\nlines") << "the mouse past a mark's last byte";
    EXPECT_EQ(diagnosticTipAt(marks, 12, false), "");
    EXPECT_EQ(diagnosticTipAt(marks, 12, true), "two\nlines") << "a caret right after the range";
    const std::string tip = diagnosticTipAt(marks, 21, false);
    // Lines are counted as line feeds plus one, so a tip cut at the limit must not end with a line
    // feed.
    EXPECT_EQ(std::count(tip.begin(), tip.end(), '\n') + 1, static_cast<long>(kMaxDiagnosticTipLines));
    // The cut keeps the beginning of the message.
    EXPECT_EQ(tip.substr(0, 14), "line 0\nline 1\n");
}

// Diagnostics about an older text: placed in that text, then carried through the edits made since.
TEST(DiagnosticsTest, MarksOfAnOlderTextFollowTheEditsSince) {
    DiagnosticStore store;
    // A key that tells documents apart; the store gets the text separately, in draw.
    const DiagnosticStore::Document document = 0x1010;
    const std::string older = "package main\nfunc f() { x }\n";  // x at byte 24, "package" at 0..7
    // The last argument is the version of the text these positions refer to. They cannot be turned
    // into bytes until draw is given that text.
    store.receive(document, {diagnostic(1, 11, 1, 12, "undefined: x"), diagnostic(0, 0, 0, 7, "word")}, 3);
    EXPECT_EQ(store.pendingVersion(document), 3);
    // Each edit is a position, the bytes removed there and the text put in. They apply in order,
    // each position counting in the text left by the edit before it.
    const std::vector<ByteEdit> since = {
        {0, 0, "// \xF0\x9F\x98\x80\n"},  // a line of 8 bytes before both
        {8, 4, ""},                           // "pack" deleted: "age" is left of the word
        {9, 0, "y"},                          // a byte typed inside what is left
    };
    // The x goes from [24, 25) to [32, 33), then [28, 29), then [29, 30). The word goes from [0,
    // 7) to [8, 15), is cut to [8, 11) and grows to [8, 12) by the byte typed inside it.
    const std::vector<DiagnosticMark> drawn = store.draw(document, older, since);
    ASSERT_EQ(drawn.size(), 2u);
    // Marks come back in the order received, not by position: x is first although it stands later
    // in the text.
    EXPECT_EQ(drawn[0].start, 29u);
    EXPECT_EQ(drawn[0].end, 30u);
    EXPECT_EQ(drawn[1].start, 8u);
    EXPECT_EQ(drawn[1].end, 12u);
    // The tip is looked up at the moved place, so the store keeps the marks as draw returned them.
    EXPECT_EQ(store.tipAt(document, 29, false), "undefined: x");
}

// Follows two documents through the store: receive only notes that drawing is due, draw places the
// marks and ends that state, and edited moves placed marks. The steps build on each other, so
// their order matters.
TEST(DiagnosticsTest, TheStoreKeepsEachDocumentsMarks) {
    DiagnosticStore store;
    const DiagnosticStore::Document current = 0x1010, other = 0x1020;
    const std::string text = "package main\nfunc f() { x }\n";
    const size_t x = text.find('x');

    store.receive(current, {diagnostic(1, 11, 1, 12, "undefined: x")});
    store.receive(other, {diagnostic(0, 0, 0, 7, "elsewhere")});
    EXPECT_TRUE(store.needsDrawing(current));
    // Receiving for one document leaves the other's pending state as it was.
    EXPECT_TRUE(store.needsDrawing(other)) << "drawn when it becomes current";
    const std::vector<DiagnosticMark> drawn = store.draw(current, text);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].start, x);
    EXPECT_FALSE(store.needsDrawing(current));
    EXPECT_EQ(store.tipAt(current, x, false), "undefined: x");
    EXPECT_EQ(store.tipAt(other, 0, false), "") << "nothing is shown before it is drawn";

    // Typing before the mark moves it, as the editing component moves the indicator.
    store.edited(current, TextEdit::kInserted, 0, 3);
    // Three bytes were typed at 0, so the one-byte mark has left its old place.
    EXPECT_EQ(store.tipAt(current, x, false), "");
    EXPECT_EQ(store.tipAt(current, x + 3, false), "undefined: x");

    // Newer diagnostics replace the older: none left.
    store.receive(current, {});
    // An empty list is due for drawing too; otherwise the marks on screen would stay.
    EXPECT_TRUE(store.needsDrawing(current));
    EXPECT_TRUE(store.draw(current, text).empty());
    EXPECT_EQ(store.tipAt(current, x + 3, false), "");

    // The server stops: a document showing marks is to be cleared; one never drawn is forgotten.
    store.receive(current, {diagnostic(1, 11, 1, 12, "undefined: x")});
    // Drawn again on purpose: what serverStopped does depends on whether a document has marks
    // showing.
    store.draw(current, text);
    store.serverStopped();
    EXPECT_TRUE(store.needsDrawing(current));
    // The text is unchanged, yet nothing is placed, as the stop discarded the diagnostics.
    EXPECT_TRUE(store.draw(current, text).empty());
    // This one was received but not drawn, so it has nothing on screen to clear.
    EXPECT_FALSE(store.knows(other));

    store.forget(current);
    EXPECT_FALSE(store.knows(current));
    // Asking about a document the store no longer knows is allowed and gives false.
    EXPECT_FALSE(store.needsDrawing(current));
}

}  // namespace
