#pragma once
// Decides once which go executable the go commands run and whether they may run at all.

#include <windows.h>

#include <string>

// Looks at GOBIN, then GOROOT, then probes a bare "go.exe"; message boxes are owned by owner.
void discoverToolchain(HWND owner, std::wstring& goExePath, bool& goAvailable);
