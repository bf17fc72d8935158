// The library's boundary with the editor: DllMain, the six exports, and the process-wide objects.
// Each export forwards inside a catch-all, so no exception ever reaches the editor.

#include "completion/EngineChoice.h"
#include "codeedit/CodeEdits.h"
#include "completion/goCompleter.h"
#include "coverage/CoverageMarks.h"
#include "debug/Breakpoints.h"
#include "debug/DebugSession.h"
#include "docsync/DocumentSync.h"
#include "gocmd/CommandDriver.h"
#include "gocmd/TestAtCaret.h"
#include "process/ExecutableSearch.h"
#include "host/NppHost.h"
#include "navigation/Navigation.h"
#include "output/CmdDlg.h"
#include "plugin/CommandTable.h"
#include "plugin/LanguageFeatures.h"
#include "plugin/PluginSettings.h"
#include "plugin/ToolchainDiscovery.h"
#include "text/Text.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Static objects are destroyed in the reverse order of their definition; at unload the order is
// goExePath, commandTable, languageFeatures, completionEngine, documentSync, outputWindow,
// settingsStore.
std::unique_ptr<PluginSettings> settingsStore;
CmdDlg outputWindow;
// The "Go debug" window of the debugger's stops; a process-wide object, as the output window.
DebugWindow debugWindow;
// The coverage marks of the last "go test coverage"; made by setInfo, which hands over the editor.
std::unique_ptr<CoverageMarks> coverageMarks;
// The gopls session and the documents it has, which completion and the language features ask
// through: made before them, ended after them.
std::unique_ptr<DocumentSync> documentSync;
std::unique_ptr<goCompleter> completionEngine;
std::unique_ptr<LanguageFeatures> languageFeatures;
// Format, rename, quick fix, references and the server's edits: stands on the sync too.
std::unique_ptr<CodeEdits> codeEdits;
// Implementations, type definitions, callers, callees and problems: stands on the sync too.
std::unique_ptr<Navigation> navigation;
// The breakpoints and the debug session on them; made by setInfo, as the coverage marks.
std::unique_ptr<Breakpoints> breakpoints;
std::unique_ptr<DebugSession> debugSession;
CommandTable commandTable;
std::wstring goExePath;
bool goAvailable = false;
NppData hostData = {};
bool toolchainDiscovered = false;
std::wstring configuredGoExe;  // [go] path as a command-line word, when the settings name one
bool editorReady = false;      // between NPPN_READY and NPPN_SHUTDOWN
bool goCommandRunning = false;  // a go command waits for its child on the editor's thread
// > 0 while the plugin handles a notification or a completion command: a save asked meanwhile
// (gocode reads the file from disk) is the plugin's own, and formats nothing.
int pluginCallDepth = 0;
struct PluginCall {
    PluginCall() { ++pluginCallDepth; }
    ~PluginCall() { --pluginCallDepth; }
};
// The notifications held back while a go command ran that change which documents are open or
// current, handed on once it has ended.
std::vector<SCNotification> heldNotifications;

constexpr wchar_t kPluginName[] = L"Kelto";

void showConfigurationError() {
    MessageBoxW(hostData.mainWindow, L"Error reading/writing configuration file.", L"Configuration error",
                MB_ICONERROR);
}

const Settings& settings() {
    static const Settings defaults;
    return settingsStore ? settingsStore->values() : defaults;
}

// The settings file's problems, all in one message; nothing when there are none.
void loadSettings() {
    if (!settingsStore->load()) showConfigurationError();
    const std::wstring problems = settingsProblemsMessage(L"Kelto.ini", settingsStore->problems());
    if (!problems.empty()) MessageBoxW(hostData.mainWindow, problems.c_str(), L"Configuration error", MB_ICONERROR);
}

// Discovery runs once per load, on the editor's thread: it starts a process and may show a message
// box, which must not happen under the loader lock. A discovery that fails leaves the go commands
// off, as for a missing go.exe. Settings that name go.exe make it needless.
void discoverToolchainOnce() {
    if (toolchainDiscovered) return;
    toolchainDiscovered = true;
    try {
        discoverToolchain(hostData.mainWindow, goExePath, goAvailable);
    } catch (...) {
        goAvailable = false;
    }
}

GoCommandContext goContext() {
    const Settings& chosen = settings();
    GoCommandExtras extras{goFlagsText(chosen.goFlags), chosen.environment};
    if (!chosen.goPath.empty()) {
        configuredGoExe = commandLineArgument(chosen.goPath);
        return GoCommandContext{hostData, configuredGoExe, true, outputWindow, kShowOutputCommandIndex, extras};
    }
    discoverToolchainOnce();
    return GoCommandContext{hostData, goExePath, goAvailable, outputWindow, kShowOutputCommandIndex, extras};
}

// What gopls is started with, as the settings say.
ServerOptions goplsOptions(const Settings& chosen) {
    ServerOptions options;
    const nlohmann::json goplsSettings = goplsSettingsWithFlags(chosen);
    if (!goplsSettings.empty()) options.settings = goplsSettings;
    options.configurationSection = "gopls";
    options.variables = chosen.environment;
    return options;
}

// The features first, the sync they stand on last.
void endLanguageObjects() {
    navigation.reset();
    codeEdits.reset();
    languageFeatures.reset();
    completionEngine.reset();
    documentSync.reset();
}

// The document sync, the engine and the features on them, as the settings say; with the engine
// off, none of them exists (no gopls at all). What they replace ends first, its gopls with it.
void startLanguageFeatures() {
    endLanguageObjects();
    const Settings& chosen = settings();
    if (chosen.engine == CompletionEngine::kOff) return;
    const std::wstring goplsPath = chosen.goplsPath;
    documentSync = std::make_unique<DocumentSync>(
        NppHost(hostData), [goplsPath] { return goplsPath.empty() ? locateGopls() : goplsPath; }, goplsOptions(chosen));
    documentSync->editorBusy = [] { return goCommandRunning; };
    completionEngine = std::make_unique<goCompleter>(NppHost(hostData), *documentSync,
                                                     chosen.engine != CompletionEngine::kGocode,
                                                     chosen.engine != CompletionEngine::kGopls);
    languageFeatures = std::make_unique<LanguageFeatures>(NppHost(hostData), *documentSync, chosen.diagnosticsAtLineEnd,
                                                          chosen.highlightNames);
    codeEdits = std::make_unique<CodeEdits>(NppHost(hostData), *documentSync, outputWindow, kShowOutputCommandIndex);
    codeEdits->formatOnSave = chosen.formatOnSave;
    navigation = std::make_unique<Navigation>(NppHost(hostData), *documentSync, outputWindow, kShowOutputCommandIndex);
    // The server's diagnostics reach the features, then the quick fixes' context and the problems' list.
    auto toFeatures = std::move(documentSync->onServerNotification);
    documentSync->onServerNotification = [toFeatures](const IncomingMessage& message) {
        if (toFeatures) toFeatures(message);
        if (codeEdits) codeEdits->onServerNotification(message);
        if (navigation) navigation->onServerNotification(message);
    };
    auto stoppedToFeatures = std::move(documentSync->onServerStopped);
    documentSync->onServerStopped = [stoppedToFeatures] {
        if (stoppedToFeatures) stoppedToFeatures();
        if (navigation) navigation->serverStopped();
    };
}

// Kelto.ini saved in the editor: read again; what gopls is started with changed, it starts again.
void onFileSaved(intptr_t buffer) {
    if (!settingsStore) return;
    const std::wstring saved = NppHost(hostData).bufferPath(buffer);
    if (saved.empty() || lstrcmpiW(saved.c_str(), settingsStore->path().c_str()) != 0) return;
    const Settings before = settingsStore->values();
    loadSettings();
    if (languageFeatures) languageFeatures->setAtLineEnd(settings().diagnosticsAtLineEnd);
    if (languageFeatures) languageFeatures->setHighlightNames(settings().highlightNames);
    if (codeEdits) codeEdits->formatOnSave = settings().formatOnSave;
    if (!editorReady || !languageSettingsDiffer(before, settings())) return;
    startLanguageFeatures();  // the old gopls ends before the new one starts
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
    if (goCommandRunning || (debugSession && debugSession->active())) return;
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

// "go test coverage": the run's profile becomes the marks, its summary a line of the output window
// and the status bar.
class CoverageToMarks : public CoverageReceiver {
public:
    void received(const CoverageRun& run) override {
        if (!coverageMarks) return;
        const CoveragePlace place{run.target.directory, run.target.moduleRoot,
                                  run.target.mode == GoMode::kGopath ? run.target.tree : std::wstring()};
        const std::string summary = coverageMarks->show(run.profile, run.profileWritten, place);
        if (summary.empty()) return;
        outputWindow.appendLineOnce(utf8ToWide(summary));  // go test ends with it when the package passed
        NppHost(hostData).showStatus(utf8ToWide(summary));
    }
};

void goTestCoverage(const GoCommandContext& context) {
    CoverageToMarks toMarks;
    goTestCoverageCommand(context, toMarks);
}

void clearCoverageHandler() noexcept {
    if (goCommandRunning) return;
    try {
        if (coverageMarks) coverageMarks->clear();
    } catch (...) {
    }
}

template <void (*command)(goCompleter*, const NppData&)>
void completionHandler() noexcept {
    if (goCommandRunning) return;
    const PluginCall call;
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

void goToSymbolHandler() noexcept {
    if (goCommandRunning) return;
    try {
        goToSymbolCommand(languageFeatures.get(), hostData);
    } catch (...) {
    }
}

// The commands that change code through gopls: quiet while a go command runs, nothing without gopls.
template <void (CodeEdits::*command)()>
void codeEditHandler() noexcept {
    if (goCommandRunning) return;
    try {
        if (codeEdits && NppHost(hostData).isGoFile()) (codeEdits.get()->*command)();
    } catch (...) {
    }
}

// The navigation commands: quiet while a go command runs, nothing without gopls.
template <void (Navigation::*command)()>
void navigationHandler() noexcept {
    if (goCommandRunning) return;
    try {
        if (navigation && NppHost(hostData).isGoFile()) (navigation.get()->*command)();
    } catch (...) {
    }
}

// Where dlv.exe is: [debug] path, else GOBIN, bin of each GOPATH entry (GOPATH's default when it
// is not set), PATH; absolute folders only.
std::wstring locateDlv(std::wstring& lookedIn) {
    lookedIn = L"[debug] path, GOBIN, GOPATH\\bin and PATH";
    if (!settings().debugPath.empty()) return settings().debugPath;
    std::wstring folders = readEnvVar(L"GOBIN");
    std::wstring gopath = readEnvVar(L"GOPATH");
    if (gopath.empty()) gopath = readEnvVar(L"USERPROFILE") + L"\\go";
    for (const std::wstring& entry : splitText(gopath, L";")) {
        if (!entry.empty()) folders += L";" + entry + L"\\bin";
    }
    folders += L";" + readEnvVar(L"PATH");
    std::wstring found;
    return findFileOnPathList(L"dlv.exe", folders, found) ? found : std::wstring();
}

// The -test.run pattern of the test function at the caret, in a _test.go file of the main view.
std::string testAtCaretPattern() {
    const NppHost host(hostData);
    if (host.mainViewBuffer() == 0 || !isGoTestFileName(host.currentFilePath())) return std::string();
    const intptr_t caret = host.mainViewCaret();
    const TestAtCaret test = findTestAtCaret(host.mainViewText(), caret < 0 ? 0 : static_cast<size_t>(caret));
    return test.kind == TestKind::kTest ? testPattern(test) : std::string();
}

void makeDebugger() {
    debugSession.reset();  // before the breakpoints it stands on (setInfo may come twice)
    breakpoints = std::make_unique<Breakpoints>(NppHost(hostData));
    DebugSetup setup;
    setup.locateAdapter = locateDlv;
    setup.testAtCaret = testAtCaretPattern;
    setup.buildFlags = [] { return wideToUtf8(goFlagsText(settings().goFlags)); };
    setup.environment = [] { return settings().environment; };
    setup.goCommandRunning = [] { return goCommandRunning; };
    wchar_t directory[kHostPathUnits] = {};
    NppHost(hostData).sendToHost(NPPM_GETPLUGINSCONFIGDIR, kHostPathUnits, reinterpret_cast<LPARAM>(directory));
    directory[kHostPathUnits - 1] = L'\0';
    if (directory[0] != L'\0') setup.logPath = std::wstring(directory) + L"\\Kelto-dlv.log";
    debugSession = std::make_unique<DebugSession>(NppHost(hostData), *breakpoints, outputWindow, kShowOutputCommandIndex,
                                                  std::move(setup), &debugWindow, kDebugCommandIndex);
    breakpoints->onChanged = [](const std::wstring& path) {
        if (debugSession) debugSession->breakpointsChanged(path);
    };
}

// The debugger's commands: quiet while a go command runs.
template <void (DebugSession::*command)()>
void debugHandler() noexcept {
    if (goCommandRunning) return;
    const PluginCall call;  // the saves before a session are the plugin's own: they format nothing
    try {
        if (debugSession) (debugSession.get()->*command)();
    } catch (...) {
    }
}

void toggleBreakpointHandler() noexcept {
    if (goCommandRunning) return;
    try {
        if (breakpoints) breakpoints->toggleAtCaret();
    } catch (...) {
    }
}

// Opens Kelto.ini in the editor, writing it first, with every key commented out, when there is none.
void settingsHandler() noexcept {
    if (goCommandRunning) return;
    try {
        if (!settingsStore || !settingsStore->createIfAbsent()) {
            showConfigurationError();
            return;
        }
        NppHost(hostData).sendToHost(NPPM_DOOPEN, 0, reinterpret_cast<LPARAM>(settingsStore->path().c_str()));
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
    commandTable.setCommand(kGoTestFunctionCommandIndex, L"go test function", goHandler<goTestFunctionCommand>, false, 0, 0);
    commandTable.setCommand(kGoTestCoverageCommandIndex, L"go test coverage", goHandler<goTestCoverage>, false, 0, 0);
    commandTable.setCommand(kClearCoverageCommandIndex, L"clear coverage", clearCoverageHandler, false, 0, 0);
    commandTable.setCommand(kGoVetCommandIndex, L"go vet", goHandler<goVetCommand>, false, 0, 0);
    commandTable.setCommand(kGoBuildCommandIndex, L"go build", goHandler<goBuildCommand>, false, 0, 0);
    commandTable.setCommand(kGoModTidyCommandIndex, L"go mod tidy", goHandler<goModTidyCommand>, false, 0, 0);
    commandTable.setCommand(kSettingsCommandIndex, L"settings", settingsHandler, false, 0, 0);
    commandTable.setCommand(kFormatFileCommandIndex, L"format file", codeEditHandler<&CodeEdits::formatFile>, false, 0, 0);
    commandTable.setCommand(kRenameSymbolCommandIndex, L"rename symbol", codeEditHandler<&CodeEdits::renameSymbol>, false, 0, 0);
    commandTable.setCommand(kQuickFixCommandIndex, L"quick fix", codeEditHandler<&CodeEdits::quickFix>, false, 0, 0);
    commandTable.setCommand(kFindReferencesCommandIndex, L"find references", codeEditHandler<&CodeEdits::findReferences>, false, 0, 0);
    constexpr unsigned char ctrl = CommandTable::kCtrl, shift = CommandTable::kShift;
    commandTable.setCommand(kToggleBreakpointCommandIndex, L"toggle breakpoint", toggleBreakpointHandler, false, VK_F9, 0);
    commandTable.setCommand(kDebugCommandIndex, L"debug", debugHandler<&DebugSession::debugOrContinue>, false, VK_F6, 0);
    commandTable.setCommand(kStopDebuggingCommandIndex, L"stop debugging", debugHandler<&DebugSession::stopDebugging>, false, VK_F6, shift);
    commandTable.setCommand(kStepOverCommandIndex, L"step over", debugHandler<&DebugSession::stepOver>, false, VK_F10, ctrl);
    commandTable.setCommand(kStepIntoCommandIndex, L"step into", debugHandler<&DebugSession::stepInto>, false, VK_F11, ctrl);
    commandTable.setCommand(kStepOutCommandIndex, L"step out", debugHandler<&DebugSession::stepOut>, false, VK_F11, ctrl | shift);
    commandTable.setCommand(kPauseCommandIndex, L"pause", debugHandler<&DebugSession::pause>, false, 0, 0);
    commandTable.setCommand(kRunToCursorCommandIndex, L"run to cursor", debugHandler<&DebugSession::runToCursor>, false, VK_F9, ctrl);
    commandTable.setCommand(kGoToSymbolCommandIndex, L"go to symbol", goToSymbolHandler, false, 0, 0);
    commandTable.setCommand(kGoToImplementationCommandIndex, L"go to implementation",
                            navigationHandler<&Navigation::goToImplementation>, false, 0, 0);
    commandTable.setCommand(kGoToTypeDefinitionCommandIndex, L"go to type definition",
                            navigationHandler<&Navigation::goToTypeDefinition>, false, 0, 0);
    commandTable.setCommand(kShowCallersCommandIndex, L"show callers", navigationHandler<&Navigation::showCallers>, false, 0, 0);
    commandTable.setCommand(kShowCalleesCommandIndex, L"show callees", navigationHandler<&Navigation::showCallees>, false, 0, 0);
    commandTable.setCommand(kListProblemsCommandIndex, L"list problems", navigationHandler<&Navigation::listProblems>, false, 0, 0);
}

void onSetInfo(const NppData& data) {
    hostData = data;
    // The menu first: nothing that can fail below may leave the editor a table of null handlers.
    fillCommandTable();
    coverageMarks = std::make_unique<CoverageMarks>(NppHost(hostData));
    std::wstring path;
    if (!NppHost(hostData).settingsFilePath(path)) showConfigurationError();
    settingsStore = std::make_unique<PluginSettings>(path);
    loadSettings();
    makeDebugger();
    if (settings().goPath.empty()) discoverToolchainOnce();
}


void onNotification(SCNotification* notification) {
    if (notification == nullptr) return;
    // While a go command runs, the editor's thread dispatches messages in its wait: nothing of the
    // plugin starts again from a notification (shutdown, which must be seen, aside).
    if (goCommandRunning && notification->nmhdr.code != NPPN_SHUTDOWN) {
        const UINT code = notification->nmhdr.code;
        if (code == NPPN_BUFFERACTIVATED || code == NPPN_FILEBEFORECLOSE || code == NPPN_FILECLOSED ||
            code == NPPN_FILERENAMED || code == NPPN_GLOBALMODIFIED) {
            SCNotification copy = {};  // the header is what these carry
            copy.nmhdr = notification->nmhdr;
            heldNotifications.push_back(copy);
        }
        return;
    }
    if (coverageMarks) coverageMarks->onNotification(*notification);
    if (breakpoints) breakpoints->onNotification(*notification);
    // The sync first, so that every feature sees the documents as gopls has them; then the
    // language features: a keystroke closes their tip before completion shows its own.
    if (documentSync) documentSync->onNotification(*notification);
    const bool ownSave = notification->nmhdr.code == NPPN_FILEBEFORESAVE && pluginCallDepth > 0;
    const PluginCall call;
    if (codeEdits && !ownSave) codeEdits->onNotification(*notification);
    if (navigation) navigation->onNotification(*notification);
    // While a session is stopped the mouse resting on a name shows its value, not its documentation.
    const bool valueShown = debugSession && notification->nmhdr.code == SCN_DWELLSTART &&
                            notification->nmhdr.hwndFrom == hostData.mainView && debugSession->hoverAt(notification->position);
    if (debugSession && notification->nmhdr.code == SCN_DWELLEND) debugSession->hoverEnded();
    if (languageFeatures && !valueShown) languageFeatures->onNotification(*notification);
    if (completionEngine && completionEngine->handleNotification(*notification)) return;
    if (languageFeatures) languageFeatures->afterCompletion();
    switch (notification->nmhdr.code) {
    case NPPN_READY:
        editorReady = true;
        startLanguageFeatures();
        break;
    case NPPN_FILESAVED:
        onFileSaved(static_cast<intptr_t>(notification->nmhdr.idFrom));
        break;
    case NPPN_SHUTDOWN:
        editorReady = false;
        debugSession.reset();  // dlv and the program it debugs end with the editor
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
    debugSession.reset();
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
            debugWindow.init(module, nullptr);
        } else if (reason == DLL_PROCESS_DETACH && reserved != nullptr) {
            // The process is ending and holds the loader lock: its windows and other threads are
            // going with it, so nothing is messaged, destroyed or waited for.
            outputWindow.abandon();
            debugWindow.abandon();
            codeEdits.release();  // deliberately not destroyed
            navigation.release();
            debugSession.release();
            languageFeatures.release();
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
