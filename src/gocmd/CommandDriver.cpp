#include "gocmd/CommandDriver.h"

#include "gocmd/CommandWait.h"
#include "gocmd/RunStatus.h"
#include "gocmd/TestAtCaret.h"
#include "host/NppHost.h"
#include "output/CmdDlg.h"
#include "output/OutputBound.h"
#include "process/ProcessRunner.h"
#include "text/Text.h"

int runGoCommand(goCommand& command, const GoCommandContext& context, RunFollowUp* followUp) {
    const NppHost host(context.hostData);
    if (!context.goAvailable) return 0;
    if (!host.isGoFile()) return 0;
    host.saveAllFiles();
    const std::wstring path = host.currentFilePath();
    // A path the editor could not hand over whole is no file to act on.
    if (path.empty()) return 0;
    context.outputWindow.showDialog(context.hostData.mainWindow, context.showOutputCommandIndex);

    command.setExtras(context.extras);  // every go command line is made here, so each one takes them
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
    const ULONGLONG started = GetTickCount64();
    command.execute(&wait);  // what it ran into shows in the texts; the result code is not shown
    const ULONGLONG elapsed = GetTickCount64() - started;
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
    host.showStatus(goRunStatus(command.name(), command.exitCode(), wait.stopped(), elapsed));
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

namespace {

std::vector<std::wstring> wideFlags(const std::vector<std::string>& flags) {
    std::vector<std::wstring> wide;
    for (const std::string& flag : flags) wide.push_back(utf8ToWide(flag));
    return wide;
}

// The plugin's own profile file: in the temporary folder, named after the editor's process.
std::wstring coverageProfilePath() {
    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(static_cast<DWORD>(std::size(folder)), folder);
    std::wstring path = length > 0 && length < std::size(folder) ? std::wstring(folder, length) : std::wstring();
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    return path + L"Kelto-coverage-" + std::to_wstring(GetCurrentProcessId()) + L".out";
}

}  // namespace

void goTestFunctionCommand(const GoCommandContext& context) {
    goCommand command(L"test", L"");
    const NppHost host(context.hostData);
    // The text and caret are the main view's: a document current in the second view gets the package's test.
    if (context.goAvailable && host.isGoFile() && isGoTestFileName(host.currentFilePath()) && host.mainViewBuffer() != 0) {
        const intptr_t caret = host.mainViewCaret();
        const TestAtCaret test = findTestAtCaret(host.mainViewText(), caret < 0 ? 0 : static_cast<size_t>(caret));
        command.setFlags(wideFlags(testFunctionFlags(test)));
    }
    runGoCommand(command, context);
}

void goVetCommand(const GoCommandContext& context) {
    goCommand command(L"vet", L"");
    runGoCommand(command, context);
}

void goBuildCommand(const GoCommandContext& context) {
    goBuild command;
    runGoCommand(command, context);
}

void goModTidyCommand(const GoCommandContext& context) {
    goModTidy command;
    ReloadWhatFmtChanged reload(context);
    runGoCommand(command, context, &reload);
}

void goTestCoverageCommand(const GoCommandContext& context, CoverageReceiver& receiver) {
    const std::wstring profilePath = coverageProfilePath();
    DeleteFileW(profilePath.c_str());  // one left by an editor that ended mid-run is no result of this run
    goCommand command(L"test", L"");
    command.setFlags({L"-coverprofile=" + profilePath});
    if (runGoCommand(command, context) != 1) return;
    CoverageRun run;
    // A profile is a few lines a block; 256 MiB holds any package's.
    run.profileWritten = readFileHead(profilePath, size_t{256} << 20, run.profile);
    DeleteFileW(profilePath.c_str());
    run.target = command.target();
    receiver.received(run);
}
