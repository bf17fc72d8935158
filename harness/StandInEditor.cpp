#include "StandInEditor.h"

#include "TestFiles.h"

#include <shlwapi.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <iterator>

namespace {

constexpr wchar_t kMainClass[] = L"KeltoStandInEditor";
constexpr wchar_t kViewClass[] = L"KeltoStandInView";
constexpr int kOutputEditId = 2501;

// The editor's unbounded "copy every open file's name" message, which the plugin must not use.
constexpr UINT kGetOpenFileNames = 2032;
// What the editor posts itself when the application is activated again: check the open files.
constexpr UINT kCheckFilesPosted = WM_APP + 0x3A1;
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";

bool isActionMessage(UINT message) {
    switch (message) {
    case NPPM_SAVEALLFILES: case NPPM_SAVECURRENTFILE: case NPPM_SAVEFILE: case NPPM_SWITCHTOFILE: case NPPM_RELOADFILE:
    case NPPM_MODELESSDIALOG: case NPPM_DMMREGASDCKDLG: case NPPM_DMMSHOW: case NPPM_DMMHIDE:
    case SCI_AUTOCSETSEPARATOR: case SCI_AUTOCSHOW: case SCI_CALLTIPCANCEL: case SCI_CALLTIPSHOW:
    case NPPM_DOOPEN: case SCI_GOTOPOS: case SCI_ENSUREVISIBLE: case SCI_SCROLLCARET:
    case SCI_CALLTIPSETHLT:
    case NPPM_ALLOCATEINDICATOR: case SCI_INDICATORFILLRANGE: case SCI_INDICATORCLEARRANGE:
    case NPPM_SETSTATUSBAR: case SCI_EOLANNOTATIONSETTEXT: case SCI_EOLANNOTATIONCLEARALL:
    case NPPM_MAKECURRENTBUFFERDIRTY: case NPPM_MENUCOMMAND: case SCI_BEGINUNDOACTION: case SCI_ENDUNDOACTION:
    case SCI_SETTARGETRANGE: case SCI_REPLACETARGET: case SCI_REPLACETARGETMINIMAL: case SCI_SETFIRSTVISIBLELINE:
    case SCI_UNDO: case SCI_MARKERADD: case SCI_MARKERDELETE: case SCI_MARKERDELETEHANDLE: case SCI_GOTOLINE:
        return true;  // (NPPM_ALLOCATEMARKER has SCI_AUTOCSETSEPARATOR's number: logged as that)
    default:
        return false;
    }
}

void registerClasses() {
    static bool done = false;
    if (done) return;
    done = true;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kMainClass;
    wc.lpfnWndProc = DefWindowProcW;
    RegisterClassExW(&wc);
    wc.lpszClassName = kViewClass;
    RegisterClassExW(&wc);
}

void copyText(wchar_t* buffer, size_t units, const std::wstring& text) {
    if (buffer == nullptr || units == 0) return;
    const size_t n = std::min(units - 1, text.size());
    std::copy_n(text.data(), n, buffer);
    buffer[n] = L'\0';
}

// A position after a change of the text moves with the text; one inside removed bytes goes to their
// start; one before the change, or at its start, stays.
size_t movedPosition(size_t position, size_t start, size_t removed, size_t inserted) {
    if (position <= start) return position;
    if (position < start + removed) return start;
    return position - removed + inserted;
}

size_t lineStart(const std::string& text, intptr_t line) {
    size_t start = 0;
    for (intptr_t i = 0; i < line; ++i) {
        const size_t newline = text.find('\n', start);
        if (newline == std::string::npos) break;
        start = newline + 1;
    }
    return start;
}

intptr_t lineOf(const std::string& text, size_t position) {
    position = std::min(position, text.size());
    return static_cast<intptr_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(position), '\n'));
}

std::atomic<int> faultsSeen{0};

LONG CALLBACK countAccessViolations(EXCEPTION_POINTERS* info) {
    if (info != nullptr && info->ExceptionRecord != nullptr && info->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION) {
        ++faultsSeen;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

uint64_t fileWriteTime(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

bool setFileWriteTime(const std::wstring& path, uint64_t time) {
    const HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    FILETIME written = {static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
    const bool set = SetFileTime(file, nullptr, nullptr, &written) != FALSE;
    CloseHandle(file);
    return set;
}

StandInEditor::StandInEditor() {
    static const PVOID watcher = AddVectoredExceptionHandler(1, &countAccessViolations);  // one for the process
    (void)watcher;
    faultsAtStart_ = faultsSeen;
    registerClasses();
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    mainWindow = CreateWindowExW(0, kMainClass, L"Stand-in editor", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr,
                                 nullptr, instance, nullptr);
    mainView = CreateWindowExW(0, kViewClass, L"main view", WS_CHILD | WS_VISIBLE, 0, 0, 400, 600, mainWindow,
                               nullptr, instance, nullptr);
    secondView = CreateWindowExW(0, kViewClass, L"second view", WS_CHILD | WS_VISIBLE, 400, 0, 400, 600,
                                 mainWindow, nullptr, instance, nullptr);
    for (HWND window : {mainWindow, mainView, secondView}) {
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    directPointers_[0] = {this, mainView};
    directPointers_[1] = {this, secondView};
    SetWindowLongPtrW(mainWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&StandInEditor::mainProc));
    SetWindowLongPtrW(mainView, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&StandInEditor::viewProc));
    SetWindowLongPtrW(secondView, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&StandInEditor::viewProc));
    configDirectory = makeTempDirectory(L"config") + L"\\plugins\\Config";
}

int StandInEditor::accessViolations() const { return faultsSeen - faultsAtStart_; }

StandInEditor::~StandInEditor() {
    if (module_ != nullptr) unload();
    for (HWND window : {secondView, mainView, mainWindow}) {
        if (window != nullptr) {
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            DestroyWindow(window);
        }
    }
    for (auto it = tempDirectories_.rbegin(); it != tempDirectories_.rend(); ++it) removeDirectoryTree(*it);
}

std::wstring StandInEditor::makeTempDirectory(const std::wstring& hint) {
    std::wstring dir = makeTemporaryDirectory(hint);
    if (!dir.empty()) tempDirectories_.push_back(dir);
    return dir;
}

int StandInEditor::addDocument(const std::wstring& path, const std::string& text, intptr_t caret, int view) {
    StandInDocument document;
    document.path = path;
    document.text = text;
    document.view = view;
    document.bufferId = static_cast<LRESULT>(0x1000 + documents_.size() * 0x10);
    document.diskBytes = readFileBytes(path);
    document.recordedWriteTime = fileWriteTime(path);
    document.eolMode = text.find("\r\n") != std::string::npos ? SC_EOL_CRLF : SC_EOL_LF;
    document.caret = caret < 0 ? static_cast<intptr_t>(text.size()) : caret;
    documents_.push_back(document);
    setCurrent(static_cast<int>(documents_.size()) - 1);
    return current_;
}

int StandInEditor::addUntitledDocument(const std::wstring& tabName, const std::string& text) {
    const int index = addDocument(tabName, text);
    documents_[static_cast<size_t>(index)].untitled = true;
    documents_[static_cast<size_t>(index)].modified = !text.empty();
    return index;
}

void StandInEditor::setCurrent(int index) {
    current_ = index;
    if (index >= 0) shown_[documents_[static_cast<size_t>(index)].view == 1 ? 1 : 0] = index;
}

int StandInEditor::findDocument(const std::wstring& path) const {
    for (size_t i = 0; i < documents_.size(); ++i) {
        if (!documents_[i].closed && documents_[i].path == path) return static_cast<int>(i);
    }
    return -1;
}

int StandInEditor::viewDocument(HWND view) const {
    const int shown = shown_[view == secondView ? 1 : 0];
    return shown >= 0 && !documents_[static_cast<size_t>(shown)].closed ? shown : current_;
}

void StandInEditor::notifyActivated() {
    if (module_ == nullptr || beNotified_ == nullptr || current_ < 0) return;
    notify(NPPN_BUFFERACTIVATED, mainWindow, 0, static_cast<UINT_PTR>(current().bufferId));
}

void StandInEditor::saveDocument(size_t index) {
    const StandInDocument& asked = documents_[index];
    if (asked.closed || asked.untitled || !asked.modified) return;  // a never-saved tab would ask for a name
    if (asked.saveFails) return;                    // read-only or locked: it stays modified
    // Right before the write: what a plugin changes in the document now is what is written. The
    // plugin may open files meanwhile, which moves the documents: it is found again by its buffer.
    const LRESULT bufferId = asked.bufferId;
    ++beforeSaveNotifications;
    if (module_ != nullptr && beNotified_ != nullptr) notify(NPPN_FILEBEFORESAVE, mainWindow, 0, static_cast<UINT_PTR>(bufferId));
    auto found = std::find_if(documents_.begin(), documents_.end(),
                              [bufferId](const StandInDocument& document) { return !document.closed && document.bufferId == bufferId; });
    if (found == documents_.end()) return;  // closed during the notification
    StandInDocument& document = *found;
    const std::string bytes = (document.encoding == 1 ? std::string(kUtf8Mark) : std::string()) + document.text;
    writeFileBytes(document.path, bytes);
    document.diskBytes = bytes;
    document.recordedWriteTime = fileWriteTime(document.path);
    document.modified = false;
}

const StandInDocument* StandInEditor::findBuffer(LRESULT bufferId) const {
    for (const StandInDocument& document : documents_) {
        if (!document.closed && document.bufferId == bufferId) return &document;
    }
    return nullptr;
}

void StandInEditor::askReloadIfChanged(const StandInDocument& document) {
    if (document.untitled) return;
    const DWORD attributes = GetFileAttributesW(document.path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    // Only the last-write time is compared with the record, as the editor does.
    if (fileWriteTime(document.path) > document.recordedWriteTime) reloadQuestions.push_back(document.path);
}

void StandInEditor::activateApp() { SendMessageW(mainWindow, WM_ACTIVATEAPP, TRUE, 0); }

void StandInEditor::closeRequested() {
    ++closeRequests;
    if (module_ != nullptr) shutdown();
    DestroyWindow(mainWindow);  // the views with it; WM_DESTROY posts WM_QUIT
}

StandInEditor::ModelSpan::ModelSpan(StandInEditor& editor) : editor(editor) {
    if (editor.modelSpanDepth_++ == 0) QueryPerformanceCounter(&editor.modelSpanStarted_);
}

StandInEditor::ModelSpan::~ModelSpan() {
    if (--editor.modelSpanDepth_ != 0) return;
    LARGE_INTEGER ended = {}, frequency = {};
    QueryPerformanceCounter(&ended);
    QueryPerformanceFrequency(&frequency);
    editor.textModelSeconds += static_cast<double>(ended.QuadPart - editor.modelSpanStarted_.QuadPart) /
                               static_cast<double>(frequency.QuadPart);
}

void StandInEditor::change(size_t position, size_t removeLength, const std::string& insert) {
    StandInDocument& document = current();
    position = std::min(position, document.text.size());
    removeLength = std::min(removeLength, document.text.size() - position);
    if (removeLength == 0 && insert.empty()) return;
    std::string removedText;
    {
        const ModelSpan span(*this);
        removedText = document.text.substr(position, removeLength);
        if (keepUndo && (undoActionDepth_ == 0 || !undoActionHasStep_)) {
            document.undoHistory.push_back(document.text);
            undoActionHasStep_ = undoActionDepth_ > 0;
        }
        const size_t caret = std::min(static_cast<size_t>(std::max<intptr_t>(document.caret, 0)), document.text.size());
        const size_t topStart = lineStart(document.text, document.firstVisibleLine);
        markersBeforeDeletion(document, position, removeLength);
        markersBeforeInsertion(document, position, insert);  // the bytes before position stay as they are
        document.text.replace(position, removeLength, insert);  // the tail moves once
        if (removeLength > 0) deleteIndicatorSpace(document, position, removeLength);
        if (!insert.empty()) insertIndicatorSpace(document, position, insert.size());
        document.caret = static_cast<intptr_t>(movedPosition(caret, position, removeLength, insert.size()));
        document.firstVisibleLine = lineOf(document.text, movedPosition(topStart, position, removeLength, insert.size()));
        document.modified = true;
    }
    // What the notifications reach (the plugin) is not the stand-in's own work.
    if (removeLength > 0) notifyModified(SC_MOD_DELETETEXT, position, removeLength, removedText.data(), editedView_);
    if (!insert.empty()) notifyModified(SC_MOD_INSERTTEXT, position, insert.size(), insert.data(), editedView_);
}

void StandInEditor::replaceTarget(UINT message, const std::string& replacement) {
    const std::string& text = current().text;
    size_t first = 0, last = 0, keepStart = 0, keepEnd = 0;
    std::string piece;
    {
        const ModelSpan span(*this);
        first = std::min(static_cast<size_t>(std::max<intptr_t>(targetStart_, 0)), text.size());
        last = std::max(first, std::min(static_cast<size_t>(std::max<intptr_t>(targetEnd_, 0)), text.size()));
        if (message == SCI_REPLACETARGETMINIMAL) {
            // The unchanged start and end of the target are kept: only what differs is replaced.
            const size_t most = std::min(last - first, replacement.size());
            while (keepStart < most && text[first + keepStart] == replacement[keepStart]) ++keepStart;
            while (keepEnd < most - keepStart &&
                   text[last - 1 - keepEnd] == replacement[replacement.size() - 1 - keepEnd]) ++keepEnd;
            piece = replacement.substr(keepStart, replacement.size() - keepStart - keepEnd);
        }
    }
    if (message == SCI_REPLACETARGETMINIMAL) {
        change(first + keepStart, last - first - keepStart - keepEnd, piece);
        targetStart_ = static_cast<intptr_t>(first);
    } else {
        // Removed whole, then inserted: the caret inside goes to the target's start.
        change(first, last - first, std::string());
        change(first, 0, replacement);
    }
    targetEnd_ = static_cast<intptr_t>(first + replacement.size());
}

void StandInEditor::toUnixLineEnds() {
    // As the editor's own command: every CR LF and lone CR becomes LF, the mode LF; one step.
    StandInDocument& document = current();
    const int depth = undoActionDepth_;
    undoActionDepth_ = depth + 1;
    if (depth == 0) undoActionHasStep_ = false;
    for (size_t at = document.text.size(); at-- > 0;) {
        if (document.text[at] != '\r') continue;
        const bool pair = at + 1 < document.text.size() && document.text[at + 1] == '\n';
        change(at, 1, pair ? std::string() : std::string("\n"));
    }
    undoActionDepth_ = depth;
    if (document.eolMode != SC_EOL_LF) document.modified = true;
    document.eolMode = SC_EOL_LF;
}

int StandInEditor::count(UINT message) const {
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const LoggedMessage& m) { return m.message == message; }));
}

int StandInEditor::lastIndex(UINT message) const {
    for (size_t i = log.size(); i-- > 0;) {
        if (log[i].message == message) return static_cast<int>(i);
    }
    return -1;
}

std::vector<LoggedMessage> StandInEditor::messages(UINT message) const {
    std::vector<LoggedMessage> found;
    std::copy_if(log.begin(), log.end(), std::back_inserter(found), [&](const LoggedMessage& m) { return m.message == message; });
    return found;
}

HWND StandInEditor::outputWindowHandle() const {
    for (const HWND window : dockedWindows_) {
        if (IsWindow(window) && GetDlgItem(window, kOutputEditId) != nullptr) return window;
    }
    return nullptr;
}

bool StandInEditor::outputShown() const {
    const HWND output = outputWindowHandle();
    int shown = -1, hidden = -1;
    for (size_t i = 0; i < log.size(); ++i) {
        const LoggedMessage& entry = log[i];
        if (entry.toView || (output != nullptr && reinterpret_cast<HWND>(entry.lParam) != output)) continue;
        if (entry.message == NPPM_DMMSHOW) shown = static_cast<int>(i);
        if (entry.message == NPPM_DMMHIDE) hidden = static_cast<int>(i);
    }
    return shown > hidden;
}

std::wstring StandInEditor::outputText() const {
    const HWND output = outputWindowHandle();
    if (output == nullptr) return std::wstring();
    HWND edit = GetDlgItem(output, kOutputEditId);
    if (edit == nullptr) return std::wstring();
    const int length = GetWindowTextLengthW(edit);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(edit, text.data(), length + 1);
    text.resize(static_cast<size_t>(copied));
    return text;
}

LRESULT CALLBACK StandInEditor::mainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* editor = reinterpret_cast<StandInEditor*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (editor != nullptr && message >= WM_USER) return editor->onHostMessage(message, wParam, lParam);
    // One of its own windows active again (a plugin's window closed): no check of the files.
    if (editor != nullptr && message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE) ++editor->activations;
    // The application active again: the check of the files is posted, and runs from the loop.
    if (editor != nullptr && message == WM_ACTIVATEAPP && wParam != FALSE) PostMessageW(window, kCheckFilesPosted, 0, 0);
    if (editor != nullptr && message == WM_CLOSE) {
        editor->closeRequested();
        return 0;
    }
    if (editor != nullptr && message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK StandInEditor::viewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* editor = reinterpret_cast<StandInEditor*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (editor != nullptr && message >= WM_USER) return editor->onViewMessage(window, message, wParam, lParam);
    if (editor != nullptr && message == WM_SETFOCUS) editor->focusedView = window;
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT StandInEditor::onHostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (onHostMessageHook) onHostMessageHook(message, wParam, lParam);
    received[message]++;
    LoggedMessage entry;
    entry.message = message;
    entry.wParam = wParam;
    entry.lParam = lParam;
    entry.target = mainWindow;
    LRESULT result = 0;
    switch (message) {
    case kCheckFilesPosted:
        // Active again, the editor looks at every open file on disk and asks "Reload?" for each
        // one that is newer than its record.
        for (const StandInDocument& document : documents_) askReloadIfChanged(document);
        break;
    case NPPM_MAKECURRENTBUFFERDIRTY:
        if (current_ >= 0) current().modified = true;
        result = TRUE;
        break;
    case NPPM_MENUCOMMAND:
        if (lParam == IDM_FORMAT_TOUNIX && current_ >= 0) toUnixLineEnds();
        result = TRUE;
        break;
    case NPPM_GETEXTPART: {
        std::wstring extension;
        if (current_ >= 0 && !current().untitled) extension = PathFindExtensionW(current().path.c_str());
        copyText(reinterpret_cast<wchar_t*>(lParam), MAX_PATH, extension);
        result = TRUE;
        break;
    }
    case NPPM_GETFULLCURRENTPATH: {
        const std::wstring path = current_ >= 0 ? current().path : std::wstring();
        if (refusePathsFrom > 0 && path.size() >= refusePathsFrom) break;  // FALSE, nothing copied
        copyText(reinterpret_cast<wchar_t*>(lParam), wParam, path);
        result = TRUE;
        break;
    }
    case NPPM_GETPLUGINSCONFIGDIR:
        copyText(reinterpret_cast<wchar_t*>(lParam), wParam, configDirectory);
        result = TRUE;
        break;
    case NPPM_SAVEALLFILES:
        for (size_t i = 0; i < documents_.size(); ++i) saveDocument(i);
        result = TRUE;
        break;
    case NPPM_SAVEFILE: {
        entry.text = reinterpret_cast<const wchar_t*>(lParam);
        const int index = findDocument(entry.text);
        if (index >= 0) saveDocument(static_cast<size_t>(index));
        result = index >= 0;
        break;
    }
    case NPPM_GETCURRENTVIEW:
        result = current_ >= 0 ? current().view : 0;
        break;
    case NPPM_GETCURRENTBUFFERID:
        result = current_ >= 0 ? current().bufferId : 0;
        break;
    case NPPM_GETBUFFERENCODING: {
        const StandInDocument* document = findBuffer(static_cast<LRESULT>(wParam));
        result = document != nullptr ? document->encoding : -1;
        break;
    }
    case NPPM_GETBUFFERIDFROMPOS: {
        result = 0;
        int seen = 0;
        for (const StandInDocument& document : documents_) {
            if (document.closed || (document.view != static_cast<int>(lParam) && !document.cloned)) continue;
            if (seen++ == static_cast<int>(wParam)) {
                if (bufferIdsLimit < 0 || static_cast<int>(wParam) < bufferIdsLimit) result = document.bufferId;
                break;
            }
        }
        break;
    }
    case NPPM_GETCURRENTDOCINDEX: {
        // The index, among the view's tabs, of the document it shows; -1 when it shows none.
        result = -1;
        const int view = lParam == 1 ? 1 : 0;
        const int shown = shown_[view];
        if (shown < 0 || documents_[static_cast<size_t>(shown)].closed) break;
        int position = 0;
        for (size_t i = 0; i < documents_.size(); ++i) {
            const StandInDocument& document = documents_[i];
            if (document.closed || (document.view != view && !document.cloned)) continue;
            if (static_cast<int>(i) == shown) {
                result = position;
                break;
            }
            ++position;
        }
        break;
    }
    case NPPM_GETPOSFROMBUFFERID: {
        // -1 for a buffer in no view; else the view in bit 30 and the index in that view's tabs,
        // the view named in lParam looked in first.
        result = -1;
        const StandInDocument* wanted = findBuffer(static_cast<LRESULT>(wParam));
        if (wanted == nullptr) break;
        for (int pass = 0; pass < 2 && result < 0; ++pass) {
            const int view = pass == 0 ? (lParam == 1 ? 1 : 0) : (lParam == 1 ? 0 : 1);
            int position = 0;
            for (const StandInDocument& document : documents_) {
                if (document.closed || (document.view != view && !document.cloned)) continue;
                if (&document == wanted) {
                    result = (static_cast<LRESULT>(view) << 30) | position;
                    break;
                }
                ++position;
            }
        }
        break;
    }
    case NPPM_GETFULLPATHFROMBUFFERID: {
        // As the editor does: the length without the NUL; with a buffer, the whole name and a NUL,
        // however long, into whatever the plugin handed over.
        const StandInDocument* document = findBuffer(static_cast<LRESULT>(wParam));
        if (document == nullptr) {
            result = -1;
            break;
        }
        result = static_cast<LRESULT>(document->path.size());
        if (lParam == 0) {
            lengthAsked_ = document->bufferId;
            break;
        }
        if (lengthAsked_ != document->bufferId) ++unboundedNameCopies;
        lengthAsked_ = 0;
        auto* buffer = reinterpret_cast<wchar_t*>(lParam);
        std::copy(document->path.begin(), document->path.end(), buffer);
        buffer[document->path.size()] = L'\0';
        break;
    }
    case NPPM_SAVECURRENTFILE:
        if (current_ >= 0) saveDocument(static_cast<size_t>(current_));
        result = TRUE;
        break;
    case NPPM_SWITCHTOFILE: {
        entry.text = reinterpret_cast<const wchar_t*>(lParam);
        const int index = findDocument(entry.text);
        if (index >= 0) {
            setCurrent(index);
            // Coming back to a document, the editor checks its file on disk and asks "Reload?"
            // when it changed since it was loaded or saved; the plugins hear of it before the
            // message returns.
            askReloadIfChanged(current());
            notifyActivated();
        }
        result = index >= 0;
        break;
    }
    case NPPM_DOOPEN: {
        // An open document is switched to (and its file checked, as on any switch); else the file
        // is read from disk into a new document.
        entry.text = reinterpret_cast<const wchar_t*>(lParam);
        int index = -1;
        for (size_t i = 0; i < documents_.size(); ++i) {
            if (!documents_[i].untitled && !documents_[i].closed && lstrcmpiW(documents_[i].path.c_str(), entry.text.c_str()) == 0)
                index = static_cast<int>(i);
        }
        const DWORD attributes = GetFileAttributesW(entry.text.c_str());
        if (index >= 0) {
            setCurrent(index);
            askReloadIfChanged(current());
        } else if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            index = addDocument(entry.text, readFileBytes(entry.text), 0);
        } else {
            // A missing file in a folder that exists: the editor asks "... doesn't exist. Create it?".
            std::wstring folder = entry.text;
            const size_t cut = folder.find_last_of(L'\\');
            folder = cut == std::wstring::npos ? std::wstring() : folder.substr(0, cut);
            const DWORD folderAttributes = GetFileAttributesW(folder.c_str());
            if (!folder.empty() && folderAttributes != INVALID_FILE_ATTRIBUTES && (folderAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                createQuestions.push_back(entry.text);
                if (answerCreate && writeFileBytes(entry.text, std::string())) index = addDocument(entry.text, std::string(), 0);
            }
        }
        if (index >= 0) notifyActivated();
        result = index >= 0;
        break;
    }
    case NPPM_GETNBOPENFILES: {
        // lParam 0 counts both views, 1 the main view, 2 the second view.
        size_t n = 0;
        for (const StandInDocument& document : documents_) {
            if (document.closed) continue;
            if (lParam == 0) n += document.cloned ? 2 : 1;  // a clone is a tab in each view
            else if (document.view == static_cast<int>(lParam) - 1 || document.cloned) ++n;
        }
        result = static_cast<LRESULT>(n);
        break;
    }
    case kGetOpenFileNames:
        // Unbounded in the editor: every name is copied whole into a slot of unknown size.
        ++unboundedNameCopies;
        break;
    case NPPM_RELOADFILE: {
        entry.text = reinterpret_cast<const wchar_t*>(lParam);
        const int index = findDocument(entry.text);
        if (index >= 0) {
            // The text is read again, the history emptied; the record of the file's time stays as
            // it was, and the reload activates the document, which looks at the file and asks.
            StandInDocument& document = documents_[static_cast<size_t>(index)];
            document.diskBytes = readFileBytes(document.path);
            document.text = document.diskBytes;
            if (document.encoding == 1 && document.text.rfind(kUtf8Mark, 0) == 0) document.text.erase(0, 3);
            document.modified = false;
            document.undoHistory.clear();
            if (document.caret > static_cast<intptr_t>(document.text.size()))
                document.caret = static_cast<intptr_t>(document.text.size());
            setCurrent(index);
            askReloadIfChanged(document);
        }
        result = index >= 0;
        break;
    }
    case NPPM_DMMREGASDCKDLG: {
        const auto* record = reinterpret_cast<const tTbData*>(lParam);
        if (record != nullptr) {
            entry.dock.client = record->hClient;
            entry.dock.name = record->pszName != nullptr ? record->pszName : L"";
            entry.dock.dlgID = record->dlgID;
            entry.dock.mask = record->uMask;
            entry.dock.iconTab = record->hIconTab;
            entry.dock.addInfo = record->pszAddInfo;
            entry.dock.floatRect = record->rcFloat;
            entry.dock.prevCont = record->iPrevCont;
            entry.dock.moduleName = record->pszModuleName != nullptr ? record->pszModuleName : L"";
            docked_ = record->hClient;
            dockedWindows_.push_back(record->hClient);
        }
        break;
    }
    case NPPM_DMMSHOW:
        ShowWindow(reinterpret_cast<HWND>(lParam), SW_SHOWNA);
        break;
    case NPPM_DMMHIDE:
        ShowWindow(reinterpret_cast<HWND>(lParam), SW_HIDE);
        break;
    case NPPM_MODELESSDIALOG:
        result = lParam;
        break;
    case NPPM_SETSTATUSBAR:
        entry.text = lParam != 0 ? reinterpret_cast<const wchar_t*>(lParam) : L"";
        statusFields[wParam] = entry.text;
        result = TRUE;
        break;
    case NPPM_ALLOCATEMARKER: {
        if (allocatableMarkersFrom <= 0 || lParam == 0 || wParam == 0) break;  // FALSE
        if (nextMarker_ < allocatableMarkersFrom) nextMarker_ = allocatableMarkersFrom;
        if (nextMarker_ + static_cast<int>(wParam) > 25) break;  // the editor keeps 25 and up for its folding
        *reinterpret_cast<int*>(lParam) = nextMarker_;
        nextMarker_ += static_cast<int>(wParam);
        result = TRUE;
        break;
    }
    case NPPM_ALLOCATEINDICATOR: {
        if (allocatableIndicatorsFrom <= 0 || lParam == 0 || wParam == 0) break;  // FALSE
        if (nextAllocated_ < allocatableIndicatorsFrom) nextAllocated_ = allocatableIndicatorsFrom;
        if (nextAllocated_ + static_cast<int>(wParam) > 32) break;
        *reinterpret_cast<int*>(lParam) = nextAllocated_;
        nextAllocated_ += static_cast<int>(wParam);
        result = TRUE;
        break;
    }
    default:
        break;
    }
    if (isActionMessage(message)) log.push_back(entry);
    return result;
}

LRESULT __cdecl StandInEditor::directFunction(LRESULT pointer, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto* target = reinterpret_cast<const DirectPointer*>(pointer);
    StandInEditor* editor = target->editor;
    const bool outer = editor->directCall_;
    editor->directCall_ = true;
    const LRESULT result = editor->onViewMessage(target->view, message, wParam, lParam);
    editor->directCall_ = outer;
    return result;
}

LRESULT StandInEditor::onViewMessage(HWND view, UINT message, WPARAM wParam, LPARAM lParam) {
    received[message]++;
    LoggedMessage entry;
    entry.message = message;
    entry.wParam = wParam;
    entry.lParam = lParam;
    entry.toView = true;
    entry.direct = directCall_;
    directCall_ = false;  // what this message sends on is sent
    entry.target = view;
    LRESULT result = 0;
    onCompletionMessage(message, wParam, lParam, result);
    StandInDocument empty;
    const int shownIndex = viewDocument(view);
    StandInDocument& document = shownIndex >= 0 ? documents_[static_cast<size_t>(shownIndex)] : empty;
    const std::string& text = document.text;
    const size_t caret = std::min(static_cast<size_t>(std::max<intptr_t>(document.caret, 0)), text.size());
    switch (message) {
    case SCI_GETCURRENTPOS:
        result = static_cast<LRESULT>(caret);
        break;
    case SCI_GETSELECTIONSTART:  // no selection beyond the caret is modelled
    case SCI_GETSELECTIONEND:
        result = static_cast<LRESULT>(caret);
        break;
    case SCI_GETCURLINE: {
        // As the current editing component does: the length without the NUL; with a buffer it
        // copies at most wParam bytes, then a NUL, and answers the caret's index in the line.
        const size_t start = caret == 0 ? 0 : (text.rfind('\n', caret - 1) == std::string::npos ? 0 : text.rfind('\n', caret - 1) + 1);
        const size_t newline = text.find('\n', caret);
        const size_t end = newline == std::string::npos ? text.size() : newline + 1;
        const size_t length = end - start;
        if (lParam == 0) {
            result = static_cast<LRESULT>(length);
        } else {
            char* buffer = reinterpret_cast<char*>(lParam);
            const size_t n = std::min(length, static_cast<size_t>(wParam));
            std::memcpy(buffer, text.data() + start, n);
            buffer[n] = '\0';
            result = static_cast<LRESULT>(std::min(caret - start, n));
        }
        break;
    }
    case SCI_GETTEXTRANGE_OLD:
    case SCI_GETTEXTRANGEFULL: {
        // The editor's record on either message: a plugin that hands over a record with 32-bit
        // positions on a 64-bit build gets its pointer read from past the record's end.
        auto* range = reinterpret_cast<EditorTextRange*>(lParam);
        if (range == nullptr || range->lpstrText == nullptr) break;
        const size_t first = std::min(static_cast<size_t>(std::max<intptr_t>(range->cpMin, 0)), text.size());
        const size_t last = std::max(first, std::min(static_cast<size_t>(std::max<intptr_t>(range->cpMax, 0)), text.size()));
        std::memcpy(range->lpstrText, text.data() + first, last - first);
        range->lpstrText[last - first] = '\0';
        result = static_cast<LRESULT>(last - first);
        break;
    }
    case SCI_GETLENGTH:
        result = static_cast<LRESULT>(text.size());
        break;
    case SCI_GOTOPOS:
        document.caret = std::clamp(static_cast<intptr_t>(wParam), intptr_t{0}, static_cast<intptr_t>(text.size()));
        break;
    case SCI_LINEFROMPOSITION: {
        const size_t position = std::min(static_cast<size_t>(wParam), text.size());
        result = static_cast<LRESULT>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(position), '\n'));
        break;
    }
    case SCI_POSITIONFROMLINE:
    case SCI_GETLINE: {
        // As the editing component: -1 for a line past the last; SCI_GETLINE copies the line with
        // its line end and no NUL, and answers its length.
        size_t start = 0;
        for (WPARAM line = 0; line < wParam && start != std::string::npos; ++line) {
            start = text.find('\n', start);
            if (start != std::string::npos) ++start;
        }
        if (start == std::string::npos) {
            result = message == SCI_POSITIONFROMLINE ? -1 : 0;
            break;
        }
        if (message == SCI_POSITIONFROMLINE) {
            result = static_cast<LRESULT>(start);
            break;
        }
        const size_t newline = text.find('\n', start);
        const size_t end = newline == std::string::npos ? text.size() : newline + 1;
        if (lParam != 0) std::memcpy(reinterpret_cast<char*>(lParam), text.data() + start, end - start);
        result = static_cast<LRESULT>(end - start);
        break;
    }
    case SCI_AUTOCSHOW:
    case SCI_CALLTIPSHOW:
        entry.bytes = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
        break;
    case SCI_SETMOUSEDWELLTIME:
        mouseDwellTime = static_cast<int>(wParam);
        break;
    case SCI_GETMODEVENTMASK:
        result = modEventMask;
        break;
    case SCI_INDICSETSTYLE:
        indicatorStyles[static_cast<int>(wParam)] = static_cast<int>(lParam);
        break;
    case SCI_INDICSETFORE:
        indicatorColours[static_cast<int>(wParam)] = static_cast<int>(lParam);
        break;
    case SCI_SETINDICATORCURRENT:
        currentIndicator_ = static_cast<int>(wParam);
        break;
    case SCI_INDICATORFILLRANGE:
    case SCI_INDICATORCLEARRANGE: {
        if (currentIndicator_ < 0 || currentIndicator_ > 31) break;
        document.indicatorBits.resize(text.size(), 0);
        const size_t first = std::min(static_cast<size_t>(wParam), text.size());
        const size_t last = std::min(first + static_cast<size_t>(std::max<LPARAM>(lParam, 0)), text.size());
        const uint32_t bit = 1u << currentIndicator_;
        for (size_t i = first; i < last; ++i) {
            if (message == SCI_INDICATORFILLRANGE) {
                document.indicatorBits[i] |= bit;
            } else {
                document.indicatorBits[i] &= ~bit;
            }
        }
        break;
    }
    case SCI_GETMODIFY:
        result = document.modified ? TRUE : FALSE;
        break;
    case SCI_GETEOLMODE:
        result = document.eolMode;
        break;
    case SCI_GETFIRSTVISIBLELINE:
        result = document.firstVisibleLine;
        break;
    case SCI_SETFIRSTVISIBLELINE:
        document.firstVisibleLine = std::clamp(static_cast<intptr_t>(wParam), intptr_t{0}, lineOf(text, text.size()));
        break;
    case SCI_BEGINUNDOACTION:
        if (undoActionDepth_++ == 0) undoActionHasStep_ = false;
        break;
    case SCI_ENDUNDOACTION:
        if (undoActionDepth_ > 0) --undoActionDepth_;
        break;
    case SCI_UNDO:
        if (current_ < 0 || document.undoHistory.empty()) break;
        document.text = document.undoHistory.back();
        document.undoHistory.pop_back();
        document.indicatorBits.clear();
        document.caret = std::min(document.caret, static_cast<intptr_t>(document.text.size()));
        document.modified = true;
        break;
    case SCI_GETDIRECTFUNCTION:
        result = givesDirectFunction ? reinterpret_cast<LRESULT>(&StandInEditor::directFunction) : 0;
        break;
    case SCI_GETDIRECTPOINTER:
        result = givesDirectFunction ? reinterpret_cast<LRESULT>(&directPointers_[view == mainView ? 0 : 1]) : 0;
        break;
    case SCI_SETTARGETRANGE:
        targetStart_ = static_cast<intptr_t>(wParam);
        targetEnd_ = lParam;
        break;
    case SCI_REPLACETARGET:
    case SCI_REPLACETARGETMINIMAL: {
        if (current_ < 0 || lParam == 0) break;
        if (shownIndex != current_) {
            ++misdirectedEdits;
            break;
        }
        const char* bytes = reinterpret_cast<const char*>(lParam);
        std::string replacement;
        {
            const ModelSpan span(*this);
            replacement = static_cast<intptr_t>(wParam) < 0 ? std::string(bytes) : std::string(bytes, static_cast<size_t>(wParam));
        }
        editedView_ = view;
        replaceTarget(message, replacement);
        editedView_ = nullptr;
        result = static_cast<LRESULT>(replacement.size());
        break;
    }
    case SCI_MARKERDEFINE:
        markerSymbols[static_cast<int>(wParam)] = static_cast<int>(lParam);
        break;
    case SCI_MARKERADD: {
        const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
        if (static_cast<int>(wParam) < 0 || static_cast<int>(wParam) >= lines || lParam < 0 || lParam > 31) {
            result = -1;
            break;
        }
        result = nextMarkerHandle_++;
        document.markers[static_cast<int>(result)] = StandInDocument::Marker{static_cast<int>(wParam), static_cast<int>(lParam)};
        break;
    }
    case SCI_MARKERDELETE:
        for (auto it = document.markers.begin(); it != document.markers.end();) {
            const bool match = it->second.line == static_cast<int>(wParam) && (lParam == -1 || it->second.number == static_cast<int>(lParam));
            it = match ? document.markers.erase(it) : std::next(it);
        }
        break;
    case SCI_MARKERDELETEALL:
        for (auto it = document.markers.begin(); it != document.markers.end();) {
            it = static_cast<int>(wParam) == -1 || it->second.number == static_cast<int>(wParam) ? document.markers.erase(it) : std::next(it);
        }
        break;
    case SCI_MARKERDELETEHANDLE:
        document.markers.erase(static_cast<int>(wParam));
        break;
    case SCI_MARKERLINEFROMHANDLE: {
        const auto found = document.markers.find(static_cast<int>(wParam));
        result = found == document.markers.end() ? -1 : found->second.line;
        break;
    }
    case SCI_MARKERGET:
        for (const auto& entry : document.markers) {
            if (entry.second.line == static_cast<int>(wParam)) result |= LRESULT{1} << entry.second.number;
        }
        break;
    case SCI_MARKERNEXT: {
        result = -1;
        for (const auto& entry : document.markers) {
            const int line = entry.second.line;
            if (line >= static_cast<int>(wParam) && (lParam & (LPARAM{1} << entry.second.number)) != 0 && (result < 0 || line < result))
                result = line;
        }
        break;
    }
    case 2252:  // SCI_SETMARGINS
        marginCount_[view == secondView ? 1 : 0] = static_cast<int>(wParam);
        break;
    case 2253:  // SCI_GETMARGINS
        result = marginCount_[view == secondView ? 1 : 0];
        break;
    case SCI_SETMARGINTYPEN:
        margins[view == secondView ? 1 : 0][static_cast<int>(wParam)].type = static_cast<int>(lParam);
        break;
    case SCI_SETMARGINWIDTHN:
        margins[view == secondView ? 1 : 0][static_cast<int>(wParam)].width = static_cast<int>(lParam);
        break;
    case SCI_SETMARGINMASKN:
        margins[view == secondView ? 1 : 0][static_cast<int>(wParam)].mask = static_cast<int>(lParam);
        break;
    case SCI_GETMARGINMASKN:
        result = margins[view == secondView ? 1 : 0][static_cast<int>(wParam)].mask;
        break;
    case SCI_SETMARGINSENSITIVEN:
        margins[view == secondView ? 1 : 0][static_cast<int>(wParam)].sensitive = lParam != 0;
        break;
    case SCI_GOTOLINE:
        document.caret = static_cast<intptr_t>(lineStart(text, static_cast<intptr_t>(wParam)));
        break;
    case SCI_GETCHARACTERPOINTER:
        // As the component: the text in one piece with a NUL after it.
        result = reinterpret_cast<LRESULT>(text.c_str());
        break;
    case SCI_GETTEXT: {
        // Copies at most wParam - 1 bytes and a NUL; answers the bytes copied.
        if (lParam == 0 || wParam == 0) {
            result = static_cast<LRESULT>(text.size());
            break;
        }
        const size_t n = std::min(text.size(), static_cast<size_t>(wParam) - 1);
        std::memcpy(reinterpret_cast<char*>(lParam), text.data(), n);
        reinterpret_cast<char*>(lParam)[n] = '\0';
        result = static_cast<LRESULT>(n);
        break;
    }
    case SCI_ALLOCATEEXTENDEDSTYLES:
        if (nextExtendedStyle_ < 0) nextExtendedStyle_ = extendedStylesFrom;
        result = nextExtendedStyle_;
        nextExtendedStyle_ += static_cast<int>(wParam);
        break;
    case SCI_EOLANNOTATIONSETSTYLEOFFSET:
        eolAnnotationStyleOffset = static_cast<int>(wParam);
        break;
    case SCI_EOLANNOTATIONSETVISIBLE:
        eolAnnotationVisible = static_cast<int>(wParam);
        break;
    case SCI_STYLESETFORE:
        styleColours[static_cast<int>(wParam)] = static_cast<int>(lParam);
        break;
    case SCI_EOLANNOTATIONSETTEXT: {
        entry.bytes = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
        const int line = static_cast<int>(wParam);
        if (entry.bytes.empty()) {
            document.eolAnnotations.erase(line);
            document.eolAnnotationStyles.erase(line);
        } else {
            document.eolAnnotations[line] = entry.bytes;
        }
        break;
    }
    case SCI_EOLANNOTATIONSETSTYLE:
        document.eolAnnotationStyles[static_cast<int>(wParam)] = static_cast<int>(lParam);
        break;
    case SCI_EOLANNOTATIONCLEARALL:
        document.eolAnnotations.clear();
        document.eolAnnotationStyles.clear();
        break;
    default:
        break;
    }
    if (keepLog && isActionMessage(message)) log.push_back(entry);
    return result;
}

bool StandInEditor::load(const std::wstring& dllPath) {
    const std::wstring path = dllPath.empty() ? programDirectory() + L"\\Kelto.dll" : dllPath;
    module_ = LoadLibraryW(path.c_str());
    if (module_ == nullptr) return false;
    setInfo_ = reinterpret_cast<SetInfoFn>(reinterpret_cast<void*>(GetProcAddress(module_, "setInfo")));
    getName_ = reinterpret_cast<GetNameFn>(reinterpret_cast<void*>(GetProcAddress(module_, "getName")));
    getFuncsArray_ = reinterpret_cast<GetFuncsArrayFn>(reinterpret_cast<void*>(GetProcAddress(module_, "getFuncsArray")));
    beNotified_ = reinterpret_cast<BeNotifiedFn>(reinterpret_cast<void*>(GetProcAddress(module_, "beNotified")));
    messageProc_ = reinterpret_cast<MessageProcFn>(reinterpret_cast<void*>(GetProcAddress(module_, "messageProc")));
    isUnicode_ = reinterpret_cast<IsUnicodeFn>(reinterpret_cast<void*>(GetProcAddress(module_, "isUnicode")));
    return setInfo_ && getName_ && getFuncsArray_ && beNotified_ && messageProc_ && isUnicode_;
}

bool StandInEditor::start() {
    if (!load()) return false;
    setInfo();
    ready();
    return true;
}

void StandInEditor::setInfo() { setInfo_(NppData{mainWindow, mainView, secondView}); }

std::wstring StandInEditor::name() const { return getName_(); }

FuncItem* StandInEditor::funcs(int* count) const {
    int n = 0;
    FuncItem* items = getFuncsArray_(&n);
    if (count != nullptr) *count = n;
    return items;
}

void StandInEditor::notify(UINT code, HWND from, int ch, UINT_PTR idFrom) {
    // The editor's record is longer than the part the plugin reads.
    struct {
        SCNotification notification;
        char rest[256];
    } record = {};
    record.notification.nmhdr.hwndFrom = from;
    record.notification.nmhdr.code = code;
    record.notification.nmhdr.idFrom = idFrom;
    record.notification.position = current_ >= 0 ? current().caret : 0;
    record.notification.ch = ch;
    beNotified_(&record.notification);
}

void StandInEditor::notifyRecord(SCNotification& record) {
    if (beNotified_ != nullptr) beNotified_(&record);
}

void StandInEditor::charAdded(int ch, bool inSecondView) { notify(SCN_CHARADDED, inSecondView ? secondView : mainView, ch); }

void StandInEditor::activate(int index) {
    setCurrent(index);
    notify(NPPN_BUFFERACTIVATED, mainWindow, 0, static_cast<UINT_PTR>(document(index).bufferId));
}

void StandInEditor::beforeClose(int index) {
    notify(NPPN_FILEBEFORECLOSE, mainWindow, 0, static_cast<UINT_PTR>(document(index).bufferId));
}

void StandInEditor::cloneToOtherView(int index) {
    StandInDocument& cloned = document(index);
    cloned.cloned = true;
    shown_[cloned.view == 1 ? 0 : 1] = index;
}

void StandInEditor::activateIn(int index, int view) {
    document(index).view = view;
    activate(index);
}

void StandInEditor::moveToOtherView(int index) {
    StandInDocument& moved = document(index);
    const int from = moved.view == 1 ? 1 : 0;
    if (shown_[from] == index) shown_[from] = -1;
    moved.view = 1 - from;
    activate(index);
}

void StandInEditor::closeIn(int index, int view) {
    StandInDocument& closing = document(index);
    const UINT_PTR buffer = static_cast<UINT_PTR>(closing.bufferId);
    notify(NPPN_FILEBEFORECLOSE, mainWindow, 0, buffer);
    if (shown_[view] == index) shown_[view] = -1;
    if (closing.cloned) {
        // The other view still holds the buffer: it is not closed.
        closing.cloned = false;
        closing.view = view == 1 ? 0 : 1;
        if (current_ == index) setCurrent(index);
        return;
    }
    closing.closed = true;
    if (current_ == index) {
        // The editor shows another document of the view, else of the other view, and says so
        // before NPPN_FILECLOSED.
        current_ = -1;
        int next = -1;
        for (const int wanted : {view, 1 - view}) {
            for (size_t i = 0; i < documents_.size() && next < 0; ++i) {
                const StandInDocument& other = documents_[i];
                if (!other.closed && (other.view == wanted || other.cloned)) next = static_cast<int>(i);
            }
            if (next >= 0) break;
        }
        if (next >= 0) activate(next);
    }
    notify(NPPN_FILECLOSED, mainWindow, 0, buffer);
}

bool StandInEditor::renameFile(int index, const std::wstring& newPath) {
    StandInDocument& renamed = document(index);
    const UINT_PTR buffer = static_cast<UINT_PTR>(renamed.bufferId);
    notify(NPPN_FILEBEFORERENAME, mainWindow, 0, buffer);
    if (!MoveFileW(renamed.path.c_str(), newPath.c_str())) {
        notify(NPPN_FILERENAMECANCEL, mainWindow, 0, buffer);
        return false;
    }
    renamed.path = newPath;
    notify(NPPN_FILERENAMED, mainWindow, 0, buffer);
    return true;
}

int StandInEditor::replaceAll(int index, const std::string& find, const std::string& replacement) {
    StandInDocument& replaced = document(index);
    if (find.empty()) return 0;
    int count = 0;
    // The view's mask is 0 meanwhile: the component reports none of these changes.
    const int mask = modEventMask;
    modEventMask = 0;
    if (keepUndo) replaced.undoHistory.push_back(replaced.text);
    for (size_t at = replaced.text.find(find); at != std::string::npos; at = replaced.text.find(find, at + replacement.size())) {
        markersBeforeDeletion(replaced, at, find.size());
        replaced.text.erase(at, find.size());
        deleteIndicatorSpace(replaced, at, find.size());
        markersBeforeInsertion(replaced, at, replacement);
        replaced.text.insert(at, replacement);
        insertIndicatorSpace(replaced, at, replacement.size());
        if (replaced.caret > static_cast<intptr_t>(at)) {
            replaced.caret = static_cast<intptr_t>(movedPosition(static_cast<size_t>(replaced.caret), at, find.size(), replacement.size()));
        }
        ++count;
    }
    modEventMask = mask;
    if (count == 0) return 0;
    replaced.modified = true;
    if (module_ != nullptr && beNotified_ != nullptr) {
        // hwndFrom carries the buffer id; idFrom is 0.
        notify(NPPN_GLOBALMODIFIED, reinterpret_cast<HWND>(static_cast<intptr_t>(replaced.bufferId)), 0, 0);
    }
    return count;
}

void StandInEditor::type(const std::string& bytes) {
    for (char byte : bytes) {
        const bool listWasOpen = autocompletion.active;
        StandInDocument& document = current();
        const size_t caret = std::min(static_cast<size_t>(std::max<intptr_t>(document.caret, 0)), document.text.size());
        if (keepUndo) document.undoHistory.push_back(document.text);
        markersBeforeInsertion(document, caret, std::string(1, byte));
        document.text.insert(caret, 1, byte);
        insertIndicatorSpace(document, caret, 1);
        document.caret = static_cast<intptr_t>(caret + 1);
        document.modified = true;
        if (notifyModifications) notifyModified(SC_MOD_INSERTTEXT, caret, 1, document.text.data() + caret);
        charAdded(static_cast<unsigned char>(byte));
        // As the component does: the character is reported first, then an open list follows it.
        if (listWasOpen && autocompletion.active) selectTyped();
    }
}

std::vector<int> StandInDocument::markerLines(int number) const {
    std::vector<int> lines;
    for (const auto& [handle, marker] : markers) {
        if (marker.number == number) lines.push_back(marker.line);
    }
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

void StandInEditor::markersBeforeDeletion(StandInDocument& document, size_t position, size_t length) {
    if (document.markers.empty() || length == 0) return;
    position = std::min(position, document.text.size());
    length = std::min(length, document.text.size() - position);
    const int first = static_cast<int>(lineOf(document.text, position));
    const int removed = static_cast<int>(std::count(document.text.begin() + static_cast<std::ptrdiff_t>(position),
                                                    document.text.begin() + static_cast<std::ptrdiff_t>(position + length), '\n'));
    // The lines removed give their markers to the line the deletion starts on.
    for (auto& entry : document.markers) {
        int& line = entry.second.line;
        if (line > first + removed) line -= removed;
        else if (line > first) line = first;
    }
}

void StandInEditor::markersBeforeInsertion(StandInDocument& document, size_t position, const std::string& inserted) {
    const int added = static_cast<int>(std::count(inserted.begin(), inserted.end(), '\n'));
    if (document.markers.empty() || added == 0) return;
    position = std::min(position, document.text.size());
    const int first = static_cast<int>(lineOf(document.text, position));
    // At a line's start the line's markers go down with its text.
    const bool atLineStart = position == 0 || document.text[position - 1] == '\n';
    for (auto& entry : document.markers) {
        int& line = entry.second.line;
        if (line > first || (atLineStart && line == first)) line += added;
    }
}

void StandInEditor::marginClick(intptr_t position, int margin) {
    struct {
        SCNotification notification;
        char rest[256];
    } record = {};
    record.notification.nmhdr.hwndFrom = mainView;
    record.notification.nmhdr.code = SCN_MARGINCLICK;
    record.notification.position = position;
    record.notification.margin = margin;
    beNotified_(&record.notification);
}

void StandInEditor::insertIndicatorSpace(StandInDocument& document, size_t position, size_t length) {
    if (document.indicatorBits.empty()) return;
    document.indicatorBits.resize(document.text.size() - length, 0);
    // Inside a run the new bytes join it; at a run's start or end they do not.
    uint32_t bits = 0;
    if (position > 0 && position < document.indicatorBits.size()) {
        bits = document.indicatorBits[position - 1] & document.indicatorBits[position];
    }
    document.indicatorBits.insert(document.indicatorBits.begin() + static_cast<std::ptrdiff_t>(position), length, bits);
}

void StandInEditor::deleteIndicatorSpace(StandInDocument& document, size_t position, size_t length) {
    if (document.indicatorBits.empty()) return;
    document.indicatorBits.resize(document.text.size() + length, 0);
    const auto first = document.indicatorBits.begin() + static_cast<std::ptrdiff_t>(position);
    document.indicatorBits.erase(first, first + static_cast<std::ptrdiff_t>(length));
}

std::vector<IndicatorRun> StandInEditor::indicatorRuns(int index, int indicator) const {
    std::vector<IndicatorRun> runs;
    const std::vector<uint32_t>& bits = documents_[static_cast<size_t>(index)].indicatorBits;
    const uint32_t bit = 1u << indicator;
    for (size_t i = 0; i < bits.size(); ++i) {
        if ((bits[i] & bit) == 0) continue;
        if (!runs.empty() && runs.back().end == i) {
            runs.back().end = i + 1;
        } else {
            runs.push_back(IndicatorRun{i, i + 1});
        }
    }
    return runs;
}

void StandInEditor::notifyModified(int type, size_t position, size_t length, const char* text, HWND from) {
    if ((type & modEventMask) == 0) return;  // as the component: kinds outside the mask are not sent
    if (beNotified_ == nullptr) return;      // no plugin loaded: nobody to tell
    struct {
        SCNotification notification;
        char rest[256];
    } record = {};
    // From the view that was edited: the one that shows the current document, unless named. A
    // document both views show is reported by each, the main view's first, as the component does.
    record.notification.nmhdr.hwndFrom = from != nullptr ? from : viewWindow(current_ >= 0 ? current().view : 0);
    const bool shownTwice = current_ >= 0 && shown_[0] == current_ && shown_[1] == current_;
    if (shownTwice) record.notification.nmhdr.hwndFrom = mainView;
    record.notification.nmhdr.code = SCN_MODIFIED;
    record.notification.position = static_cast<intptr_t>(position);
    record.notification.modificationType = type;
    record.notification.length = static_cast<intptr_t>(length);
    record.notification.text = text;
    // As the component: the lines the change added (negative: removed), from its bytes.
    if (text != nullptr && (type & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT)) != 0) {
        const intptr_t lines = std::count(text, text + length, '\n');
        record.notification.linesAdded = (type & SC_MOD_INSERTTEXT) != 0 ? lines : -lines;
    }
    beNotified_(&record.notification);
    if (shownTwice && beNotified_ != nullptr) {
        record.notification.nmhdr.hwndFrom = secondView;
        beNotified_(&record.notification);
    }
}

void StandInEditor::edit(size_t position, size_t removeLength, const std::string& insert) {
    StandInDocument& document = current();
    position = std::min(position, document.text.size());
    removeLength = std::min(removeLength, document.text.size() - position);
    const size_t caret = static_cast<size_t>(std::max<intptr_t>(document.caret, 0));
    if (keepUndo && (removeLength > 0 || !insert.empty())) document.undoHistory.push_back(document.text);
    if (removeLength > 0) {
        // Announced while the bytes are still there, reported with them once they are gone.
        notifyModified(SC_MOD_BEFOREDELETE, position, removeLength);
        const std::string removed = current().text.substr(position, removeLength);
        markersBeforeDeletion(document, position, removeLength);
        document.text.erase(position, removeLength);
        deleteIndicatorSpace(document, position, removeLength);
        if (caret > position) document.caret = static_cast<intptr_t>(caret < position + removeLength ? position : caret - removeLength);
        document.modified = true;
        notifyModified(SC_MOD_DELETETEXT, position, removeLength, removed.data());
    }
    if (!insert.empty()) {
        StandInDocument& again = current();
        markersBeforeInsertion(again, position, insert);
        again.text.insert(position, insert);
        insertIndicatorSpace(again, position, insert.size());
        if (static_cast<size_t>(again.caret) >= position) again.caret += static_cast<intptr_t>(insert.size());
        again.modified = true;
        notifyModified(SC_MOD_INSERTTEXT, position, insert.size(), again.text.data() + position);
    }
}

void StandInEditor::reloadFromDisk(int index) {
    StandInDocument& reloaded = document(index);
    reloaded.text = readFileBytes(reloaded.path);
    reloaded.diskBytes = reloaded.text;
    reloaded.modified = false;
    reloaded.indicatorBits.clear();
    reloaded.caret = std::min(reloaded.caret, static_cast<intptr_t>(reloaded.text.size()));
    activate(index);
}

void StandInEditor::dwellStart(intptr_t position) {
    struct {
        SCNotification notification;
        char rest[256];
    } record = {};
    record.notification.nmhdr.hwndFrom = mainView;
    record.notification.nmhdr.code = SCN_DWELLSTART;
    record.notification.position = position;
    beNotified_(&record.notification);
}

void StandInEditor::dwellEnd() { notify(SCN_DWELLEND, mainView); }

void StandInEditor::updateUi() { notify(SCN_UPDATEUI, mainView); }

bool StandInEditor::pumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        pumpMessages();
        if (done()) return true;
        const ULONGLONG now = GetTickCount64();
        if (now >= end) return false;
        // Wakes for the next message, or after a short while to look at done() again.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(end - now, 20)), QS_ALLINPUT);
    }
}

void StandInEditor::runCommand(int index) {
    FuncItem* items = funcs();
    items[index].handler();
}

LRESULT StandInEditor::messageProc(UINT message, WPARAM wParam, LPARAM lParam) const {
    return messageProc_(message, wParam, lParam);
}

BOOL StandInEditor::isUnicode() const { return isUnicode_(); }

void StandInEditor::pumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void StandInEditor::unload() {
    if (module_ == nullptr) return;
    FreeLibrary(module_);
    module_ = nullptr;
    docked_ = nullptr;
    dockedWindows_.clear();
}

// The autocompletion list and call tip of the main view (see StandInAutocompletion).

namespace {

// strncmp over the typed text's length: an entry shorter than it compares as smaller.
int compareTyped(const std::string& typed, const std::string& item, bool ignoreCase) {
    for (size_t i = 0; i < typed.size(); ++i) {
        if (i >= item.size()) return 1;
        unsigned char a = static_cast<unsigned char>(typed[i]);
        unsigned char b = static_cast<unsigned char>(item[i]);
        if (ignoreCase) {
            a = static_cast<unsigned char>(std::tolower(a));
            b = static_cast<unsigned char>(std::tolower(b));
        }
        if (a != b) return a < b ? -1 : 1;
    }
    return 0;
}

// The entry the component selects for the typed text, or -1.
int entryFor(const StandInAutocompletion& list, const std::string& typed) {
    const std::vector<std::string>& items = list.items;
    if (list.order == SC_ORDER_CUSTOM) {
        for (size_t i = 0; i < items.size(); ++i) {
            if (compareTyped(typed, items[i], list.ignoreCase) == 0) return static_cast<int>(i);
        }
        return -1;
    }
    // Halving over the list as it stands, then back to the first of the matching entries.
    int low = 0;
    int high = static_cast<int>(items.size()) - 1;
    while (low <= high) {
        int middle = (low + high) / 2;
        const int compared = compareTyped(typed, items[static_cast<size_t>(middle)], list.ignoreCase);
        if (compared == 0) {
            while (middle > low && compareTyped(typed, items[static_cast<size_t>(middle) - 1], list.ignoreCase) == 0) --middle;
            return middle;
        }
        if (compared < 0) {
            high = middle - 1;
        } else {
            low = middle + 1;
        }
    }
    return -1;
}

}  // namespace

void StandInEditor::onCompletionMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    StandInAutocompletion& list = autocompletion;
    switch (message) {
    case SCI_AUTOCSETSEPARATOR:
        list.separator = static_cast<char>(wParam);
        return;
    case SCI_AUTOCSETORDER:
        list.order = wParam;
        return;
    case SCI_AUTOCGETORDER:
        result = static_cast<LRESULT>(list.order);
        return;
    case SCI_AUTOCSETIGNORECASE:
        list.ignoreCase = wParam != 0;
        return;
    case SCI_AUTOCGETIGNORECASE:
        result = list.ignoreCase ? TRUE : FALSE;
        return;
    case SCI_AUTOCSHOW: {
        callTip = StandInCallTip{};
        list.items.clear();
        const std::string text = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find(list.separator, start);
            if (end == std::string::npos) end = text.size();
            list.items.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        if (list.order == SC_ORDER_PERFORMSORT) {
            const bool ignoreCase = list.ignoreCase;
            std::stable_sort(list.items.begin(), list.items.end(), [ignoreCase](const std::string& a, const std::string& b) {
                return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [ignoreCase](char x, char y) {
                    const auto fold = [ignoreCase](char c) {
                        const auto byte = static_cast<unsigned char>(c);
                        return ignoreCase ? std::tolower(byte) : static_cast<int>(byte);
                    };
                    return fold(x) < fold(y);
                });
            });
        }
        list.start = current_ >= 0 ? current().caret : 0;
        list.entered = std::min(static_cast<size_t>(wParam), static_cast<size_t>(std::max<intptr_t>(list.start, 0)));
        list.active = true;
        selectTyped();  // what was typed already selects at once, or closes the list
        return;
    }
    case SCI_AUTOCCANCEL:
        list.active = false;
        return;
    case SCI_AUTOCACTIVE:
        result = list.active ? TRUE : FALSE;
        return;
    case SCI_AUTOCPOSSTART:
        result = static_cast<LRESULT>(list.start);
        return;
    case SCI_CALLTIPSHOW:
        list.active = false;
        callTip.active = true;
        callTip.position = static_cast<intptr_t>(wParam);
        callTip.text = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
        return;
    case SCI_CALLTIPCANCEL:
        callTip = StandInCallTip{};
        return;
    case SCI_CALLTIPACTIVE:
        result = callTip.active ? TRUE : FALSE;
        return;
    default:
        return;
    }
}

void StandInEditor::selectTyped() {
    StandInAutocompletion& list = autocompletion;
    if (current_ < 0) {
        list.active = false;
        return;
    }
    const std::string& text = current().text;
    const intptr_t caret = current().caret;
    const intptr_t wordStart = list.start - static_cast<intptr_t>(list.entered);
    if (caret < wordStart || static_cast<size_t>(caret) > text.size()) {
        list.active = false;
        return;
    }
    list.selected = entryFor(list, text.substr(static_cast<size_t>(wordStart), static_cast<size_t>(caret - wordStart)));
    if (list.selected < 0) list.active = false;  // nothing matches: the list hides
}
