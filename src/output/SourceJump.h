#pragma once
// Opening the file an output line points at, with the caret on its place.

#include "host/NppRecords.h"

#include <cstddef>
#include <string>

// Opens the file (NPPM_DOOPEN: an open one is switched to), puts the caret on the line (from 1) at
// the column (bytes from 1, clamped to the line's end; 0 is the line's start), unfolds and scrolls
// it into view, and gives the focus to the editing view. False, with nothing asked of the editor,
// when the path names no file on disk; false too when the editor refuses to open it.
bool openSourceLocation(const NppData& editor, const std::wstring& path, int line, int column);
// The same at a place in the language server's terms: the line from 0, the column in UTF-16 units
// of the line's text as the view has it (past its end: the end).
bool openSourceAtUnits(const NppData& editor, const std::wstring& path, size_t line, size_t units);

// A file (not a folder) is there on disk.
bool isFileOnDisk(const std::wstring& path);
