#include "BuiltDelve.h"

#include "BuiltGoToolchain.h"
#include "TestFiles.h"

#include <windows.h>
#include <shlwapi.h>

bool delveBuildsForThisWidth() { return sizeof(void*) == 8; }

std::wstring builtDelvePath() {
    if (!delveBuildsForThisWidth()) return std::wstring();
    // Beside the 64-bit build's Go line, built with its host Go.
    const std::wstring dlv = programDirectory() + L"\\go\\" + builtGoLine() + L"\\dlv\\amd64\\dlv.exe";
    return PathFileExistsW(dlv.c_str()) ? dlv : std::wstring();
}
