// gocodeQuery::run's result rules, with the fake gocode.exe of the fixtures.

#include "EnvironmentGuard.h"
#include "TestFiles.h"
#include "completion/GocodeClient.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// Starts a real program through gocodeQuery::run and checks the returned bool apart from the
// candidates. The bool tells whether the program could be run, not whether it succeeded or found
// something. Each test sets the wanted output and exit code in the environment first, then calls
// run.
std::wstring fakeGocode() { return fixturesDirectory() + L"\\gocodebin\\gocode.exe"; }

// What the fake gocode prints and its exit code, for one case.
class FakeGocodeEnvironment {
public:
    FakeGocodeEnvironment(const wchar_t* stdoutText, const wchar_t* exitCode) {
        guard_.set(L"KELTO_FAKE_STDOUT", stdoutText);
        guard_.set(L"KELTO_FAKE_EXIT", exitCode);
    }

private:
    EnvironmentGuard guard_;
};

TEST(GocodeRun, NonZeroExitCodeStillParsed) {
    // Checked first, so that an absent fixture is reported as such and not as a failure of run.
    ASSERT_NE(GetFileAttributesW(fakeGocode().c_str()), INVALID_FILE_ATTRIBUTES) << "fake gocode not built";
    FakeGocodeEnvironment environment(L"func,,Println,,func()\nvar,,x,,int,,\n", L"1");
    std::vector<Candidate> candidates;
    ASSERT_TRUE(gocodeQuery(fakeGocode()).run(L"C:\\work\\src\\a\\main.go", 7, candidates));
    // Stops the test here if the count is off, before the list is indexed.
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
    // Output is set although nothing should start: a candidate x in the list would show that
    // something ran.
    FakeGocodeEnvironment environment(L"var,,x,,int\n", L"0");
    std::vector<Candidate> candidates{{L"var", L"kept", L"int"}};
    EXPECT_FALSE(gocodeQuery(fakeGocode() + L".missing").run(L"C:\\a.go", 0, candidates));
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].name, L"kept");
}

}  // namespace
