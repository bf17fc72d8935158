#pragma once
// The small modal dialog of "rename symbol": the current name, selected, in an edit box; OK gives
// the new name, Escape or Cancel gives nothing.

#include <windows.h>

#include <string>

constexpr wchar_t kRenameDialogTitle[] = L"Rename symbol";
constexpr int kRenameNameControl = 1001;

// False when the user cancelled or left the name as it was (or empty).
bool askNewName(HWND owner, const std::wstring& current, std::wstring& chosen);
