/*
 * Turns a program name into a full path by testing the folders of a search list for an existing
 * file. programOnPath cuts the name from a command line and passes it, with PATH, to
 * findFileOnPathList.
 */
#include "process/ExecutableSearch.h"

#include "text/FolderPaths.h"
#include "text/Text.h"

#include <windows.h>
#include <shlwapi.h>

bool findFileOnPathList(const std::wstring& fileName, const std::wstring& listText, std::wstring& result) {
    SplitCursor pieces(listText, L";");
    std::wstring_view piece;
    while (pieces.next(piece)) {
        // "C:\dir" and "\\server\share" are absolute, in double quotes too; "", "dir", "\dir" and
        // "C:dir" depend on the current folder or drive.
        const std::wstring directory = absoluteSearchFolder(piece);
        if (directory.empty()) continue;
        wchar_t joined[MAX_PATH] = {};
        // A joined path too long for MAX_PATH makes this fail; the entry is passed over and the
        // search goes on.
        if (PathCombineW(joined, directory.c_str(), fileName.c_str()) == nullptr) continue;
        const DWORD attributes = GetFileAttributesW(joined);
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        result = joined;
        return true;
    }
    return false;
}

std::wstring programOnPath(const std::wstring& commandLine, bool& notFound) {
    notFound = false;
    std::wstring program;
    if (!commandLine.empty() && commandLine[0] == L'"') {
        const size_t close = commandLine.find(L'"', 1);
        // For "go.exe" in quotes the closing quote is at 7, so 6 units are taken; with no closing
        // quote the rest of the line is the name.
        program = commandLine.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
    } else {
        program = commandLine.substr(0, commandLine.find_first_of(L" \t"));
    }
    if (program.empty() || program.find_first_of(L"\\/:") != std::wstring::npos) return std::wstring();
    // A dot anywhere counts as an extension: gopls becomes gopls.exe, but my.tool is looked for as
    // it stands.
    if (program.find(L'.') == std::wstring::npos) program += L".exe";
    std::wstring found;
    if (!findFileOnPathList(program, readEnvVar(L"PATH"), found)) notFound = true;
    return found;
}
