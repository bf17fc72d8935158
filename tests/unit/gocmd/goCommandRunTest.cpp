// goCommand and goRUN acting on the editor process: what they find on disk, GOPATH and starting the child.
#include "gocmd/CommandModel.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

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
    EXPECT_EQ(command.childGopath(), L"C:\\work\\go;D:\\other") << "the child alone gets the file's tree first";

    SetEnvironmentVariableW(L"GOPATH", L"D:\\other;C:\\work\\go");
    EXPECT_TRUE(command.prepareEnvironment());
    EXPECT_EQ(command.childGopath(), L"") << "the tree is an entry already";
}

TEST_F(GopathTest, GoRunNeverTouchesGopath) {
    goRUN command;
    ASSERT_TRUE(command.bindToFile(kGoExe, L"C:\\work\\go\\src\\a\\a.go"));
    SetEnvironmentVariableW(L"GOPATH", nullptr);
    EXPECT_TRUE(command.prepareEnvironment());
    EXPECT_EQ(gopath(), L"<unset>");
    EXPECT_EQ(command.childGopath(), L"");
}

// A folder of the temporary directory holding a module: go.mod, main.go and gen.go, a generator
// the build leaves out. Removed again at the end.
class ModuleOnDisk {
public:
    ModuleOnDisk() {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        root_ = std::wstring(temp) + L"kelto-module-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(root_.c_str(), nullptr);
        CreateDirectoryW((root_ + L"\\sub").c_str(), nullptr);
        write(L"go.mod", "module example.com/shop\n");
        write(L"main.go", "package main\n\nfunc main() {}\n");
        write(L"gen.go", "// Writes the table.\n\n//go:build ignore\n\npackage main\n");
        write(L"sub\\sub.go", "package sub\n");
    }
    ~ModuleOnDisk() {
        for (const wchar_t* name : {L"go.mod", L"main.go", L"gen.go", L"sub\\sub.go"}) DeleteFileW(path(name).c_str());
        RemoveDirectoryW((root_ + L"\\sub").c_str());
        RemoveDirectoryW(root_.c_str());
    }
    std::wstring path(const std::wstring& name) const { return root_ + L"\\" + name; }
    const std::wstring& root() const { return root_; }

private:
    void write(const std::wstring& name, const std::string& bytes) {
        const HANDLE file = CreateFileW(path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
    }
    std::wstring root_;
};

TEST_F(GopathTest, ModuleFoundOnDiskAndItsFileNeverGetsGopath) {
    const ModuleOnDisk module;
    wchar_t saved[32767] = {};
    const bool hadGo111module = GetEnvironmentVariableW(L"GO111MODULE", saved, 32767) != 0;
    SetEnvironmentVariableW(L"GO111MODULE", nullptr);
    SetEnvironmentVariableW(L"GOPATH", nullptr);

    goCommand test(L"test", L"");
    ASSERT_TRUE(test.bindToFile(kGoExe, module.path(L"sub\\sub.go")));
    EXPECT_EQ(test.mode(), GoMode::kModule);
    EXPECT_EQ(test.target().moduleRoot, module.root()) << "go.mod is found in a parent folder";
    EXPECT_EQ(test.commandLine(), kGoExe + L" test .");
    EXPECT_TRUE(test.prepareEnvironment());
    EXPECT_EQ(gopath(), L"<unset>");
    EXPECT_EQ(test.childGopath(), L"");

    goRUN run;
    ASSERT_TRUE(run.bindToFile(kGoExe, module.path(L"main.go")));
    EXPECT_EQ(run.commandLine(), kGoExe + L" run .");
    ASSERT_TRUE(run.bindToFile(kGoExe, module.path(L"gen.go")));
    EXPECT_EQ(run.commandLine(), kGoExe + L" run " + module.path(L"gen.go")) << "the file's first bytes were read";

    SetEnvironmentVariableW(L"GO111MODULE", L"off");
    EXPECT_FALSE(test.bindToFile(kGoExe, module.path(L"sub\\sub.go"))) << "no module, and no src folder";
    SetEnvironmentVariableW(L"GO111MODULE", hadGo111module ? saved : nullptr);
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
