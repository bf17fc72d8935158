#include "gocmd/CommandDriver.h"

#include "gocmd/CommandWait.h"
#include "host/NppHost.h"
#include "output/CmdDlg.h"
#include "output/OutputBound.h"
#include "process/ProcessRunner.h"

int runGoCommand(goCommand& command, const GoCommandContext& context, RunFollowUp* followUp) {
    const NppHost host(context.hostData);
    if (!context.goAvailable) return 0;
    if (!host.isGoFile()) return 0;
    host.saveAllFiles();
    const std::wstring path = host.currentFilePath();
    // A path the editor could not hand over whole is no file to act on.
    if (path.empty()) return 0;
    context.outputWindow.showDialog(context.hostData.mainWindow, context.showOutputCommandIndex);

    if (!command.bindToFile(context.goExePath, path)) {
        context.outputWindow.setText(command.commandLine());
        MessageBoxW(context.hostData.mainWindow, L"failed to create commandline.", L"Error", MB_ICONERROR);
        return 0;
    }
    context.outputWindow.setText(command.commandLine());
    context.outputWindow.setWorkingDirectory(context.hostData, command.directory());
    if (followUp != nullptr) followUp->beforeRun(host);
    // Standard output lands in the window as it comes; standard error follows once it has ended.
    CommandWait wait(context.hostData.mainWindow, context.outputWindow, command.commandLine());
    command.execute(&wait);  // what it ran into shows in the texts; the result code is not shown
    // The editor is closing: its windows may be gone, and it asks nothing more of the plugin.
    if (wait.editorClosing()) return 1;
    if (command.hasStdout()) context.outputWindow.endOutput();
    if (command.hasStderr()) context.outputWindow.appendText(command.stderrText());
    if (command.stderrBytesLeftOut() > 0) {
        context.outputWindow.appendText(stderrLeftOutNote(kKeptBytesPerStream, command.stderrBytesLeftOut()));
    }
    if (wait.stopped()) context.outputWindow.appendText(L"stopped by the user");
    if (!command.hasStdout() && !command.hasStderr() && !wait.stopped()) context.outputWindow.hideDialog();
    // go fmt's documents are brought up to date while the running window still holds the editor's
    // own posted work back, so the editor, looking at its files on disk then, finds them current.
    if (followUp != nullptr) followUp->afterRun(host, command);
    wait.closeWindow();
    host.switchToFile(path);
    return 1;
}

bool bringRewrittenDocumentsUpToDate(const NppHost& host, const OpenFilesSnapshot& before,
                                     const GoCommandContext& context) {
    const DocumentsUpdate update = host.updateChangedDocuments(before);
    if (!update.complete) return false;
    for (const auto& [path, why] : update.kept) {
        const wchar_t* reason = why == DocumentKept::kFileUnreadable ? L": the file could not be read; the document keeps its text"
                              : why == DocumentKept::kUnsavedChanges
                                  ? L": the document has changes that could not be saved; it keeps its text"
                                  : L": the document could not be brought up to date; it keeps its text";
        context.outputWindow.appendText(path + reason);
    }
    if (update.kept.empty()) return true;
    context.outputWindow.showDialog(context.hostData.mainWindow, context.showOutputCommandIndex);
    return false;
}

namespace {

// go fmt: the open files are stamped after the save and before the run; after a run that ended
// with 0, exactly the documents whose files go fmt rewrote are brought up to date. A document whose
// save failed, or that lives elsewhere, keeps its text, its modified mark and its undo history.
class ReloadWhatFmtChanged : public RunFollowUp {
public:
    explicit ReloadWhatFmtChanged(const GoCommandContext& context) : context_(context) {}
    void beforeRun(const NppHost& host) override { before_ = host.snapshotOpenFiles(); }
    void afterRun(const NppHost& host, const goCommand& command) override {
        if (command.exitCode() != 0) return;
        reloaded_ = bringRewrittenDocumentsUpToDate(host, before_, context_);
    }
    // Every document whose file go fmt rewrote is up to date with it.
    bool reloaded() const { return reloaded_; }

private:
    const GoCommandContext& context_;
    OpenFilesSnapshot before_;
    bool reloaded_ = false;
};

}  // namespace

void goFmtCommand(const GoCommandContext& context) {
    goCommand command(L"fmt", L"");
    ReloadWhatFmtChanged reload(context);
    if (runGoCommand(command, context, &reload) != 1 || !reload.reloaded()) return;
    context.outputWindow.hideDialog();
}

void goTestCommand(const GoCommandContext& context) {
    goCommand command(L"test", L"");
    runGoCommand(command, context);
}

void goInstallCommand(const GoCommandContext& context) {
    goCommand command(L"install", L"");
    runGoCommand(command, context);
}

void goRunCommand(const GoCommandContext& context) {
    goRUN command;
    runGoCommand(command, context);
}
