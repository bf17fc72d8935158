// What is shown of the server's answers, whether an answer still fits when it arrives, the
// workspace roots and addresses, and the documents' versions.

#include "lsp/Answers.h"
#include "lsp/Documents.h"
#include "lsp/Workspace.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Labels are joined by the separator the caller passes, with none after the last. Items without a
// usable label are left out one by one and do not spoil the rest of the list.
TEST(AnswersTest, CompletionListTexts) {
    struct Case {
        const char* label;
        json result;
        // The expected UTF-8 bytes end in a separate "e" literal, because e is a hex digit and
        // would otherwise be read as part of the \x9F escape.
        std::string text;
    } cases[] = {
        {"a list, in the server's order", json::parse(R"j({"isIncomplete":true,"items":[
            {"label":"Println","kind":3},{"label":"Printf"},{"label":"Errorf"}]})j"), "Println\nPrintf\nErrorf"},
        {"a bare array", json::parse(R"j([{"label":"a"},{"label":"b"}])j"), "a\nb"},
        {"non-ASCII labels stay UTF-8", json::parse(R"j([{"label":"Größe"}])j"), "Gr\xC3\xB6\xC3\x9F" "e"},
        {"items with no usable label are left out", json::parse(R"j([{"label":""},{"kind":1},{"label":7},
            {"label":"two\nlines"},{"label":"kept"},"not an item"])j"), "kept"},
        {"null", json(nullptr), ""},
        {"no items", json::parse(R"j({"items":null})j"), ""},
        {"an empty list", json::parse(R"j({"items":[]})j"), ""},
    };
    // With a line feed as separator, a label that holds one would show as two entries, which is
    // why the row with two lines in its label expects it to be gone.
    for (const Case& c : cases) EXPECT_EQ(completionListText(c.result, '\n'), c.text) << c.label;
}

// The signature is picked first, by activeSignature or as the first one when that index is out of
// range. Then the parameter is picked: the signature's own activeParameter goes before the outer
// one, and with neither given it is the first.
TEST(AnswersTest, CallTipOfTheActiveSignature) {
    struct Case {
        const char* label;
        const char* result;
        // False when there is nothing to show: no signatures, a null answer or an empty label. A
        // bad parameter only costs the highlight; the tip is still shown.
        bool shown;
        std::string text;
        // The part of text between the two highlight offsets, empty for no highlight. The server
        // counts UTF-16 units but the offsets are bytes of UTF-8: in the row with two non-ASCII
        // parameters, units 13 to 18 become bytes 16 to 22, since three characters before them
        // take two bytes each.
        std::string highlighted;
    } cases[] = {
        {"a string parameter label", R"j({"signatures":[{"label":"Println(a ...any) (n int, err error)",
            "parameters":[{"label":"a ...any"}]}],"activeSignature":0,"activeParameter":0})j",
         true, "Println(a ...any) (n int, err error)", "a ...any"},
        {"the second parameter", R"j({"signatures":[{"label":"Fprintf(w io.Writer, format string, a ...any)",
            "parameters":[{"label":"w io.Writer"},{"label":"format string"},{"label":"a ...any"}]}],
            "activeParameter":1})j", true, "Fprintf(w io.Writer, format string, a ...any)", "format string"},
        {"the name looked for inside the parentheses", R"j({"signatures":[{"label":"s(s string)",
            "parameters":[{"label":"s"}]}],"activeParameter":0})j", true, "s(s string)", "s"},
        {"offsets in UTF-16 units, after non-ASCII text", R"j({"signatures":[{"label":"Größe(ä int, ö int)",
            "parameters":[{"label":[6,11]},{"label":[13,18]}]}],"activeParameter":1})j",
         true, "Gr\xC3\xB6\xC3\x9F" "e(\xC3\xA4 int, \xC3\xB6 int)", "\xC3\xB6 int"},
        {"the signature's own active parameter wins", R"j({"signatures":[{"label":"f(a, b)",
            "parameters":[{"label":"a"},{"label":"b"}],"activeParameter":1}],"activeParameter":0})j",
         true, "f(a, b)", "b"},
        {"the active signature", R"j({"signatures":[{"label":"f()"},{"label":"g(x)","parameters":[{"label":"x"}]}],
            "activeSignature":1,"activeParameter":0})j", true, "g(x)", "x"},
        {"an active signature out of range is the first", R"j({"signatures":[{"label":"f()"}],"activeSignature":4})j",
         true, "f()", ""},
        {"no active parameter given: the first", R"j({"signatures":[{"label":"Println(a ...any)",
            "parameters":[{"label":"a ...any"}]}]})j", true, "Println(a ...any)", "a ...any"},
        {"no parameter: no highlight", R"j({"signatures":[{"label":"f()","parameters":[]}],"activeParameter":0})j",
         true, "f()", ""},
        {"a parameter index out of range", R"j({"signatures":[{"label":"f(a)","parameters":[{"label":"a"}]}],
            "activeParameter":3})j", true, "f(a)", ""},
        {"offsets backwards", R"j({"signatures":[{"label":"f(a)","parameters":[{"label":[3,2]}]}],
            "activeParameter":0})j", true, "f(a)", ""},
        {"a parameter label not in the signature", R"j({"signatures":[{"label":"f(a)","parameters":[{"label":"zz"}]}],
            "activeParameter":0})j", true, "f(a)", ""},
        {"no signatures", R"j({"signatures":[]})j", false, "", ""},
        {"null", "null", false, "", ""},
        {"an empty label", R"j({"signatures":[{"label":""}]})j", false, "", ""},
    };
    for (const Case& c : cases) {
        CallTip tip;
        ASSERT_EQ(signatureCallTip(json::parse(c.result), tip), c.shown) << c.label;
        // When no tip is to be shown, its fields are not looked at.
        if (!c.shown) continue;
        EXPECT_EQ(tip.text, c.text) << c.label;
        // Both bounds are checked before substr: a start behind the end would give it a wrapped
        // length, and a start past the text would make it throw.
        ASSERT_LE(tip.highlightStart, tip.highlightEnd) << c.label;
        ASSERT_LE(tip.highlightEnd, tip.text.size()) << c.label;
        EXPECT_EQ(tip.text.substr(tip.highlightStart, tip.highlightEnd - tip.highlightStart), c.highlighted) << c.label;
    }
}

// An answer fits when the document is the same and the caret has not moved, or has moved forward
// only over typed identifier bytes.
TEST(AnswersTest, AnAnswerFitsOnlyWhereItWasAsked) {
    // Document 11 with the caret at 100; the rows vary one or both of these.
    const AskedAt asked{11, 100};
    struct Case {
        const char* label;
        intptr_t document;
        intptr_t caret;
        // The text between the old caret and the new one. Carets count bytes, so one two-byte
        // character moves the caret from 100 to 102. The length must equal the move: two bytes for
        // a move of three do not fit.
        std::string typed;
        bool fits;
    } cases[] = {
        {"same document, same caret", 11, 100, "", true},
        {"moved forward over a typed name", 11, 103, "Pri", true},
        {"typed non-ASCII identifier bytes", 11, 102, "\xC3\xA9", true},
        {"another document", 12, 100, "", false},
        {"moved back", 11, 99, "", false},
        {"typed a blank", 11, 102, "a ", false},
        {"typed a '('", 11, 101, "(", false},
        {"the bytes between do not match the move", 11, 103, "ab", false},
        {"moved too far", 11, 100 + kMaxTypedAhead + 1, std::string(kMaxTypedAhead + 1, 'a'), false},
    };
    // In the last row the bytes are all letters and their number matches the move, so
    // kMaxTypedAhead alone decides it.
    for (const Case& c : cases) EXPECT_EQ(answerStillFits(asked, c.document, c.caret, c.typed), c.fits) << c.label;
}

// The nearest folder with a go.mod wins, going up from the file. Without one it is the folder
// above the first src component, and without that the file's own folder.
TEST(WorkspaceTest, RootOfAFile) {
    // Stands in for the disk, so the cases need no real folders.
    const std::set<std::wstring> files = {
        L"C:\\proj\\mod\\go.mod",
        L"C:\\gopath\\src\\example\\mod\\go.mod",
        L"D:\\go.mod",
    };
    // Names are compared exactly, so a path given with forward slashes is found only if it was
    // turned to backslashes before the question.
    const auto exists = [&](const std::wstring& path) { return files.count(path) != 0; };
    struct Case {
        const wchar_t* file;
        // A drive's root is written without a backslash, as D: for a go.mod directly on the drive.
        const wchar_t* root;
    } cases[] = {
        {L"C:\\proj\\mod\\main.go", L"C:\\proj\\mod"},
        {L"C:\\proj\\mod\\pkg\\deep\\x.go", L"C:\\proj\\mod"},
        {L"C:/proj/mod/pkg/x.go", L"C:\\proj\\mod"},
        {L"C:\\gopath\\src\\example\\mod\\a.go", L"C:\\gopath\\src\\example\\mod"},  // go.mod first
        {L"C:\\gopath\\src\\example\\old\\a.go", L"C:\\gopath"},                     // the GOPATH tree
        {L"C:\\a\\srcs\\src\\b\\src\\x.go", L"C:\\a\\srcs"},                        // the first "src" exactly
        {L"C:\\loose\\x.go", L"C:\\loose"},
        {L"D:\\any\\where\\x.go", L"D:"},
        {L"C:\\src\\x.go", L"C:"},
    };
    for (const Case& c : cases) EXPECT_EQ(workspaceRootFor(c.file, exists), c.root) << c.file;
    EXPECT_TRUE(isModuleRoot(L"C:\\proj\\mod", exists));
    // C:\gopath is the root of a GOPATH tree in the table above but holds no go.mod itself, so
    // being a root does not make it a module root.
    EXPECT_FALSE(isModuleRoot(L"C:\\gopath", exists));
}

TEST(WorkspaceTest, TheSearchStopsAtTheVolumesRoot) {
    // Every path asked about, in order: on a share, nothing above the share's root may be named
    // (\\server\go.mod and \\go.mod would reach other computers by name).
    struct Case {
        const wchar_t* file;
        // The nearest folder comes first. Only go.mod is asked for here: as no module is found,
        // the search for a go.work does not begin.
        std::vector<std::wstring> asked;
        // With nothing found, the rules for src and for the file's own folder still apply, but the
        // server and share names do not count as path components for them.
        const wchar_t* root;
    } cases[] = {
        {L"\\\\server\\share\\proj\\main.go",
         {L"\\\\server\\share\\proj\\go.mod", L"\\\\server\\share\\go.mod"}, L"\\\\server\\share\\proj"},
        {L"//server/share/main.go", {L"\\\\server\\share\\go.mod"}, L"\\\\server\\share"},
        {L"\\\\server\\src\\x\\main.go", {L"\\\\server\\src\\x\\go.mod", L"\\\\server\\src\\go.mod"},
         L"\\\\server\\src\\x"},  // a share named src is no GOPATH tree
        {L"\\\\server\\share\\src\\x\\main.go",
         {L"\\\\server\\share\\src\\x\\go.mod", L"\\\\server\\share\\src\\go.mod", L"\\\\server\\share\\go.mod"},
         L"\\\\server\\share"},
        {L"\\\\?\\UNC\\server\\share\\a\\b.go",
         {L"\\\\?\\UNC\\server\\share\\a\\go.mod", L"\\\\?\\UNC\\server\\share\\go.mod"},
         L"\\\\?\\UNC\\server\\share\\a"},
        {L"C:\\a\\b.go", {L"C:\\a\\go.mod", L"C:\\go.mod"}, L"C:\\a"},
    };
    for (const Case& c : cases) {
        std::vector<std::wstring> asked;
        // Answering false to every question makes the search run to its end, so the list shows how
        // far up it goes.
        const auto recording = [&](const std::wstring& path) {
            asked.push_back(path);
            return false;
        };
        EXPECT_EQ(workspaceRootFor(c.file, recording), c.root) << c.file;
        // The lists are compared in order and in full, so a question too many fails as much as one
        // left out.
        EXPECT_EQ(asked, c.asked) << c.file;
    }
}

// The modules of a go.work are one workspace: its folder is the root, whatever module the file is in.
TEST(WorkspaceTest, AGoWorkAboveTheModuleMakesItsFolderTheRoot) {
    // One go.work lies inside the folder of another, and one stands beside a go.mod, so both the
    // nearest-first order and the shared folder are covered.
    const std::set<std::wstring> files = {
        L"C:\\ws\\go.work",        L"C:\\ws\\app\\go.mod",      L"C:\\ws\\lib\\go.mod",
        L"C:\\ws\\inner\\go.work", L"C:\\ws\\inner\\m\\go.mod", L"C:\\solo\\go.work",
        L"C:\\solo\\go.mod",       L"C:\\plain\\go.mod",        L"\\\\server\\share\\ws\\go.work",
        L"\\\\server\\share\\ws\\m\\go.mod",
    };
    const auto exists = [&](const std::wstring& path) { return files.count(path) != 0; };
    struct Case {
        const wchar_t* file;
        const wchar_t* root;
    } cases[] = {
        {L"C:\\ws\\app\\main.go", L"C:\\ws"},
        {L"C:/ws/lib/pkg/deep/x.go", L"C:\\ws"},
        {L"C:\\ws\\inner\\m\\x.go", L"C:\\ws\\inner"},  // the nearest go.work
        {L"C:\\solo\\x.go", L"C:\\solo"},               // go.work and go.mod in one folder
        {L"C:\\plain\\x.go", L"C:\\plain"},             // no go.work: the module
        {L"C:\\ws\\loose.go", L"C:\\ws"},               // in no module: its folder, as without go.work
        {L"\\\\server\\share\\ws\\m\\x.go", L"\\\\server\\share\\ws"},
    };
    for (const Case& c : cases) EXPECT_EQ(workspaceRootFor(c.file, exists), c.root) << c.file;
    // A go.work's folder is a module root: its files are not handed a GOPATH of that folder.
    EXPECT_TRUE(isModuleRoot(L"C:\\ws", exists));

    // The search for a go.work ends at the volume's root: nothing above a share's root is named.
    struct Asked {
        // The search starts in this folder itself, not in its parent, so a go.work beside go.mod
        // is found.
        const wchar_t* moduleRoot;
        std::vector<std::wstring> asked;
    } searches[] = {
        {L"\\\\server\\share\\m", {L"\\\\server\\share\\m\\go.work", L"\\\\server\\share\\go.work"}},
        {L"\\\\?\\UNC\\server\\share", {L"\\\\?\\UNC\\server\\share\\go.work"}},
        {L"C:\\a", {L"C:\\a\\go.work", L"C:\\go.work"}},
    };
    for (const Asked& a : searches) {
        std::vector<std::wstring> asked;
        const auto recording = [&](const std::wstring& path) {
            asked.push_back(path);
            return false;
        };
        // Empty text means there is no go.work; workspaceRootFor then stays with the module, as
        // for C:\plain.
        EXPECT_EQ(goWorkFolderAbove(a.moduleRoot, recording), L"") << a.moduleRoot;
        EXPECT_EQ(asked, a.asked) << a.moduleRoot;
    }
}

TEST(WorkspaceTest, FileAddresses) {
    EXPECT_EQ(fileUri(L"C:\\proj\\mod\\main.go"), "file:///C:/proj/mod/main.go");
    // A bare # would start a fragment and a bare % an escape, so both are encoded, as is the
    // blank. The colon of the drive and the slashes stay.
    EXPECT_EQ(fileUri(L"C:\\my files\\a#b%c.go"), "file:///C:/my%20files/a%23b%25c.go");
    // Non-ASCII characters are encoded byte by byte from their UTF-8 form.
    EXPECT_EQ(fileUri(L"C:\\gr\u00f6\u00dfe\\x.go"), "file:///C:/gr%C3%B6%C3%9Fe/x.go");
    // On Windows this character is two wchar_t units. They have to be joined before encoding to
    // give the four bytes F0 9F 98 80.
    EXPECT_EQ(fileUri(L"C:\\d\\\U0001F600.go"), "file:///C:/d/%F0%9F%98%80.go");
    // The server of a share becomes the host part of the address, so two slashes stand before it
    // and not three.
    EXPECT_EQ(fileUri(L"\\\\server\\share\\x.go"), "file://server/share/x.go");
    // This is the form in which workspaceRootFor returns a drive's root.
    EXPECT_EQ(fileUri(L"C:"), "file:///C:");
}

TEST(DocumentsTest, OpenChangeCloseAndVersions) {
    DocumentVersions documents;
    int version = 0;
    // update() compares the text with what was sent last, says which message is due and gives the
    // version through its last argument.
    EXPECT_EQ(documents.update("a", "one", version), DocumentVersions::Send::kOpen);
    EXPECT_EQ(version, 1);
    // The same text again needs no message, and the version does not move.
    EXPECT_EQ(documents.update("a", "one", version), DocumentVersions::Send::kNothing);
    EXPECT_EQ(version, 1);
    EXPECT_EQ(documents.update("b", "x", version), DocumentVersions::Send::kOpen);
    EXPECT_EQ(documents.update("a", "two", version), DocumentVersions::Send::kChange);
    // Kept for the comparison after the reopening. Only growth is asked for, not a certain number,
    // as another document was opened in between.
    const int changed = version;
    EXPECT_GT(changed, 1);
    EXPECT_TRUE(documents.close("a"));
    // close() tells whether the document was open, so a second call gives false.
    EXPECT_FALSE(documents.close("a"));
    EXPECT_FALSE(documents.isOpen("a"));
    // Reopened, its version still grows: the server never sees one go back.
    EXPECT_EQ(documents.update("a", "two", version), DocumentVersions::Send::kOpen);
    EXPECT_GT(version, changed);
    // After clear() no document counts as open: b has the same text as before and is still sent as
    // an open, not as nothing.
    documents.clear();
    EXPECT_EQ(documents.update("b", "x", version), DocumentVersions::Send::kOpen);
}

}  // namespace
