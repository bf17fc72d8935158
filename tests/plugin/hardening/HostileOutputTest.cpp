// Hostile output of the tools through the real Kelto.dll: gocode answers of 50 MiB and of invalid
// UTF-8, go output with NUL bytes and lone CRs, and tools that leave a process holding the pipes.
// After each the editor keeps working: the next normal request gives exactly the right result.
#include "HardeningFixture.h"
#include "ProcessCounters.h"
#include "TestFiles.h"
#include "TextConversion.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr size_t kFiftyMiB = 50u << 20;

std::string listOf(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : "\n") + name;
    return list;
}

class HostileOutputTest : public HardeningTest {};

// gocode has 2000 ms to answer: a large answer that arrives in time is listed in full, one that
// does not is dropped whole (which one depends on the machine's pipe speed; under Wine 50 MiB
// arrive in about a second to more than two). Never a part of a list, and the editor goes on.
TEST_F(HostileOutputTest, GocodeAnswersOfFiftyMiB) {
    struct Case {
        const char* label;
        std::string answer;
        size_t names;             // in the list
        std::string first, last;  // its first and last name
    };
    std::vector<Case> cases;
    {
        // One line of 50 MiB that is no candidate, between two that are.
        std::string answer = "func,,First,,func(),,p\n";
        answer.append(kFiftyMiB, 'x');
        answer += "\nvar,,Last,,int,,p\n";
        cases.push_back({"one huge line", std::move(answer), 2, "First", "Last"});
    }
    {
        // Half a MiB of candidate lines, tens of thousands of names: in time on every machine. (The
        // component fills its list box an entry at a time, which under Wine takes a time that grows
        // with the square of the entries: a few hundred thousand take minutes there.)
        std::string answer;
        size_t names = 0;
        while (answer.size() < (512u << 10)) answer += "var,,n" + std::to_string(names++) + ",,int\n";
        cases.push_back({"half a MiB of candidates", std::move(answer), names, "n0", "n" + std::to_string(names - 1)});
    }
    {
        // 50 MiB of a few million lines, one in a thousand a candidate (the rest no candidates):
        // every line read, a few thousand names listed.
        std::string answer;
        answer.reserve(kFiftyMiB + 64);
        size_t lines = 0, names = 0, last = 0;
        while (answer.size() < kFiftyMiB) {
            if (lines % 1000 == 0) {
                answer += "var,,n" + std::to_string(lines) + ",,int\n";
                last = lines;
                ++names;
            } else {
                answer += "no candidate " + std::to_string(lines) + "\n";
            }
            ++lines;
        }
        cases.push_back({"millions of lines", std::move(answer), names, "n0", "n" + std::to_string(last)});
    }
    editor.addDocument(mainGo, kCallDocument);
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        answerWith(c.answer);
        std::string().swap(c.answer);
        forget();
        const ULONGLONG started = GetTickCount64();
        editor.runCommand(kComplete);
        const ULONGLONG took = GetTickCount64() - started;
        const auto lists = editor.messages(SCI_AUTOCSHOW);
        std::printf("%s: %s after %.1f s\n", c.label, lists.empty() ? "no list (gocode past its limit)" : "listed",
                    static_cast<double>(took) / 1000.0);
        EXPECT_EQ(runs().size(), 1u);
        if (lists.empty()) {
            EXPECT_GE(took, 1900u) << "only the time limit may drop an answer";
            continue;
        }
        ASSERT_EQ(lists.size(), 1u);
        const std::string& list = lists[0].bytes;
        EXPECT_EQ(static_cast<size_t>(std::count(list.begin(), list.end(), '\n')) + 1, c.names);
        EXPECT_EQ(list.substr(0, list.find('\n')), c.first);
        EXPECT_EQ(list.substr(list.rfind('\n') + 1), c.last);
        editor.clearLog();
    }
    expectCompletionWorks();
}

// go commands have no time limit: 50 MiB of go output is read in full. The window shows the first
// 8 Mi units of standard output (an edit control slows down far before its limit), then a line that
// says how much it left out, then standard error whole.
TEST_F(HostileOutputTest, GoOutputOfFiftyMiB) {
    std::string printed;
    printed.reserve(kFiftyMiB + 64);
    for (int line = 0; printed.size() < kFiftyMiB; ++line) printed += "line " + std::to_string(line) + "\n";
    const std::wstring stdoutFile = work + L"\\stdout.txt";
    ASSERT_TRUE(writeFileBytes(stdoutFile, printed));
    env.set(L"KELTO_FAKE_STDOUT_FILE", stdoutFile);
    env.set(L"KELTO_FAKE_STDERR", L"stderr follows\\n");
    editor.addDocument(mainGo, kCallDocument);
    forget();
    const ULONGLONG started = GetTickCount64();
    editor.runCommand(kTest);
    std::printf("go test printing 50 MiB took %.1f s\n", static_cast<double>(GetTickCount64() - started) / 1000.0);
    ASSERT_TRUE(editor.outputShown());
    const std::wstring text = editor.outputText();

    constexpr size_t kShown = size_t{8} << 20;
    std::wstring expected = goExe + L" test example\\hello\r\n";
    expected.reserve(2 * kShown);
    for (size_t i = 0; i < kShown; ++i) {
        if (printed[i] == '\n') expected += L'\r';
        expected += static_cast<wchar_t>(printed[i]);
    }
    expected += L"\r\n[the output window shows the first " + std::to_wstring(kShown) +
                L" characters of standard output; " + std::to_wstring(printed.size() - kShown) +
                L" more were left out]\r\n";
    expected += L"stderr follows\r\n\r\n";
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected) << "the first 8 Mi units, the note, standard error; " << text.size()
                                  << " units shown";
    expectGoTestWorks();
}

TEST_F(HostileOutputTest, StandardErrorPastEightMiB) {
    // A program that logs without end: what is kept of standard error is bounded, and the window
    // says how much more there was.
    constexpr size_t kKept = size_t{8} << 20;
    std::string printed;
    printed.reserve(kKept + (size_t{4} << 20));
    for (int line = 0; printed.size() < kKept + (size_t{3} << 20); ++line) {
        printed += "2026/12/21 10:00:00 request " + std::to_string(line) + "\n";
    }
    const std::wstring stderrFile = work + L"\\stderr.txt";
    ASSERT_TRUE(writeFileBytes(stderrFile, printed));
    env.set(L"KELTO_FAKE_STDERR_FILE", stderrFile);
    editor.addDocument(mainGo, kCallDocument);
    forget();
    editor.runCommand(kTest);
    ASSERT_TRUE(editor.outputShown());
    const std::wstring text = editor.outputText();

    std::wstring expected = goExe + L" test example\\hello\r\n";
    expected.reserve(2 * kKept);
    for (size_t i = 0; i < kKept; ++i) {
        if (printed[i] == '\n') expected += L'\r';
        expected += static_cast<wchar_t>(printed[i]);
    }
    expected += L"\r\n[the output window shows the first " + std::to_wstring(kKept) + L" bytes of standard error; " +
                std::to_wstring(printed.size() - kKept) + L" more were left out]\r\n";
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected) << "the first 8 MiB of standard error, then the note";
    expectGoTestWorks();
}

TEST_F(HostileOutputTest, GocodeAnswerOfInvalidUtf8) {
    // Each name holds bytes that are no UTF-8: a stray continuation byte, a lead byte without its
    // continuation, an encoded surrogate, an overlong form, bytes that never occur, and a sequence
    // cut off by the end of the answer. Between them valid names, ASCII and not.
    const std::vector<std::string> names = {
        "Pr\x80intln", "ascii", "\xc3(x", "\xed\xa0\x80surrogate", "\xc0\xafoverlong", "\xfe\xff",
        "\xc3\xa9t\xc3\xa9", "end\xe2\x82"};
    std::string answer;
    for (size_t i = 0; i < names.size(); ++i) {
        answer += "var,," + names[i] + ",,int" + (i + 1 < names.size() ? "\n" : "");
    }
    answer = "func,,Println,,func(a \xff\xfe any),,fmt\n" + answer;
    // What the plugin promises: the answer is decoded as MultiByteToWideChar decodes it (U+FFFD
    // for what is not UTF-8) and the list goes to the view in UTF-8.
    std::vector<std::string> expected = {"Println"};
    for (const std::string& name : names) expected.push_back(narrow(widen(name)));
    for (const std::string& name : expected) {
        EXPECT_EQ(narrow(widen(name)), name) << "the expected list is valid UTF-8 itself";
    }
    answerWith(answer);
    editor.addDocument(mainGo, kCallDocument);
    forget();
    editor.runCommand(kComplete);
    editor.runCommand(kCalltip);
    const auto lists = editor.messages(SCI_AUTOCSHOW);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].bytes, listOf(expected));
    const auto tips = editor.messages(SCI_CALLTIPSHOW);
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0].bytes, narrow(widen("(a \xff\xfe any)")));
    expectCompletionWorks();
}

// An edit control's text ends at its first NUL, so each text the output window is given (the
// command line, the standard output, the standard error) is shown up to its first NUL, still
// followed by its line end, so that the next text starts on a line of its own; the rest of that
// text is not shown. Lone CRs stand as they came: only LF becomes CR LF.
TEST_F(HostileOutputTest, ToolOutputWithNulBytesAndLoneCarriageReturns) {
    struct Case {
        const char* label;
        std::string stdoutBytes;
        std::wstring stderrText;  // KELTO_FAKE_STDERR, with its escapes
        std::wstring shown;       // after the command line's own line
    };
    const std::string nul(1, '\0');
    const Case cases[] = {
        {"a NUL in the middle of standard output", "before" + nul + "after\nmore\n", L"err\\n",
         L"before\r\nerr\r\n\r\n"},
        {"standard output that starts with a NUL", nul + "hidden\n", L"err\\n", L"\r\nerr\r\n\r\n"},
        {"NULs on every line", "a\n" + nul + "\nb" + nul + nul + "c\n", L"", L"a\r\n\r\n"},
        {"lone CRs", "one\rtwo\r\nthree\r", L"four\\rfive\\r", L"one\rtwo\r\r\nthree\r\r\nfour\rfive\r\r\n"},
        {"a lone CR before a NUL", "cr\r" + nul + "gone", L"\\r", L"cr\r\r\n\r\r\n"},
        // Not NUL, but as hostile: bytes that are no UTF-8 are shown as U+FFFD, the rest as it came.
        {"invalid UTF-8", "\xff ok\n\xc3", L"", widen("\xff ok") + L"\r\n" + widen("\xc3") + L"\r\n"},
    };
    editor.addDocument(mainGo, kCallDocument);
    const std::wstring stdoutFile = work + L"\\stdout.bin";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        resetFake();
        ASSERT_TRUE(writeFileBytes(stdoutFile, c.stdoutBytes));
        env.set(L"KELTO_FAKE_STDOUT_FILE", stdoutFile);
        if (!c.stderrText.empty()) env.set(L"KELTO_FAKE_STDERR", c.stderrText);
        forget();
        editor.runCommand(kTest);
        EXPECT_EQ(editor.outputText(), goExe + L" test example\\hello\r\n" + c.shown);
        EXPECT_TRUE(editor.outputShown());
        EXPECT_EQ(editor.count(NPPM_SWITCHTOFILE), 1);
    }
    expectGoTestWorks();  // the next command's text replaces all of it
}

// A go.exe or gocode.exe that ends at once while a process it started keeps the output pipes
// open: the command returns with everything the tool printed, the list appears, no handle is left
// behind, and the next request works.
TEST_F(HostileOutputTest, ToolThatEndsWhileItsGrandchildKeepsThePipes) {
    constexpr DWORD kGrandchildMs = 15000;  // far longer than any bound below
    constexpr ULONGLONG kBoundMs = 8000;    // "returns instead of waiting for the grandchild"
    std::string printed;  // less than the edit control holds
    for (int i = 0; i < 800; ++i) printed += "line " + std::to_string(i) + " of the output\n";
    const std::wstring stdoutFile = work + L"\\stdout.txt";
    ASSERT_TRUE(writeFileBytes(stdoutFile, printed));
    std::wstring shown = widen(printed);
    for (size_t at = shown.find(L'\n'); at != std::wstring::npos; at = shown.find(L'\n', at + 2)) shown.insert(at, 1, L'\r');
    editor.addDocument(mainGo, kCallDocument);

    // The first round makes whatever the first run of each kind makes once.
    ProcessCounters before;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        if (round == 1) before = readProcessCounters();
        for (int command : {kRun, kTest}) {
            resetFake();
            env.set(L"KELTO_FAKE_STDOUT_FILE", stdoutFile);
            env.set(L"KELTO_FAKE_STDERR", L"the end\\n");
            env.set(L"KELTO_FAKE_GRANDCHILD_MS", std::to_wstring(kGrandchildMs));
            forget();
            const ULONGLONG started = GetTickCount64();
            editor.runCommand(command);
            EXPECT_LT(GetTickCount64() - started, kBoundMs);
            const std::wstring commandLine = goExe + (command == kRun ? L" run " + mainGo : L" test example\\hello");
            const std::wstring text = editor.outputText();
            EXPECT_TRUE(text == commandLine + L"\r\n" + shown + L"\r\nthe end\r\n\r\n")
                << "all of both streams, " << text.size() << " units shown";
        }
        resetFake();
        answerWith(kPrintlnAnswer);
        env.set(L"KELTO_FAKE_GRANDCHILD_MS", std::to_wstring(kGrandchildMs));
        forget();
        const ULONGLONG started = GetTickCount64();
        editor.runCommand(kComplete);
        EXPECT_LT(GetTickCount64() - started, kBoundMs);
        const auto lists = editor.messages(SCI_AUTOCSHOW);
        ASSERT_EQ(lists.size(), 1u);
        EXPECT_EQ(lists[0].bytes, "Println");
    }
    const ProcessCounters after = readProcessCounters();
    EXPECT_EQ(after.handles, before.handles);
    EXPECT_EQ(after.userObjects, before.userObjects);
    expectGoTestWorks();
    expectCompletionWorks();
}

}  // namespace
