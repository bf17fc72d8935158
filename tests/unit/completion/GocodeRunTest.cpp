// gocodeQuery::run's result rules, with the fake gocode.exe of the fixtures.

#include "completion/GocodeClient.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shlwapi.h>

#include <string>
#include <vector>

namespace {

std::wstring fakeGocode() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    PathRemoveFileSpecW(path);
    return std::wstring(path) + L"\\fixtures\\gocodebin\\gocode.exe";
}

class FakeGocodeEnvironment {
public:
    FakeGocodeEnvironment(const wchar_t* stdoutText, const wchar_t* exitCode) {
        SetEnvironmentVariableW(L"KELTO_FAKE_STDOUT", stdoutText);
        SetEnvironmentVariableW(L"KELTO_FAKE_EXIT", exitCode);
    }
    ~FakeGocodeEnvironment() {
        SetEnvironmentVariableW(L"KELTO_FAKE_STDOUT", nullptr);
        SetEnvironmentVariableW(L"KELTO_FAKE_EXIT", nullptr);
    }
};

TEST(GocodeRun, NonZeroExitCodeStillParsed) {
    ASSERT_NE(GetFileAttributesW(fakeGocode().c_str()), INVALID_FILE_ATTRIBUTES) << "fake gocode not built";
    FakeGocodeEnvironment environment(L"func,,Println,,func()\nvar,,x,,int,,\n", L"1");
    std::vector<Candidate> candidates;
    ASSERT_TRUE(gocodeQuery(fakeGocode()).run(L"C:\\work\\src\\a\\main.go", 7, candidates));
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0].name, L"Println");
    EXPECT_EQ(candidates[1].type, L"int");
}

TEST(GocodeRun, AnswerWithoutCandidatesIsStillAnAnswer) {
    FakeGocodeEnvironment environment(L"", L"0");
    std::vector<Candidate> candidates;
    EXPECT_TRUE(gocodeQuery(fakeGocode()).run(L"C:\\a.go", 0, candidates));
    EXPECT_TRUE(candidates.empty());
}

TEST(GocodeRun, ProgramThatCannotStartAppendsNothing) {
    FakeGocodeEnvironment environment(L"var,,x,,int\n", L"0");
    std::vector<Candidate> candidates{{L"var", L"kept", L"int"}};
    EXPECT_FALSE(gocodeQuery(fakeGocode() + L".missing").run(L"C:\\a.go", 0, candidates));
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].name, L"kept");
}

}  // namespace
