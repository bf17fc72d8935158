// Finding gocode.exe through PATH and GOPATH, on real directories under the temporary folder.

#include "EnvironmentGuard.h"
#include "TestFiles.h"
#include "completion/GocodeClient.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// A fresh directory tree under the temporary folder, removed with everything in it at the end.
class TempTree {
public:
    TempTree() : root_(makeTemporaryDirectory(L"locate")) {}
    ~TempTree() { removeDirectoryTree(root_); }
    std::wstring path(const std::wstring& relative) const { return root_ + L"\\" + relative; }
    std::wstring directory(const std::wstring& relative) {
        const std::wstring full = path(relative);
        EXPECT_TRUE(makeDirectories(full)) << "cannot create a test folder";
        return full;
    }
    std::wstring file(const std::wstring& relative) {
        const std::wstring full = path(relative);
        EXPECT_TRUE(writeFileBytes(full, "")) << "cannot create a test file";
        return full;
    }

private:
    std::wstring root_;
};

// The tree every case draws on:
//   tools\gocode.exe            a file
//   gobin\gocode.exe            a file
//   dirgocode\gocode.exe\       a directory of that name
//   empty\                      nothing
//   go1\gocode.exe              a file directly in a GOPATH entry (not in its bin)
//   go2\bin\gocode.exe          a file
class LocateGocode : public testing::Test {
protected:
    void SetUp() override {
        tree.directory(L"tools");
        tree.file(L"tools\\gocode.exe");
        tree.directory(L"gobin");
        tree.file(L"gobin\\gocode.exe");
        tree.directory(L"dirgocode");
        tree.directory(L"dirgocode\\gocode.exe");
        tree.directory(L"empty");
        tree.directory(L"go1");
        tree.file(L"go1\\gocode.exe");
        tree.directory(L"go2");
        tree.directory(L"go2\\bin");
        tree.file(L"go2\\bin\\gocode.exe");
        // The empty PATH entry joins to a bare "gocode.exe", looked up in the current directory.
        wchar_t previous[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, previous);
        previousDirectory = previous;
        SetCurrentDirectoryW(tree.directory(L"cwd").c_str());
    }
    void TearDown() override { SetCurrentDirectoryW(previousDirectory.c_str()); }

    std::wstring p(const std::wstring& relative) const { return tree.path(relative); }

    TempTree tree;
    std::wstring previousDirectory;
};

TEST_F(LocateGocode, PathBeforeGopathFirstEntryWins) {
    const std::wstring tooLong(300, L'x');
    struct {
        const char* label;
        std::wstring path;      // PATH
        std::wstring gopath;    // GOPATH
        std::wstring expected;  // relative to the tree, or empty
    } const cases[] = {
        {"only the later PATH entry has it", p(L"empty") + L";" + p(L"gobin"), L"", L"gobin\\gocode.exe"},
        {"the first PATH entry wins", p(L"tools") + L";" + p(L"gobin"), L"", L"tools\\gocode.exe"},
        {"a directory named gocode.exe is passed over", p(L"dirgocode") + L";" + p(L"gobin"), L"", L"gobin\\gocode.exe"},
        {"a leading ';' tries the empty entry first", L";" + p(L"gobin"), L"", L"gobin\\gocode.exe"},
        {"an entry too long to join is passed over", tooLong + L";" + p(L"tools"), L"", L"tools\\gocode.exe"},
        {"a quoted entry is used as it stands", L"\"" + p(L"tools") + L"\"", L"", L""},
        {"GOPATH's bin when PATH has none", p(L"empty"), p(L"go1") + L";" + p(L"go2"), L"go2\\bin\\gocode.exe"},
        {"gocode.exe directly in a GOPATH entry is not found", p(L"empty"), p(L"go1"), L""},
        {"PATH comes before GOPATH", p(L"gobin"), p(L"go2"), L"gobin\\gocode.exe"},
        {"neither leads to gocode", p(L"empty"), p(L"empty"), L""},
    };
    for (const auto& c : cases) {
        EnvironmentGuard environment;
        environment.set(L"PATH", c.path);
        if (c.gopath.empty()) environment.unset(L"GOPATH");
        else environment.set(L"GOPATH", c.gopath);
        EXPECT_EQ(locateGocode(), c.expected.empty() ? L"" : p(c.expected)) << c.label;
    }
}

TEST_F(LocateGocode, UnsetVariablesFindNothing) {
    EnvironmentGuard environment;
    environment.unset(L"PATH");
    environment.unset(L"GOPATH");
    EXPECT_EQ(locateGocode(), L"");
}

TEST_F(LocateGocode, EmptyEntryJoinsWithTheCurrentDirectory) {
    tree.file(L"cwd\\gocode.exe");
    std::wstring result;
    ASSERT_TRUE(findFileOnPathList(L"gocode.exe", L";" + p(L"gobin"), result));
    EXPECT_EQ(result, L"gocode.exe");  // the piece as it came: empty, joined to a bare name
}

TEST_F(LocateGocode, FailureLeavesTheResultAlone) {
    std::wstring result = L"before";
    EXPECT_FALSE(findFileOnPathList(L"gocode.exe", p(L"empty") + L";" + p(L"dirgocode"), result));
    EXPECT_EQ(result, L"before");
    EXPECT_TRUE(findFileOnPathList(L"bin\\gocode.exe", p(L"go1") + L";" + p(L"go2"), result));
    EXPECT_EQ(result, p(L"go2\\bin\\gocode.exe"));
}

}  // namespace
