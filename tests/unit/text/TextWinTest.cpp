// Environment reads and UTF-8 conversion: the text helpers that ask the system.
#include "text/Text.h"

#include <gtest/gtest.h>
#include <windows.h>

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

}  // namespace
