#pragma once
// The four go menu commands and their driver. The shell hands in the process-wide state they use.

#include "gocmd/CommandModel.h"
#include "host/NppRecords.h"

#include <string>

class CmdDlg;
class NppHost;
struct OpenFilesSnapshot;

struct GoCommandContext {
    NppData hostData;
    const std::wstring& goExePath;
    bool goAvailable;
    CmdDlg& outputWindow;
    int showOutputCommandIndex;  // the menu entry of the output window, its dlgID when it docks
};

// What a command does after its run and before the editor switches back to the document; go fmt
// brings there the documents whose files it rewrote up to date, so that the editor, finding its
// files current, asks nothing. Not called when the editor is closing.
class RunFollowUp {
public:
    virtual ~RunFollowUp() = default;
    virtual void beforeRun(const NppHost& host) = 0;
    virtual void afterRun(const NppHost& host, const goCommand& command) = 0;
};

// Saves, shows the output window, runs the command and shows what it printed; 1 when it ran.
int runGoCommand(goCommand& command, const GoCommandContext& context, RunFollowUp* followUp = nullptr);

// A follow-up's part for a command that rewrites files: brings each open document of the snapshot
// (taken after the save, before the run) whose file changed up to date with it
// (NppHost::updateChangedDocuments) and names in the output window, shown then, each one that keeps
// its text. True when every document could be named and none keeps its text.
bool bringRewrittenDocumentsUpToDate(const NppHost& host, const OpenFilesSnapshot& before,
                                     const GoCommandContext& context);

void goFmtCommand(const GoCommandContext& context);
void goTestCommand(const GoCommandContext& context);
void goInstallCommand(const GoCommandContext& context);
void goRunCommand(const GoCommandContext& context);
