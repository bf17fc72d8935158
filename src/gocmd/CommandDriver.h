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
    GoCommandExtras extras = GoCommandExtras();  // the user's flags and environment, for every go command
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

// go test of the function at the caret (and the t.Run subtest it is in) of a _test.go file, found
// by a scan of the main view's text; elsewhere the package's go test.
void goTestFunctionCommand(const GoCommandContext& context);
void goVetCommand(const GoCommandContext& context);
// go build that writes nothing: a main package's program goes to NUL.
void goBuildCommand(const GoCommandContext& context);
// go mod tidy in the module's root; go.mod and go.sum, when open, are reloaded as go fmt's files are.
void goModTidyCommand(const GoCommandContext& context);

// What "go test coverage" hands on once its run is over: the profile go test wrote (the file is
// gone by then) and where the command acted.
struct CoverageRun {
    bool profileWritten = false;
    std::string profile;
    CommandTarget target;
};

class CoverageReceiver {
public:
    virtual ~CoverageReceiver() = default;
    virtual void received(const CoverageRun& run) = 0;
};

// go test -coverprofile to a file of the plugin's own in the temporary folder, read and removed
// after the run; the receiver gets it when the command ran.
void goTestCoverageCommand(const GoCommandContext& context, CoverageReceiver& receiver);
