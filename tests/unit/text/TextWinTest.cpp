// Environment reads and UTF-8 conversion: the text helpers that ask the system.
#include "text/Text.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

namespace {

TEST(ReadEnvVarTest, MissingEmptyAndSet) {
    // A null value deletes the variable, so the first read does not depend on what the process
    // inherited; a missing variable reads as an empty string.
    SetEnvironmentVariableW(L"KELTO_TEST_VAR", nullptr);
    EXPECT_EQ(readEnvVar(L"KELTO_TEST_VAR"), L"");
    SetEnvironmentVariableW(L"KELTO_TEST_VAR", L"C:\\x");
    EXPECT_EQ(readEnvVar(L"KELTO_TEST_VAR"), L"C:\\x");
    const std::wstring longValue(32000, L'v');
    SetEnvironmentVariableW(L"KELTO_TEST_VAR", longValue.c_str());
    EXPECT_EQ(readEnvVar(L"KELTO_TEST_VAR"), longValue);
    SetEnvironmentVariableW(L"KELTO_TEST_VAR", nullptr);
}

TEST(Utf8ConversionTest, RoundTripsAndEdgeCases) {
    EXPECT_EQ(utf8ToWide("\xC3\xA9"), std::wstring(1, L'\u00E9'));
    EXPECT_EQ(wideToUtf8(L"\u00E9"), "\xC3\xA9");
    EXPECT_EQ(utf8ToWide(""), L"");
    EXPECT_EQ(wideToUtf8(L""), "");
    // Holds sequences of two, three and four bytes; the last becomes a surrogate pair in Windows's
    // 16-bit wchar_t and must come back as one sequence.
    const std::string mixed = "R\xC3\xA9sum\xC3\xA9 \xE4\xB8\x96 \xF0\x9F\x98\x80";
    EXPECT_EQ(wideToUtf8(utf8ToWide(mixed)), mixed);
    // Invalid bytes do not stop the conversion: they become U+FFFD.
    const std::wstring replaced = utf8ToWide("a\xFF" "b");
    // One invalid byte gives exactly one replacement unit, and its neighbours stay in place.
    ASSERT_EQ(replaced.size(), 3u);
    EXPECT_EQ(replaced[0], L'a');
    EXPECT_EQ(replaced[1], L'\uFFFD');
    EXPECT_EQ(replaced[2], L'b');
}

// Every argument, quoted and joined after a program name, comes back from CommandLineToArgvW
// (the way go.exe, gocode.exe and gopls.exe read their command lines) as it went in, alone and
// all on one line.
TEST(CommandLineArgumentTest, CommandLineToArgvWGivesEachBack) {
    const std::vector<std::wstring> arguments = {
        L"plain",
        L"^TestX$/^say_\"hi\"$",
        L"-coverprofile=C:\\My Temp\\c.out",
        L"C:\\My Go\\",
        L"C:\\My Go\\\\",
        L"\\\\server\\share\\a b",
        L"a\\b\\",
        L"\"",
        L"\"\"",
        L"\\\"",
        L"a\\\\\"b c",
        L"\"a b\"",
        L" ",
        L"\t",
        L"a\tb",
        L"",
        L"-ldflags=-s -w",
        L"caf\u00E9 \u4E16",
        L"\\",
        L"end\\\\",
    };
    auto parse = [](const std::wstring& commandLine) {
        int count = 0;
        LPWSTR* parsed = CommandLineToArgvW(commandLine.c_str(), &count);
        std::vector<std::wstring> back;
        if (parsed == nullptr) return back;
        for (int i = 1; i < count; ++i) back.emplace_back(parsed[i]);
        LocalFree(parsed);  // result ignored: nothing follows
        return back;
    };
    std::wstring all = L"C:\\Go\\bin\\go.exe";
    for (const std::wstring& argument : arguments) {
        const std::wstring quoted = commandLineArgument(argument);
        EXPECT_EQ(parse(L"go.exe " + quoted), std::vector<std::wstring>{argument}) << testing::PrintToString(quoted);
        EXPECT_EQ(parse(L"gocode.exe -in=" + quotedCommandLineArgument(argument)), std::vector<std::wstring>{L"-in=" + argument})
            << testing::PrintToString(argument);
        all += L" " + quoted;
    }
    EXPECT_EQ(parse(all), arguments);
    // The program itself: its path, quoted the same way, is the first word read back.
    int count = 0;
    LPWSTR* parsed = CommandLineToArgvW((commandLineArgument(L"C:\\Program Files\\Go\\bin\\go.exe") + L" version").c_str(), &count);
    ASSERT_NE(parsed, nullptr);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(parsed[0], L"C:\\Program Files\\Go\\bin\\go.exe");
    EXPECT_STREQ(parsed[1], L"version");
    LocalFree(parsed);  // result ignored, as above
}

}  // namespace
