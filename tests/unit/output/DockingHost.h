#pragma once
// A real top-level window in the test process standing for the editor's main window to the window
// kit's docking windows: it logs the editor messages they send it (the modeless-dialog
// announcements and the docking manager's) and answers 0.

#include "host/NppRecords.h"

#include <string>
#include <vector>

struct HostMessage {
    HWND receiver;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    tTbData record;  // a copy of the docking record, for NPPM_DMMREGASDCKDLG
    std::wstring name;
    std::wstring moduleName;
    LONG_PTR userDataOfTarget;  // GWLP_USERDATA of the window in lParam, at the time of the message
    bool targetAlive;
};

// What every host window was sent, in order; the tests clear it.
extern std::vector<HostMessage> hostLog;

HWND makeHostWindow();
std::wstring windowText(HWND window);
