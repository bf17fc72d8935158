// goCommand and goRUN acting on the editor process: GOPATH and starting the child.
#include "EnvironmentGuard.h"
#include "gocmd/CommandModel.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

const std::wstring kGoExe = L"C:\\Go\\bin\\go.exe";

class GopathTest : public ::testing::Test {
protected:
    static std::wstring gopath() { return environmentValue(L"GOPATH").value_or(L"<unset>"); }
    EnvironmentGuard env;  // GOPATH as it was before the case
};

TEST_F(GopathTest, SetOnlyWhenUnsetOrEmptyAndNeverReplaced) {
    goCommand command(L"test", L"");
    ASSERT_TRUE(command.bindToFile(kGoExe, L"C:\\work\\go\\src\\a\\a.go"));

    env.unset(L"GOPATH");
    EXPECT_TRUE(command.prepareEnvironment());
    EXPECT_EQ(gopath(), L"C:\\work\\go");

    env.set(L"GOPATH", L"");
    EXPECT_TRUE(command.prepareEnvironment());
    EXPECT_EQ(gopath(), L"C:\\work\\go");

    env.set(L"GOPATH", L"D:\\other");
    EXPECT_TRUE(command.prepareEnvironment());
    EXPECT_EQ(gopath(), L"D:\\other");
}

TEST_F(GopathTest, GoRunNeverTouchesGopath) {
    goRUN command;
    ASSERT_TRUE(command.bindToFile(kGoExe, L"C:\\work\\go\\src\\a\\a.go"));
    env.unset(L"GOPATH");
    EXPECT_TRUE(command.prepareEnvironment());
    EXPECT_EQ(gopath(), L"<unset>");
}

TEST_F(GopathTest, ExecuteReportsAChildThatCannotStart) {
    goCommand command(L"test", L"");
    ASSERT_TRUE(command.bindToFile(L"C:\\no\\such\\go.exe", L"C:\\work\\go\\src\\a\\a.go"));
    env.set(L"GOPATH", L"C:\\work\\go");
    EXPECT_EQ(command.execute(), 200);
    EXPECT_EQ(command.exitCode(), -1);
    EXPECT_FALSE(command.hasStdout());
}

}  // namespace
