#pragma once
// dlv.exe, the Go debugger, built for windows/amd64 from the next Debian release's delve source
// into build/go/dlv (tools/build-dlv-windows.sh, linked into build-x64/go by tools/x64.sh), for the
// tests that debug with the real toolchain. delve has no windows/386: only the 64-bit build has one.

#include <string>

// True in the build whose programs can run dlv.exe (the 64-bit one).
bool delveBuildsForThisWidth();

// The full path of the built dlv.exe, or an empty text when this build has none (the 32-bit build,
// or tools/build-dlv-windows.sh has not run).
std::wstring builtDelvePath();
