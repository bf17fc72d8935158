#pragma once
// A stand-in editor: a real main window whose two views are windows of the editing component itself
// (Scintilla.dll, loaded from beside the program), as the editor makes its two. The stand-in models
// only what the editor does around them: its buffers and their ids, which view shows which, tabs,
// NPPM_* messages, saving and reloading, the questions it asks, and forwarding the views'
// notifications to the plugin (WM_NOTIFY to the main window, then beNotified). Every message the
// plugin sends a view is logged on its way to the component, sent or through the direct function.
// Tests and the demo are built on it.

#include "ComponentMessages.h"
#include "host/NppRecords.h"

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

class StandInEditor;

// The text of a document as the editing component holds it: read whole when used, replaced whole
// (one change of the component, reported as any edit is) when assigned.
class DocumentText {
public:
    DocumentText(const StandInEditor* editor, LRESULT bufferId) : editor_(editor), bufferId_(bufferId) {}
    std::string str() const;
    operator std::string() const { return str(); }
    DocumentText& operator=(const std::string& text);
    size_t size() const;
    bool empty() const { return size() == 0; }
    size_t find(const std::string& what, size_t from = 0) const { return str().find(what, from); }
    size_t find(char what, size_t from = 0) const { return str().find(what, from); }
    size_t rfind(const std::string& what, size_t from = std::string::npos) const { return str().rfind(what, from); }
    std::string substr(size_t position, size_t count = std::string::npos) const { return str().substr(position, count); }
    char operator[](size_t index) const { return str()[index]; }
    friend bool operator==(const DocumentText& text, const std::string& other) { return text.str() == other; }
    friend bool operator==(const std::string& other, const DocumentText& text) { return text.str() == other; }
    friend bool operator!=(const DocumentText& text, const std::string& other) { return text.str() != other; }
    friend bool operator!=(const std::string& other, const DocumentText& text) { return text.str() != other; }
    friend bool operator==(const DocumentText& text, const char* other) { return text.str() == other; }
    friend bool operator!=(const DocumentText& text, const char* other) { return text.str() != other; }
    friend std::ostream& operator<<(std::ostream& out, const DocumentText& text) { return out << text.str(); }

private:
    const StandInEditor* editor_;
    LRESULT bufferId_;
};

// A place of a document's view: its caret (a byte position) or its first visible line. A document
// shown in a view has the view's; one shown in none has what the editor kept when it was last
// shown, and gets that back when it is shown again.
class ViewPlace {
public:
    enum Kind { kCaret, kFirstVisibleLine };
    ViewPlace(StandInEditor* editor, LRESULT bufferId, Kind kind) : editor_(editor), bufferId_(bufferId), kind_(kind) {}
    ViewPlace(const ViewPlace& other) = default;  // the same document's
    intptr_t get() const;
    operator intptr_t() const { return get(); }
    ViewPlace& operator=(intptr_t value);
    ViewPlace& operator=(const ViewPlace& other) { return *this = other.get(); }
    ViewPlace& operator+=(intptr_t delta) { return *this = get() + delta; }
    ViewPlace& operator-=(intptr_t delta) { return *this = get() - delta; }
    friend std::ostream& operator<<(std::ostream& out, const ViewPlace& place) { return out << place.get(); }

private:
    friend struct StandInDocument;
    StandInEditor* editor_;
    LRESULT bufferId_;
    Kind kind_;
};

// Whether a document has changes its file lacks: the component's own state (the text left its save
// point) or the editor's mark (NPPM_MAKECURRENTBUFFERDIRTY, a never-saved tab with text). Set, it
// moves the component's save point away, as edits the user made would; cleared, it sets it here.
class DocumentModified {
public:
    DocumentModified(StandInEditor* editor, LRESULT bufferId) : editor_(editor), bufferId_(bufferId) {}
    DocumentModified(const DocumentModified& other) = default;  // the same document's
    bool get() const;
    operator bool() const { return get(); }
    DocumentModified& operator=(bool modified);
    DocumentModified& operator=(const DocumentModified& other) { return *this = other.get(); }

private:
    friend struct StandInDocument;
    StandInEditor* editor_;
    LRESULT bufferId_;
};

struct StandInDocument {
    StandInDocument(StandInEditor* editor, LRESULT id);
    StandInDocument(const StandInDocument& other) = default;
    StandInDocument& operator=(const StandInDocument& other) = delete;  // its readers name it

    std::wstring path;      // full path; for a never-saved document its tab name ("new 1")
    bool untitled = false;  // never saved: no extension, not on disk
    DocumentModified modified;  // saving writes the text to path
    bool saveFails = false; // a save leaves the file as it was and the document modified
    int view = 0;           // 0 the main view, 1 the second view: where it is (or was last) current
    bool cloned = false;    // also shown in the other view (View > Clone): one buffer, one text
    bool closed = false;    // closed in every view: the editor no longer knows it
    LRESULT bufferId = 0;   // the editor's id of the document, never 0
    LRESULT encoding = 4;   // NPPM_GETBUFFERENCODING: 4 UTF-8 without a mark, 1 with one, 3 UTF-16 LE ...
    std::string diskBytes;  // the file as the editor last loaded or saved it
    // The file's last-write time as the editor recorded it when it loaded or last saved the
    // document; a file found newer than this on a switch or an activation makes it ask "Reload?".
    uint64_t recordedWriteTime = 0;

    // What the editing component keeps of the document, read from it.
    DocumentText text;          // UTF-8, as the component holds it
    ViewPlace caret;            // byte position
    ViewPlace firstVisibleLine;
    size_t undoSteps() const;   // the steps an undo can take back, one per Ctrl+Z
    int eolMode() const;        // SCI_GETEOLMODE: 0 CRLF, 1 CR, 2 LF
    std::vector<int> markerLines(int number) const;  // the lines holding that marker, in order
    std::map<int, std::string> eolAnnotations() const;  // the texts at line ends, by line
    std::map<int, int> eolAnnotationStyles() const;     // their styles, by line

private:
    friend class StandInEditor;
    friend class DocumentModified;
    StandInEditor* editor_;
    intptr_t keptCaret_ = 0;  // the view's places while the document is shown in none
    intptr_t keptFirstLine_ = 0;
    LRESULT content_ = 0;     // the component's document (SCI_CREATEDOCUMENT), held by the editor
    bool dirtyMark_ = false;  // the editor's own mark of changes
};

// The last-write time of a file as the editor compares it (0 when there is no such file).
uint64_t fileWriteTime(const std::wstring& path);
bool setFileWriteTime(const std::wstring& path, uint64_t time);

// A run of bytes [start, end) that carries an indicator.
struct IndicatorRun {
    size_t start = 0;
    size_t end = 0;
    bool operator==(const IndicatorRun& other) const { return start == other.start && end == other.end; }
};

// The main view's autocompletion list, as the component shows it.
class StandInList {
public:
    explicit StandInList(StandInEditor* editor) : editor_(editor) {}
    bool active() const;
    std::string selectedItem() const;           // the entry the list selects, empty when closed
    std::vector<std::string> items() const;     // the entries the last list was shown with
    // Settings, as the editor's own completion leaves them in both views.
    void setOrder(WPARAM order) const;
    void setIgnoreCase(bool ignore) const;
    void cancel() const;

private:
    StandInEditor* editor_;
};

// The main view's call tip.
class StandInTip {
public:
    explicit StandInTip(StandInEditor* editor) : editor_(editor) {}
    bool active() const;
    std::string text() const;  // what the last tip shown said

private:
    StandInEditor* editor_;
};

struct DockRecordCopy {
    HWND client = nullptr;
    std::wstring name;
    int dlgID = -1;
    UINT mask = 0;
    HICON iconTab = nullptr;
    const wchar_t* addInfo = nullptr;
    RECT floatRect = {};
    int prevCont = 0;
    std::wstring moduleName;
};

struct LoggedMessage {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool toView = false;       // sent to a view (SCI_*) rather than the main window
    bool direct = false;       // to a view through its direct function, not sent
    HWND target = nullptr;
    std::wstring text;         // path of switch/reload
    std::string bytes;         // list text of SCI_AUTOCSHOW, tip of SCI_CALLTIPSHOW
    DockRecordCopy dock;       // NPPM_DMMREGASDCKDLG
};

class StandInEditor {
public:
    StandInEditor();
    ~StandInEditor();
    StandInEditor(const StandInEditor&) = delete;
    StandInEditor& operator=(const StandInEditor&) = delete;

    // The editing component was loaded and both views are its windows.
    bool hasComponent() const { return component_ != nullptr && mainView != nullptr && secondView != nullptr; }

    // Access violations raised in this process since the editor was made, caught or not: a fault
    // inside a window procedure or callback may be swallowed on its way out (as the system does
    // for callbacks of 32-bit programs), and the program would go on as if nothing happened.
    int accessViolations() const;

    // The documents.
    int addDocument(const std::wstring& path, const std::string& text, intptr_t caret = -1, int view = 0);
    int addUntitledDocument(const std::wstring& tabName, const std::string& text = std::string());
    void setCurrent(int index);
    StandInDocument& document(int index) { return documents_[static_cast<size_t>(index)]; }
    StandInDocument& current() { return documents_[static_cast<size_t>(current_)]; }
    int currentIndex() const { return current_; }
    size_t documentCount() const { return documents_.size(); }
    std::wstring configDirectory;   // what NPPM_GETPLUGINSCONFIGDIR answers
    // Names copied into a plugin buffer without the length having been asked for first (the
    // unbounded NPPM_GETOPENFILENAMES, or NPPM_GETFULLPATHFROMBUFFERID with a buffer before the
    // length query): each one could have written past the plugin's buffer.
    int unboundedNameCopies = 0;
    // >= 0: NPPM_GETBUFFERIDFROMPOS answers 0 (no such document) from this index on.
    int bufferIdsLimit = -1;
    // Called with every message the main window gets, before it is answered.
    std::function<void(UINT, WPARAM, LPARAM)> onHostMessageHook;
    // The files the editor asked "Reload?" about: switched to while changed on disk since loaded.
    std::vector<std::wstring> reloadQuestions;
    int activations = 0;  // how often the main window became active
    // NPPM_GETFULLCURRENTPATH copies at most the buffer's size the plugin names (cutting a longer
    // path); a path of refusePathsFrom units or more (> 0) it refuses: FALSE, nothing copied.
    size_t refusePathsFrom = 0;
    HWND focusedView = nullptr;     // the view that got WM_SETFOCUS last
    // Edits sent to a view that does not show the current document: each one would have changed
    // some other text. The stand-in refuses them.
    int misdirectedEdits = 0;
    // The views answer SCI_GETDIRECTFUNCTION and SCI_GETDIRECTPOINTER with a function that logs
    // each message and hands it to the component's own; false: they answer 0.
    bool givesDirectFunction = true;
    // WM_CLOSE reached the main window: the editor shut down as it does (NPPN_SHUTDOWN, its main
    // window destroyed, WM_QUIT posted).
    int closeRequests = 0;
    // The user comes back from another program: WM_ACTIVATEAPP, which posts the editor's check of
    // its files to its main window; the check runs when a message loop dispatches it.
    void activateApp();

    // The main view's list and tip.
    StandInList autocompletion{this};
    StandInTip callTip{this};

    // Driving the plugin, in the editor's order.
    bool load(const std::wstring& dllPath = std::wstring());  // default: Kelto.dll beside the program
    // load, setInfo and NPPN_READY: the plugin as the editor holds it once started.
    bool start();
    bool loaded() const { return module_ != nullptr; }
    void setInfo();
    std::wstring name() const;
    FuncItem* funcs(int* count = nullptr) const;
    void ready() { notify(NPPN_READY, mainWindow); }
    void shutdown() { notify(NPPN_SHUTDOWN, mainWindow); }
    // An SCN_CHARADDED alone, as a view raises it (type() types through the component instead).
    void charAdded(int ch, bool inSecondView = false);
    void notify(UINT code, HWND from, int ch = 0, UINT_PTR idFrom = 0);
    // Hands a whole notification record to the plugin, as the editor forwards one of a view's.
    void notifyRecord(SCNotification& record);
    // Makes the document current and tells the plugin (NPPN_BUFFERACTIVATED).
    void activate(int index);
    // The editor is about to close the document (NPPN_FILEBEFORECLOSE); it keeps the document.
    void beforeClose(int index);
    // The document is shown in the other view too (View > Clone): both views show the one
    // component document; it stays current where it is.
    void cloneToOtherView(int index);
    // Makes the document current in a view that shows it and tells the plugin, as a click into
    // that view does.
    void activateIn(int index, int view);
    // View > Move to Other View: the document leaves its view for the other and is activated there.
    void moveToOtherView(int index);
    // One view closes the document, as the editor does: NPPN_FILEBEFORECLOSE always; a clone stays
    // open in the other view, else the document is gone and NPPN_FILECLOSED follows.
    void closeIn(int index, int view);
    // File > Rename: NPPN_FILEBEFORERENAME, the file moved, NPPN_FILERENAMED; the buffer keeps its id.
    bool renameFile(int index, const std::wstring& newPath);
    // Replace All as the editor does it: the views' modification events are off while it
    // replaces (no SCN_MODIFIED), one undo step, then NPPN_GLOBALMODIFIED with the buffer id.
    // Answers the number of replacements.
    int replaceAll(int index, const std::string& find, const std::string& replacement);
    // NPPM_DOOPEN of a file that does not exist (in a folder that does) asks "Create it?": the
    // files it asked about, and the answer it gets (Yes creates an empty file and opens it).
    std::vector<std::wstring> createQuestions;
    bool answerCreate = false;
    // Types text at the caret of the current document's view, as the keyboard does (WM_CHAR): the
    // component inserts it and raises SCN_CHARADDED, and an open list follows what is typed.
    void type(const std::string& text);
    // Runs the message loop until done() holds or timeoutMs passed, waiting for messages in
    // between (never spinning); answers done().
    bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs);
    // The language features' side of the editor.
    // > 0: NPPM_ALLOCATEINDICATOR hands out indicators from this number on; 0: the editor offers none.
    int allocatableIndicatorsFrom = 0;
    // > 0: NPPM_ALLOCATEMARKER hands out markers from this number on; 0: the editor offers none.
    int allocatableMarkersFrom = 0;
    // What the plugin told the views, as it told them (the component keeps the same).
    std::map<int, int> markerSymbols;  // SCI_MARKERDEFINE
    struct MarginSettings {
        int type = -1;
        int width = -1;
        int mask = 0;
        bool sensitive = false;
    };
    std::map<int, MarginSettings> margins[2];  // SCI_SETMARGIN*N, by view (0, 1) and margin
    int mouseDwellTime = -1;               // SCI_SETMOUSEDWELLTIME, -1 before
    std::map<int, int> indicatorStyles;    // SCI_INDICSETSTYLE
    std::map<int, int> indicatorColours;   // SCI_INDICSETFORE
    std::map<WPARAM, std::wstring> statusFields;  // NPPM_SETSTATUSBAR, by part
    // The first style SCI_ALLOCATEEXTENDEDSTYLES hands out in a fresh component.
    static constexpr int extendedStylesFrom = 256;
    int eolAnnotationStyleOffset = 0;      // SCI_EOLANNOTATIONSETSTYLEOFFSET
    int eolAnnotationVisible = 0;          // SCI_EOLANNOTATIONSETVISIBLE (0: hidden, as the component starts)
    std::map<int, int> styleColours;       // SCI_STYLESETFORE
    // A click in a margin of the main view at a byte position (SCN_MARGINCLICK).
    void marginClick(intptr_t position, int margin);
    // The runs of an indicator in a document.
    std::vector<IndicatorRun> indicatorRuns(int index, int indicator) const;
    // Another plugin narrows (or widens) the SCN_MODIFIED kinds both views report.
    void setModEventMask(int mask);
    // Replaces bytes of the current document in its view, as the user's editing does: the
    // component reports it (SCN_MODIFIED) and moves the caret, indicators and markers.
    void edit(size_t position, size_t removeLength, const std::string& insert);
    // The editor reloads the document from its file, as after "Reload?" was answered: the text is
    // the file's, loaded with the views' modification events off (no SCN_MODIFIED), the undo
    // history emptied, and the document is activated.
    void reloadFromDisk(int index);
    // The mouse rests on a byte position of the main view (-1: over no text), and moves away.
    void dwellStart(intptr_t position);
    void dwellEnd();
    // The view was updated (SCN_UPDATEUI): the caret may have moved.
    void updateUi();
    void runCommand(int index);
    LRESULT messageProc(UINT message, WPARAM wParam, LPARAM lParam) const;
    BOOL isUnicode() const;
    void unload();
    // The editor's message loop between two requests: dispatches what waits (painting included).
    static void pumpMessages();
    // A message to the component's document of a view or document, not logged: what the stand-in
    // and the tests look at without it counting as the plugin's.
    LRESULT viewCall(HWND view, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    LRESULT documentCall(LRESULT bufferId, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

    // NPPN_FILEBEFORESAVE sent, one before each document's write.
    int beforeSaveNotifications = 0;
    // The time the component spent on the edits the plugin and the stand-in made, less the
    // notifications they raised (which reach the plugin): the editor's own cost of an edit,
    // which benchmarks leave out of the plugin's.
    double textModelSeconds = 0;
    // False: the views' action messages are not logged (a benchmark's thousands of edits).
    bool keepLog = true;
    // False: documents added from now on keep no undo history (a benchmark's keystrokes).
    bool keepUndo = true;

    // What the plugin asked for.
    std::vector<LoggedMessage> log;
    std::map<UINT, int> received;   // every message number the windows got, counted
    std::map<UINT, int> raised[2];  // the notifications each view raised, by code, counted
    int count(UINT message) const;
    std::vector<LoggedMessage> messages(UINT message) const;
    void clearLog() { log.clear(); received.clear(); }
    HWND dockedWindow() const { return docked_; }  // the client of the last docking registration
    int lastIndex(UINT message) const;             // of the last such message in the log, or -1
    // The output window is shown: its last NPPM_DMMSHOW comes after its last NPPM_DMMHIDE.
    bool outputShown() const;
    std::wstring outputText() const;               // the text of the docked window's edit control 2501

    HWND mainWindow = nullptr;
    HWND mainView = nullptr;
    HWND secondView = nullptr;

    // A fresh empty directory under the system's temporary folder, removed by the destructor.
    std::wstring makeTempDirectory(const std::wstring& hint);

private:
    // For the documents' and the list's readers.
    friend class DocumentModified;
    friend class ViewPlace;
    friend class StandInList;
    friend class StandInTip;
    const StandInDocument* findBuffer(LRESULT bufferId, bool closedToo = false) const;
    HWND viewShowing(LRESULT bufferId) const;  // a view that shows the document, or null
    std::string lastListText_;  // the list text of the last SCI_AUTOCSHOW, as sent
    std::string lastTipText_;   // the tip of the last SCI_CALLTIPSHOW, as sent
    void setPlace(LRESULT bufferId, ViewPlace::Kind kind, intptr_t value);
    intptr_t place(LRESULT bufferId, ViewPlace::Kind kind) const;

    // Times the component's edit work into textModelSeconds; nested spans count once, and the
    // notifications raised meanwhile are left out.
    struct ModelSpan {
        explicit ModelSpan(StandInEditor& editor, bool timed = true);
        ~ModelSpan();
        StandInEditor& editor;
        const bool timed;
    };
    void pauseModelSpan();
    void resumeModelSpan();
    int faultsAtStart_ = 0;
    int modelSpanDepth_ = 0;
    int modelSpanPaused_ = 0;
    LARGE_INTEGER modelSpanStarted_ = {};

    using ComponentFunction = LRESULT(__cdecl*)(LRESULT, UINT, WPARAM, LPARAM);
    struct View {
        HWND window = nullptr;
        WNDPROC componentProc = nullptr;
        ComponentFunction function = nullptr;
        LRESULT pointer = 0;
        int shown = -1;  // the document it shows, -1 for the component's own empty one
    };
    View views_[2];
    View loader_;               // a hidden view of the editor's own, for documents no view shows
    HWND loaderHost_ = nullptr;
    mutable LRESULT loaderDocument_ = 0;
    HMODULE component_ = nullptr;
    // The views' direct function as the plugin gets it: the pointer names the editor and the view.
    struct DirectPointer {
        StandInEditor* editor = nullptr;
        int view = 0;
    };
    DirectPointer directPointers_[2];
    static LRESULT __cdecl directFunction(LRESULT pointer, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK mainProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK viewProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT onHostMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT onViewMessage(int view, UINT message, WPARAM wParam, LPARAM lParam, bool direct);
    void onViewNotification(const SCNotification& notification);
    int viewIndex(HWND window) const { return window == secondView ? 1 : 0; }
    HWND viewWindow(int view) const { return view == 1 ? secondView : mainView; }
    // Shows a document (-1: none of the editor's) in a view, keeping the places of the one it
    // showed and giving the new one back its own, as the editor does on a switch.
    void showIn(int view, int index);
    // Loads text into a document apart from the views: no SCN_MODIFIED, no undo step.
    void loadText(StandInDocument& document, const std::string& text, bool keepHistory);
    void saveDocument(size_t index);
    void askReloadIfChanged(const StandInDocument& document);
    void closeRequested();
    int findDocument(const std::wstring& path) const;
    int indexOfBuffer(LRESULT bufferId) const;
    // Tells the plugin that the current document was activated (switch, open).
    void notifyActivated();
    int nextMarker_ = 0;
    int nextAllocated_ = 0;

    std::vector<StandInDocument> documents_;
    int current_ = -1;
    HMODULE module_ = nullptr;
    HWND docked_ = nullptr;
    std::vector<HWND> dockedWindows_;  // every client registered, in order
    HWND outputWindowHandle() const;   // the docked client holding the output's edit control
    LRESULT lengthAsked_ = 0;  // the buffer whose name length was asked last
    std::vector<std::wstring> tempDirectories_;

    using SetInfoFn = void (*)(NppData);
    using GetNameFn = const wchar_t* (*)();
    using GetFuncsArrayFn = FuncItem* (*)(int*);
    using BeNotifiedFn = void (*)(SCNotification*);
    using MessageProcFn = LRESULT (*)(UINT, WPARAM, LPARAM);
    using IsUnicodeFn = BOOL (*)();
    SetInfoFn setInfo_ = nullptr;
    GetNameFn getName_ = nullptr;
    GetFuncsArrayFn getFuncsArray_ = nullptr;
    BeNotifiedFn beNotified_ = nullptr;
    MessageProcFn messageProc_ = nullptr;
    IsUnicodeFn isUnicode_ = nullptr;
};
