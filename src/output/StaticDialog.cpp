#include "output/StaticDialog.h"

#include "host/NppRecords.h"

#include <cstring>
#include <vector>

namespace {

constexpr WORD kExtendedTemplateSignature = 0xFFFF;
constexpr std::size_t kExtendedExStyleOffset = 8;  // dlgVer, signature, helpID come first
constexpr std::size_t kPlainExStyleOffset = 4;     // style comes first

}  // namespace

StaticDialog::~StaticDialog() {
    if (self_ == nullptr) return;
    // No message may reach the object once its destruction has begun.
    SetWindowLongPtrW(self_, GWLP_USERDATA, 0);
    SendMessageW(parent_, NPPM_MODELESSDIALOG, MODELESSDIALOGREMOVE, reinterpret_cast<LPARAM>(self_));
    DestroyWindow(self_);
    self_ = nullptr;
}

void StaticDialog::create(int dialogId, bool isRTL) {
    HWND window = isRTL ? createRightToLeft(dialogId)
                        : CreateDialogParamW(module_, MAKEINTRESOURCEW(dialogId), parent_, dialogRouter,
                                             reinterpret_cast<LPARAM>(this));
    self_ = window;
    if (window == nullptr) return;
    SendMessageW(parent_, NPPM_MODELESSDIALOG, MODELESSDIALOGADD, reinterpret_cast<LPARAM>(window));
}

// The same dialog from a copy of its template with the right-to-left layout bit set.
HWND StaticDialog::createRightToLeft(int dialogId) {
    HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(dialogId), RT_DIALOG);
    if (found == nullptr) return nullptr;
    HGLOBAL loaded = LoadResource(module_, found);
    const DWORD size = SizeofResource(module_, found);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr || size < kExtendedExStyleOffset + sizeof(DWORD)) return nullptr;

    // DWORD elements keep the copy aligned as a dialog template must be.
    std::vector<DWORD> copy(size / sizeof(DWORD) + 1);
    std::memcpy(copy.data(), bytes, size);
    auto* raw = reinterpret_cast<unsigned char*>(copy.data());
    WORD signature = 0;
    std::memcpy(&signature, raw + sizeof(WORD), sizeof(signature));
    const std::size_t offset =
        signature == kExtendedTemplateSignature ? kExtendedExStyleOffset : kPlainExStyleOffset;
    DWORD exStyle = 0;
    std::memcpy(&exStyle, raw + offset, sizeof(exStyle));
    exStyle |= WS_EX_LAYOUTRTL;
    std::memcpy(raw + offset, &exStyle, sizeof(exStyle));

    return CreateDialogIndirectParamW(module_, reinterpret_cast<LPCDLGTEMPLATEW>(raw), parent_, dialogRouter,
                                      reinterpret_cast<LPARAM>(this));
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
