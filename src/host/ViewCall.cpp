/*
 * Fetches the direct function and pointer once, at construction, so that later calls need no
 * lookup.
 */
#include "host/ViewCall.h"

ViewCall::ViewCall(HWND view) : view_(view) {
    const LRESULT function = SendMessageW(view, SCI_GETDIRECTFUNCTION, 0, 0);
    const LRESULT pointer = SendMessageW(view, SCI_GETDIRECTPOINTER, 0, 0);
    // With either one zero, function_ stays null and calls are sent.
    if (function != 0 && pointer != 0) {
        function_ = reinterpret_cast<EditorDirectFunction>(function);
        pointer_ = pointer;
    }
}

LRESULT ViewCall::operator()(UINT message, WPARAM wParam, LPARAM lParam) const {
    return function_ != nullptr ? function_(pointer_, message, wParam, lParam) : SendMessageW(view_, message, wParam, lParam);
}
