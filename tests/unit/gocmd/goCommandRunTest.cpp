// goCommand and goRUN acting on the editor process: GOPATH and starting the child.
#include "gocmd/CommandModel.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

const std::wstring kGoExe = L"C:\\Go\\bin\\go.exe";

class GopathTest : public ::testing::Test {
protected:
    void TearDown() override { SetEnvironmentVariableW(L"GOPATH", saved_.empty() ? nullptr : saved_.c_str()); }
    void SetUp() override {
        wchar_t buffer[32767] = {};
        if (GetEnvironmentVariableW(L"GOPATH", buffer, 32767) != 0) saved_ = buffer;
    }
    static std::wstring gopath() {
        wchar_t buffer[32767] = {};
        SetLastError(ERROR_SUCCESS);
        if (GetEnvironmentVariableW(L"GOPATH", buffer, 32767) == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND)
            return L"<unset>";
        return buffer;
    }
    std::wstring saved_;
};

TEST_F(GopathTest, SetOnlyWhenUnsetOrEmptyAndNeverReplaced) {
    goCommand command(L"test", L"");
    ASSERT_TRUE(command.bindToFile(kGoExe, L"C:\\work\\go\\src\\a\\a.go"));

    SetEnvironmentVariableW(L"GOPATH", nullptr);
    EXPECT_TRUE(command.prepareEnvironment());
    EXPECT_EQ(gopath(), L"C:\\work\\go");

    SetEnvironmentVariableW(L"GOPATH", L"");
    EXPECT_TRUE(command.prepareEnvironment());
    EXPECT_EQ(gopath(), L"C:\\work\\go");

    SetEnvironmentVariableW(L"GOPATH", L"D:\\other");
    EXPECT_TRUE(command.prepareEnvironment());
    EXPECT_EQ(gopath(), L"D:\\other");
}

TEST_F(GopathTest, GoRunNeverTouchesGopath) {
    goRUN command;
    ASSERT_TRUE(command.bindToFile(kGoExe, L"C:\\work\\go\\src\\a\\a.go"));
    SetEnvironmentVariableW(L"GOPATH", nullptr);
    EXPECT_TRUE(command.prepareEnvironment());
    EXPECT_EQ(gopath(), L"<unset>");
}

TEST_F(GopathTest, ExecuteReportsAChildThatCannotStart) {
    goCommand command(L"test", L"");
    ASSERT_TRUE(command.bindToFile(L"C:\\no\\such\\go.exe", L"C:\\work\\go\\src\\a\\a.go"));
    SetEnvironmentVariableW(L"GOPATH", L"C:\\work\\go");
    EXPECT_EQ(command.execute(), 200);
    EXPECT_EQ(command.exitCode(), -1);
    EXPECT_FALSE(command.hasStdout());
}

}  // namespace
