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
        // The current directory holds a planted gocode.exe in the cases that look for it.
        wchar_t previous[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, previous);
        previousDirectory = previous;
        SetCurrentDirectoryW(tree.directory(L"cwd").c_str());
    }
    void TearDown() override { SetCurrentDirectoryW(previousDirectory.c_str()); }

    std::wstring p(const std::wstring& relative) const { return tree.path(relative); }

    // What locateGocode finds with PATH and GOPATH (unset when empty) as given.
    static std::wstring locatedWith(const std::wstring& path, const std::wstring& gopath) {
        EnvironmentGuard environment;
        environment.set(L"PATH", path);
        if (gopath.empty()) environment.unset(L"GOPATH");
        else environment.set(L"GOPATH", gopath);
        return locateGocode();
    }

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
        {"a leading ';' skips the empty entry", L";" + p(L"gobin"), L"", L"gobin\\gocode.exe"},
        {"an entry too long to join is passed over", tooLong + L";" + p(L"tools"), L"", L"tools\\gocode.exe"},
        {"a quoted entry is taken without its quotes", L"\"" + p(L"tools") + L"\"", L"", L"tools\\gocode.exe"},
        {"a quoted GOPATH entry too", p(L"empty"), L"\"" + p(L"go2") + L"\"", L"go2\\bin\\gocode.exe"},
        {"GOPATH's bin when PATH has none", p(L"empty"), p(L"go1") + L";" + p(L"go2"), L"go2\\bin\\gocode.exe"},
        {"gocode.exe directly in a GOPATH entry is not found", p(L"empty"), p(L"go1"), L""},
        {"PATH comes before GOPATH", p(L"gobin"), p(L"go2"), L"gobin\\gocode.exe"},
        {"neither leads to gocode", p(L"empty"), p(L"empty"), L""},
    };
    for (const auto& c : cases) EXPECT_EQ(locatedWith(c.path, c.gopath), c.expected.empty() ? L"" : p(c.expected)) << c.label;
}

TEST_F(LocateGocode, UnsetVariablesFindNothing) {
    EnvironmentGuard environment;
    environment.unset(L"PATH");
    environment.unset(L"GOPATH");
    EXPECT_EQ(locateGocode(), L"");
}

// The current folder follows the current document, often a project just downloaded: a gocode.exe
// planted there is never found through an empty or relative entry of PATH or GOPATH.
TEST_F(LocateGocode, EmptyAndRelativeEntriesNeverReachTheCurrentFolder) {
    tree.file(L"cwd\\gocode.exe");
    tree.directory(L"cwd\\bin");
    tree.file(L"cwd\\bin\\gocode.exe");
    const std::wstring drive = p(L"").substr(0, 2);  // "Z:" alone means the current folder of that drive
    struct {
        const char* label;
        std::wstring path, gopath, expected;
    } const cases[] = {
        {"an empty PATH entry", L";" + p(L"gobin"), L"", L"gobin\\gocode.exe"},
        {"a trailing ';' on PATH", p(L"empty") + L";", L"", L""},
        {"a relative PATH entry", L".;" + p(L"gobin"), L"", L"gobin\\gocode.exe"},
        {"a drive-relative PATH entry", drive + L";" + p(L"tools"), L"", L"tools\\gocode.exe"},
        {"a rooted entry without its drive", L"\\cwd;" + p(L"gobin"), L"", L"gobin\\gocode.exe"},
        {"an empty GOPATH entry", p(L"empty"), L";" + p(L"go2"), L"go2\\bin\\gocode.exe"},
        {"a relative GOPATH entry", p(L"empty"), L".", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(locatedWith(c.path, c.gopath), c.expected.empty() ? L"" : p(c.expected)) << c.label;
}

TEST_F(LocateGocode, FailureLeavesTheResultAlone) {
    std::wstring result = L"before";
    EXPECT_FALSE(findFileOnPathList(L"gocode.exe", p(L"empty") + L";" + p(L"dirgocode"), result));
    EXPECT_EQ(result, L"before");
    EXPECT_TRUE(findFileOnPathList(L"bin\\gocode.exe", p(L"go1") + L";" + p(L"go2"), result));
    EXPECT_EQ(result, p(L"go2\\bin\\gocode.exe"));
}

}  // namespace
