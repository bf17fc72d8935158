// Which output lines point at a source place, and the full path of the file they name.
#include "output/SourceLocation.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One printed line and what parsing it gives. The last three fields are compared only when matches
// is true; for other rows they are mere fillers, because the location must then keep its old
// contents.
struct ParseCase {
    const char* label;
    std::wstring line;
    bool matches;
    std::wstring file;
    // The underscore keeps this number apart from line, which is the printed text.
    int line_ = 0;
    // 0 stands for a line that names no column; a printed column of 0 is refused, so the two
    // cannot be confused.
    int column = 0;
};

// The accepted rows have FILE:LINE:COLUMN up to a colon or the end of the line, FILE:LINE: before
// any text, or a panic frame's FILE:LINE with or without a hex offset. Blanks before the name are
// dropped. In "main_test.go:10: 3 != 4" the space after the second colon makes the 3 part of the
// text, so the column is 0. Numbers run from 1 to 999999999; the ten digits of 1234567890 are
// refused although they would fit a 32-bit int.
const ParseCase kParseCases[] = {
    // What go build, vet and the compiler print, relative to the working directory.
    {"compile error", L".\\main.go:12:5: undefined: x", true, L".\\main.go", 12, 5},
    {"bare name", L"main_test.go:7:1: expected ';', found x", true, L"main_test.go", 7, 1},
    {"below a folder", L"sub\\x.go:3:14: x declared and not used", true, L"sub\\x.go", 3, 14},
    {"forward slashes", L"sub/x.go:3:14: text", true, L"sub/x.go", 3, 14},
    {"line end kept by the window", L".\\main.go:12:5: undefined: x\r\n", true, L".\\main.go", 12, 5},
    {"no text after the column", L"main.go:12:5", true, L"main.go", 12, 5},
    {"colons in the text", L"main.go:2:3: cannot use x (type int): need string", true, L"main.go", 2, 3},
    // go test's log lines: FILE:LINE: text, indented.
    {"test log", L"    main_test.go:10: got 1, want 2", true, L"main_test.go", 10, 0},
    {"test log with a number first", L"main_test.go:10: 3 != 4", true, L"main_test.go", 10, 0},
    {"empty text", L"main_test.go:10:", true, L"main_test.go", 10, 0},
    {"go.mod", L"go.mod:3: unknown directive: foo", true, L"go.mod", 3, 0},
    // Absolute paths, and the panic trace's frames.
    {"absolute", L"C:\\work\\go\\src\\example\\hello\\main.go:12:5: undefined: x", true,
     L"C:\\work\\go\\src\\example\\hello\\main.go", 12, 5},
    {"panic frame", L"\tC:/proj/go/src/example/hello/main.go:12 +0x1d", true,
     L"C:/proj/go/src/example/hello/main.go", 12, 0},
    {"panic frame, long offset", L"\tc:/a b/x.go:7 +0x1DEADbeef", true, L"c:/a b/x.go", 7, 0},
    {"panic frame without offset", L"\tC:/go/src/runtime/panic.go:770", true, L"C:/go/src/runtime/panic.go", 770,
     0},
    {"spaces in the path", L"C:\\My Projects\\a.b\\main.go:1:1: x", true, L"C:\\My Projects\\a.b\\main.go", 1, 1},
    {"largest number", L"a.go:999999999:999999999: x", true, L"a.go", 999999999, 999999999},

    // Everything else go prints, and near misses.
    {"package header", L"# example/hello", false, L"", 0, 0},
    {"test verdict", L"--- FAIL: TestSum (0.00s)", false, L"", 0, 0},
    {"ok line", L"ok  \texample/hello\t0.012s", false, L"", 0, 0},
    {"panic message", L"panic: runtime error: index out of range [5] with length 3", false, L"", 0, 0},
    {"goroutine header", L"goroutine 1 [running]:", false, L"", 0, 0},
    {"function frame", L"main.main()", false, L"", 0, 0},
    {"exit status", L"exit status 2", false, L"", 0, 0},
    {"empty", L"", false, L"", 0, 0},
    {"blanks only", L" \t\r\n", false, L"", 0, 0},
    {"an address", L"listening on localhost:8080", false, L"", 0, 0},
    {"a URL", L"http://localhost:8080/x.go:1:1", false, L"", 0, 0},
    {"no extension", L"Makefile:12: missing separator", false, L"", 0, 0},
    {"dot at the end", L"main.:3:1: x", false, L"", 0, 0},
    {"dot starts the name only", L"sub\\.go:3:1: x", false, L"", 0, 0},
    {"no line number", L"main.go: no such file", false, L"", 0, 0},
    {"line 0", L"main.go:0:1: x", false, L"", 0, 0},
    {"column 0", L"main.go:3:0: x", false, L"", 0, 0},
    {"number too long", L"main.go:1234567890:1: x", false, L"", 0, 0},
    {"column too long", L"main.go:1:1234567890: x", false, L"", 0, 0},
    {"letters after the line", L"main.go:12abc", false, L"", 0, 0},
    {"letters after the column", L"main.go:12:5x: y", false, L"", 0, 0},
    {"space after the column", L"main.go:12:5 text", false, L"", 0, 0},
    {"space after the line, no offset", L"main.go:12 text", false, L"", 0, 0},
    {"offset without digits", L"main.go:12 +0x", false, L"", 0, 0},
    {"offset with no hex", L"main.go:12 +0xzz", false, L"", 0, 0},
    {"name only", L"main.go", false, L"", 0, 0},
    {"drive only", L"C:1:2: x", false, L"", 0, 0},
    {"wildcard in the name", L"*.go:1:1: x", false, L"", 0, 0},
    {"quote in the name", L"\"main.go\":1:1: x", false, L"", 0, 0},
    {"control unit in the name", L"ma\x01in.go:1:1: x", false, L"", 0, 0},
    {"no name", L":12:5: x", false, L"", 0, 0},
    {"date and time", L"2024/01/02 12:30:45 serving", false, L"", 0, 0},
};

TEST(ParseSourceLocation, CaseTable) {
    for (const ParseCase& c : kParseCases) {
        // Puts the row's label on each failure below, including those of the checks that carry no
        // message of their own.
        SCOPED_TRACE(c.label);
        // Start values that no row can produce, since parsed numbers begin at 1; a refused line
        // that wrote even one field would show up.
        SourceLocation location{L"untouched", -7, -7};
        // A wrong verdict ends the whole test here, because the verdict decides which checks below
        // make sense.
        ASSERT_EQ(parseSourceLocation(c.line, location), c.matches);
        if (!c.matches) {
            EXPECT_EQ(location.file, L"untouched");
            EXPECT_EQ(location.line, -7);
            EXPECT_EQ(location.column, -7);
            continue;
        }
        EXPECT_EQ(location.file, c.file);
        EXPECT_EQ(location.line, c.line_);
        EXPECT_EQ(location.column, c.column);
    }
}

// The directory supplies what the file name lacks: the whole folder for a relative name, just the
// drive for one that starts with a single separator, and nothing for a name with its own drive or
// share.
struct ResolveCase {
    const char* label;
    std::wstring directory;
    std::wstring file;
    std::wstring expected;
};

// Results use single backslashes between names and hold no dot segments. From C:\go\src\hello,
// "..\lib\lib.go" drops hello and gives C:\go\src\lib\lib.go. Surplus parent steps stop at the
// root, and on a share the root includes the share name, so two of them from \\server\share\go
// still give \\server\share\x.go.
const ResolveCase kResolveCases[] = {
    {"dot prefix", L"C:\\go\\src\\hello", L".\\main.go", L"C:\\go\\src\\hello\\main.go"},
    {"bare name", L"C:\\go\\src\\hello", L"main_test.go", L"C:\\go\\src\\hello\\main_test.go"},
    {"below a folder", L"C:\\go\\src\\hello", L"sub\\x.go", L"C:\\go\\src\\hello\\sub\\x.go"},
    {"forward slashes", L"C:\\go\\src\\hello", L"./sub/x.go", L"C:\\go\\src\\hello\\sub\\x.go"},
    {"directory with a trailing separator", L"C:\\go\\src\\hello\\", L"main.go", L"C:\\go\\src\\hello\\main.go"},
    {"parent folder", L"C:\\go\\src\\hello", L"..\\lib\\lib.go", L"C:\\go\\src\\lib\\lib.go"},
    {"never above the root", L"C:\\go", L"..\\..\\..\\x.go", L"C:\\x.go"},
    {"absolute", L"C:\\go\\src\\hello", L"D:\\other\\x.go", L"D:\\other\\x.go"},
    {"absolute with forward slashes", L"C:\\go\\src\\hello", L"C:/go/src/hello/main.go",
     L"C:\\go\\src\\hello\\main.go"},
    {"absolute with dot segments", L"C:\\x", L"C:\\a\\.\\b\\..\\c.go", L"C:\\a\\c.go"},
    {"doubled separators", L"C:\\go\\\\src", L"sub\\\\x.go", L"C:\\go\\src\\sub\\x.go"},
    {"root of the drive", L"C:\\go\\src\\hello", L"\\tmp\\x.go", L"C:\\tmp\\x.go"},
    {"network share", L"C:\\go", L"\\\\server\\share\\..\\x.go", L"\\\\server\\share\\x.go"},
    {"directory on a share", L"\\\\server\\share\\go", L"..\\..\\x.go", L"\\\\server\\share\\x.go"},
};

TEST(ResolveSourcePath, CaseTable) {
    for (const ResolveCase& c : kResolveCases) {
        EXPECT_EQ(resolveSourcePath(c.directory, c.file), c.expected) << c.label;
    }
}

// A listed place names its file from the workspace folder when it is below it, else in full; the
// window's jump, given that folder, reads either back to the file and parses the line.
TEST(SourcePathShown, RelativeBelowTheFolderElseInFull) {
    struct Case {
        const char* label;
        const wchar_t* folder;
        const wchar_t* path;
        const wchar_t* shown;
        const wchar_t* back = nullptr;  // what the jump reads back, when not the path as given
    };
    // Below means that whole folder names match, so C:\shop does not contain C:\shopping\main.go.
    // Case is ignored, and a separator at the end of the folder makes no difference. A path that
    // is not below the folder comes out unchanged, as does any path when the folder is empty.
    const Case cases[] = {
        {"below it", L"C:\\Users\\me\\code\\shop", L"C:\\Users\\me\\code\\shop\\refs\\b.go", L"refs\\b.go"},
        {"in it", L"C:\\shop", L"C:\\shop\\main.go", L"main.go"},
        {"the folder in other case", L"C:\\Shop", L"c:\\shop\\main.go", L"main.go", L"C:\\Shop\\main.go"},
        {"a trailing separator", L"C:\\shop\\", L"C:\\shop\\main.go", L"main.go"},
        {"the drive's root", L"C:\\", L"C:\\shop\\main.go", L"shop\\main.go"},
        {"a folder whose name starts alike", L"C:\\shop", L"C:\\shopping\\main.go", L"C:\\shopping\\main.go"},
        {"outside it", L"C:\\shop", L"C:\\Go\\src\\fmt\\print.go", L"C:\\Go\\src\\fmt\\print.go"},
        {"another drive", L"C:\\shop", L"D:\\shop\\main.go", L"D:\\shop\\main.go"},
        {"on a share", L"\\\\server\\share\\shop", L"\\\\server\\share\\shop\\a\\x.go", L"a\\x.go"},
        {"no folder", L"", L"C:\\shop\\main.go", L"C:\\shop\\main.go"},
    };
    for (const Case& c : cases) {
        const std::wstring shown = sourcePathShown(c.folder, c.path);
        EXPECT_EQ(shown, c.shown) << c.label;
        SourceLocation location;
        // The suffix turns the shown path into a full printed line: refs\b.go becomes
        // "refs\b.go:5:13: ..." and must parse back to that name, 5 and 13. The assertion stops
        // the test on failure, as location would hold nothing to compare.
        ASSERT_TRUE(parseSourceLocation(shown + L":5:13: return x + total(5, 6)", location)) << c.label;
        EXPECT_EQ(location.line, 5) << c.label;
        EXPECT_EQ(location.column, 13) << c.label;
        EXPECT_EQ(resolveSourcePath(c.folder, location.file), c.back != nullptr ? c.back : c.path) << c.label;
    }
}

// File names come from whatever a program printed, and opening a path on a share makes Windows
// contact the machine it names. A path on a drive passes even if it is not the directory's drive;
// a share path passes only when the directory is on the same server and share.
TEST(SourcePathMayBeOpened, DrivesAndTheCommandsOwnShareOnly) {
    struct Case {
        const char* label;
        const wchar_t* directory;
        const wchar_t* file;  // as printed; resolved first, as the window does
        bool opened;
    };
    // Server and share are compared as whole names without regard to case: from \\server\share\go,
    // \\SERVER\Share\y\x.go passes, while \\server\shares\x.go does not. Pipe and device paths
    // also begin with two backslashes and are refused, even where the device path leads to a
    // drive.
    const Case cases[] = {
        {"relative on a drive", L"C:\\go\\src\\hello", L"main.go", true},
        {"absolute on another drive", L"C:\\go", L"D:/mod/x.go", true},
        {"another machine's share", L"C:\\go\\src\\hello", L"\\\\attacker\\s\\x.go", false},
        {"the same, with slashes", L"C:\\go", L"//attacker/s/x.go", false},
        {"a pipe", L"C:\\go", L"\\\\.\\pipe\\x.go", false},
        {"a device namespace path", L"C:\\go", L"\\\\?\\C:\\go\\x.go", false},
        {"relative on the command's share", L"\\\\server\\share\\go", L"x.go", true},
        {"the command's share in other case", L"\\\\server\\share\\go", L"\\\\SERVER\\Share\\y\\x.go", true},
        {"another share of the same server", L"\\\\server\\share\\go", L"\\\\server\\other\\x.go", false},
        {"a share whose name starts alike", L"\\\\server\\share\\go", L"\\\\server\\shares\\x.go", false},
    };
    for (const Case& c : cases) {
        // The check gets the resolved path, not the printed one. Resolving gives main.go its drive
        // and folder, and turns the leading slashes of //server/share forms into backslashes, so
        // both spellings of a share are judged alike.
        EXPECT_EQ(sourcePathMayBeOpened(c.directory, resolveSourcePath(c.directory, c.file)), c.opened) << c.label;
    }
}

}  // namespace
