// Where a go command acts for a file, natively: module mode or a GOPATH tree or neither, from what
// the disk holds above the file, GO111MODULE and the file's build constraint, and the command line
// goCommand and goRUN compose from it.

#include "gocmd/CommandModel.h"
#include "gocmd/CommandTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::wstring kGoExe = L"C:\\Go\\bin\\go.exe";
// No constraint stands before the package clause, so in module mode a run with this head takes the
// package and not the file.
const std::string kMainHead = "// Command shop prints the price list.\npackage main\n\nfunc main() {}\n";
// The constraint comes after an ordinary comment and a blank line, so it is found only by reading
// past the first line.
const std::string kIgnoreHead = "// Generates the table.\n\n//go:build ignore\n\npackage main\n";

// A label for a failure message: the text's ASCII, anything else as '?'.
std::string narrowForLabel(const std::wstring& text) {
    std::string label;
    for (wchar_t c : text) label += c > 0 && c < 0x80 ? static_cast<char>(c) : '?';
    return label;
}

// The disk: the folders that hold a go.mod. It also records what it was asked, in order.
struct Disk {
    // Folders are compared as exact text, so they are written without a trailing backslash, and a
    // volume root is "C:".
    std::vector<std::wstring> goModFolders;
    std::vector<std::wstring> asked;
    FileSurroundings around(const std::wstring& go111module, const std::string& head) {
        FileSurroundings surroundings;
        // The function keeps a pointer to this Disk, so the Disk must stay in place for as long as
        // the surroundings are used. The folder list is read when the question is asked, not when
        // around() is called.
        surroundings.holdsGoMod = [this](const std::wstring& folder) {
            asked.push_back(folder);
            return std::find(goModFolders.begin(), goModFolders.end(), folder) != goModFolders.end();
        };
        surroundings.go111module = go111module;
        surroundings.head = head;
        return surroundings;
    }
};

// Module mode fills moduleRoot only, GOPATH mode fills tree and package, and with neither mode all
// three stay empty.
struct TargetCase {
    const char* label;
    std::wstring file;
    std::vector<std::wstring> goModFolders;
    std::wstring go111module;  // empty: unset
    std::string head;
    std::wstring command;  // "run" makes a goRUN
    GoMode mode;
    std::wstring moduleRoot, tree, package;
    std::wstring commandLine;  // empty: binding fails, nothing runs
};

// No part of this path is named src, so without a go.mod in use a file here belongs to neither
// mode.
const std::wstring kShop = L"C:\\Users\\me\\code\\shop";

// GO111MODULE "off", in exactly that spelling, rules out module mode; otherwise the innermost
// go.mod decides, even with a src folder in the path. Failing that, src splits the path:
// C:\go\src\example\hello\main.go gives the tree C:\go and the package example\hello. With
// neither, only run has a command line. In module mode run names "." unless an ignore constraint
// leaves the file out; in the other cases it names the file's full path, in quotes if that holds a
// blank.
const TargetCase kCases[] = {
    // Module mode: the folder's package, "." in the file's folder.
    {"go.mod in the folder", kShop + L"\\main.go", {kShop}, L"", kMainHead, L"test", GoMode::kModule, kShop, L"",
     L"", kGoExe + L" test ."},
    {"go.mod in the folder, run runs the package", kShop + L"\\main.go", {kShop}, L"", kMainHead, L"run",
     GoMode::kModule, kShop, L"", L"", kGoExe + L" run ."},
    {"go.mod in a parent", kShop + L"\\price\\price.go", {kShop}, L"", "package price\n", L"fmt", GoMode::kModule,
     kShop, L"", L"", kGoExe + L" fmt ."},
    {"the innermost go.mod is the module", kShop + L"\\tools\\gen\\gen.go", {kShop, kShop + L"\\tools"}, L"",
     kMainHead, L"install", GoMode::kModule, kShop + L"\\tools", L"", L"", kGoExe + L" install ."},
    {"go.mod above a src folder", L"D:\\work\\src\\shop\\price\\price.go", {L"D:\\work"}, L"", "package price\n",
     L"install", GoMode::kModule, L"D:\\work", L"", L"", kGoExe + L" install ."},
    {"src in the path, the module path differs from the path after it", L"D:\\src\\shop\\main.go",
     {L"D:\\src\\shop"}, L"", kMainHead, L"test", GoMode::kModule, L"D:\\src\\shop", L"", L"", kGoExe + L" test ."},
    {"go.mod at the volume root", L"C:\\shop\\main.go", {L"C:"}, L"", kMainHead, L"test", GoMode::kModule, L"C:",
     L"", L"", kGoExe + L" test ."},
    {"go.mod at the root of a share", L"\\\\server\\share\\shop\\main.go", {L"\\\\server\\share"}, L"", kMainHead,
     L"run", GoMode::kModule, L"\\\\server\\share", L"", L"", kGoExe + L" run ."},
    {"GO111MODULE=on", kShop + L"\\main.go", {kShop}, L"on", kMainHead, L"test", GoMode::kModule, kShop, L"", L"",
     kGoExe + L" test ."},
    {"GO111MODULE=auto", kShop + L"\\main.go", {kShop}, L"auto", kMainHead, L"run", GoMode::kModule, kShop, L"",
     L"", kGoExe + L" run ."},
    {"a value the go command rejects is its to report", kShop + L"\\main.go", {kShop}, L"OFF", kMainHead, L"test",
     GoMode::kModule, kShop, L"", L"", kGoExe + L" test ."},

    // A file its build constraint leaves out of the package runs alone.
    {"go:build ignore runs alone", kShop + L"\\gen.go", {kShop}, L"", kIgnoreHead, L"run", GoMode::kModule, kShop,
     L"", L"", kGoExe + L" run " + kShop + L"\\gen.go"},
    {"+build ignore runs alone", kShop + L"\\gen.go", {kShop}, L"", "// +build ignore\n\npackage main\n", L"run",
     GoMode::kModule, kShop, L"", L"", kGoExe + L" run " + kShop + L"\\gen.go"},
    {"alone with a blank in its path", L"C:\\My Code\\shop\\gen.go", {L"C:\\My Code\\shop"}, L"", kIgnoreHead,
     L"run", GoMode::kModule, L"C:\\My Code\\shop", L"", L"", kGoExe + L" run \"C:\\My Code\\shop\\gen.go\""},
    {"another constraint keeps the package", kShop + L"\\main_windows.go", {kShop}, L"",
     "//go:build windows\n\npackage main\n", L"run", GoMode::kModule, kShop, L"", L"", kGoExe + L" run ."},
    {"only go run looks at the constraint", kShop + L"\\gen.go", {kShop}, L"", kIgnoreHead, L"test",
     GoMode::kModule, kShop, L"", L"", kGoExe + L" test ."},

    // GOPATH trees: no go.mod above, or GO111MODULE=off.
    {"no go.mod, a src folder", L"C:\\go\\src\\example\\hello\\main.go", {}, L"", kMainHead, L"test",
     GoMode::kGopath, L"", L"C:\\go", L"example\\hello", kGoExe + L" test example\\hello"},
    {"no go.mod, run takes the file", L"C:\\go\\src\\example\\hello\\main.go", {}, L"", kMainHead, L"run",
     GoMode::kGopath, L"", L"C:\\go", L"example\\hello", kGoExe + L" run C:\\go\\src\\example\\hello\\main.go"},
    {"GO111MODULE=off passes over a go.mod", L"C:\\go\\src\\example\\hello\\main.go",
     {L"C:\\go\\src\\example\\hello"}, L"off", kMainHead, L"install", GoMode::kGopath, L"", L"C:\\go",
     L"example\\hello", kGoExe + L" install example\\hello"},
    {"GO111MODULE=on without a go.mod is the go command's to report", L"C:\\go\\src\\example\\hello\\main.go", {},
     L"on", kMainHead, L"test", GoMode::kGopath, L"", L"C:\\go", L"example\\hello", kGoExe + L" test example\\hello"},
    {"a go.mod beside the file's folder does not count", L"C:\\go\\src\\example\\hello\\main.go",
     {L"C:\\go\\src\\example\\other"}, L"", kMainHead, L"fmt", GoMode::kGopath, L"", L"C:\\go", L"example\\hello",
     kGoExe + L" fmt example\\hello"},

    {"a src folder on a share", L"\\\\server\\share\\src\\hello\\main.go", {}, L"", kMainHead, L"test",
     GoMode::kGopath, L"", L"\\\\server\\share", L"hello", kGoExe + L" test hello"},
    {"a share named src is no GOPATH tree", L"\\\\server\\src\\hello\\main.go", {}, L"", kMainHead, L"test",
     GoMode::kNeither, L"", L"", L"", L""},

    // Neither: nothing for a package command; go run runs the file as it always has.
    {"no go.mod, no src folder", kShop + L"\\main.go", {}, L"", kMainHead, L"test", GoMode::kNeither, L"", L"", L"",
     L""},
    {"GO111MODULE=off with a go.mod and no src folder", kShop + L"\\main.go", {kShop}, L"off", kMainHead, L"fmt",
     GoMode::kNeither, L"", L"", L"", L""},
    {"no go.mod, no src folder, run", kShop + L"\\main.go", {}, L"", kMainHead, L"run", GoMode::kNeither, L"", L"",
     L"", kGoExe + L" run " + kShop + L"\\main.go"},
};

// A run is a class of its own, since its command line may name the file instead of the package.
// Both kinds are held as goCommand, so the tests treat them alike.
std::unique_ptr<goCommand> makeCommand(const std::wstring& name) {
    if (name == L"run") return std::make_unique<goRUN>();
    return std::make_unique<goCommand>(name, L"");
}

TEST(CommandTarget, ModeTargetAndCommandLine) {
    for (const TargetCase& c : kCases) {
        Disk disk{c.goModFolders, {}};
        auto command = makeCommand(c.command);
        // bindToFile says whether there is anything to run, which the table expresses as an empty
        // command line. The checks below hold after a failed binding too: mode and directory are
        // still set, and the command line is empty.
        EXPECT_EQ(command->bindToFile(kGoExe, c.file, disk.around(c.go111module, c.head)), !c.commandLine.empty())
            << c.label;
        EXPECT_EQ(command->mode(), c.mode) << c.label;
        // The command acts in the file's folder, not in the module root. That is why "." is right
        // for a go.mod in a parent: price\price.go gets "fmt ." in shop\price, while the module
        // root is shop.
        EXPECT_EQ(command->directory(), folderOf(c.file)) << c.label;
        EXPECT_EQ(command->target().moduleRoot, c.moduleRoot) << c.label;
        EXPECT_EQ(command->gopath(), c.tree) << c.label;
        EXPECT_EQ(command->package(), c.package) << c.label;
        EXPECT_EQ(command->commandLine(), c.commandLine) << c.label;
    }
}

// A command bound again keeps nothing of the file before: a module file after a GOPATH one and back.
TEST(CommandTarget, RebindingGivesWhatAFreshCommandGives) {
    // Every ordered pair is tried, a case with itself included, so each change between module,
    // GOPATH and neither is met in both directions.
    for (const TargetCase& earlier : kCases) {
        for (const TargetCase& c : kCases) {
            // A goRUN cannot become a plain goCommand, so pairs that mix the two are passed over.
            // Other names may differ, since the object takes the name of the later case: an
            // earlier "test" before a "fmt" lends only its file and surroundings, and both
            // bindings are of a fmt command.
            if ((earlier.command == L"run") != (c.command == L"run")) continue;
            Disk disk{earlier.goModFolders, {}};
            auto command = makeCommand(c.command);
            // The result is not checked, because this binding may fail, as it does for a test
            // command on a file in neither mode. A failed binding must leave nothing behind
            // either.
            command->bindToFile(kGoExe, earlier.file, disk.around(earlier.go111module, earlier.head));
            // The folders of the first file are replaced before the second binding, so a module
            // root remembered from the first one would show up below as a wrong value.
            disk.goModFolders = c.goModFolders;
            command->bindToFile(kGoExe, c.file, disk.around(c.go111module, c.head));
            EXPECT_EQ(command->mode(), c.mode) << earlier.label << " then " << c.label;
            EXPECT_EQ(command->target().moduleRoot, c.moduleRoot) << earlier.label << " then " << c.label;
            EXPECT_EQ(command->gopath(), c.tree) << earlier.label << " then " << c.label;
            EXPECT_EQ(command->commandLine(), c.commandLine) << earlier.label << " then " << c.label;
        }
    }
}

// The disk is asked from the file's folder upwards, to the volume root and no further, and not
// past the first go.mod; with GO111MODULE=off it is not asked at all.
TEST(CommandTarget, LooksUpwardsToTheVolumeRootAndStopsAtTheFirstGoMod) {
    const std::wstring file = L"C:\\a\\b\\c\\x.go";
    Disk none{{}, {}};
    chooseCommandTarget(file, false, none.around(L"", ""));
    // The whole list is compared, so the order counts and a folder asked twice would fail. A file
    // three folders deep gives four questions, the last for the volume itself.
    EXPECT_EQ(none.asked, (std::vector<std::wstring>{L"C:\\a\\b\\c", L"C:\\a\\b", L"C:\\a", L"C:"}));

    // Both C:\a\b and C:\a hold a go.mod. The inner one must win, and C:\a must not appear among
    // the questions.
    Disk found{{L"C:\\a\\b", L"C:\\a"}, {}};
    EXPECT_EQ(chooseCommandTarget(file, false, found.around(L"", "")).moduleRoot, L"C:\\a\\b");
    EXPECT_EQ(found.asked, (std::vector<std::wstring>{L"C:\\a\\b\\c", L"C:\\a\\b"}));

    // The go.mod is in the file's own folder, the first place a search would look, so an empty
    // list shows that no search began.
    Disk off{{L"C:\\a\\b\\c"}, {}};
    chooseCommandTarget(file, false, off.around(L"off", ""));
    EXPECT_TRUE(off.asked.empty());

    // No question answered means no go.mod anywhere.
    EXPECT_EQ(chooseCommandTarget(file, false, FileSurroundings{}).mode, GoMode::kNeither);
}

TEST(CommandTarget, EnclosingFoldersEndAtTheVolume) {
    using Folders = std::vector<std::wstring>;
    const std::pair<std::wstring, Folders> cases[] = {
        {L"C:\\a\\b", {L"C:\\a\\b", L"C:\\a", L"C:"}},
        {L"C:\\a\\b\\", {L"C:\\a\\b", L"C:\\a", L"C:"}},
        {L"C:", {L"C:"}},
        {L"C:\\", {L"C:"}},
        {L"\\\\server\\share\\a", {L"\\\\server\\share\\a", L"\\\\server\\share"}},
        {L"\\\\server\\share", {L"\\\\server\\share"}},
        {L"\\\\?\\C:\\a", {L"\\\\?\\C:\\a", L"\\\\?\\C:"}},
        {L"\\\\?\\UNC\\server\\share\\a", {L"\\\\?\\UNC\\server\\share\\a", L"\\\\?\\UNC\\server\\share"}},
        {L"\\a\\b", {L"\\a\\b", L"\\a"}},
        {L"a", {L"a"}},
        {L"", {}},
    };
    for (const auto& [folder, expected] : cases) EXPECT_EQ(enclosingFolders(folder), expected) << narrowForLabel(folder);
}

TEST(CommandTarget, IgnoreConstraintBeforeThePackageClause) {
    // Only the bare word ignore counts: with "!ignore", or with "ignore linux", which means either
    // one, the file can still belong to the package. The constraint must be a line comment of its
    // own, outside any block comment and before the package clause; a head that ends before the
    // clause is judged by what it has. Blanks may stand before the slashes. After them they are
    // accepted for +build, but they turn go:build into a plain comment.
    const std::pair<std::string, bool> cases[] = {
        {"//go:build ignore\n\npackage main\n", true},
        {"// +build ignore\n\npackage main\n", true},
        {"//  +build   ignore  \r\n\r\npackage main\r\n", true},
        {"//go:build\tignore\n", true},
        {"   //go:build ignore   \npackage main\n", true},
        {"\xEF\xBB\xBF//go:build ignore\n\npackage main\n", true},
        {"// Copyright the authors.\n\n// Generates tables.\n//go:build ignore\n\npackage main\n", true},
        {"/* a header\n   of two lines */\n\n// +build ignore\n\npackage main\n", true},
        {"package main\n\n//go:build ignore\n", false},
        {"//go:build windows\n\npackage main\n", false},
        {"//go:build !ignore\n\npackage main\n", false},
        {"//go:build ignorance\n\npackage main\n", false},
        {"//go:buildignore\n\npackage main\n", false},
        {"// go:build ignore\n\npackage main\n", false},  // a plain comment, not a directive
        {"// +build ignore linux\n\npackage main\n", false},  // ignore or linux
        {"/* //go:build ignore */\npackage main\n", false},
        {"/*\n//go:build ignore\n*/\npackage main\n", false},
        {"package main // +build ignore\n", false},
        {"", false},
    };
    for (const auto& [head, excluded] : cases) EXPECT_EQ(excludedByIgnoreConstraint(head), excluded) << head;
}

// The head as go reads it: past a byte order mark (which an editor may have saved), blank lines
// and comments.
TEST(CommandTarget, PackageClauseAfterTheFileHeader) {
    // The clause must be the first thing after the skipped header, so a func before it gives an
    // empty name. In "package  price // the prices" the name starts after the blanks and ends at
    // the next one. The keyword has to be separated from the name, the name cannot start with a
    // digit, and bytes above ASCII belong to it, as in "café".
    const std::pair<std::string, std::string> cases[] = {
        {"package main\n", "main"},
        {"\xEF\xBB\xBFpackage main\n\nfunc main() {}\n", "main"},
        {"\xEF\xBB\xBF// Command bomproj.\r\npackage main\r\n", "main"},
        {"// Command shop.\n\n/* more\n*/\npackage main\n\nfunc main() {}\n", "main"},
        {"//go:build ignore\npackage  price // the prices\n", "price"},
        {"/* a */ package /* b */ main\n", "main"},
        {"package\n\tmain\n", "main"},  // no semicolon after a keyword: still the clause
        {"\tpackage caf\xC3\xA9\n", "caf\xC3\xA9"},
        {"func main() {}\npackage main\n", ""},
        {"// package main\n", ""},
        {"/* package main */\n", ""},
        {"packagemain\n", ""},
        {"package 9lives\n", ""},
        {"package\n", ""},
        {"\xEF\xBB\xBF", ""},
        {"\xEF\xBB\xBF\xEF\xBB\xBFpackage main\n", ""},  // one mark, not two
        {"", ""},
    };
    for (const auto& [head, name] : cases) EXPECT_EQ(packageClauseName(head), name) << head;
}

TEST(CommandTarget, GopathListHoldsTheTree) {
    const struct {
        const wchar_t* list;
        bool holds;
    } cases[] = {
        {L"C:\\go", true},
        {L"c:\\GO\\", true},
        {L"D:\\other;C:\\go", true},
        {L";D:\\other;;C:\\go;", true},
        {L"\"C:\\go\"", true},
        {L"D:\\other;\"C:\\g;o\"", false},
        {L"C:\\go2", false},
        {L"C:\\g", false},
        {L"C:\\go\\src", false},
        {L"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(gopathListHoldsTree(c.list, L"C:\\go"), c.holds) << narrowForLabel(c.list);
    // Splitting inside the quotes would leave the pieces "C:\g and o", and neither of them is the
    // tree.
    EXPECT_TRUE(gopathListHoldsTree(L"D:\\x;\"C:\\g;o\"", L"C:\\g;o")) << "a quoted entry may hold a ';'";
}

TEST(CommandTarget, GopathPlan) {
    const struct {
        const char* label;
        std::wstring tree, editor;
        // This flag makes a difference only while the editor has no GOPATH: the first two rows
        // differ in nothing else, and only the first sets it. With another tree in the editor's
        // GOPATH, both values give the same child list.
        bool runsProgram;
        bool setEditor;
        std::wstring child;
    } cases[] = {
        {"unset: the editor's becomes the tree", L"C:\\go", L"", false, true, L""},
        {"unset, go run leaves it alone", L"C:\\go", L"", true, false, L""},
        {"another tree: the child gets the file's first", L"C:\\go", L"D:\\other", false, false,
         L"C:\\go;D:\\other"},
        {"another tree, go run too", L"C:\\go", L"D:\\other", true, false, L"C:\\go;D:\\other"},
        {"several entries, none of them the tree", L"C:\\go", L"D:\\a;E:\\b", false, false, L"C:\\go;D:\\a;E:\\b"},
        {"an entry is the tree: nothing changes", L"C:\\go", L"D:\\other;c:\\go\\", false, false, L""},
        {"no tree: nothing changes", L"", L"D:\\other", false, false, L""},
    };
    for (const auto& c : cases) {
        const GopathPlan plan = planGopath(c.tree, c.editor, c.runsProgram);
        EXPECT_EQ(plan.setEditorGopath, c.setEditor) << c.label;
        EXPECT_EQ(plan.childGopath, c.child) << c.label;
    }
}

}  // namespace
