#pragma once
// Where an output line of go and its tools points: the file, line and column of an error, a test
// log line or a panic trace. Plain C++, no Windows headers.

#include <string>
#include <string_view>

struct SourceLocation {
    std::wstring file;  // as printed: relative to the command's working directory, or absolute
    int line = 0;       // from 1
    int column = 0;     // in bytes from 1; 0 when the line names none
};

// FILE:LINE:COL: text, FILE:LINE: text, and a panic trace's FILE:LINE +0x1d (either may stand
// alone on its line); blanks before FILE and a line end after are allowed. FILE must have an
// extension and may start with a drive (C:\ or C:/). False, with location untouched, for any
// other line.
bool parseSourceLocation(std::wstring_view line, SourceLocation& location);

// FILE as a full path: an absolute one as it stands, a relative one below the working directory,
// one that starts with a single separator on the working directory's drive. Separators become '\',
// "." and ".." segments are resolved (never above the root).
std::wstring resolveSourcePath(std::wstring_view workingDirectory, std::wstring_view file);

// Whether a resolved path may be opened from an output line: one on a drive, or one on the share
// the command ran on. A line can name any path (a //line directive in a downloaded module does),
// and only looking at a file on another machine's share would contact it, maybe for long, and
// hand it the user's credentials; a device path is never a source file.
bool sourcePathMayBeOpened(std::wstring_view workingDirectory, std::wstring_view path);

// How a listed place names its file: relative to the folder when the file is below it
// ("refs\b.go", as go writes ".\main.go" for its folder), else its full path, so that the narrow
// output window shows what differs. resolveSourcePath, given the same folder, reads both back.
std::wstring sourcePathShown(std::wstring_view folder, std::wstring_view path);
