#include "BuiltDelve.h"

#include "TestFiles.h"

#include <windows.h>
#include <shlwapi.h>

bool delveBuildsForThisWidth() { return sizeof(void*) == 8; }

std::wstring builtDelvePath() {
    if (!delveBuildsForThisWidth()) return std::wstring();
    const std::wstring dlv = programDirectory() + L"\\go\\dlv\\amd64\\dlv.exe";
    return PathFileExistsW(dlv.c_str()) ? dlv : std::wstring();
}
