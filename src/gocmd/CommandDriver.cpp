#include "gocmd/CommandDriver.h"

#include "host/NppHost.h"
#include "output/CmdDlg.h"

int runGoCommand(goCommand& command, const GoCommandContext& context) {
    const NppHost host(context.hostData);
    if (!context.goAvailable) return 0;
    if (!host.isGoFile()) return 0;
    host.saveAllFiles();
    const std::wstring path = host.currentFilePath();
    context.outputWindow.showDialog(context.hostData.mainWindow, kShowOutputCommandIndex);

    if (!command.bindToFile(context.goExePath, path)) {
        context.outputWindow.setText(command.commandLine());
        MessageBoxW(context.hostData.mainWindow, L"failed to create commandline.", L"Error", MB_ICONERROR);
        return 0;
    }
    context.outputWindow.setText(command.commandLine());
    context.outputWindow.setWorkingDirectory(context.hostData, command.directory());
    command.execute();  // what it ran into shows in the texts; the result code is not shown
    if (command.hasStdout()) context.outputWindow.appendOutput(command.stdoutText());
    if (command.hasStderr()) context.outputWindow.appendText(command.stderrText());
    if (!command.hasStdout() && !command.hasStderr()) context.outputWindow.hideDialog();
    host.switchToFile(path);
    return 1;
}

void goFmtCommand(const GoCommandContext& context) {
    goCommand command(L"fmt", L"");
    if (runGoCommand(command, context) != 1 || command.exitCode() != 0) return;
    if (NppHost(context.hostData).reloadAllOpenFiles()) context.outputWindow.hideDialog();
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
