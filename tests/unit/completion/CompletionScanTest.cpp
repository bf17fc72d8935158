// The engine's decisions on the view's bytes: the call-tip window and scan, the word prefix, the
// SCI_GETCURLINE buffer, the tip chosen from the candidates and the list text.

#include "completion/CompletionScan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Every sample is the end of a longer Go document; the caret stands right after it.
const std::string kDocumentStart = "package main\n\nfunc main() {\n\t";

// Reads the call-tip window of a document with the caret at its end, as the view would give it.
bool scanDocument(const std::string& document, CallTipTarget& target) {
    // bufferBytes includes one byte for the terminating NUL, so the text is one shorter. For the
    // document "xf(" the caret is 3, the window runs from 1 to 3 with 3 buffer bytes, and the text
    // read is "f(".
    const CallTipWindow window = callTipWindow(static_cast<intptr_t>(document.size()));
    // Zero buffer bytes means there is nothing to read. The other window fields aren't looked at
    // in that case.
    if (window.bufferBytes == 0) return false;
    EXPECT_EQ(window.end - window.first + 1, static_cast<intptr_t>(window.bufferBytes));
    const std::string bytes = document.substr(static_cast<size_t>(window.first), window.bufferBytes - 1);
    // The window's start goes along so that the positions found in the bytes come back as
    // positions in the document.
    return findCallTipTarget(bytes.data(), bytes.size(), window.first, target);
}

// Distances are counted back from the caret, so they don't change with the length of the text
// placed in front of a sample.
struct ScanCase {
    const char* label;
    std::string document;
    bool found;
    int parenBeforeCaret;  // caret - position of the unmatched "("
    int queryBeforeCaret;  // caret - position right after the identifier
    std::string identifier;
};

// Fills the space so that the edge of the window falls next to "ab(". The text window is 1023
// bytes, so after 1021 blanks the parenthesis is at caret-1022 and "b" is the window's first byte,
// with "a" cut off. One more blank puts the parenthesis first, and two push it out.
const std::string kFiller1021(1021, ' ');

// The scan goes backwards. In "fmt.Println(x, f(y)" the last ")" is matched by the "(" before y,
// which leaves the "(" 8 bytes back unmatched. String literals aren't recognised: in the sample
// with a quoted "(", that one is taken at 4 bytes back, and the search for a name passes over the
// quote and the real parenthesis to end at Println, 6 back.
const ScanCase kScanCases[] = {
    {"'.' after fmt: no unmatched paren", kDocumentStart + "fmt.", false, 0, 0, ""},
    {"'(' after fmt.Println", kDocumentStart + "fmt.Println(", true, 1, 1, "Println"},
    {"')' closes f(y, Println's paren stays open", kDocumentStart + "fmt.Println(x, f(y)", true, 8, 8, "Println"},
    {"')' after f(x: everything balanced", kDocumentStart + "f(x)", false, 0, 0, ""},
    {"blanks, ':' and '=' are passed over", kDocumentStart + "x := (", true, 1, 5, "x"},
    {"a blank before the new paren", kDocumentStart + "fmt.Println (", true, 1, 2, "Println"},
    {"the inner call's name, not the outer", kDocumentStart + "f(g(", true, 1, 1, "g"},
    {"multi-byte identifier bytes", kDocumentStart + "R\xC3\xA9sum\xC3\xA9(", true, 1, 1, "R\xC3\xA9sum\xC3\xA9"},
    {"parens inside a string literal count", kDocumentStart + "fmt.Println(\"(\", ", true, 4, 6, "Println"},
    {"a line end before the paren is passed over", kDocumentStart + "call\n\t(", true, 1, 3, "call"},
    {"document '(' alone: empty window", "(", false, 0, 0, ""},
    {"document 'f(': position 0 is outside the window", "f(", false, 0, 0, ""},
    {"document 'f (': only a blank inside the window", "f (", false, 0, 0, ""},
    {"document 'xf(': position 1 is inside", "xf(", true, 1, 1, "f"},
    {"paren 1500 bytes back is outside", kDocumentStart + "fmt.Println(" + std::string(1499, ' '), false, 0, 0, ""},
    {"paren at caret-1022, identifier cut at the window's first byte", kDocumentStart + "ab(" + kFiller1021, true,
     1022, 1022, "b"},
    {"paren at the window's first byte has nothing to its left", kDocumentStart + "ab(" + kFiller1021 + " ", false, 0,
     0, ""},
    {"paren at caret-1024 is outside", kDocumentStart + "ab(" + kFiller1021 + "  ", false, 0, 0, ""},
};

TEST(CallTipScan, SampleTexts) {
    for (const ScanCase& c : kScanCases) {
        // Starts with impossible values, so a scan that reports success without filling the target
        // fails the comparisons below.
        CallTipTarget target{-1, -1, "untouched"};
        const bool found = scanDocument(c.document, target);
        EXPECT_EQ(found, c.found) << c.label;
        // The target is compared just when a result was both expected and found. What a failed
        // scan leaves in it is not tested.
        if (!found || !c.found) continue;
        const intptr_t caret = static_cast<intptr_t>(c.document.size());
        EXPECT_EQ(caret - target.parenPosition, c.parenBeforeCaret) << c.label;
        EXPECT_EQ(caret - target.queryOffset, c.queryBeforeCaret) << c.label;
        EXPECT_EQ(target.identifier, c.identifier) << c.label;
    }
}

// The buffer is capped at 1024 bytes with its NUL, so at most 1023 text bytes are read: for caret
// 5000 the window starts at 5000 - 1023 = 3977. Near the start it is held at position 1, so caret
// 1 leaves room for the NUL alone. Carets 1024 and 1025 lie on either side of the change.
TEST(CallTipScan, WindowNeverTakesPositionZero) {
    struct {
        intptr_t caret;
        intptr_t first;
        size_t bufferBytes;
    } const cases[] = {{-1, 0, 0}, {0, 0, 0}, {1, 1, 1}, {2, 1, 2}, {1023, 1, 1023}, {1024, 1, 1024}, {1025, 2, 1024},
                       {5000, 3977, 1024}};
    for (const auto& c : cases) {
        const CallTipWindow window = callTipWindow(c.caret);
        EXPECT_EQ(window.bufferBytes, c.bufferBytes) << c.caret;
        // With an empty window its first and end carry no meaning, so they aren't checked.
        if (c.bufferBytes == 0) continue;
        EXPECT_EQ(window.first, c.first) << c.caret;
        EXPECT_EQ(window.end, c.caret) << c.caret;
    }
}

// The count is in bytes, not characters: "Résumé" is 6 characters but 8 bytes in UTF-8, and the
// caret at 13 is the 5 bytes of "x := " plus those 8. Counting stops at the first byte that can't
// belong to an identifier, such as the dot or a blank.
TEST(WordPrefix, CountsIdentifierBytesLeftOfTheCaret) {
    struct {
        std::string line;
        intptr_t caret;
        int expected;
    } const cases[] = {
        {"\tfmt.", 5, 0},
        {"\tfmt.Pr", 7, 2},
        {"x := R\xC3\xA9sum\xC3\xA9", 13, 8},
        {"_a1", 3, 3},
        {"ab cd", 2, 2},
        {"abc", 0, 0},
        {"ab", -1, 0},
        {"ab", 10, 2},  // a caret index past the line is clamped to it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(countWordPrefix(c.line.data(), c.line.size(), c.caret), c.expected) << c.line << " @" << c.caret;
    }
}

// The editing component's SCI_GETCURLINE, in its older form (the size counts the NUL; it writes at
// most wParam bytes including the NUL) and its current form (the size leaves the NUL out; it writes
// up to wParam bytes and then a NUL).
struct CurLineComponent {
    std::string line;
    size_t caretIndex;
    bool current;

    // For the line "abc" the older form answers 4 and the current form 3.
    intptr_t answer() const { return static_cast<intptr_t>(line.size() + (current ? 0 : 1)); }
    intptr_t fill(uintptr_t wParam, char* buffer) const {
        // Asked with its own answer, each form copies the whole line. The older one gets 4 for
        // "abc", keeps one for the NUL and writes 4 bytes in total; the current one gets 3 and
        // also writes 4. A buffer of wParam bytes is therefore one short for the current form. The
        // test for 0 keeps the unsigned subtraction from wrapping.
        size_t copied = std::min<size_t>(line.size(), current ? wParam : (wParam == 0 ? 0 : wParam - 1));
        std::memcpy(buffer, line.data(), copied);
        buffer[copied] = '\0';
        // The caret can't lie beyond what was copied, so a shortened copy also shortens the index.
        return static_cast<intptr_t>(std::min(caretIndex, copied));
    }
};

// Puts guard bytes behind the planned buffer, lets the component fill it, and looks for changes.
// The lengths include the empty line and the two around the limit.
TEST(CurLineBuffer, NeverWrittenPastItsEnd) {
    constexpr size_t kGuardBytes = 16;
    constexpr char kGuard = '\x5A';
    for (const bool current : {false, true}) {
        for (const size_t length : {size_t{0}, size_t{1}, size_t{7}, size_t{3999}, size_t{4000}}) {
            const CurLineComponent component{std::string(length, 'a'), length, current};
            const CurLineRead plan = decideCurLineRead(component.answer());
            if (!plan.read) {
                // Two answers lead to no read: 0, which the current form gives for an empty line,
                // and one above the limit, as when the older form answers 4001 for 4000
                // characters.
                EXPECT_TRUE(component.answer() == 0 || component.answer() > kMaxCurLineBytes) << length;
                continue;
            }
            EXPECT_EQ(static_cast<intptr_t>(plan.wParam), component.answer());
            std::vector<char> buffer(plan.bufferBytes + kGuardBytes, kGuard);
            component.fill(plan.wParam, buffer.data());
            // The guard is compared before the text, so an overrun is reported with the component
            // form and the length that caused it.
            EXPECT_EQ(std::string(buffer.begin() + static_cast<ptrdiff_t>(plan.bufferBytes), buffer.end()),
                      std::string(kGuardBytes, kGuard))
                << (current ? "current " : "older ") << length;
            // Shows that the buffer isn't too small the other way round: the entire line has to
            // arrive, with its NUL.
            EXPECT_EQ(std::string(buffer.data()), component.line) << (current ? "current " : "older ") << length;
        }
    }
}

// The limit applies to the number the component answers, not to the length of the line, so the
// longest line read is 4000 for the current form and 3999 for the older one. The lines consist of
// identifier letters with the caret at the end, so the expected prefix is the whole line, and 0
// means that it was refused.
TEST(CurLineBuffer, FourThousandRuleOnTheAnsweredSize) {
    struct {
        size_t length;
        bool current;
        int expected;
    } const cases[] = {
        {4000, true, 4000},   // answers 4000: read
        {4001, true, 0},      // answers 4001
        {3999, false, 3999},  // answers 4000 with its NUL: read
        {4000, false, 0},     // answers 4001
        {5000, true, 0},
        {5000, false, 0},
    };
    for (const auto& c : cases) {
        CurLineComponent component{std::string(c.length, 'a'), c.length, c.current};
        std::vector<uintptr_t> wParams;
        const int prefix = readWordPrefix([&](uintptr_t wParam, char* buffer) -> intptr_t {
            wParams.push_back(wParam);
            // A null buffer asks for the size, and any other asks for the text.
            return buffer == nullptr ? component.answer() : component.fill(wParam, buffer);
        });
        EXPECT_EQ(prefix, c.expected) << c.length << (c.current ? " current" : " older");
        // A refused size must end the exchange after the first call. An accepted one takes exactly
        // one more, to fetch the line.
        EXPECT_EQ(wParams.size(), c.expected == 0 ? 1u : 2u);
    }
}

// The sizes answered differ, 8 and 9 for this line, but the result must not. The caret at 7 stands
// behind "Pr", and the line feed after it plays no part.
TEST(CurLineBuffer, SameCaretIndexFromBothComponents) {
    for (const bool current : {false, true}) {
        const CurLineComponent component{"\tfmt.Pr\n", 7, current};
        const int prefix = readWordPrefix([&](uintptr_t wParam, char* buffer) -> intptr_t {
            return buffer == nullptr ? component.answer() : component.fill(wParam, buffer);
        });
        EXPECT_EQ(prefix, 2) << (current ? "current" : "older");
    }
}

// A candidate counts when its first field is "func", its name equals the identifier with case
// respected, and its type begins with "func". The tip is the type without those four letters.
// Println thus skips the variable and the lower-case entry and takes the earlier of two matches.
// "func" alone gives an empty tip that still counts as found, while "fun" doesn't qualify.
TEST(CallTipText, FirstFunctionCandidateOfThatName) {
    const std::vector<Candidate> candidates{
        {L"var", L"Println", L"int"},
        {L"func", L"println", L"func(lower)"},
        {L"func", L"Println", L"func(a ...interface{}) (n int, err error)"},
        {L"func", L"Println", L"func(second)"},
        {L"func", L"Exact", L"func"},
        {L"func", L"Short", L"fun"},
        {L"func", L"R\u00E9sum\u00E9", L"func() string"},
    };
    struct {
        std::wstring identifier;
        bool found;
        std::wstring tip;
    } const cases[] = {
        {L"Println", true, L"(a ...interface{}) (n int, err error)"},
        {L"println", true, L"(lower)"},
        {L"Exact", true, L""},
        {L"Short", false, L""},
        {L"Print", false, L""},
        {L"R\u00E9sum\u00E9", true, L"() string"},
    };
    for (const auto& c : cases) {
        std::wstring tip = L"untouched";
        EXPECT_EQ(findCallTipText(candidates, c.identifier, tip), c.found) << c.identifier;
        // The tip is compared only on success, so the text left behind by a failed search is not
        // part of what is tested.
        if (c.found) {
            EXPECT_EQ(tip, c.tip) << c.identifier;
        }
    }
}

// Line feeds stand between names, with none at the end. Two empty names followed by "x" give two
// line feeds and then the x, so the position in the list still matches the index of the candidate.
TEST(ListText, NamesJoinedByLineFeeds) {
    EXPECT_EQ(buildListText({}), L"");
    EXPECT_EQ(buildListText({{L"func", L"Println", L"func()"}}), L"Println");
    EXPECT_EQ(buildListText({{L"func", L"Println", L"func()"}, {L"func", L"Printf", L"func()"}, {L"var", L"x", L"int"}}),
              L"Println\nPrintf\nx");
    // Empty names keep their place in the list.
    EXPECT_EQ(buildListText({{L"a", L"", L""}, {L"b", L"", L""}, {L"c", L"x", L""}}), L"\n\nx");
}

}  // namespace
