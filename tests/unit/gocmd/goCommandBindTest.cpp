// goCommand and goRUN bound to a file with no go.mod above it (the GOPATH rules), natively:
// directory, GOPATH tree, package and command line, including texts with surrogate units and a
// command bound twice. Module mode and the choice between the two: CommandTargetTest.cpp.

#include "gocmd/CommandModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Has no blank, so it can head the expected command lines unquoted.
const std::wstring kGoExe = L"C:\\Go\\bin\\go.exe";
// Sets neither holdsGoMod nor head, which leaves a binding to the GOPATH rules.
const FileSurroundings kNoModule{};
// Braces make a string of these two units; parentheses would pick the constructor that takes a
// count and a character.
const std::wstring kPair{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)};  // U+1F600 in UTF-16

// Only "run" gets a class of its own here, because it names the file instead of the package and
// binds even without a GOPATH tree. Even "build" comes out as a plain goCommand, so the -o NUL of
// goBuild does not appear in its line.
std::unique_ptr<goCommand> makeCommand(const std::wstring& name) {
    if (name == L"run") return std::make_unique<goRUN>();
    return std::make_unique<goCommand>(name, L"");
}

struct BindCase {
    const char* label;
    std::wstring file;
    std::wstring command;  // "run" makes a goRUN
    // The expected return value of bindToFile.
    bool bound;
    // A refused binding still reports the directory but leaves the other three empty. A run
    // outside any tree is different: gopath and package are empty, yet it is bound and has a
    // command line.
    std::wstring directory, gopath, package, commandLine;
};

const BindCase kCases[] = {
    {"package below src", L"C:\\work\\go\\src\\example\\hello\\main.go", L"test", true,
     L"C:\\work\\go\\src\\example\\hello", L"C:\\work\\go", L"example\\hello", kGoExe + L" test example\\hello"},
    {"run takes the file, the tree is known", L"C:\\work\\go\\src\\a\\main.go", L"run", true, L"C:\\work\\go\\src\\a",
     L"C:\\work\\go", L"a",
     kGoExe + L" run C:\\work\\go\\src\\a\\main.go"},
    {"blank in the package", L"C:\\My Go\\src\\my pkg\\x.go", L"fmt", true, L"C:\\My Go\\src\\my pkg", L"C:\\My Go",
     L"my pkg", kGoExe + L" fmt \"my pkg\""},
    {"the first src decides", L"C:\\g\\src\\x\\src\\y\\z.go", L"install", true, L"C:\\g\\src\\x\\src\\y", L"C:\\g",
     L"x\\src\\y", kGoExe + L" install x\\src\\y"},
    {"src only as a whole component", L"C:\\mysrc\\go\\src\\a\\b.go", L"test", true, L"C:\\mysrc\\go\\src\\a",
     L"C:\\mysrc\\go", L"a", kGoExe + L" test a"},
    {"case counts", L"C:\\go\\SRC\\a\\a.go", L"test", false, L"C:\\go\\SRC\\a", L"", L"", L""},
    {"file directly in src", L"C:\\go\\src\\x.go", L"fmt", false, L"C:\\go\\src", L"", L"", L""},
    {"nothing behind src but a backslash", L"C:\\go\\src\\\\x.go", L"fmt", false, L"C:\\go\\src\\", L"", L"", L""},
    {"src as the first component", L"src\\a\\x.go", L"fmt", false, L"src\\a", L"", L"", L""},
    {"empty tree before src", L"\\src\\a\\x.go", L"test", false, L"\\src\\a", L"", L"", L""},
    {"the first src fails, a later one is not tried", L"\\src\\a\\src\\b\\x.go", L"test", false,
     L"\\src\\a\\src\\b", L"", L"", L""},
    // \\src\a is the share "a" of a computer named "src": a tree of "\" would name a path above it.
    {"a computer named src is no GOPATH tree", L"\\\\src\\a\\x.go", L"test", false, L"\\\\src\\a", L"", L"", L""},
    {"surrogate units around src", kPair + L"\\src\\" + kPair + L"\\x.go", L"test", true, kPair + L"\\src\\" + kPair,
     kPair, kPair, kGoExe + L" test " + kPair},
    {"no backslash, run", L"main.go", L"run", true, L"main.go", L"", L"", kGoExe + L" run main.go"},
    {"blank in the file, run", L"C:\\My Go\\a.go", L"run", true, L"C:\\My Go", L"", L"",
     kGoExe + L" run \"C:\\My Go\\a.go\""},
    {"an empty path, run still runs", L"", L"run", true, L"", L"", L"", kGoExe + L" run "},
};

// Each case gets a fresh command, and the checks do not stop at a mismatch, so the fields are
// compared after a refusal too.
TEST(BindToFile, DirectoryTreePackageAndCommandLine) {
    for (const BindCase& c : kCases) {
        auto command = makeCommand(c.command);
        EXPECT_EQ(command->bindToFile(kGoExe, c.file, kNoModule), c.bound) << c.label;
        EXPECT_EQ(command->directory(), c.directory) << c.label;
        EXPECT_EQ(command->gopath(), c.gopath) << c.label;
        EXPECT_EQ(command->package(), c.package) << c.label;
        EXPECT_EQ(command->commandLine(), c.commandLine) << c.label;
    }
}

// A command bound again keeps nothing of the file it was bound to before.
TEST(BindToFile, RebindingGivesWhatAFreshCommandGives) {
    // Takes the cases as ordered pairs, so a binding is followed by a refusal as well as the other
    // way round; a refusal must clear the tree, package and command line left by the earlier file.
    for (const BindCase& earlier : kCases) {
        for (const BindCase& c : kCases) {
            // Drops pairs in which just one side is a run, so a goRUN sees only files from run
            // cases. Pairs such as test and fmt stay: the sub-command comes from c, and the
            // earlier case lends only its file.
            if (earlier.command != c.command && (earlier.command == L"run" || c.command == L"run")) continue;
            auto command = makeCommand(c.command);
            // The result is ignored on purpose: a refused first binding is a valid starting point
            // too.
            command->bindToFile(kGoExe, earlier.file, kNoModule);
            EXPECT_EQ(command->bindToFile(kGoExe, c.file, kNoModule), c.bound) << earlier.label << " then " << c.label;
            EXPECT_EQ(command->gopath(), c.gopath) << earlier.label << " then " << c.label;
            EXPECT_EQ(command->package(), c.package) << earlier.label << " then " << c.label;
            EXPECT_EQ(command->commandLine(), c.commandLine) << earlier.label << " then " << c.label;
        }
    }
}

TEST(ComposeCommandLine, ArgumentsBetweenExecutableAndSubCommand) {
    // The constructor's second argument goes before the sub-command, unlike setFlags, whose
    // arguments follow it.
    goCommand command(L"test", L"-v");
    ASSERT_TRUE(command.bindToFile(kGoExe, L"C:\\g\\src\\p\\a.go", kNoModule));
    EXPECT_EQ(command.commandLine(), kGoExe + L" -v test p");
    goCommand quoted(L"fmt", L"");
    // The executable arrives already quoted and is copied as it stands, so a caller with a blank
    // in the path supplies the quotes.
    ASSERT_TRUE(quoted.bindToFile(L"\"C:\\Program Files\\Go\\bin\\go.exe\"", L"C:\\g\\src\\p\\a.go", kNoModule));
    EXPECT_EQ(quoted.commandLine(), L"\"C:\\Program Files\\Go\\bin\\go.exe\" fmt p");
}

// Flags follow the sub-command, one argument each, quoted only when go.exe would not read them
// back whole: a blank, a double quote (a subtest's name), an empty one.
TEST(ComposeCommandLine, FlagsBetweenSubCommandAndPackage) {
    goCommand command(L"test", L"");
    // The quotes enclose the whole argument, flag name included, not just the path behind the
    // equals sign. The characters ^, $ and / need none.
    command.setFlags({L"-run", L"^TestA$/^a_b$", L"-coverprofile=C:\\My Temp\\c.out"});
    ASSERT_TRUE(command.bindToFile(kGoExe, L"C:\\g\\src\\p\\a_test.go", kNoModule));
    EXPECT_EQ(command.commandLine(), kGoExe + L" test -run ^TestA$/^a_b$ \"-coverprofile=C:\\My Temp\\c.out\" p");
    goCommand quotes(L"test", L"");
    // Inside a quoted argument each double quote gets a backslash, so say_"hi" is written
    // say_\"hi\". The empty flag becomes "" because without the quotes it would vanish from the
    // line.
    quotes.setFlags({L"-run", L"^TestX$/^say_\"hi\"$", L""});
    ASSERT_TRUE(quotes.bindToFile(kGoExe, L"C:\\g\\src\\p\\a_test.go", kNoModule));
    EXPECT_EQ(quotes.commandLine(), kGoExe + L" test -run \"^TestX$/^say_\\\"hi\\\"$\" \"\" p");
    goCommand vet(L"vet", L"");
    vet.setFlags({L"-v"});
    FileSurroundings module;
    // Only the parent of the file's folder holds a go.mod, so the binding has to look upwards from
    // C:\code\shop\cmd. In module mode the package is given as a dot, and the flags still come
    // before it.
    module.holdsGoMod = [](const std::wstring& folder) { return folder == L"C:\\code\\shop"; };
    ASSERT_TRUE(vet.bindToFile(kGoExe, L"C:\\code\\shop\\cmd\\main.go", module));
    EXPECT_EQ(vet.commandLine(), kGoExe + L" vet -v .");
}

// go build of a main package writes its program to NUL; of any other package, nothing anyway.
TEST(BindToFile, BuildOfAMainPackageWritesNothing) {
    const struct {
        // The beginning of the file's text, from which the package clause is read. A comment
        // before the clause is skipped and the name is compared whole, so "// package main"
        // followed by "package mainly" is no main package. An empty head gives the plain build.
        const char* head;
        std::wstring commandLine;
    } cases[] = {
        {"// Command shop.\npackage main\n", kGoExe + L" build -o NUL p"},
        {"\xEF\xBB\xBFpackage main\n", kGoExe + L" build -o NUL p"},  // saved with a byte order mark
        {"package price\n", kGoExe + L" build p"},
        {"// package main\npackage mainly\n", kGoExe + L" build p"},
        {"", kGoExe + L" build p"},
    };
    for (const auto& c : cases) {
        FileSurroundings around;
        around.head = c.head;
        goBuild command;
        ASSERT_TRUE(command.bindToFile(kGoExe, L"C:\\g\\src\\p\\main.go", around));
        EXPECT_EQ(command.commandLine(), c.commandLine) << c.head;
    }
    // The same head on a plain goCommand shows that the -o NUL comes from goBuild, not from the
    // binding in general.
    goCommand test(L"test", L"");
    FileSurroundings mainHead;
    mainHead.head = "package main\n";
    ASSERT_TRUE(test.bindToFile(kGoExe, L"C:\\g\\src\\p\\main.go", mainHead));
    EXPECT_EQ(test.commandLine(), kGoExe + L" test p") << "only go build discards its program";
}

// go mod tidy acts on the module: in its root, naming no package; outside a module, on nothing.
TEST(BindToFile, ModTidyRunsInTheModuleRoot) {
    const struct {
        const char* label;
        // An empty goModFolder stands for a file with no module above it.
        std::wstring file, goModFolder;
        bool bound;
        // The module root when bound, otherwise the file's own folder. For a module at a drive's
        // root the probe is asked about "D:", but the directory must be "D:\", since on Windows a
        // bare "D:" means the current directory of that drive.
        std::wstring directory;
    } cases[] = {
        {"a file in the root", L"C:\\code\\shop\\main.go", L"C:\\code\\shop", true, L"C:\\code\\shop"},
        {"a file of a sub-package", L"C:\\code\\shop\\price\\price.go", L"C:\\code\\shop", true,
         L"C:\\code\\shop"},
        {"a module at a drive's root", L"D:\\price\\price.go", L"D:", true, L"D:\\"},
        {"a GOPATH tree", L"C:\\go\\src\\example\\hello\\main.go", L"", false, L"C:\\go\\src\\example\\hello"},
        {"neither", L"C:\\scratch\\try.go", L"", false, L"C:\\scratch"},
    };
    for (const auto& c : cases) {
        FileSurroundings around;
        // Capturing c by reference is fine because the probe lives no longer than this pass of the
        // loop.
        around.holdsGoMod = [&c](const std::wstring& folder) { return folder == c.goModFolder; };
        goModTidy command;
        EXPECT_EQ(command.bindToFile(kGoExe, c.file, around), c.bound) << c.label;
        EXPECT_EQ(command.directory(), c.directory) << c.label;
        // The line is the same for every bound case, whatever the file: no package follows tidy. A
        // refusal leaves it empty, even for a file in a GOPATH tree.
        EXPECT_EQ(command.commandLine(), c.bound ? kGoExe + L" mod tidy" : L"") << c.label;
    }
}

}  // namespace

namespace {

// The user's flags go after the sub-command of the commands that build, never after go fmt's.
TEST(BindToFile, TheUsersFlagsFollowTheSubcommandsThatBuild) {
    // The whole path is kept at hand because run names the file, where the other commands name the
    // package a.
    const std::wstring file = L"C:\\work\\go\\src\\a\\main.go";
    // One ready-made piece of command line, with the user's own quotes around the argument that
    // holds a blank. It is inserted unchanged, whereas setFlags takes separate arguments and
    // quotes them itself.
    const std::wstring flags = L"-tags=integration \"-ldflags=-s -w\"";
    const std::pair<const wchar_t*, std::wstring> cases[] = {
        {L"test", kGoExe + L" test " + flags + L" a"},
        {L"install", kGoExe + L" install " + flags + L" a"},
        {L"build", kGoExe + L" build " + flags + L" a"},
        {L"vet", kGoExe + L" vet " + flags + L" a"},
        {L"run", kGoExe + L" run " + flags + L" " + file},
        {L"fmt", kGoExe + L" fmt a"},
    };
    for (const auto& [name, line] : cases) {
        std::unique_ptr<goCommand> command = makeCommand(name);
        command->setExtras(GoCommandExtras{flags, {}});
        ASSERT_TRUE(command->bindToFile(kGoExe, file, kNoModule)) << name;
        EXPECT_EQ(command->commandLine(), line);
        // Resets the extras on the same object and binds again: the new command line must be built
        // without the flags of the first binding.
        command->setExtras(GoCommandExtras());
        ASSERT_TRUE(command->bindToFile(kGoExe, file, kNoModule));
        EXPECT_EQ(command->commandLine().find(L"-tags"), std::wstring::npos) << "none set: none given";
    }
}

}  // namespace
