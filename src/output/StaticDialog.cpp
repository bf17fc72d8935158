#include "output/StaticDialog.h"

#include "host/NppRecords.h"

StaticDialog::~StaticDialog() {
    if (self_ == nullptr) return;
    // No message may reach the object once its destruction has begun.
    SetWindowLongPtrW(self_, GWLP_USERDATA, 0);
    SendMessageW(parent_, NPPM_MODELESSDIALOG, MODELESSDIALOGREMOVE, reinterpret_cast<LPARAM>(self_));
    DestroyWindow(self_);
    self_ = nullptr;
}

void StaticDialog::create(int dialogId) {
    announce(CreateDialogParamW(module_, MAKEINTRESOURCEW(dialogId), parent_, dialogRouter, reinterpret_cast<LPARAM>(this)));
}

void StaticDialog::createFromTemplate(const DLGTEMPLATE* dialogTemplate) {
    announce(CreateDialogIndirectParamW(module_, dialogTemplate, parent_, dialogRouter, reinterpret_cast<LPARAM>(this)));
}

void StaticDialog::announce(HWND window) {
    self_ = window;
    if (window == nullptr) return;
    SendMessageW(parent_, NPPM_MODELESSDIALOG, MODELESSDIALOGADD, reinterpret_cast<LPARAM>(window));
}

INT_PTR CALLBACK StaticDialog::dialogRouter(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        if (message == WM_INITDIALOG) {
            auto* dialog = reinterpret_cast<StaticDialog*>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(dialog));
            dialog->self_ = window;
            dialog->dialogProc(message, wParam, lParam);
            return TRUE;
        }
        auto* dialog = reinterpret_cast<StaticDialog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (dialog == nullptr) return FALSE;
        const INT_PTR result = dialog->dialogProc(message, wParam, lParam);
        if (message == WM_NCDESTROY) {
            // Destroyed by someone else (its owner, the editor's docking panel): the object lets go
            // of it, so that the next show makes a new one and nothing touches the stale handle.
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            SendMessageW(dialog->parent_, NPPM_MODELESSDIALOG, MODELESSDIALOGREMOVE, reinterpret_cast<LPARAM>(window));
            dialog->self_ = nullptr;
        }
        return result;
    } catch (...) {
        return FALSE;
    }
}
