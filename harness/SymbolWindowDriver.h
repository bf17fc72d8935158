#pragma once
// The "Go to symbol" window driven as a user drives it, for the tests: found by its title, its
// rows read, text put in its box as typing leaves it, keys handed to it as the editor's loop hands
// them to its modeless dialogs.

#include "ControlTexts.h"
#include "MessageBoxWatcher.h"

#include <windows.h>

#include <string>
#include <vector>

namespace symbolwindow {

constexpr int kQueryControl = 1001, kListControl = 1002;

inline HWND find() { return findOwnWindow(L"Go to symbol"); }
inline std::vector<std::wstring> rows() { return listBoxRows(GetDlgItem(find(), kListControl)); }
// Each change reaches the plugin as EN_CHANGE, as a keystroke's does.
inline void type(const std::wstring& text) { SetDlgItemTextW(find(), kQueryControl, text.c_str()); }
inline void press(WPARAM key) {
    const HWND box = GetDlgItem(find(), kQueryControl);
    SetFocus(box);
    MSG message = {box, WM_KEYDOWN, key, 0x00010001, GetTickCount(), {}};
    if (!IsDialogMessageW(find(), &message)) DispatchMessageW(&message);
}

}  // namespace symbolwindow
