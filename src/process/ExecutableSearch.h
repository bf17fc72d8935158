#pragma once
// Where a tool is looked for: only in absolute directories a search list names. An empty or a
// relative entry (a trailing ";" is common) would mean the current folder, which follows the
// current document and so is often a project just downloaded: such entries are skipped, and a
// bare program name is never left to the system's own search, which looks in the editor's folder
// and the current folder before PATH.

#include <string>

// Searches the ";"-separated directories of listText, in order, for fileName (which may hold a
// relative path such as "bin\gocode.exe"); an entry in double quotes is taken without them, and
// entries that are not absolute are skipped (absoluteSearchFolder, text/FolderPaths.h). On success
// result is the joined path; on failure result is left as it was.
bool findFileOnPathList(const std::wstring& fileName, const std::wstring& listText, std::wstring& result);

// The full path of the program a command line starts with, when that is a bare name ("go.exe"):
// found in PATH's absolute entries, with ".exe" added to a name without an extension. Empty when
// the first token names a path of its own (nothing to look up) and in notFound when a bare name is
// nowhere on PATH.
std::wstring programOnPath(const std::wstring& commandLine, bool& notFound);
