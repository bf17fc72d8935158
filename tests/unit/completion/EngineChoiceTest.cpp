// Where gopls.exe is looked for, in order: absolute PATH entries, bin of absolute GOPATH entries,
// then %USERPROFILE%\go\bin.

#include "completion/EngineChoice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Passes raw PATH, GOPATH and profile text to goplsSearchFolders and compares the whole returned
// vector, so order, number and spelling of the folders all count. Dropped entries leave no gap:
// the GOPATH text "gp;;F:/gp/" yields F:/gp/bin alone, with the slash at its end not doubled.
TEST(EngineChoiceTest, SearchFoldersInOrder) {
    struct Case {
        const char* label;
        std::wstring path, gopath, profile;
        std::vector<std::wstring> folders;
    } cases[] = {
        {"all three, in order", L"C:\\Go\\bin;D:\\tools", L"E:\\gp", L"C:\\Users\\me",
         {L"C:\\Go\\bin", L"D:\\tools", L"E:\\gp\\bin", L"C:\\Users\\me\\go\\bin"}},
        {"relative and empty entries are never used", L".;bin;;C:tools;\\rooted;C:\\ok", L"gp;;F:/gp/", L"",
         {L"C:\\ok", L"F:/gp/bin"}},
        {"quoted entries lose their quotes", L"\"C:\\Program Files\\Go\\bin\"", L"\"D:\\my gopath\"", L"",
         {L"C:\\Program Files\\Go\\bin", L"D:\\my gopath\\bin"}},
        {"a share counts as absolute", L"\\\\server\\tools", L"", L"\\\\server\\home",
         {L"\\\\server\\tools", L"\\\\server\\home\\go\\bin"}},
        {"a relative profile is not used", L"", L"", L"me", {}},
        {"nothing set", L"", L"", L"", {}},
    };
    // A mismatch does not stop the loop, so one run reports each failing row by its label.
    for (const Case& c : cases) EXPECT_EQ(goplsSearchFolders(c.path, c.gopath, c.profile), c.folders) << c.label;
}

}  // namespace
