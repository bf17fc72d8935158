#pragma once
// CmdDlg: the docking output window "go cmd output" that shows go command lines and tool output.

#include "output/DockingDlgInterface.h"
#include "output/LineEnds.h"

#include <string>

class CmdDlg : public DockingDlgInterface {
public:
    CmdDlg();
    ~CmdDlg() override;

    // Creates, announces and registers the window on the first call; shows it on every call.
    void showDialog(HWND hostWindow, int commandIndex);
    void hideDialog();
    // Replace / extend the edit control's text, converted by convertLineEnds.
    void setText(const std::wstring& text);
    void appendText(const std::wstring& text);

protected:
    INT_PTR dialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
