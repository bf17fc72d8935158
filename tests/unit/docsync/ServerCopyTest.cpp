// The server's copy of a document: each edit of the editor's bytes as the range change the server
// applies, and the property that matters: after any sequence of edits, the server's text (changes
// applied the way the server reads ranges) is the editor's text.

#include "docsync/ServerCopy.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

struct EditCase {
    const char* label;
    std::string before;
    ByteEdit edit;
    LspPosition start, end;
    std::string text;  // what the change inserts
};

// "é" is 2 bytes and 1 unit, "😀" 4 bytes and 2 units.
const EditCase kEdits[] = {
    {"an insert at the start", "ab\ncd", {0, 0, "x"}, {0, 0}, {0, 0}, "x"},
    {"an insert at the end", "ab\ncd", {5, 0, "x"}, {1, 2}, {1, 2}, "x"},
    {"an insert after a 4-byte character", "a\xF0\x9F\x98\x80" "b", {5, 0, "."}, {0, 3}, {0, 3}, "."},
    {"an insert before a multi-byte character", "\t\xC3\xA9t\xC3\xA9", {1, 0, "x"}, {0, 1}, {0, 1}, "x"},
    {"a deletion spanning lines", "ab\r\ncd\nef", {1, 6, ""}, {0, 1}, {2, 0}, ""},
    {"a deletion of a 4-byte character", "x\xF0\x9F\x98\x80y", {1, 4, ""}, {0, 1}, {0, 3}, ""},
    // Only LF ends a line for the server: a lone CR is a character of its line.
    {"a replacement after a lone CR", "a\rbc", {2, 1, "\xC3\xA9"}, {0, 2}, {0, 3}, "\xC3\xA9"},
    // Between CR and LF no position exists: the change takes in the line end.
    {"an insert between CR and LF", "a\r\nb", {2, 0, "x"}, {0, 1}, {1, 0}, "\rx\n"},
    {"a deletion ending between CR and LF", "ab\r\nc", {1, 2, ""}, {0, 1}, {1, 0}, "\n"},
    {"an insert inside a 4-byte character", "\xF0\x9F\x98\x80", {2, 0, "z"}, {0, 0}, {0, 2}, "\xF0\x9Fz\x98\x80"},
    {"an edit past the end is clamped", "ab", {9, 3, "c"}, {0, 2}, {0, 2}, "c"},
};

TEST(ServerCopyTest, EachEditIsTheRangeChangeOfTheTextBeforeIt) {
    for (const EditCase& c : kEdits) {
        SCOPED_TRACE(c.label);
        ServerCopy copy(c.before);
        std::string server = c.before;
        const RangeChange change = copy.apply(c.edit);
        EXPECT_EQ(change.start, c.start) << change.start.line << ":" << change.start.character;
        EXPECT_EQ(change.end, c.end) << change.end.line << ":" << change.end.character;
        EXPECT_EQ(change.text, c.text);
        std::string view = c.before;
        const size_t at = std::min(c.edit.position, view.size());
        view.replace(at, std::min(c.edit.removed, view.size() - at), c.edit.inserted);
        EXPECT_EQ(copy.text(), view);
        applyRangeChange(server, change);
        EXPECT_EQ(server, view);
    }
}

// What random edits are made of: ASCII, 2-, 3- and 4-byte characters, every line end, and pieces
// that span lines.
const char* const kPieces[] = {"a", "Z_9", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\r\n", "\n", "\r",
                               "x\r\ny", "\tfmt.Println(\"\xF0\x9F\x98\x80\")\n", " \r"};

// A position of the text at the start, the end, or anywhere; whole characters only when asked.
size_t pickPosition(std::mt19937& random, const std::string& text, bool wholeCharacters) {
    const unsigned kind = random() % 4;
    size_t position = kind == 0 ? 0 : kind == 1 ? text.size() : random() % (text.size() + 1);
    while (wholeCharacters && position > 0 && position < text.size() &&
           (static_cast<unsigned char>(text[position]) & 0xC0) == 0x80) {
        --position;
    }
    return position;
}

// Typing, backspacing over it and runs of deletes are gathered into one edit each.
TEST(ServerCopyTest, GatheredEditsJoinWhereTheyMakeOne) {
    std::vector<ByteEdit> pending;
    for (size_t i = 0; i < 4; ++i) addPendingEdit(pending, 10 + i, 0, std::string(1, "abab"[i]));  // typing
    addPendingEdit(pending, 13, 1, "");  // backspace over the last typed byte
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].position, 10u);
    EXPECT_EQ(pending[0].inserted, "aba");
    addPendingEdit(pending, 10, 3, "");  // all of it: nothing is left to send
    EXPECT_TRUE(pending.empty());
    addPendingEdit(pending, 7, 1, "");   // backspaces...
    addPendingEdit(pending, 6, 1, "");
    addPendingEdit(pending, 6, 2, "");   // ...then deletes
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].position, 6u);
    EXPECT_EQ(pending[0].removed, 4u);
    addPendingEdit(pending, 20, 0, "x");  // elsewhere: an edit of its own
    EXPECT_EQ(pending.size(), 2u);
}

TEST(ServerCopyTest, AfterRandomEditsTheServersTextIsTheEditors) {
    for (bool wholeCharacters : {true, false}) {
        for (unsigned seed = 1; seed <= 300; ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed) + (wholeCharacters ? "" : ", any byte"));
            std::mt19937 random(seed);
            std::string view;
            for (int i = random() % 6; i > 0; --i) view += kPieces[random() % std::size(kPieces)];
            ServerCopy copy(view);
            std::string server = view;
            std::vector<ByteEdit> pending;
            for (int step = 0; step < 40; ++step) {
                ByteEdit edit;
                edit.position = pickPosition(random, view, wholeCharacters);
                if (random() % 2 == 0 && edit.position < view.size()) {
                    const size_t end = std::min(view.size(), edit.position + 1 + random() % 8);
                    edit.removed = pickPosition(random, view.substr(0, end), wholeCharacters);
                    edit.removed = edit.removed > edit.position ? edit.removed - edit.position : end - edit.position;
                }
                if (edit.removed == 0 || random() % 3 == 0) {
                    for (int i = 1 + random() % 2; i > 0; --i) edit.inserted += kPieces[random() % std::size(kPieces)];
                }
                view.replace(edit.position, edit.removed, edit.inserted);
                // As the view reports it (the deletion, then the insertion), gathered until the next
                // send, which comes at random.
                addPendingEdit(pending, edit.position, edit.removed, std::string_view());
                addPendingEdit(pending, edit.position, 0, edit.inserted);
                if (random() % 3 != 0 && step != 39) continue;
                for (const ByteEdit& gathered : pending) applyRangeChange(server, copy.apply(gathered));
                pending.clear();
                ASSERT_EQ(copy.text(), view) << "step " << step;
                ASSERT_EQ(server, view) << "step " << step;
            }
            // The line starts kept through the edits find what a walk over the whole text finds.
            for (size_t offset = 0; offset <= view.size(); ++offset) {
                ASSERT_EQ(copy.positionOf(offset), positionOfOffset(view, offset)) << "offset " << offset;
                const LspPosition position = positionOfOffset(view, offset);
                ASSERT_EQ(copy.offsetOf(position), offsetOfPosition(view, position)) << "offset " << offset;
            }
            EXPECT_EQ(copy.offsetOf({1000000, 0}), view.size());
        }
    }
}

}  // namespace
