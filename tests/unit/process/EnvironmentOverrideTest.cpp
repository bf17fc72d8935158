// A child environment of the runner's own: the overridden variable reaches the child, the rest of
// this process's environment with it, and this process's own stays as it was. The fake go.exe
// (tests/fixtures) records what it saw.

#include "ChildRun.h"
#include "FakeToolLog.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

std::wstring variable(const wchar_t* name) {
    std::vector<wchar_t> buffer(32767);
    SetLastError(ERROR_SUCCESS);
    if (GetEnvironmentVariableW(name, buffer.data(), 32767) == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND)
        return L"<unset>";
    return buffer.data();
}

class EnvironmentOverrideTest : public ::testing::Test {
protected:
    void SetUp() override {
        log_ = testProgramDirectory() + L"\\override-" + std::to_wstring(GetCurrentProcessId()) + L".log";
        DeleteFileW(log_.c_str());  // result ignored: there may be none
        for (const wchar_t* name : {L"KELTO_FAKE_LOG", L"GOPATH", L"GO111MODULE"}) {
            const std::wstring value = variable(name);
            saved_.push_back({name, value});
        }
        SetEnvironmentVariableW(L"KELTO_FAKE_LOG", log_.c_str());
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_)
            SetEnvironmentVariableW(name.c_str(), value == L"<unset>" ? nullptr : value.c_str());
        DeleteFileW(log_.c_str());
    }

    // One run of the fake go.exe with the overrides given; its record.
    FakeToolRecord run(const std::vector<std::pair<std::wstring, std::wstring>>& overrides) {
        const size_t before = readFakeToolLog(log_).size();
        ProcessRunner runner(L"\"" + testProgramDirectory() + L"\\fixtures\\gobin\\go.exe\" env", testProgramDirectory());
        for (const auto& [name, value] : overrides) runner.setEnvironmentOverride(name, value);
        EXPECT_TRUE(runner.start());
        EXPECT_TRUE(runner.waitFor(30000));
        runner.collectOutput();
        const std::vector<FakeToolRecord> records = readFakeToolLog(log_);
        EXPECT_EQ(records.size(), before + 1) << "the child saw KELTO_FAKE_LOG, so it logged";
        return records.empty() ? FakeToolRecord() : records.back();
    }

    std::wstring log_;
    std::vector<std::pair<std::wstring, std::wstring>> saved_;
};

TEST_F(EnvironmentOverrideTest, TheChildGetsTheValueAndEverythingElse) {
    SetEnvironmentVariableW(L"GOPATH", L"C:\\editor");
    SetEnvironmentVariableW(L"GO111MODULE", L"off");
    // The name in another case replaces the variable rather than standing beside it; a value
    // outside ASCII arrives whole, so the block is read as UTF-16.
    const FakeToolRecord record = run({{L"gopath", L"C:\\tr\u00E9e;C:\\editor"}});
    EXPECT_EQ(record.gopath, L"C:\\tr\u00E9e;C:\\editor");
    EXPECT_EQ(record.go111module, L"off") << "the rest of the environment is inherited";
    EXPECT_EQ(variable(L"GOPATH"), L"C:\\editor") << "this process's own is unchanged";
}

TEST_F(EnvironmentOverrideTest, AVariableThisProcessLacksIsAdded) {
    SetEnvironmentVariableW(L"GOPATH", nullptr);
    SetEnvironmentVariableW(L"GO111MODULE", nullptr);
    EXPECT_EQ(run({{L"GOPATH", L"D:\\only-the-child"}}).gopath, L"D:\\only-the-child");
    EXPECT_EQ(variable(L"GOPATH"), L"<unset>");
    EXPECT_EQ(run({}).gopath, L"") << "without an override the child inherits";
}

}  // namespace
