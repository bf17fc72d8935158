#pragma once
// The four go menu commands and their driver. The shell hands in the process-wide state they use.

#include "gocmd/CommandModel.h"
#include "host/NppRecords.h"

#include <string>

class CmdDlg;

struct GoCommandContext {
    NppData hostData;
    const std::wstring& goExePath;
    bool goAvailable;
    CmdDlg& outputWindow;
    int showOutputCommandIndex;  // the menu entry of the output window, its dlgID when it docks
};

// Saves, shows the output window, runs the command and shows what it printed; 1 when it ran.
int runGoCommand(goCommand& command, const GoCommandContext& context);

void goFmtCommand(const GoCommandContext& context);
void goTestCommand(const GoCommandContext& context);
void goInstallCommand(const GoCommandContext& context);
void goRunCommand(const GoCommandContext& context);
