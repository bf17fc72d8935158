// A stand-in editor that shows the plugin's output window and then ends its process with the
// plugin still loaded, as the real editor may at exit. Every message its main window gets from then
// on is appended to the file named by its one argument: the plugin, detached under the loader lock
// of an ending process, must message nothing.
#include "StandInEditor.h"
#include "TestFiles.h"

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    static std::wstring tracePath = argv[1];
    SetEnvironmentVariableW(L"GOBIN", L"C:\\Go\\bin");  // no probe, no message box
    StandInEditor editor;
    if (!editor.load()) return 3;
    editor.setInfo();
    editor.ready();
    editor.runCommand(6);  // the output window exists
    if (editor.dockedWindow() == nullptr) return 4;
    writeFileBytes(tracePath, "");
    editor.onHostMessageHook = [](UINT message, WPARAM wParam, LPARAM) {
        const std::string line = std::to_string(message) + " " + std::to_string(wParam) + "\n";
        writeFileBytes(tracePath, readFileBytes(tracePath) + line);
    };
    ExitProcess(0);
}
