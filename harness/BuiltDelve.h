#pragma once
// dlv.exe, the Go debugger, built for windows/amd64 from the next Debian release's delve source
// into build/go/1.24/dlv beside the 64-bit suite's Go line (tools/build-dlv-windows.sh, reached through
// build-x64/go/1.24, which tools/x64.sh links), for the
// tests that debug with the real toolchain. delve has no windows/386: only the 64-bit build has one.

#include <string>

// True in the build whose programs can run dlv.exe (the 64-bit one).
bool delveBuildsForThisWidth();

// The full path of the built dlv.exe, or an empty text when this build has none (the 32-bit build,
// or tools/build-dlv-windows.sh has not run).
std::wstring builtDelvePath();
