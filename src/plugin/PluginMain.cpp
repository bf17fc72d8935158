// The library's boundary with the editor: DllMain, the six exports, and the process-wide objects.
// Each export forwards inside a catch-all, so no exception ever reaches the editor.

#include "completion/EngineChoice.h"
#include "completion/goCompleter.h"
#include "docsync/DocumentSync.h"
#include "gocmd/CommandDriver.h"
#include "host/NppHost.h"
#include "output/CmdDlg.h"
#include "plugin/CommandTable.h"
#include "plugin/LanguageFeatures.h"
#include "plugin/PluginSettings.h"
#include "plugin/ToolchainDiscovery.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Static objects are destroyed in the reverse order of their definition; at unload the order is
// goExePath, commandTable, languageFeatures, completionEngine, documentSync, outputWindow,
// settingsStore.
std::unique_ptr<PluginSettings> settingsStore;
CmdDlg outputWindow;
// The gopls session and the documents it has, which completion and the language features ask
// through: made before them, ended after them.
std::unique_ptr<DocumentSync> documentSync;
std::unique_ptr<goCompleter> completionEngine;
std::unique_ptr<LanguageFeatures> languageFeatures;
CommandTable commandTable;
std::wstring goExePath;
bool goAvailable = false;
NppData hostData = {};
bool toolchainDiscovered = false;
bool goCommandRunning = false;  // a go command waits for its child on the editor's thread
// The notifications held back while a go command ran that change which documents are open or
// current, handed on once it has ended.
std::vector<SCNotification> heldNotifications;

constexpr wchar_t kPluginName[] = L"Kelto";

void showConfigurationError() {
    MessageBoxW(hostData.mainWindow, L"Error reading/writing configuration file.", L"Configuration error",
                MB_ICONERROR);
}

GoCommandContext goContext() {
    return GoCommandContext{hostData, goExePath, goAvailable, outputWindow, kShowOutputCommandIndex};
}

// Menu command handlers: the editor calls them with no arguments; they forward with the state.
void onNotification(SCNotification* notification);

// After a go command: what was held back is done now, and gopls gets the texts the command changed.
void afterGoCommand() {
    std::vector<SCNotification> held = std::move(heldNotifications);
    heldNotifications.clear();
    for (SCNotification& notification : held) onNotification(&notification);
    if (documentSync) documentSync->commandEnded();
}

template <void (*command)(const GoCommandContext&)>
void goHandler() noexcept {
    if (goCommandRunning) return;
    goCommandRunning = true;
    try {
        if (documentSync) documentSync->commandStarting();
        command(goContext());
    } catch (...) {
    }
    goCommandRunning = false;
    try {
        afterGoCommand();
    } catch (...) {
    }
}

template <void (*command)(goCompleter*, const NppData&)>
void completionHandler() noexcept {
    if (goCommandRunning) return;
    try {
        command(completionEngine.get(), hostData);
    } catch (...) {
    }
}

void goToDefinitionHandler() noexcept {
    if (goCommandRunning) return;
    try {
        goToDefinitionCommand(languageFeatures.get(), hostData);
    } catch (...) {
    }
}

void showOutputHandler() noexcept {
    if (goCommandRunning) return;
    try {
        outputWindow.showDialog(hostData.mainWindow, kShowOutputCommandIndex);
    } catch (...) {
    }
}

void fillCommandTable() {
    constexpr unsigned char alt = CommandTable::kAlt;
    commandTable.setCommand(0, L"go fmt", goHandler<goFmtCommand>, false, 'F', alt);
    commandTable.setCommand(1, L"go test", goHandler<goTestCommand>, false, 'T', alt);
    commandTable.setCommand(2, L"go install", goHandler<goInstallCommand>, false, 'I', alt);
    commandTable.setCommand(3, L"go run", goHandler<goRunCommand>, false, 'R', alt);
    commandTable.setCommand(4, L"gocode complete", completionHandler<gocodeCompleteCommand>, false, 'O', alt);
    commandTable.setCommand(5, L"gocode calltip", completionHandler<gocodeCalltipCommand>, false, 'P', alt);
    commandTable.setCommand(kShowOutputCommandIndex, L"show output window", showOutputHandler, false, 0, 0);
    commandTable.setCommand(kGoToDefinitionCommandIndex, L"go to definition", goToDefinitionHandler, false, 'D', alt);
}

void onSetInfo(const NppData& data) {
    hostData = data;
    // The menu first: nothing that can fail below may leave the editor a table of null handlers.
    fillCommandTable();
    // Discovery runs here, once per load, on the editor's thread: it starts a process and may show
    // a message box, which must not happen under the loader lock. A discovery that fails leaves the
    // go commands off, as for a missing go.exe.
    if (!toolchainDiscovered) {
        toolchainDiscovered = true;
        try {
            discoverToolchain(hostData.mainWindow, goExePath, goAvailable);
        } catch (...) {
            goAvailable = false;
        }
    }
    std::wstring path;
    if (!NppHost(hostData).settingsFilePath(path)) showConfigurationError();
    settingsStore = std::make_unique<PluginSettings>(path);
    if (!settingsStore->load()) showConfigurationError();
}

// The features first, the sync they stand on last.
void endLanguageObjects() {
    languageFeatures.reset();
    completionEngine.reset();
    documentSync.reset();
}

void onNotification(SCNotification* notification) {
    if (notification == nullptr) return;
    // While a go command runs, the editor's thread dispatches messages in its wait: nothing of the
    // plugin starts again from a notification (shutdown, which must be seen, aside).
    if (goCommandRunning && notification->nmhdr.code != NPPN_SHUTDOWN) {
        const UINT code = notification->nmhdr.code;
        if (code == NPPN_BUFFERACTIVATED || code == NPPN_FILEBEFORECLOSE) {
            SCNotification copy = {};  // the header is what these carry
            copy.nmhdr = notification->nmhdr;
            heldNotifications.push_back(copy);
        }
        return;
    }
    // The sync first, so that every feature sees the documents as gopls has them; then the
    // language features: a keystroke closes their tip before completion shows its own.
    if (documentSync) documentSync->onNotification(*notification);
    if (languageFeatures) languageFeatures->onNotification(*notification);
    if (completionEngine && completionEngine->handleNotification(*notification)) return;
    if (languageFeatures) languageFeatures->afterCompletion();
    switch (notification->nmhdr.code) {
    case NPPN_READY:
        endLanguageObjects();  // they stand on the sync being replaced
        documentSync = std::make_unique<DocumentSync>(NppHost(hostData), locateGopls);
        completionEngine = std::make_unique<goCompleter>(NppHost(hostData), *documentSync);
        languageFeatures = std::make_unique<LanguageFeatures>(NppHost(hostData), *documentSync);
        break;
    case NPPN_SHUTDOWN:
        endLanguageObjects();
        commandTable.clearShortcuts();
        if (settingsStore) settingsStore->save();  // no message can come from this save
        break;
    default:
        break;
    }
}

void onUnload() {
    if (settingsStore && !settingsStore->save()) showConfigurationError();
    endLanguageObjects();
}

}  // namespace

extern "C" {

void setInfo(NppData data) {
    try {
        onSetInfo(data);
    } catch (...) {
    }
}

const wchar_t* getName() { return kPluginName; }

FuncItem* getFuncsArray(int* count) {
    if (count != nullptr) *count = CommandTable::kCount;
    return commandTable.items();
}

void beNotified(SCNotification* notification) {
    try {
        onNotification(notification);
    } catch (...) {
    }
}

LRESULT messageProc(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) { return TRUE; }

BOOL isUnicode() { return TRUE; }

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    try {
        if (reason == DLL_PROCESS_ATTACH) {
            outputWindow.init(module, nullptr);
        } else if (reason == DLL_PROCESS_DETACH && reserved != nullptr) {
            // The process is ending and holds the loader lock: its windows and other threads are
            // going with it, so nothing is messaged, destroyed or waited for.
            outputWindow.abandon();
            languageFeatures.release();  // deliberately not destroyed
            completionEngine.release();
            documentSync.release();
        } else if (reason == DLL_PROCESS_DETACH) {
            onUnload();
        }
    } catch (...) {
    }
    return TRUE;
}

}  // extern "C"
