// A child environment of the runner's own: the overridden variable reaches the child, the rest of
// this process's environment with it, and this process's own stays as it was. The fake go.exe
// (tests/fixtures) records what it saw.

#include "ChildRun.h"
#include "EnvironmentGuard.h"
#include "FakeToolLog.h"
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

std::wstring variable(const wchar_t* name) { return environmentValue(name).value_or(L"<unset>"); }

class EnvironmentOverrideTest : public ::testing::Test {
protected:
    void SetUp() override {
        log_ = programDirectory() + L"\\override-" + std::to_wstring(GetCurrentProcessId()) + L".log";
        DeleteFileW(log_.c_str());  // result ignored: there may be none
        env.set(L"KELTO_FAKE_LOG", log_);
    }
    void TearDown() override { DeleteFileW(log_.c_str()); }

    // One run of the fake go.exe with the overrides given; its record.
    FakeToolRecord run(const std::vector<std::pair<std::wstring, std::wstring>>& overrides) {
        const size_t before = readFakeToolLog(log_).size();
        ProcessRunner runner(L"\"" + fixturesDirectory() + L"\\gobin\\go.exe\" env", programDirectory());
        for (const auto& [name, value] : overrides) runner.setEnvironmentOverride(name, value);
        EXPECT_TRUE(runner.start());
        EXPECT_TRUE(runner.waitFor(30000));
        runner.collectOutput();
        const std::vector<FakeToolRecord> records = readFakeToolLog(log_);
        EXPECT_EQ(records.size(), before + 1) << "the child saw KELTO_FAKE_LOG, so it logged";
        return records.empty() ? FakeToolRecord() : records.back();
    }

    EnvironmentGuard env;
    std::wstring log_;
};

TEST_F(EnvironmentOverrideTest, TheChildGetsTheValueAndEverythingElse) {
    env.set(L"GOPATH", L"C:\\editor");
    env.set(L"GO111MODULE", L"off");
    // The name in another case replaces the variable rather than standing beside it; a value
    // outside ASCII arrives whole, so the block is read as UTF-16.
    const FakeToolRecord record = run({{L"gopath", L"C:\\tr\u00E9e;C:\\editor"}});
    EXPECT_EQ(record.gopath, L"C:\\tr\u00E9e;C:\\editor");
    EXPECT_EQ(record.go111module, L"off") << "the rest of the environment is inherited";
    EXPECT_EQ(variable(L"GOPATH"), L"C:\\editor") << "this process's own is unchanged";
}

TEST_F(EnvironmentOverrideTest, AVariableThisProcessLacksIsAdded) {
    env.unset(L"GOPATH");
    env.unset(L"GO111MODULE");
    EXPECT_EQ(run({{L"GOPATH", L"D:\\only-the-child"}}).gopath, L"D:\\only-the-child");
    EXPECT_EQ(variable(L"GOPATH"), L"<unset>");
    EXPECT_EQ(run({}).gopath, L"") << "without an override the child inherits";
}

}  // namespace
