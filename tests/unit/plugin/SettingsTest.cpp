// What Kelto.ini says: each key's values, what cannot be used (named with its line, the key kept at
// its default, the rest applied), the three encodings, and the file a new one starts as.
#include "plugin/PluginSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nlohmann::json;

// These three paths are the only ones that the check in read() accepts as files, so the tests do
// not depend on what is installed on the machine. The match is exact, so a test that needs a
// usable path has to spell it as it stands here.
const std::wstring kGopls = L"C:\\tools\\gopls.exe";
const std::wstring kGo = L"C:\\Program Files\\Go\\bin\\go.exe";
const std::wstring kDlv = L"C:\\Users\\me\\go\\bin\\dlv.exe";

// The second argument is the question "is this path a file?", answered here from the constants
// rather than the disk. Any other path, such as C:\nowhere\go.exe, therefore gives the "is not a
// file" problem.
SettingsRead read(const std::string& text) {
    return readSettings(text, [](const std::wstring& path) { return path == kGopls || path == kGo || path == kDlv; });
}

// Keeps the order in which the problems were reported. Comparing the whole list checks the number
// of problems as well as their lines, so an ASSERT on it also guards a later problems[0].
std::vector<int> problemLines(const SettingsRead& result) {
    std::vector<int> lines;
    for (const SettingsProblem& problem : result.problems) lines.push_back(problem.line);
    return lines;
}

TEST(SettingsTest, AnEmptyFileGivesTheDefaults) {
    // Three ways for a file to set nothing: no bytes, a blank line, and comments opened by either
    // ; or #.
    for (const std::string text : {"", "\r\n", "; only a comment\n# and another\n"}) {
        const SettingsRead result = read(text);
        EXPECT_TRUE(result.problems.empty()) << text;
        EXPECT_EQ(result.settings.engine, CompletionEngine::kAuto);
        EXPECT_TRUE(result.settings.goplsPath.empty());
        EXPECT_EQ(result.settings.goplsSettings, json::object());
        EXPECT_TRUE(result.settings.goPath.empty());
        EXPECT_TRUE(result.settings.goFlags.empty());
        EXPECT_TRUE(result.settings.environment.empty());
        EXPECT_TRUE(result.settings.formatOnSave);
        EXPECT_TRUE(result.settings.diagnosticsAtLineEnd);
    }
}

TEST(SettingsTest, EveryKeyIsRead) {
    // The text varies the spelling on purpose: [Go] and GOCODE in other cases, a key indented and
    // without blanks around its =, and one CRLF line among LF lines. The key "path" stands in
    // three sections, so the section has to decide which field it fills.
    const SettingsRead result = read(
        "[completion]\n"
        "engine = GOCODE\n"
        "[gopls]\n"
        "path = C:\\tools\\gopls.exe\n"
        "settings = {\"gofumpt\": true, \"buildFlags\": [\"-tags=a\"]}\n"
        "[Go]\n"
        "path = \"C:\\Program Files\\Go\\bin\\go.exe\"\n"
        "flags = -tags=integration  -race \"-ldflags=-s -w\" -gcflags=\"all=-N -l\"\n"
        "env = GOFLAGS=-mod=mod; CGO_ENABLED=0 ;GOPRIVATE=\n"
        "[format]\n"
        "on_save = false\n"
        "[diagnostics]\n"
        "  at_line_end=FALSE  \r\n"
        "[highlight]\n"
        "names = false\n"
        "[debug]\n"
        "path = C:\\Users\\me\\go\\bin\\dlv.exe\n");
    EXPECT_TRUE(result.problems.empty());
    const Settings& s = result.settings;
    EXPECT_EQ(s.engine, CompletionEngine::kGocode);
    EXPECT_EQ(s.goplsPath, kGopls);
    EXPECT_EQ(s.goplsSettings, json::parse(R"({"gofumpt": true, "buildFlags": ["-tags=a"]})"));
    EXPECT_EQ(s.goPath, kGo) << "the quotes around a path are taken off";
    // Flags part at blanks outside quotes, and the two blanks after the first flag make no empty
    // one. Quotes group and are then dropped, even in the middle of a flag: -gcflags="all=-N -l"
    // becomes the single flag -gcflags=all=-N -l.
    EXPECT_EQ(s.goFlags, (std::vector<std::wstring>{L"-tags=integration", L"-race", L"-ldflags=-s -w", L"-gcflags=all=-N -l"}));
    // Pairs part at each semicolon, and the blanks around them are dropped. Only the first = ends
    // the name, so GOFLAGS=-mod=mod has the value -mod=mod. GOPRIVATE= stays in the list with an
    // empty value.
    EXPECT_EQ(s.environment, (EnvironmentPairs{{L"GOFLAGS", L"-mod=mod"}, {L"CGO_ENABLED", L"0"}, {L"GOPRIVATE", L""}}));
    EXPECT_FALSE(s.formatOnSave);
    EXPECT_FALSE(s.diagnosticsAtLineEnd);
    EXPECT_FALSE(s.highlightNames);
    EXPECT_EQ(s.debugPath, kDlv);
}

TEST(SettingsTest, EachEngineName) {
    const std::pair<const char*, CompletionEngine> cases[] = {
        {"auto", CompletionEngine::kAuto}, {"gopls", CompletionEngine::kGopls},
        {"gocode", CompletionEngine::kGocode}, {"off", CompletionEngine::kOff}};
    for (const auto& [name, engine] : cases) {
        EXPECT_EQ(read(std::string("[completion]\nengine = ") + name + "\n").settings.engine, engine) << name;
    }
}

// A value that cannot be used is named with its line; its key keeps the default and the lines
// around it still count.
TEST(SettingsTest, ABadValueIsNamedWithItsLineAndTheRestApplies) {
    struct Case {
        const char* piece;
        const wchar_t* named;
        int problemLine = 4;  // the value's; a section line's problem is the section's
    };
    const Case cases[] = {
        {"[completion]\nengine = fast", L"engine \"fast\" is not one of auto, gopls, gocode, off"},
        {"[gopls]\nsettings = {\"gofumpt\": true", L"settings is not a JSON object"},
        {"[gopls]\nsettings = [1, 2]", L"settings is not a JSON object"},
        {"[gopls]\npath = C:\\nowhere\\gopls.exe", L"path \"C:\\nowhere\\gopls.exe\" is not a file"},
        {"[go]\npath = C:\\nowhere\\go.exe", L"path \"C:\\nowhere\\go.exe\" is not a file"},
        {"[go]\nflags = -tags=\"a b", L"flags has a double quote that is not closed"},
        {"[go]\nenv = A=1;JUNK;B=2", L"env \"JUNK\" is not KEY=VALUE"},
        {"[go]\nenv = =1", L"env \"=1\" is not KEY=VALUE"},
        {"[format]\non_save = maybe", L"on_save \"maybe\" is neither true nor false"},
        {"[diagnostics]\nat_line_end = 1", L"at_line_end \"1\" is neither true nor false"},
        {"[go]\nflag = -race", L"unknown key \"flag\" in [go]"},
        {"[gofmt]\nx = 1", L"unknown section [gofmt]", 3},
        {"[go\nflags = -race", L"\"[go\" is not a [section] line", 3},
        {"[go]\njust words", L"\"just words\" is not a key = value line"},
    };
    for (const Case& c : cases) {
        // The piece under test starts on line 3; the settings before and after it apply.
        const std::string text = std::string("[diagnostics]\nat_line_end = false\n") + c.piece +
                                 "\n[completion]\nengine = gocode\n";
        const SettingsRead result = read(text);
        // This has to be an ASSERT, because the next lines index problems[0].
        ASSERT_EQ(result.problems.size(), 1u) << c.piece;
        EXPECT_EQ(result.problems[0].line, c.problemLine) << c.piece;
        EXPECT_EQ(result.problems[0].text, c.named);
        // False is not the default, so it shows that the line before the piece was applied. In the
        // at_line_end = 1 case the same key comes twice, and the earlier false outlives the
        // unusable second value.
        EXPECT_FALSE(result.settings.diagnosticsAtLineEnd) << c.piece;
        EXPECT_EQ(result.settings.engine, CompletionEngine::kGocode) << c.piece;
        EXPECT_TRUE(result.settings.formatOnSave) << c.piece;
        EXPECT_TRUE(result.settings.goplsPath.empty() && result.settings.goPath.empty()) << c.piece;
        EXPECT_TRUE(result.settings.goFlags.empty() && result.settings.environment.empty()) << c.piece;
        EXPECT_EQ(result.settings.goplsSettings, json::object()) << c.piece;
    }
    // The section line below comes too late for the key above it: engine is not applied backwards
    // and stays at its default.
    const SettingsRead early = read("engine = gopls\n[completion]\n");
    ASSERT_EQ(problemLines(early), (std::vector<int>{1}));
    EXPECT_EQ(early.problems[0].text, L"key \"engine\" stands before any [section]");
    EXPECT_EQ(early.settings.engine, CompletionEngine::kAuto);
}

// gopls's settings nested past 64 levels are refused as they are read: a value nested 150,000 deep
// (900 KB, a file the editor still reads) would overflow the stack of whatever copies it next,
// the editor's thread at start-up.
TEST(SettingsTest, SettingsNestedTooDeepAreNamedAndTheRestApplies) {
    // `levels` levels: objects within objects, each under the key "a", the innermost `arrays` of
    // them arrays within arrays.
    auto nested = [](size_t levels, size_t arrays = 0) {
        // `arrays` is a part of `levels` and must not exceed it, or this unsigned subtraction
        // wraps round.
        const size_t objects = levels - arrays;
        std::string text;
        // An object gets the key "a" only if something goes inside it. nested(3) gives
        // {"a":{"a":{}}}, while nested(3, 2) has one object, which needs its key for the arrays:
        // {"a":[[]]}.
        for (size_t i = 0; i < objects; ++i) text += i + 1 < objects || arrays > 0 ? "{\"a\":" : "{";
        return text + std::string(arrays, '[') + std::string(arrays, ']') + std::string(objects, '}');
    };
    // The helper is checked first, since a wrong depth from it would make the limits tested below
    // meaningless.
    ASSERT_EQ(json::parse(nested(3)), json::parse(R"({"a":{"a":{}}})"));
    ASSERT_EQ(json::parse(nested(3, 2)), json::parse(R"({"a":[[]]})"));
    // 64 is the deepest value accepted and 65 the first refused. Objects and arrays count towards
    // the same limit: one object around 64 arrays is already 65 levels.
    const struct {
        size_t levels, arrays;
        bool refused;
    } cases[] = {{64, 0, false}, {64, 10, false}, {65, 0, true}, {65, 64, true}, {150000, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.levels) + " levels, " + std::to_string(c.arrays) + " of them arrays");
        const std::string value = nested(c.levels, c.arrays);
        const SettingsRead result =
            read("[gopls]\nsettings = " + value + "\n[completion]\nengine = gocode\n[go]\nflags = -race\n");
        EXPECT_EQ(result.settings.engine, CompletionEngine::kGocode);
        EXPECT_EQ(result.settings.goFlags, std::vector<std::wstring>{L"-race"});
        // The test parses the value itself only in the accepted branch, where it is at most 64
        // levels deep.
        if (c.refused) {
            ASSERT_EQ(problemLines(result), (std::vector<int>{2}));
            EXPECT_EQ(result.problems[0].text, L"settings is nested deeper than 64 levels");
            EXPECT_EQ(result.settings.goplsSettings, json::object());
        } else {
            EXPECT_TRUE(result.problems.empty());
            EXPECT_EQ(result.settings.goplsSettings, json::parse(value));
        }
    }
}

TEST(SettingsTest, EveryProblemIsInTheOneMessage) {
    const SettingsRead result = read("[completion]\nengine = fast\n\n[format]\non_save = sometimes\n");
    EXPECT_EQ(problemLines(result), (std::vector<int>{2, 5}));
    EXPECT_EQ(settingsProblemsMessage(L"Kelto.ini", result.problems),
              L"Kelto.ini: these settings could not be used and keep their defaults:\n"
              L"line 2: engine \"fast\" is not one of auto, gopls, gocode, off\n"
              L"line 5: on_save \"sometimes\" is neither true nor false");
    // Without problems there is no heading either, so an empty text means there is nothing to
    // report.
    EXPECT_EQ(settingsProblemsMessage(L"Kelto.ini", {}), L"");
}

TEST(SettingsTest, TheThreeEncodingsTheEditorSavesAreRead) {
    const std::string text = "[go]\r\nflags = -tags=caf\xC3\xA9 -x\r\nenv = NAME=\xF0\x9F\x98\x80\r\n";
    // FF FE is the byte order mark of little-endian UTF-16, so the loop appends the low byte of
    // each unit first: 00E9 becomes E9 00.
    std::string utf16 = "\xFF\xFE";
    // The emoji is written as its two surrogate units, so that each wchar_t is one UTF-16 unit
    // whatever the width of wchar_t.
    for (const wchar_t* unit = L"[go]\r\nflags = -tags=caf\u00E9 -x\r\nenv = NAME=\xD83D\xDE00\r\n"; *unit; ++unit) {
        utf16.push_back(static_cast<char>(*unit & 0xFF));
        utf16.push_back(static_cast<char>((*unit >> 8) & 0xFF));
    }
    // The expected text depends on that width: a surrogate pair where wchar_t has 2 bytes,
    // otherwise the single code point 1F600.
    const std::wstring smiley = sizeof(wchar_t) == 2 ? std::wstring(L"\xD83D\xDE00") : std::wstring(1, wchar_t(0x1F600));
    // In order: UTF-8 without a mark, UTF-8 with one, and UTF-16. All three must give the same
    // settings.
    for (const std::string& bytes : {text, "\xEF\xBB\xBF" + text, utf16}) {
        const SettingsRead result = read(bytes);
        EXPECT_TRUE(result.problems.empty());
        EXPECT_EQ(result.settings.goFlags, (std::vector<std::wstring>{L"-tags=caf\u00E9", L"-x"}));
        EXPECT_EQ(result.settings.environment, (EnvironmentPairs{{L"NAME", smiley}}));
    }
    // A line that is not UTF-8 is named; the others still count.
    const SettingsRead bad = read("[go]\nflags = -tags=caf\xE9\nenv = A=1\n");
    // E9 opens a three-byte sequence in UTF-8, and the line feed after it cannot continue one.
    EXPECT_EQ(problemLines(bad), (std::vector<int>{2}));
    EXPECT_EQ(bad.settings.environment, (EnvironmentPairs{{L"A", L"1"}}));
}

TEST(SettingsTest, TheNewFileHoldsEveryKeyCommentedOutAtItsDefault) {
    const std::string text = settingsTemplate();
    // As it is, it sets nothing.
    const SettingsRead asIs = read(text);
    EXPECT_TRUE(asIs.problems.empty());
    EXPECT_EQ(asIs.settings.engine, CompletionEngine::kAuto);
    // With every ";key" line taken in, it reads without a problem and still gives the defaults.
    std::string uncommented;
    size_t start = 0;
    int keys = 0;
    // Walks the template line by line, keeping each line feed. It relies on the template ending in
    // one: end + 1 is then the text's size and the loop stops.
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start + 1);
        start = end + 1;
        // A semicolon directly before a character other than a blank marks a key that is switched
        // off, while "; " opens an explanation. Explanations in the template must keep that blank,
        // or they are uncommented and counted as keys.
        if (line.size() > 1 && line[0] == ';' && line[1] != ' ') {
            line.erase(0, 1);
            ++keys;
        }
        uncommented += line;
    }
    // Without the count, a template that had lost a key would still pass the checks below. A key
    // added to the template has to raise it.
    EXPECT_EQ(keys, 10) << "engine, gopls path and settings, go path, flags and env, on_save, at_line_end, names, debug path";
    const SettingsRead taken = read(uncommented);
    EXPECT_TRUE(taken.problems.empty());
    EXPECT_EQ(taken.settings.engine, CompletionEngine::kAuto);
    EXPECT_EQ(taken.settings.goplsSettings, json::object());
    EXPECT_TRUE(taken.settings.formatOnSave && taken.settings.diagnosticsAtLineEnd && taken.settings.highlightNames);
}

TEST(SettingsTest, FlagsOnTheCommandLineAndInGoplsBuildFlags) {
    Settings settings;
    settings.goFlags = {L"-tags=integration", L"-ldflags=-s -w", L"-race"};
    // For a command line, a flag with a blank in it is quoted whole. The JSON list on the next
    // line needs no such quotes, since each flag is its own element.
    EXPECT_EQ(goFlagsText(settings.goFlags), L"-tags=integration \"-ldflags=-s -w\" -race");
    EXPECT_EQ(goplsSettingsWithFlags(settings), json::parse(R"({"buildFlags": ["-tags=integration", "-ldflags=-s -w", "-race"]})"));
    // -race now stands in both places. It keeps its place among the file's flags and is not added
    // again, so two and three flags make four.
    settings.goplsSettings = json::parse(R"({"gofumpt": true, "buildFlags": ["-race", "-mod=mod"]})");
    EXPECT_EQ(goplsSettingsWithFlags(settings),
              json::parse(R"({"gofumpt": true, "buildFlags": ["-race", "-mod=mod", "-tags=integration", "-ldflags=-s -w"]})"))
        << "the file's flags first, each flag once";
    settings.goFlags.clear();
    // With no flags to add, the file's own settings come back unchanged.
    EXPECT_EQ(goplsSettingsWithFlags(settings), settings.goplsSettings);
}

TEST(SettingsTest, WhatRestartsGopls) {
    const Settings base;
    // Each call alters one field of a fresh copy of the defaults, so a result depends on that
    // field alone. The parameter is a plain function pointer, so the lambdas passed in cannot
    // capture anything.
    auto changed = [&base](void (*change)(Settings&)) {
        Settings other = base;
        change(other);
        return languageSettingsDiffer(base, other);
    };
    EXPECT_TRUE(changed([](Settings& s) { s.engine = CompletionEngine::kOff; }));
    EXPECT_TRUE(changed([](Settings& s) { s.goplsPath = L"C:\\gopls.exe"; }));
    EXPECT_TRUE(changed([](Settings& s) { s.goplsSettings["gofumpt"] = true; }));
    EXPECT_TRUE(changed([](Settings& s) { s.goFlags = {L"-race"}; }));
    EXPECT_TRUE(changed([](Settings& s) { s.environment = {{L"A", L"1"}}; }));
    EXPECT_FALSE(changed([](Settings& s) { s.goPath = L"C:\\go.exe"; })) << "the next go command takes it";
    EXPECT_FALSE(changed([](Settings& s) { s.formatOnSave = false; }));
}

}  // namespace
