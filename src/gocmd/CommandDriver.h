#pragma once
// The four go menu commands and their driver. The shell hands in the process-wide state they use.

#include "gocmd/CommandModel.h"
#include "host/NppRecords.h"

#include <string>

class CmdDlg;
class NppHost;

struct GoCommandContext {
    NppData hostData;
    const std::wstring& goExePath;
    bool goAvailable;
    CmdDlg& outputWindow;
    int showOutputCommandIndex;  // the menu entry of the output window, its dlgID when it docks
    GoCommandExtras extras = GoCommandExtras();  // the user's flags and environment, for every go command
};

// What a command does after its run and before the editor switches back to the document; go fmt
// reloads there what it changed, so that the editor, finding its files current, asks nothing.
class RunFollowUp {
public:
    virtual ~RunFollowUp() = default;
    virtual void beforeRun(const NppHost& host) = 0;
    virtual void afterRun(const NppHost& host, const goCommand& command) = 0;
};

// Saves, shows the output window, runs the command and shows what it printed; 1 when it ran.
int runGoCommand(goCommand& command, const GoCommandContext& context, RunFollowUp* followUp = nullptr);

void goFmtCommand(const GoCommandContext& context);
void goTestCommand(const GoCommandContext& context);
void goInstallCommand(const GoCommandContext& context);
void goRunCommand(const GoCommandContext& context);
