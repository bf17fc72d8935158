/*
 * Plays the host editor for a plugin under test: a main window answers the NPPM_ messages, two
 * Scintilla views show the texts, and the plugin DLL is called through its exports. What the
 * plugin sends to the main window ends in onHostMessage, what it sends to a view ends in
 * onViewMessage, and both record it for a test to read. viewCall and documentCall reach the
 * component past that recording. documents_ holds paths, marks and kept places, while the text
 * itself lives in the component, in a view or in the hidden loader. start() sets the order: load,
 * setInfo, then ready.
 */
#include "StandInEditor.h"

#include "TestFiles.h"
#include "TextConversion.h"

#include <shlwapi.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>

namespace {

constexpr wchar_t kMainClass[] = L"KeltoStandInEditor";
constexpr wchar_t kLoaderHostClass[] = L"KeltoStandInLoaderHost";
// The class name that the component's DLL registers, so a view can be created only after that DLL
// is loaded.
constexpr wchar_t kComponentClass[] = L"Scintilla";
// The control id by which outputWindowHandle tells the plugin's output window from its other
// docked windows.
constexpr int kOutputEditId = 2501;

// The editor's unbounded "copy every open file's name" message, which the plugin must not use.
constexpr UINT kGetOpenFileNames = 2032;
// What the editor posts itself when the application is activated again: check the open files.
constexpr UINT kCheckFilesPosted = WM_APP + 0x3A1;
// The three-byte UTF-8 mark. Saving puts it before the text of a document whose encoding is 1, and
// NPPM_RELOADFILE takes the same three bytes off again.
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";

// Picks the messages that go into the ordered log; the others are just counted in received. Host
// and component message numbers overlap, so a constant whose number is already listed cannot be
// added as another case, because the compiler rejects duplicates. Code that reads the log tells
// the two kinds apart by toView.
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

// The messages that change a document's text: sent to a view that does not show the current
// document, each would change another text than the plugin means.
bool isEditMessage(UINT message) {
    // onViewMessage uses this set twice: to refuse an edit sent to the wrong view and to time the
    // component's work. SCI_INSERTTEXT, SCI_DELETERANGE, SCI_REPLACESEL, SCI_SETTEXT and SCI_REDO
    // are not in isActionMessage, so they are refused or timed without leaving a log entry.
    switch (message) {
    case SCI_REPLACETARGET: case SCI_REPLACETARGETMINIMAL: case SCI_INSERTTEXT: case SCI_DELETERANGE:
    case SCI_REPLACESEL: case SCI_SETTEXT: case SCI_UNDO: case SCI_REDO:
        return true;
    default:
        return false;
    }
}

LRESULT CALLBACK loaderHostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY) return 0;  // the editor's own loading: nobody is told
    return DefWindowProcW(window, message, wParam, lParam);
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
    wc.lpszClassName = kLoaderHostClass;
    wc.lpfnWndProc = loaderHostProc;
    RegisterClassExW(&wc);
}

// The units include the closing NUL: "abcdef" into 4 units becomes "abc" and a NUL. A null buffer
// or a size of 0 writes nothing, not even the NUL.
void copyText(wchar_t* buffer, size_t units, const std::wstring& text) {
    if (buffer == nullptr || units == 0) return;
    const size_t n = std::min(units - 1, text.size());
    std::copy_n(text.data(), n, buffer);
    buffer[n] = L'\0';
}

std::atomic<int> faultsSeen{0};

// Counts an access violation before the frame-based handlers see it, so one that the plugin
// catches itself is counted too. Continuing the search leaves the outcome of the exception as it
// would have been.
LONG CALLBACK countAccessViolations(EXCEPTION_POINTERS* info) {
    if (info != nullptr && info->ExceptionRecord != nullptr && info->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION) {
        ++faultsSeen;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

// The two halves of the file time joined into one number, so that times compare with a plain
// "greater than". A high half of 1 and a low half of 2 give 0x100000002. A file that cannot be
// read gives 0, which is older than a real time.
uint64_t fileWriteTime(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

// Opens the file for its attributes alone and shares everything, so it also works on a file that
// another handle has open in a sharing mode. False when the file cannot be opened or the time is
// refused.
bool setFileWriteTime(const std::wstring& path, uint64_t time) {
    const HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // The cast to DWORD keeps the low 32 bits, the shift brings down the high ones: the reverse of
    // fileWriteTime. The creation and access times are passed as null and so stay as they are.
    FILETIME written = {static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
    const bool set = SetFileTime(file, nullptr, nullptr, &written) != FALSE;
    CloseHandle(file);
    return set;
}

// The documents' readers: every one asks the component.

std::string DocumentText::str() const {
    // The length is asked for by itself because the text may hold NUL bytes. The component's
    // pointer holds just until the document changes, so the bytes are copied at once. A buffer
    // without a component document answers 0 to both calls and gives an empty string.
    const LRESULT length = editor_->documentCall(bufferId_, SCI_GETLENGTH);
    const auto* bytes = reinterpret_cast<const char*>(editor_->documentCall(bufferId_, SCI_GETCHARACTERPOINTER));
    if (bytes == nullptr || length <= 0) return std::string();
    return std::string(bytes, static_cast<size_t>(length));
}

size_t DocumentText::size() const { return static_cast<size_t>(editor_->documentCall(bufferId_, SCI_GETLENGTH)); }

// An ordinary edit as the component sees it: it joins the undo history and raises the view's
// modification events, unlike loadText. SCI_SETTEXT reads up to the first NUL, so bytes after one
// are not set.
DocumentText& DocumentText::operator=(const std::string& text) {
    editor_->documentCall(bufferId_, SCI_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    return *this;
}

intptr_t ViewPlace::get() const { return editor_->place(bufferId_, kind_); }

ViewPlace& ViewPlace::operator=(intptr_t value) {
    editor_->setPlace(bufferId_, kind_, value);
    return *this;
}

// Two sources make a document modified: the editor's own mark, for changes the component does not
// know of, such as a format change, and the component's distance from its save point. A closed
// buffer is still answered.
bool DocumentModified::get() const {
    const StandInDocument* document = editor_->findBuffer(bufferId_, true);
    return document != nullptr && (document->dirtyMark_ || editor_->documentCall(bufferId_, SCI_GETMODIFY) != 0);
}

// Setting true works through the component alone and leaves the editor's mark as it was. Setting
// false has to clear both sources, or get() would go on reporting the one that was left.
DocumentModified& DocumentModified::operator=(bool modified) {
    auto* document = const_cast<StandInDocument*>(editor_->findBuffer(bufferId_, true));
    if (document == nullptr) return *this;
    if (modified) {
        editor_->documentCall(bufferId_, SCI_SETUNDOSAVEPOINT, static_cast<WPARAM>(-1));  // no state of the text is saved
    } else {
        document->dirtyMark_ = false;
        editor_->documentCall(bufferId_, SCI_SETSAVEPOINT);
    }
    return *this;
}

// The members are given the editor and the buffer id rather than the address of this document,
// since documents_ may move its elements as it grows. They look the document up again on each use.
StandInDocument::StandInDocument(StandInEditor* editor, LRESULT id)
    : modified(editor, id), bufferId(id), text(editor, id), caret(editor, id, ViewPlace::kCaret),
      firstVisibleLine(editor, id, ViewPlace::kFirstVisibleLine), editor_(editor) {}

size_t StandInDocument::undoSteps() const {
    // One step starts at the first action and after each action that ends one.
    const LRESULT actions = editor_->documentCall(bufferId, SCI_GETUNDOCURRENT);
    // Actions past the current undo position, those already undone, are not looked at. An action
    // with the coalesce flag lets the next one join its step: three actions with the flag set,
    // clear and clear make 2 steps, the first two together and the third alone.
    size_t steps = 0;
    bool previousEndsStep = true;
    for (LRESULT i = 0; i < actions; ++i) {
        if (previousEndsStep) ++steps;
        previousEndsStep = (editor_->documentCall(bufferId, SCI_GETUNDOACTIONTYPE, static_cast<WPARAM>(i)) & SC_UNDO_MAY_COALESCE) == 0;
    }
    return steps;
}

int StandInDocument::eolMode() const { return static_cast<int>(editor_->documentCall(bufferId, SCI_GETEOLMODE)); }

// Marker 3 is bit 3 of the mask, the value 8. The component answers with the next line at or after
// the one given, or -1, so each search starts one line past the last hit; without the +1 it would
// find the same line for ever.
std::vector<int> StandInDocument::markerLines(int number) const {
    std::vector<int> lines;
    const LPARAM mask = LPARAM{1} << number;
    for (LRESULT line = editor_->documentCall(bufferId, SCI_MARKERNEXT, 0, mask); line >= 0;
         line = editor_->documentCall(bufferId, SCI_MARKERNEXT, static_cast<WPARAM>(line + 1), mask)) {
        lines.push_back(static_cast<int>(line));
    }
    return lines;
}

// Asks for each line's length with a null buffer first and then for the bytes, with one byte of
// room to spare that the last resize cuts off. Lines without a note are left out of the map.
std::map<int, std::string> StandInDocument::eolAnnotations() const {
    std::map<int, std::string> notes;
    const LRESULT lines = editor_->documentCall(bufferId, SCI_GETLINECOUNT);
    for (LRESULT line = 0; line < lines; ++line) {
        const LRESULT length = editor_->documentCall(bufferId, SCI_EOLANNOTATIONGETTEXT, static_cast<WPARAM>(line), 0);
        if (length <= 0) continue;
        std::string note(static_cast<size_t>(length) + 1, '\0');
        editor_->documentCall(bufferId, SCI_EOLANNOTATIONGETTEXT, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(note.data()));
        note.resize(static_cast<size_t>(length));
        notes[static_cast<int>(line)] = note;
    }
    return notes;
}

// Goes by the lines that eolAnnotations found, so the two maps have the same keys and a line
// without a note has no style entry.
std::map<int, int> StandInDocument::eolAnnotationStyles() const {
    std::map<int, int> styles;
    for (const auto& [line, note] : eolAnnotations()) {
        styles[line] = static_cast<int>(editor_->documentCall(bufferId, SCI_EOLANNOTATIONGETSTYLE, static_cast<WPARAM>(line)));
    }
    return styles;
}

bool StandInList::active() const { return editor_->viewCall(editor_->mainView, SCI_AUTOCACTIVE) != 0; }

// Follows the main view alone. The length is asked for first, then the text with room for its NUL;
// a length below zero counts as an empty item. With no list open the answer is also empty.
std::string StandInList::selectedItem() const {
    if (!active()) return std::string();
    const LRESULT length = editor_->viewCall(editor_->mainView, SCI_AUTOCGETCURRENTTEXT, 0, 0);
    std::string item(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, '\0');
    editor_->viewCall(editor_->mainView, SCI_AUTOCGETCURRENTTEXT, 0, reinterpret_cast<LPARAM>(item.data()));
    item.resize(static_cast<size_t>(std::max<LRESULT>(length, 0)));
    return item;
}

// Splits the text of the last list shown in the main view, which onViewMessage kept, so it still
// answers after the list has closed. With ';' as the separator "a;;b" gives "a", an empty item and
// "b", while "a;" gives just "a", because the loop ends when the start reaches the end of the
// text.
std::vector<std::string> StandInList::items() const {
    std::vector<std::string> items;
    const char separator = static_cast<char>(editor_->viewCall(editor_->mainView, SCI_AUTOCGETSEPARATOR));
    const std::string& text = editor_->lastListText_;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        items.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

// Both views get the setting, so that a list behaves alike whichever of them the plugin opens it
// in.
void StandInList::setOrder(WPARAM order) const {
    for (HWND view : {editor_->mainView, editor_->secondView}) editor_->viewCall(view, SCI_AUTOCSETORDER, order);
}

void StandInList::setIgnoreCase(bool ignore) const {
    for (HWND view : {editor_->mainView, editor_->secondView}) editor_->viewCall(view, SCI_AUTOCSETIGNORECASE, ignore ? 1 : 0);
}

void StandInList::cancel() const { editor_->viewCall(editor_->mainView, SCI_AUTOCCANCEL); }

bool StandInTip::active() const { return editor_->viewCall(editor_->mainView, SCI_CALLTIPACTIVE) != 0; }

// The kept text outlives the tip, so the component is asked first whether a tip is still up.
std::string StandInTip::text() const { return active() ? editor_->lastTipText_ : std::string(); }

// The editor.

StandInEditor::StandInEditor() {
    static const PVOID watcher = AddVectoredExceptionHandler(1, &countAccessViolations);  // one for the process
    (void)watcher;
    faultsAtStart_ = faultsSeen;
    registerClasses();
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // The component sits beside the program, as Kelto.dll does; it registers its window class.
    component_ = LoadLibraryW((programDirectory() + L"\\Scintilla.dll").c_str());
    mainWindow = CreateWindowExW(0, kMainClass, L"Stand-in editor", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr,
                                 nullptr, instance, nullptr);
    SetWindowLongPtrW(mainWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(mainWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&StandInEditor::mainProc));
    // The parent of the loader view. Its procedure drops WM_NOTIFY, so what the component reports
    // about texts handled in the loader reaches neither onViewNotification nor the plugin.
    loaderHost_ = CreateWindowExW(0, kLoaderHostClass, L"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, instance, nullptr);
    if (component_ != nullptr) {
        // The editor's two views, and a hidden one of its own that loads files.
        mainView = CreateWindowExW(0, kComponentClass, L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 0, 0, 400, 600,
                                   mainWindow, reinterpret_cast<HMENU>(1), instance, nullptr);
        secondView = CreateWindowExW(0, kComponentClass, L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 400, 0, 400, 600,
                                     mainWindow, reinterpret_cast<HMENU>(2), instance, nullptr);
        loader_.window = CreateWindowExW(0, kComponentClass, L"", WS_CHILD, 0, 0, 400, 300, loaderHost_, nullptr, instance, nullptr);
    }
    View* all[] = {&views_[0], &views_[1], &loader_};
    views_[0].window = mainView;
    views_[1].window = secondView;
    for (View* view : all) {
        if (view->window == nullptr) continue;
        view->function = reinterpret_cast<ComponentFunction>(SendMessageW(view->window, SCI_GETDIRECTFUNCTION, 0, 0));
        view->pointer = SendMessageW(view->window, SCI_GETDIRECTPOINTER, 0, 0);
        viewCall(view->window, SCI_SETCODEPAGE, SC_CP_UTF8);
        // The editor's "scrolling beyond the last line": any line of a short text can be the first shown.
        viewCall(view->window, SCI_SETENDATLASTLINE, 0);
    }
    // The loader is left out: the plugin is not given its handle, so there is nothing to record
    // there.
    for (int v = 0; v < 2; ++v) {
        if (views_[v].window == nullptr) continue;
        // Its address is what the plugin receives as the direct pointer, and directFunction reads
        // the editor and the view number from it, so it must stay in place while the plugin may
        // call.
        directPointers_[v] = {this, v};
        // The component keeps its own pointer in the window's extra bytes; the user data is free.
        SetWindowLongPtrW(views_[v].window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        // The component's procedure is kept, because viewProc and onViewMessage hand on to it
        // whatever they do not answer themselves.
        views_[v].componentProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(views_[v].window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&StandInEditor::viewProc)));
    }
    if (loader_.window != nullptr) {
        // The document the loader was born with. The destructor puts it back before it releases
        // the others, so that the loader does not hold one of them at that moment.
        loaderDocument_ = viewCall(loader_.window, SCI_GETDOCPOINTER);
        viewCall(loader_.window, SCI_ADDREFDOCUMENT, 0, loaderDocument_);  // kept while the loader shows others
    }
    // makeTempDirectory notes the temporary directory for removal. The plugins\Config part is just
    // added to the name; nothing here creates those folders.
    configDirectory = makeTempDirectory(L"config") + L"\\plugins\\Config";
}

int StandInEditor::accessViolations() const { return faultsSeen - faultsAtStart_; }

StandInEditor::~StandInEditor() {
    // The plugin goes first, while the windows it was given still exist.
    if (module_ != nullptr) unload();
    for (HWND window : {secondView, mainView}) {
        if (window != nullptr) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    }
    if (mainWindow != nullptr) {
        // With the user data cleared, mainProc treats WM_DESTROY as a plain window's and posts no
        // WM_QUIT, which would otherwise wait in the thread's queue for whoever pumps next.
        SetWindowLongPtrW(mainWindow, GWLP_USERDATA, 0);
        DestroyWindow(mainWindow);  // the views with it: they let go of their documents
    }
    if (loader_.window != nullptr) {
        // The loader back on its own document; then the editor lets go of every document it made.
        viewCall(loader_.window, SCI_SETDOCPOINTER, 0, loaderDocument_);
        for (const StandInDocument& document : documents_) {
            if (document.content_ != 0) viewCall(loader_.window, SCI_RELEASEDOCUMENT, 0, document.content_);
        }
        viewCall(loader_.window, SCI_RELEASEDOCUMENT, 0, loaderDocument_);
    }
    // Takes the loader view with it, so it has to follow the releases above, which are sent
    // through that view.
    if (loaderHost_ != nullptr) DestroyWindow(loaderHost_);
    // The component stays loaded: its window class may serve the next stand-in of the process.
    for (auto it = tempDirectories_.rbegin(); it != tempDirectories_.rend(); ++it) removeDirectoryTree(*it);
}

// Remembers the directory so that the destructor can remove it, last made first. A failure gives
// an empty string, which is not remembered.
std::wstring StandInEditor::makeTempDirectory(const std::wstring& hint) {
    std::wstring dir = makeTemporaryDirectory(hint);
    if (!dir.empty()) tempDirectories_.push_back(dir);
    return dir;
}

LRESULT StandInEditor::viewCall(HWND window, UINT message, WPARAM wParam, LPARAM lParam) const {
    for (const View* view : {&views_[0], &views_[1], &loader_}) {
        if (view->window == window && window != nullptr && view->function != nullptr) {
            return view->function(view->pointer, message, wParam, lParam);
        }
    }
    return 0;
}

// A cloned document may be shown in both views; its own view is tried first and then the other.
// Null means that it is in neither, and the callers then fall back on the loader or on the kept
// places.
HWND StandInEditor::viewShowing(LRESULT bufferId) const {
    const int index = indexOfBuffer(bufferId);
    if (index < 0) return nullptr;
    const int preferred = documents_[static_cast<size_t>(index)].view == 1 ? 1 : 0;
    for (const int v : {preferred, 1 - preferred}) {
        if (views_[v].shown == index) return views_[v].window;
    }
    return nullptr;
}

// Reaches a document's text whether it is shown or not. A hidden document is put into the loader
// and stays there until another is asked for. An unknown buffer, or one without a component
// document, answers 0, which the callers read as an empty text.
LRESULT StandInEditor::documentCall(LRESULT bufferId, UINT message, WPARAM wParam, LPARAM lParam) const {
    if (const HWND view = viewShowing(bufferId)) return viewCall(view, message, wParam, lParam);
    const StandInDocument* document = findBuffer(bufferId, true);
    if (document == nullptr || document->content_ == 0 || loader_.window == nullptr) return 0;
    // Switched just when another document is in the loader, since a switch resets the view's
    // state. replaceAll depends on this: the target it sets in one call must still be there for
    // SCI_REPLACETARGET in the next.
    if (viewCall(loader_.window, SCI_GETDOCPOINTER) != document->content_) {
        viewCall(loader_.window, SCI_SETDOCPOINTER, 0, document->content_);
    }
    return viewCall(loader_.window, message, wParam, lParam);
}

// A shown document has its caret and first line in the view; a hidden one has those that showIn
// stored when the view left it. An unknown buffer gives 0.
intptr_t StandInEditor::place(LRESULT bufferId, ViewPlace::Kind kind) const {
    if (const HWND view = viewShowing(bufferId)) {
        return viewCall(view, kind == ViewPlace::kCaret ? SCI_GETCURRENTPOS : SCI_GETFIRSTVISIBLELINE);
    }
    const StandInDocument* document = findBuffer(bufferId, true);
    if (document == nullptr) return 0;
    return kind == ViewPlace::kCaret ? document->keptCaret_ : document->keptFirstLine_;
}

void StandInEditor::setPlace(LRESULT bufferId, ViewPlace::Kind kind, intptr_t value) {
    if (const HWND view = viewShowing(bufferId)) {
        if (kind == ViewPlace::kCaret) {
            viewCall(view, SCI_SETEMPTYSELECTION, static_cast<WPARAM>(value));
        } else {
            viewCall(view, SCI_SETFIRSTVISIBLELINE, static_cast<WPARAM>(value));
        }
        return;
    }
    const int index = indexOfBuffer(bufferId);
    if (index < 0) return;
    StandInDocument& document = documents_[static_cast<size_t>(index)];
    // A view limits the caret itself, a hidden document has no view, so it is done here: with a
    // text of 20 bytes, 50 is kept as 20 and -3 as 0. The first line is limited from below alone.
    const intptr_t length = static_cast<intptr_t>(documentCall(bufferId, SCI_GETLENGTH));
    if (kind == ViewPlace::kCaret) {
        document.keptCaret_ = std::clamp(value, intptr_t{0}, length);
    } else {
        document.keptFirstLine_ = std::max(value, intptr_t{0});
    }
}

// Puts the document at the index into the view, or an empty one for -1. It changes neither
// current_ nor what the plugin knows; callers that need those use setCurrent or activate. When the
// view already shows the index nothing happens, so its caret and scrolling stay.
void StandInEditor::showIn(int view, int index) {
    View& shown = views_[view];
    if (shown.window == nullptr || shown.shown == index) return;
    if (shown.shown >= 0) {
        // The editor keeps the places of the document it leaves.
        StandInDocument& leaving = documents_[static_cast<size_t>(shown.shown)];
        // Read before SCI_SETDOCPOINTER, which resets the view's selection and scrolling.
        leaving.keptCaret_ = viewCall(shown.window, SCI_GETCURRENTPOS);
        leaving.keptFirstLine_ = viewCall(shown.window, SCI_GETFIRSTVISIBLELINE);
    }
    shown.shown = index;
    if (index < 0) {
        viewCall(shown.window, SCI_SETDOCPOINTER, 0, 0);  // a fresh empty document of the component's
        // The code page belongs to the document, not to the view, so a fresh document needs it set
        // again.
        viewCall(shown.window, SCI_SETCODEPAGE, SC_CP_UTF8);
        return;
    }
    const StandInDocument& coming = documents_[static_cast<size_t>(index)];
    const int other = 1 - view;
    // A document the other view shows keeps its places there; this view starts at them.
    const intptr_t caret = views_[other].shown == index ? viewCall(views_[other].window, SCI_GETCURRENTPOS) : coming.keptCaret_;
    const intptr_t top = views_[other].shown == index ? viewCall(views_[other].window, SCI_GETFIRSTVISIBLELINE) : coming.keptFirstLine_;
    // The document goes in first, because the caret and the first line that follow would be lost
    // in the switch.
    viewCall(shown.window, SCI_SETDOCPOINTER, 0, coming.content_);
    viewCall(shown.window, SCI_SETEMPTYSELECTION, static_cast<WPARAM>(caret));
    viewCall(shown.window, SCI_SETFIRSTVISIBLELINE, static_cast<WPARAM>(top));
}

void StandInEditor::loadText(StandInDocument& document, const std::string& text, bool keepHistory) {
    // As the editor loads a file: the views' modification events off meanwhile, no undo step.
    int masks[2] = {0, 0};
    // Both masks are saved and cleared whichever view shows the document, since a clone is shown
    // in two. They are put back at the end, so a mask that the plugin chose survives the load.
    for (int v = 0; v < 2; ++v) {
        masks[v] = static_cast<int>(viewCall(views_[v].window, SCI_GETMODEVENTMASK));
        viewCall(views_[v].window, SCI_SETMODEVENTMASK, 0);
    }
    // Undo collection is off before the text goes in, so that the load leaves no step. With
    // keepHistory the earlier steps stay in the buffer; without it they are dropped. The save
    // point comes last, which makes the loaded text count as unmodified.
    documentCall(document.bufferId, SCI_SETUNDOCOLLECTION, 0);
    documentCall(document.bufferId, SCI_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (!keepHistory) documentCall(document.bufferId, SCI_EMPTYUNDOBUFFER);
    documentCall(document.bufferId, SCI_SETUNDOCOLLECTION, keepUndo ? 1 : 0);
    documentCall(document.bufferId, SCI_SETSAVEPOINT);
    for (int v = 0; v < 2; ++v) viewCall(views_[v].window, SCI_SETMODEVENTMASK, static_cast<WPARAM>(masks[v]));
}

int StandInEditor::addDocument(const std::wstring& path, const std::string& text, intptr_t caret, int view) {
    // The id comes from the number of documents so far: the first is 0x1000, the third 0x1020.
    // Closed documents stay in documents_, so an id is not given out twice, and 0 is free to mean
    // "no buffer".
    const LRESULT bufferId = static_cast<LRESULT>(0x1000 + documents_.size() * 0x10);
    documents_.emplace_back(this, bufferId);
    StandInDocument& document = documents_.back();
    document.path = path;
    document.view = view;
    // The bytes and the time come from the file, the text from the caller, so a test may start
    // with a text that differs from the file. A path without a file gets the time 0.
    document.diskBytes = readFileBytes(path);
    document.recordedWriteTime = fileWriteTime(path);
    if (loader_.window != nullptr) {
        // content_ has to be set before the documentCall lines that follow: the document is in no
        // view yet, and without content_ they would answer 0 and do nothing.
        document.content_ = viewCall(loader_.window, SCI_CREATEDOCUMENT, 0, 0);  // held by the editor
        documentCall(bufferId, SCI_SETCODEPAGE, SC_CP_UTF8);
        // One CRLF anywhere makes the whole document a CRLF one; a text without line ends counts
        // as LF.
        documentCall(bufferId, SCI_SETEOLMODE, text.find("\r\n") != std::string::npos ? SC_EOL_CRLF : SC_EOL_LF);
        loadText(document, text, false);
    }
    // A negative caret means the end of the text, and one past the end is brought back to it. It
    // is stored as the kept place before setCurrent, because showIn starts the view from there.
    document.keptCaret_ = caret < 0 ? static_cast<intptr_t>(text.size()) : std::min(caret, static_cast<intptr_t>(text.size()));
    setCurrent(static_cast<int>(documents_.size()) - 1);
    return current_;
}

// The path of such a document is its tab name. A non-empty text is marked as modified, since
// loadText has just told the component that the text is saved.
int StandInEditor::addUntitledDocument(const std::wstring& tabName, const std::string& text) {
    const int index = addDocument(tabName, text);
    documents_[static_cast<size_t>(index)].untitled = true;
    documents_[static_cast<size_t>(index)].dirtyMark_ = !text.empty();
    return index;
}

// Changes what is current without telling the plugin; activate() and notifyActivated() do that.
// With -1 nothing is current and the views keep what they show.
void StandInEditor::setCurrent(int index) {
    current_ = index;
    if (index >= 0) showIn(documents_[static_cast<size_t>(index)].view == 1 ? 1 : 0, index);
}

// Compares the path exactly, letter case included, unlike NPPM_DOOPEN, which ignores case. Closed
// documents are passed over; -1 when none fits.
int StandInEditor::findDocument(const std::wstring& path) const {
    for (size_t i = 0; i < documents_.size(); ++i) {
        if (!documents_[i].closed && documents_[i].path == path) return static_cast<int>(i);
    }
    return -1;
}

// Finds closed documents too, so a caller that needs an open one has to check, as saveDocument
// does.
int StandInEditor::indexOfBuffer(LRESULT bufferId) const {
    for (size_t i = 0; i < documents_.size(); ++i) {
        if (documents_[i].bufferId == bufferId) return static_cast<int>(i);
    }
    return -1;
}

// The pointer leads into documents_ and holds until a document is added. Code that lets the plugin
// run in between should keep the buffer id and look again.
const StandInDocument* StandInEditor::findBuffer(LRESULT bufferId, bool closedToo) const {
    for (const StandInDocument& document : documents_) {
        if ((closedToo || !document.closed) && document.bufferId == bufferId) return &document;
    }
    return nullptr;
}

void StandInEditor::notifyActivated() {
    if (module_ == nullptr || beNotified_ == nullptr || current_ < 0) return;
    notify(NPPN_BUFFERACTIVATED, mainWindow, 0, static_cast<UINT_PTR>(current().bufferId));
}

void StandInEditor::saveDocument(size_t index) {
    const StandInDocument& asked = documents_[index];
    if (asked.closed || asked.untitled || !asked.modified.get()) return;  // a never-saved tab would ask for a name
    if (asked.saveFails) return;                    // read-only or locked: it stays modified
    // Right before the write: what a plugin changes in the document now is what is written. The
    // plugin may open files meanwhile, which moves the documents: it is found again by its buffer.
    const LRESULT bufferId = asked.bufferId;
    ++beforeSaveNotifications;
    if (module_ != nullptr && beNotified_ != nullptr) notify(NPPN_FILEBEFORESAVE, mainWindow, 0, static_cast<UINT_PTR>(bufferId));
    const int found = indexOfBuffer(bufferId);
    if (found < 0 || documents_[static_cast<size_t>(found)].closed) return;  // closed during the notification
    StandInDocument& document = documents_[static_cast<size_t>(found)];
    // The text in the component has no mark, so it is added for encoding 1. The other encodings
    // write the component's bytes as they are.
    const std::string bytes = (document.encoding == 1 ? std::string(kUtf8Mark) : std::string()) + document.text.str();
    writeFileBytes(document.path, bytes);
    document.diskBytes = bytes;
    document.recordedWriteTime = fileWriteTime(document.path);
    document.modified = false;
}

// Notes the question and reloads nothing. An equal or older time asks nothing, nor does a file
// that is gone. A document added before its file existed has the record 0, so it is asked about
// once the file appears, unless a save has renewed the record.
void StandInEditor::askReloadIfChanged(const StandInDocument& document) {
    if (document.untitled) return;
    const DWORD attributes = GetFileAttributesW(document.path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    // Only the last-write time is compared with the record, as the editor does.
    if (fileWriteTime(document.path) > document.recordedWriteTime) reloadQuestions.push_back(document.path);
}

// Returns before the files are checked: mainProc answers this message by posting another, so the
// questions come when the messages are pumped next.
void StandInEditor::activateApp() { SendMessageW(mainWindow, WM_ACTIVATEAPP, TRUE, 0); }

void StandInEditor::closeRequested() {
    ++closeRequests;
    // The plugin hears of the shutdown while the windows still exist. Unlike in the destructor the
    // user data is still set here, so mainProc sees WM_DESTROY and posts WM_QUIT.
    if (module_ != nullptr) shutdown();
    DestroyWindow(mainWindow);  // the views with it; WM_DESTROY posts WM_QUIT
}

// Times the component's edit work for as long as the object lives. Spans may nest, and the
// outermost alone starts the clock. If 2 ms pass before a notification, the plugin takes 50 ms and
// another 1 ms follows, textModelSeconds grows by 3 ms, because the plugin's part is paused.
StandInEditor::ModelSpan::ModelSpan(StandInEditor& editor, bool timed) : editor(editor), timed(timed) {
    if (!timed) return;
    if (editor.modelSpanDepth_++ == 0) {
        editor.modelSpanPaused_ = 0;
        QueryPerformanceCounter(&editor.modelSpanStarted_);
    }
}

StandInEditor::ModelSpan::~ModelSpan() {
    if (!timed) return;
    // An inner span adds nothing, as the outer one covers it. Under a pause nothing is added
    // either, since pauseModelSpan has already booked the time up to then.
    if (--editor.modelSpanDepth_ != 0 || editor.modelSpanPaused_ != 0) return;
    LARGE_INTEGER now = {}, frequency = {};
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    editor.textModelSeconds += static_cast<double>(now.QuadPart - editor.modelSpanStarted_.QuadPart) /
                               static_cast<double>(frequency.QuadPart);
}

// Books the time so far and stops the clock. Pauses are counted, since a notification may lead to
// an edit and that to another notification; just the first one books. An edit made by the plugin
// meanwhile raises the depth but adds no time. Without an open span this does nothing.
void StandInEditor::pauseModelSpan() {
    if (modelSpanDepth_ == 0 || modelSpanPaused_++ != 0) return;
    LARGE_INTEGER now = {}, frequency = {};
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    textModelSeconds += static_cast<double>(now.QuadPart - modelSpanStarted_.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Starts the clock anew when the last pause ends, which leaves out the time in between. It must
// pair with pauseModelSpan; a call without a pause is ignored.
void StandInEditor::resumeModelSpan() {
    if (modelSpanDepth_ == 0 || modelSpanPaused_ == 0 || --modelSpanPaused_ != 0) return;
    QueryPerformanceCounter(&modelSpanStarted_);
}

// Counts in the log, so a message that isActionMessage does not pick gives 0 here even when it
// arrived; received has its number.
int StandInEditor::count(UINT message) const {
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const LoggedMessage& m) { return m.message == message; }));
}

// Walks back from the end. The test comes before the decrement, so the unsigned index stops at 0
// instead of wrapping round, and an empty log gives -1.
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

// Windows that were registered and destroyed since are skipped, as a docked handle may outlive its
// window.
HWND StandInEditor::outputWindowHandle() const {
    for (const HWND window : dockedWindows_) {
        if (IsWindow(window) && GetDlgItem(window, kOutputEditId) != nullptr) return window;
    }
    return nullptr;
}

// The later of the last show and the last hide decides: hidden at entry 4 and shown at entry 7
// gives true. With neither in the log, -1 against -1 gives false. Entries sent to a view are
// skipped, because their numbers can equal those of host messages.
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
    // The length asked for before may be larger than the text, so the number of units really
    // copied sets the final size.
    const int copied = GetWindowTextW(edit, text.data(), length + 1);
    text.resize(static_cast<size_t>(copied));
    return text;
}

LRESULT CALLBACK StandInEditor::mainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* editor = reinterpret_cast<StandInEditor*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Takes in the NPPM_ messages and also kCheckFilesPosted, which lies above WM_APP. What is
    // below WM_USER is ordinary window traffic and is handled further down.
    if (editor != nullptr && message >= WM_USER) return editor->onHostMessage(message, wParam, lParam);
    if (editor != nullptr && message == WM_NOTIFY && lParam != 0) {
        editor->onViewNotification(*reinterpret_cast<SCNotification*>(lParam));
        return 0;
    }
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

void StandInEditor::onViewNotification(const SCNotification& notification) {
    const HWND from = notification.nmhdr.hwndFrom;
    if (from != mainView && from != secondView) return;
    // Counted before the check for a plugin, so a test can see what the component raised even when
    // nobody listened.
    raised[viewIndex(from)][notification.nmhdr.code]++;
    // The editor hands every notification of its views to the plugins.
    if (module_ == nullptr || beNotified_ == nullptr) return;
    // The plugin's handler runs inside the component's edit; the pause keeps its time out of
    // textModelSeconds.
    pauseModelSpan();
    beNotified_(const_cast<SCNotification*>(&notification));
    resumeModelSpan();
}

LRESULT CALLBACK StandInEditor::viewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* editor = reinterpret_cast<StandInEditor*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (editor == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    const int view = editor->viewIndex(window);
    if (message == WM_SETFOCUS) editor->focusedView = window;
    // The component's own messages lie in this range, so here they are recorded, and perhaps
    // refused, before the component gets them. Keys, painting and focus are below it and pass
    // straight on.
    if (message >= WM_USER) return editor->onViewMessage(view, message, wParam, lParam, false);
    return CallWindowProcW(editor->views_[view].componentProc, window, message, wParam, lParam);
}

// What the plugin receives as the component's direct function. It leads to the same place as a
// sent message, so direct calls are counted, logged and refused by the same rules, with direct set
// in the entry.
LRESULT __cdecl StandInEditor::directFunction(LRESULT pointer, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto* target = reinterpret_cast<const DirectPointer*>(pointer);
    return target->editor->onViewMessage(target->view, message, wParam, lParam, true);
}

// Counts the message, notes what tests ask about, lets the component do the real work and then
// logs it. Apart from the two questions for the direct access and a refused edit, every message is
// forwarded, so recording a setting does not keep it from taking effect.
LRESULT StandInEditor::onViewMessage(int view, UINT message, WPARAM wParam, LPARAM lParam, bool direct) {
    received[message]++;
    const HWND window = views_[view].window;
    LoggedMessage entry;
    entry.message = message;
    entry.wParam = wParam;
    entry.lParam = lParam;
    entry.toView = true;
    entry.direct = direct;
    entry.target = window;
    LRESULT result = 0;
    bool forward = true;
    switch (message) {
    case SCI_GETDIRECTFUNCTION:
        // With givesDirectFunction off the answer is 0, and the plugin has to send messages
        // instead. The component's own pair is not handed out, since calls through it would go
        // unseen.
        result = givesDirectFunction ? reinterpret_cast<LRESULT>(&StandInEditor::directFunction) : 0;
        forward = false;
        break;
    case SCI_GETDIRECTPOINTER:
        result = givesDirectFunction ? reinterpret_cast<LRESULT>(&directPointers_[view]) : 0;
        forward = false;
        break;
    case SCI_AUTOCSHOW:
        // Copied now, because the pointer belongs to the caller and need not hold after the call.
        // A null pointer counts as empty text.
        entry.bytes = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
        // Just the main view's list is kept, as that is the view StandInList asks.
        if (view == 0) lastListText_ = entry.bytes;
        break;
    case SCI_CALLTIPSHOW:
        entry.bytes = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
        if (view == 0) lastTipText_ = entry.bytes;
        break;
    case SCI_EOLANNOTATIONSETTEXT:
        entry.bytes = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
        break;
    case SCI_SETMOUSEDWELLTIME:
        mouseDwellTime = static_cast<int>(wParam);
        break;
    case SCI_INDICSETSTYLE:
        indicatorStyles[static_cast<int>(wParam)] = static_cast<int>(lParam);
        break;
    case SCI_INDICSETFORE:
        indicatorColours[static_cast<int>(wParam)] = static_cast<int>(lParam);
        break;
    case SCI_MARKERDEFINE:
        markerSymbols[static_cast<int>(wParam)] = static_cast<int>(lParam);
        break;
    case SCI_SETMARGINTYPEN:
        margins[view][static_cast<int>(wParam)].type = static_cast<int>(lParam);
        break;
    case SCI_SETMARGINWIDTHN:
        margins[view][static_cast<int>(wParam)].width = static_cast<int>(lParam);
        break;
    case SCI_SETMARGINMASKN:
        margins[view][static_cast<int>(wParam)].mask = static_cast<int>(lParam);
        break;
    case SCI_SETMARGINSENSITIVEN:
        margins[view][static_cast<int>(wParam)].sensitive = lParam != 0;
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
    default:
        break;
    }
    if (forward && isEditMessage(message) && views_[view].shown != current_) {
        ++misdirectedEdits;  // refused: it would change another document than the current one
        forward = false;
    }
    if (forward) {
        const ModelSpan span(*this, isEditMessage(message));  // the component's edit work, timed
        result = CallWindowProcW(views_[view].componentProc, window, message, wParam, lParam);
    }
    // Logged after the component has finished, so messages that the plugin sends from a
    // notification raised meanwhile stand before this entry. keepLog governs the entries of the
    // views; onHostMessage does not look at it.
    if (keepLog && isActionMessage(message)) log.push_back(entry);
    return result;
}

// Answers as the editor does and records the message. The hook runs first, so a test can change
// the state that the answer is then made from. Messages without a case get 0.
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
        if (current_ >= 0) current().dirtyMark_ = true;  // the editor's mark; the component's state stays
        result = TRUE;
        break;
    // One menu command has an effect here; others are logged and answered TRUE.
    case NPPM_MENUCOMMAND:
        if (lParam == IDM_FORMAT_TOUNIX && current_ >= 0) {
            // As the editor's own command, in the view: every line end becomes LF, the mode LF.
            StandInDocument& document = current();
            // Read before the conversion, after which the mode is LF in either case and a change
            // could no longer be told.
            const bool changes = document.eolMode() != SC_EOL_LF;
            const HWND view = viewShowing(document.bufferId);
            {
                const ModelSpan span(*this);
                viewCall(view, SCI_CONVERTEOLS, SC_EOL_LF);
                viewCall(view, SCI_SETEOLMODE, SC_EOL_LF);
            }
            if (changes) document.dirtyMark_ = true;  // a format change is a change of the file
        }
        result = TRUE;
        break;
    case NPPM_GETEXTPART: {
        std::wstring extension;
        if (current_ >= 0 && !current().untitled) extension = PathFindExtensionW(current().path.c_str());
        // This message carries no size, so the buffer has to have room for MAX_PATH units. The
        // extension includes its dot; an untitled tab gives an empty one.
        copyText(reinterpret_cast<wchar_t*>(lParam), MAX_PATH, extension);
        result = TRUE;
        break;
    }
    case NPPM_GETFULLCURRENTPATH: {
        const std::wstring path = current_ >= 0 ? current().path : std::wstring();
        // With refusePathsFrom at 10, a path of 9 units is copied and one of 10 is refused; 0
        // turns the refusal off.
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
        // Goes by index, because the plugin may open files during a save and so move the
        // documents. One opened that way is reached by the loop as well.
        for (size_t i = 0; i < documents_.size(); ++i) saveDocument(i);
        result = TRUE;
        break;
    case NPPM_SAVEFILE: {
        entry.text = reinterpret_cast<const wchar_t*>(lParam);
        const int index = findDocument(entry.text);
        if (index >= 0) saveDocument(static_cast<size_t>(index));
        // TRUE says that the document was found, not that it was written: saveDocument may pass
        // over it as unmodified or read-only.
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
                // The limit lets a test have the editor answer for fewer tabs than there are: with
                // 2, positions 0 and 1 give their buffer and position 2 gives 0. A negative limit
                // means none.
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
        const int shown = views_[view].shown;
        if (shown < 0 || documents_[static_cast<size_t>(shown)].closed) break;
        // Counts the tabs of this view alone, clones included. With A and C in the main view, B in
        // the second and C shown, C has the position 1 although its index in documents_ is 2.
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
                    // The fourth tab of the second view gives 0x40000003; in the main view the
                    // same position is plainly 3.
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
        // A copy counts as bounded when the length of the same buffer was asked for just before
        // it. The reset makes each copy need its own question, and 0 matches no buffer, as the ids
        // start at 0x1000.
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
            // Letter case is ignored here. Untitled documents are passed over, since their path is
            // a tab name and not a file.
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
            // "C:\work\new.txt" gives the folder "C:\work". A name without a backslash gives an
            // empty folder, and then no question is asked.
            const size_t cut = folder.find_last_of(L'\\');
            folder = cut == std::wstring::npos ? std::wstring() : folder.substr(0, cut);
            const DWORD folderAttributes = GetFileAttributesW(folder.c_str());
            if (!folder.empty() && folderAttributes != INVALID_FILE_ATTRIBUTES && (folderAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                createQuestions.push_back(entry.text);
                // The question is noted whatever the answer is. The document is opened just when
                // the answer is yes and the empty file could be written; else the index stays -1
                // and the result is FALSE.
                if (answerCreate && writeFileBytes(entry.text, std::string())) index = addDocument(entry.text, std::string(), 0);
            }
        }
        // Comes after the document is current, so that a plugin asking for the current path from
        // its handler gets the new one.
        if (index >= 0) notifyActivated();
        result = index >= 0;
        break;
    }
    case NPPM_GETNBOPENFILES: {
        // lParam 0 counts both views, 1 the main view, 2 the second view.
        size_t n = 0;
        for (const StandInDocument& document : documents_) {
            if (document.closed) continue;
            // With one plain document in the main view and one clone, lParam 0 gives 3, lParam 1
            // gives 2 and lParam 2 gives 1.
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
            std::string text = document.diskBytes;
            // The mark belongs to the file and not to the text; diskBytes keeps it, and
            // saveDocument adds it again.
            if (document.encoding == 1 && text.rfind(kUtf8Mark, 0) == 0) text.erase(0, 3);
            loadText(document, text, false);
            // loadText has set the component's save point; this also clears the editor's own mark,
            // which it does not touch.
            document.modified = false;
            setCurrent(index);
            askReloadIfChanged(document);
        }
        result = index >= 0;
        break;
    }
    case NPPM_DMMREGASDCKDLG: {
        const auto* record = reinterpret_cast<const tTbData*>(lParam);
        // The record is the plugin's, so its fields are taken over during the call. A null name or
        // module name is noted as empty text. Every window registered is kept in dockedWindows_,
        // docked_ being the latest.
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
        // Shown without being activated, so the focus stays where it was.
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
        // The latest text of each field, by field number; the log keeps the earlier ones.
        statusFields[wParam] = entry.text;
        result = TRUE;
        break;
    case NPPM_ALLOCATEMARKER: {
        if (allocatableMarkersFrom <= 0 || lParam == 0 || wParam == 0) break;  // FALSE
        if (nextMarker_ < allocatableMarkersFrom) nextMarker_ = allocatableMarkersFrom;
        // With the first free marker at 20, a request for 3 gets 20 to 22. A further request for 3
        // is refused, since 23 + 3 is above 25, but one for 2 still fits as 23 and 24. A refusal
        // uses up nothing.
        if (nextMarker_ + static_cast<int>(wParam) > 25) break;  // the editor keeps 25 and up for its folding
        *reinterpret_cast<int*>(lParam) = nextMarker_;
        nextMarker_ += static_cast<int>(wParam);
        result = TRUE;
        break;
    }
    case NPPM_ALLOCATEINDICATOR: {
        if (allocatableIndicatorsFrom <= 0 || lParam == 0 || wParam == 0) break;  // FALSE
        if (nextAllocated_ < allocatableIndicatorsFrom) nextAllocated_ = allocatableIndicatorsFrom;
        // The limit lies one past the last number: from 30 a request for 2 gets 30 and 31, and the
        // next one is refused. Indicators have their own counter, apart from the markers.
        if (nextAllocated_ + static_cast<int>(wParam) > 32) break;
        *reinterpret_cast<int*>(lParam) = nextAllocated_;
        nextAllocated_ += static_cast<int>(wParam);
        result = TRUE;
        break;
    }
    default:
        break;
    }
    // Logged after the work is done, so messages sent by the plugin from notifications during a
    // save or a switch come before this entry.
    if (isActionMessage(message)) log.push_back(entry);
    return result;
}

// An empty path means the plugin beside the test program. False when the DLL does not load or one
// of the six exports is missing; in the second case the module stays loaded until unload() or the
// destructor.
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

// The three windows must exist by now, and load() must have succeeded, since the pointer is called
// without a check.
void StandInEditor::setInfo() { setInfo_(NppData{mainWindow, mainView, secondView}); }

std::wstring StandInEditor::name() const { return getName_(); }

// The array belongs to the plugin, so the pointer is good while the plugin is loaded.
FuncItem* StandInEditor::funcs(int* count) const {
    int n = 0;
    FuncItem* items = getFuncsArray_(&n);
    if (count != nullptr) *count = n;
    return items;
}

// Calls the plugin directly and returns when its handler has. The record starts as zeros and the
// position is the caret of the current document, so notifications that need a margin or a position
// of their own fill a record themselves.
void StandInEditor::notify(UINT code, HWND from, int ch, UINT_PTR idFrom) {
    // The editor's record is longer than the part the plugin reads.
    struct {
        SCNotification notification;
        char rest[256];
    } record = {};
    record.notification.nmhdr.hwndFrom = from;
    record.notification.nmhdr.code = code;
    record.notification.nmhdr.idFrom = idFrom;
    record.notification.position = current_ >= 0 ? current().caret.get() : 0;
    record.notification.ch = ch;
    if (beNotified_ != nullptr) beNotified_(&record.notification);
}

void StandInEditor::notifyRecord(SCNotification& record) {
    if (beNotified_ != nullptr) beNotified_(&record);
}

// Just tells the plugin of a character; the text does not change. type() sends real keys, whose
// notification comes from the component.
void StandInEditor::charAdded(int ch, bool inSecondView) { notify(SCN_CHARADDED, inSecondView ? secondView : mainView, ch); }

void StandInEditor::activate(int index) {
    setCurrent(index);
    // Sent after the switch, so what the plugin asks the editor from its handler is answered for
    // the new document.
    notify(NPPN_BUFFERACTIVATED, mainWindow, 0, static_cast<UINT_PTR>(document(index).bufferId));
}

void StandInEditor::beforeClose(int index) {
    notify(NPPN_FILEBEFORECLOSE, mainWindow, 0, static_cast<UINT_PTR>(document(index).bufferId));
}

// The document keeps its own view and what is current stays; the other view now shows the same
// component document, so an edit in one appears in both.
void StandInEditor::cloneToOtherView(int index) {
    StandInDocument& cloned = document(index);
    cloned.cloned = true;
    showIn(cloned.view == 1 ? 0 : 1, index);
}

void StandInEditor::activateIn(int index, int view) {
    document(index).view = view;
    activate(index);
}

void StandInEditor::moveToOtherView(int index) {
    StandInDocument& moved = document(index);
    const int from = moved.view == 1 ? 1 : 0;
    // The view it leaves is emptied first. That also stores the caret and the first line, which
    // the other view then starts from.
    if (views_[from].shown == index) showIn(from, -1);
    moved.view = 1 - from;
    activate(index);
}

void StandInEditor::closeIn(int index, int view) {
    StandInDocument& closing = document(index);
    const UINT_PTR buffer = static_cast<UINT_PTR>(closing.bufferId);
    notify(NPPN_FILEBEFORECLOSE, mainWindow, 0, buffer);
    if (views_[view].shown == index) showIn(view, -1);
    if (closing.cloned) {
        // The other view still holds the buffer: it is not closed.
        closing.cloned = false;
        closing.view = view == 1 ? 0 : 1;
        if (current_ == index) setCurrent(index);
        return;
    }
    // The entry stays in documents_ with this flag, so the indexes and buffer ids of the others do
    // not shift.
    closing.closed = true;
    if (current_ == index) {
        // The editor shows another document of the view, else of the other view, and says so
        // before NPPN_FILECLOSED.
        current_ = -1;
        int next = -1;
        // The view that the tab was closed in is searched first, then the other, and the first
        // open document or clone is taken. When none is left, current_ stays -1 and just the
        // closing is reported.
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

// The plugin hears of the rename while the old path still holds, and then exactly one of two:
// cancelled, with the path unchanged, or renamed, with the new path already in place.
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
    if (find.empty()) return 0;
    const LRESULT bufferId = document(index).bufferId;
    // Every place first, then replaced from the last, in one undo step; the views' masks are 0
    // meanwhile: the component reports none of these changes.
    const std::string text = document(index).text.str();
    std::vector<size_t> places;
    // Places do not overlap: "aa" is found in "aaaa" at 0 and 2, not at 1. An empty search text
    // has been turned away above, since it would be found at the same spot for ever.
    for (size_t at = text.find(find); at != std::string::npos; at = text.find(find, at + find.size())) places.push_back(at);
    if (places.empty()) return 0;
    int masks[2] = {0, 0};
    for (int v = 0; v < 2; ++v) {
        masks[v] = static_cast<int>(viewCall(views_[v].window, SCI_GETMODEVENTMASK));
        viewCall(views_[v].window, SCI_SETMODEVENTMASK, 0);
    }
    {
        const ModelSpan span(*this);
        documentCall(bufferId, SCI_BEGINUNDOACTION);
        // From the back the offsets found earlier stay right: with places 2 and 10, a longer text
        // put in at 2 first would move the one at 10.
        for (auto it = places.rbegin(); it != places.rend(); ++it) {
            documentCall(bufferId, SCI_SETTARGETRANGE, *it, static_cast<LPARAM>(*it + find.size()));
            documentCall(bufferId, SCI_REPLACETARGET, replacement.size(), reinterpret_cast<LPARAM>(replacement.data()));
        }
        documentCall(bufferId, SCI_ENDUNDOACTION);
    }
    for (int v = 0; v < 2; ++v) viewCall(views_[v].window, SCI_SETMODEVENTMASK, static_cast<WPARAM>(masks[v]));
    if (module_ != nullptr && beNotified_ != nullptr) {
        // hwndFrom carries the buffer id; idFrom is 0.
        notify(NPPN_GLOBALMODIFIED, reinterpret_cast<HWND>(static_cast<intptr_t>(bufferId)), 0, 0);
    }
    return static_cast<int>(places.size());
}

void StandInEditor::type(const std::string& text) {
    if (current_ < 0) return;
    const HWND view = viewShowing(current().bufferId);
    if (view == nullptr) return;
    // A key at a time, as the keyboard sends them: UTF-16 units of the text.
    for (const wchar_t unit : widen(text)) {
        const ModelSpan span(*this);
        // Goes through viewProc to the component's procedure like a real key, so the component
        // inserts the text and raises its own notifications. WM_CHAR lies below WM_USER and does
        // not count as a message of the plugin.
        SendMessageW(view, WM_CHAR, unit, 0);
    }
}

void StandInEditor::marginClick(intptr_t position, int margin) {
    struct {
        SCNotification notification;
        char rest[256];
    } record = {};
    record.notification.nmhdr.hwndFrom = mainView;
    record.notification.nmhdr.code = SCN_MARGINCLICK;
    // Set by hand, because notify() fills in the caret and has no margin. The caret does not move.
    record.notification.position = position;
    record.notification.margin = margin;
    if (beNotified_ != nullptr) beNotified_(&record.notification);
}

std::vector<IndicatorRun> StandInEditor::indicatorRuns(int index, int indicator) const {
    std::vector<IndicatorRun> runs;
    const LRESULT bufferId = documents_[static_cast<size_t>(index)].bufferId;
    const size_t length = static_cast<size_t>(documentCall(bufferId, SCI_GETLENGTH));
    for (size_t at = 0; at < length;) {
        size_t end = static_cast<size_t>(documentCall(bufferId, SCI_INDICATOREND, static_cast<WPARAM>(indicator), static_cast<LPARAM>(at)));
        // Marked and unmarked stretches take turns: with 3 to 6 marked in 10 bytes, the loop
        // visits 0 to 3, 3 to 6 and 6 to 10 and keeps the middle one. An end that does not lie
        // past the start is taken as the end of the text, so that the loop moves on.
        if (end <= at || end > length) end = length;
        if (documentCall(bufferId, SCI_INDICATORVALUEAT, static_cast<WPARAM>(indicator), static_cast<LPARAM>(at)) != 0) {
            runs.push_back(IndicatorRun{at, end});
        }
        at = end;
    }
    return runs;
}

void StandInEditor::setModEventMask(int mask) {
    for (int v = 0; v < 2; ++v) viewCall(views_[v].window, SCI_SETMODEVENTMASK, static_cast<WPARAM>(mask));
}

// An edit from the editor's side: it passes by the log and the check for misdirected edits, but
// the component still raises its notifications. A replacement is two changes, the removal and then
// the insertion.
void StandInEditor::edit(size_t position, size_t removeLength, const std::string& insert) {
    if (current_ < 0) return;
    const HWND view = viewShowing(current().bufferId);
    if (view == nullptr) return;
    const ModelSpan span(*this);
    const size_t length = static_cast<size_t>(viewCall(view, SCI_GETLENGTH));
    position = std::min(position, length);
    // The subtraction cannot go below zero because the position was limited first: position 8 with
    // 5 to remove from 10 bytes removes 2.
    removeLength = std::min(removeLength, length - position);
    if (removeLength > 0) viewCall(view, SCI_DELETERANGE, position, static_cast<LPARAM>(removeLength));
    if (!insert.empty()) {
        // SCI_INSERTTEXT takes a NUL-ended text: the bytes go in through the target instead.
        viewCall(view, SCI_SETTARGETRANGE, position, static_cast<LPARAM>(position));
        viewCall(view, SCI_REPLACETARGET, insert.size(), reinterpret_cast<LPARAM>(insert.data()));
    }
}

// Unlike NPPM_RELOADFILE it asks no question and does tell the plugin that the document is active.
void StandInEditor::reloadFromDisk(int index) {
    StandInDocument& reloaded = document(index);
    reloaded.diskBytes = readFileBytes(reloaded.path);
    loadText(reloaded, reloaded.diskBytes, false);
    reloaded.modified = false;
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
    if (beNotified_ != nullptr) beNotified_(&record.notification);
}

void StandInEditor::dwellEnd() { notify(SCN_DWELLEND, mainView); }

void StandInEditor::updateUi() { notify(SCN_UPDATEUI, mainView); }

// Needed wherever the plugin answers by way of a message to this thread, which arrives just while
// messages are pumped. done() is looked at before the time is, so it gets its chance even with a
// timeout of 0. The wait is at most 20 ms, or what is left if that is less.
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

// Runs the command on this thread and returns when its handler does. The index must lie within the
// plugin's array; it is not checked.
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
    // Takes the messages of all windows of this thread until the queue is empty. A WM_QUIT is
    // removed like the others and does not end the loop.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void StandInEditor::unload() {
    if (module_ == nullptr) return;
    FreeLibrary(module_);
    module_ = nullptr;
    // Cleared so that notify() and onViewNotification stay silent once the plugin's code is gone.
    // The docked windows were the plugin's, so their handles are dropped too.
    beNotified_ = nullptr;
    docked_ = nullptr;
    dockedWindows_.clear();
}
