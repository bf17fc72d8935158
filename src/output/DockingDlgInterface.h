#pragma once
// DockingDlgInterface: a dialog that lives in a panel of the editor's docking manager, shown and
// hidden through it.

#include "output/StaticDialog.h"

class DockingDlgInterface : public StaticDialog {
public:
    static constexpr int kNameUnits = MAX_PATH;

    explicit DockingDlgInterface(int dialogId) : dialogId_(dialogId) {}

    // Records module and parent, and the file-name part of the module's path.
    void init(HINSTANCE module, HWND parent) override;
    // Creates the window, announces it and registers it with the docking manager under the
    // command's index on the first call; shows it on every call.
    void showDocked(HWND hostWindow, int commandIndex);
    // NPPM_DMMSHOW or NPPM_DMMHIDE for the own window, to the parent window.
    void display(bool toShow = true) const override;

    const wchar_t* moduleName() const { return moduleName_; }
    const wchar_t* dockingName() const { return dockingName_; }

protected:
    // The default handling: the docking manager's notifications need no answer from the plugin.
    INT_PTR dialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    const int dialogId_;
    wchar_t moduleName_[kNameUnits] = {};
    wchar_t dockingName_[kNameUnits] = {};
};
