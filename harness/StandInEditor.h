#pragma once
// A stand-in editor: a real main window and two real view windows that answer the editor's
// messages from an in-memory model, log every action message, and drive Kelto.dll through its six
// exports in the editor's order. Tests and the demo are built on it.

#include "host/NppRecords.h"

#include <functional>
#include <map>
#include <string>
#include <cstdint>
#include <vector>

struct StandInDocument {
    std::wstring path;      // full path; for a never-saved document its tab name ("new 1")
    std::string text;       // UTF-8, as the view holds it
    intptr_t caret = 0;     // byte position
    bool untitled = false;  // never saved: no extension, not on disk
    bool modified = false;  // saving writes the text to path
    bool saveFails = false; // a save leaves the file as it was and the document modified
    int view = 0;           // 0 the main view, 1 the second view: where it is (or was last) current
    bool cloned = false;    // also shown in the other view (View > Clone): one buffer, one text
    bool closed = false;    // closed in every view: the editor no longer knows it
    LRESULT bufferId = 0;   // the editor's id of the document, never 0
    LRESULT encoding = 4;   // NPPM_GETBUFFERENCODING: 4 UTF-8 without a mark, 1 with one, 3 UTF-16 LE ...
    std::string diskBytes;  // the file as the editor last loaded or saved it
    // Indicators, as the editing component keeps them with the document: bit n of a byte's entry
    // is indicator n (0 to 31). Edits move them as the component does.
    std::vector<uint32_t> indicatorBits;
    // End-of-line annotations, as the editing component keeps them with the document: by line.
    std::map<int, std::string> eolAnnotations;  // SCI_EOLANNOTATIONSETTEXT (an empty text removes it)
    std::map<int, int> eolAnnotationStyles;     // SCI_EOLANNOTATIONSETSTYLE
    // The file's last-write time as the editor recorded it when it loaded or last saved the
    // document; a file found newer than this on a switch or an activation makes it ask "Reload?".
    uint64_t recordedWriteTime = 0;
    // The text before each undo step, oldest first: an undo action's changes are one step.
    std::vector<std::string> undoHistory;
    // Markers, as the component keeps them with the document: by handle, their line and number;
    // edits move them as the component does.
    struct Marker {
        int line = 0;
        int number = 0;
    };
    std::map<int, Marker> markers;
    std::vector<int> markerLines(int number) const;  // the lines holding that marker, in order
    int eolMode = 2;                // SCI_GETEOLMODE: 0 CRLF, 1 CR, 2 LF (from the text when added)
    intptr_t firstVisibleLine = 0;  // SCI_GETFIRSTVISIBLELINE; moves with the text as the caret does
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

// The editor's text-range record: positions of pointer size, in SCI_GETTEXTRANGE and
// SCI_GETTEXTRANGEFULL alike, on 32-bit and 64-bit builds.
struct EditorTextRange {
    intptr_t cpMin;
    intptr_t cpMax;
    char* lpstrText;
};
constexpr UINT SCI_GETTEXTRANGE_OLD = 2162;

// The editing component's autocompletion list and call tip, as the main view keeps them: one
// list and one tip at a time, and showing either cancels the other. A list begins at the caret
// where it was shown, less the bytes already typed (SCI_AUTOCSHOW's wParam); what is typed from
// there while it is open selects an entry by the list's order, and nothing matching closes it:
// SC_ORDER_PRESORTED searches the list as given by halving (right only when it is sorted),
// SC_ORDER_PERFORMSORT sorts it first, SC_ORDER_CUSTOM takes the first entry in the list's own
// order that starts with the typed text. The case rule (SCI_AUTOCSETIGNORECASE) applies to both.
// The settings stay as the last message left them: the editor's own completion sets some too.
constexpr UINT SCI_AUTOCCANCEL = 2101;
constexpr UINT SCI_AUTOCGETIGNORECASE = 2116;
constexpr UINT SCI_AUTOCGETORDER = 2661;
constexpr UINT SCI_CALLTIPACTIVE = 2202;
struct StandInAutocompletion {
    WPARAM order = SC_ORDER_PRESORTED;  // the component's defaults
    bool ignoreCase = false;
    char separator = ' ';
    bool active = false;
    std::vector<std::string> items;  // as shown (sorted for SC_ORDER_PERFORMSORT)
    intptr_t start = 0;              // the caret when shown: SCI_AUTOCPOSSTART
    size_t entered = 0;              // bytes before start already typed
    int selected = -1;               // index in items
    std::string selectedItem() const { return active && selected >= 0 ? items[static_cast<size_t>(selected)] : std::string(); }
};
struct StandInCallTip {
    bool active = false;
    intptr_t position = 0;
    std::string text;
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

    // Access violations raised in this process since the editor was made, caught or not: a fault
    // inside a window procedure or callback may be swallowed on its way out (as the system does
    // for callbacks of 32-bit programs), and the program would go on as if nothing happened.
    int accessViolations() const;

    // The model.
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
    // Edits sent to a view that does not show the current document (the stand-in knows no other
    // document there): each one would have changed some other text.
    int misdirectedEdits = 0;
    // The views answer SCI_GETDIRECTFUNCTION and SCI_GETDIRECTPOINTER as the editing component
    // does (its message function, called with the view's pointer); false: they answer 0.
    bool givesDirectFunction = true;
    // WM_CLOSE reached the main window: the editor shut down as it does (NPPN_SHUTDOWN, its main
    // window destroyed, WM_QUIT posted).
    int closeRequests = 0;
    // The user comes back from another program: WM_ACTIVATEAPP, which posts the editor's check of
    // its files to its main window; the check runs when a message loop dispatches it.
    void activateApp();

    // The main view's list and tip (see StandInAutocompletion); tests may set the settings to
    // what the editor's own completion leaves.
    StandInAutocompletion autocompletion;
    StandInCallTip callTip;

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
    void charAdded(int ch, bool inSecondView = false);
    void notify(UINT code, HWND from, int ch = 0, UINT_PTR idFrom = 0);
    // Hands a whole notification record to the plugin, as the editor forwards one of a view's.
    void notifyRecord(SCNotification& record);
    // Makes the document current and tells the plugin (NPPN_BUFFERACTIVATED).
    void activate(int index);
    // The editor is about to close the document (NPPN_FILEBEFORECLOSE); the model keeps it.
    void beforeClose(int index);
    // The document is shown in the other view too (View > Clone); it stays current where it is.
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
    // Replace All as the editor does it: the view's modification events are off while it
    // replaces (no SCN_MODIFIED), one undo step, then NPPN_GLOBALMODIFIED with the buffer id.
    // Answers the number of replacements.
    int replaceAll(int index, const std::string& find, const std::string& replacement);
    // NPPM_DOOPEN of a file that does not exist (in a folder that does) asks "Create it?": the
    // files it asked about, and the answer it gets (Yes creates an empty file and opens it).
    std::vector<std::wstring> createQuestions;
    bool answerCreate = false;
    // Types text at the caret: each byte joins the document and its SCN_CHARADDED is sent.
    void type(const std::string& bytes);
    // Runs the message loop until done() holds or timeoutMs passed, waiting for messages in
    // between (never spinning); answers done().
    bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs);
    // The language features' side of the editor.
    // > 0: NPPM_ALLOCATEINDICATOR hands out indicators from this number on; 0: the editor offers none.
    int allocatableIndicatorsFrom = 0;
    // > 0: NPPM_ALLOCATEMARKER hands out markers from this number on; 0: the editor offers none.
    int allocatableMarkersFrom = 0;
    std::map<int, int> markerSymbols;  // SCI_MARKERDEFINE
    // The margins as each view was told of them (SCI_SETMARGIN*N), by view (0, 1) and margin.
    struct MarginSettings {
        int type = -1;
        int width = -1;
        int mask = 0;
        bool sensitive = false;
    };
    std::map<int, MarginSettings> margins[2];
    // A click in a margin of the main view at a byte position (SCN_MARGINCLICK).
    void marginClick(intptr_t position, int margin);
    int mouseDwellTime = -1;               // what SCI_SETMOUSEDWELLTIME set, -1 before
    std::map<int, int> indicatorStyles;    // SCI_INDICSETSTYLE
    std::map<int, int> indicatorColours;   // SCI_INDICSETFORE
    // The status bar and the styles of the text at a line's end.
    std::map<WPARAM, std::wstring> statusFields;  // NPPM_SETSTATUSBAR, by part
    int extendedStylesFrom = 256;          // SCI_ALLOCATEEXTENDEDSTYLES hands out styles from here on
    int eolAnnotationStyleOffset = 0;      // SCI_EOLANNOTATIONSETSTYLEOFFSET
    int eolAnnotationVisible = 0;          // SCI_EOLANNOTATIONSETVISIBLE (0: hidden, as the component starts)
    std::map<int, int> styleColours;       // SCI_STYLESETFORE
    // The runs of an indicator in a document.
    std::vector<IndicatorRun> indicatorRuns(int index, int indicator) const;
    // When true, each byte that type() adds is also reported as an SCN_MODIFIED insertion first.
    bool notifyModifications = false;
    // SCI_GETMODEVENTMASK: the SCN_MODIFIED kinds the view reports (the component's default is
    // every kind); another plugin may narrow it. Insertions and deletions carry their bytes.
    int modEventMask = 0x7FFFFF;
    // Replaces bytes of the current document, moving its indicators and caret as the editing
    // component does, and reports SCN_MODIFIED (the deletion, then the insertion).
    void edit(size_t position, size_t removeLength, const std::string& insert);
    // The editor reloads the document from its file, as after "Reload?" was answered: the text is
    // the file's, loaded apart from the view (no SCN_MODIFIED), and the document is activated.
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

    // NPPN_FILEBEFORESAVE sent, one before each document's write.
    int beforeSaveNotifications = 0;
    // The time spent on the stand-in's own handling of an edit (the replace worked out, the text
    // model changed: a string, its undo copies, its line scans), which a real editor does its own
    // way: benchmarks leave it out of the plugin's cost. The notifications it sends are not in it.
    double textModelSeconds = 0;
    // False: the views' action messages are not logged (a benchmark's thousands of edits).
    bool keepLog = true;
    // False: no undo steps are kept (a benchmark's keystrokes in a large text, where each step's
    // copy of the whole text is the stand-in's cost, not the plugin's).
    bool keepUndo = true;

    // What the plugin asked for.
    std::vector<LoggedMessage> log;
    std::map<UINT, int> received;   // every message number the windows got, counted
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
    // Times the stand-in's own edit work into textModelSeconds; nested spans count once.
    struct ModelSpan {
        explicit ModelSpan(StandInEditor& editor);
        ~ModelSpan();
        StandInEditor& editor;
    };
    int faultsAtStart_ = 0;
    int modelSpanDepth_ = 0;
    LARGE_INTEGER modelSpanStarted_ = {};
    // The replacement of the target that SCI_REPLACETARGET(MINIMAL) asks for.
    void replaceTarget(UINT message, const std::string& replacement);
    static LRESULT CALLBACK mainProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK viewProc(HWND, UINT, WPARAM, LPARAM);
    // The views' direct function: the pointer names the editor and the view.
    struct DirectPointer {
        StandInEditor* editor = nullptr;
        HWND view = nullptr;
    };
    DirectPointer directPointers_[2];
    static LRESULT __cdecl directFunction(LRESULT pointer, UINT message, WPARAM wParam, LPARAM lParam);
    bool directCall_ = false;  // the view message being handled came through the direct function
    LRESULT onHostMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT onViewMessage(HWND view, UINT message, WPARAM wParam, LPARAM lParam);
    void saveDocument(size_t index);
    const StandInDocument* findBuffer(LRESULT bufferId) const;
    void askReloadIfChanged(const StandInDocument& document);
    // Replaces bytes of the current document as one change of the editing component: positions
    // after the change move with the text, one before it stays; an undo step unless inside an
    // undo action that has one; SCN_MODIFIED is reported.
    void change(size_t position, size_t removeLength, const std::string& insert);
    void toUnixLineEnds();
    void closeRequested();
    intptr_t targetStart_ = 0;
    intptr_t targetEnd_ = 0;
    int undoActionDepth_ = 0;
    bool undoActionHasStep_ = false;
    int findDocument(const std::wstring& path) const;
    // The document a view shows (the current one when the view has shown none yet).
    int viewDocument(HWND view) const;
    HWND viewWindow(int view) const { return view == 1 ? secondView : mainView; }
    // Tells the plugin that the current document was activated (switch, open).
    void notifyActivated();
    // SCN_MODIFIED from the view that was edited (null: the view of the current document).
    void notifyModified(int type, size_t position, size_t length, const char* text = nullptr, HWND from = nullptr);
    static void insertIndicatorSpace(StandInDocument& document, size_t position, size_t length);
    // Markers move as the component moves them: called before the text changes.
    static void markersBeforeDeletion(StandInDocument& document, size_t position, size_t length);
    static void markersBeforeInsertion(StandInDocument& document, size_t position, const std::string& inserted);
    int nextMarkerHandle_ = 1;
    int marginCount_[2] = {5, 5};  // SCI_GETMARGINS: the component's default
    int nextMarker_ = 0;
    static void deleteIndicatorSpace(StandInDocument& document, size_t position, size_t length);
    // The list and tip model: follows its messages, and answers its queries in result.
    void onCompletionMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void selectTyped();  // selects what is typed since the list's start, or closes the list
    int currentIndicator_ = 0;
    int nextAllocated_ = 0;
    int nextExtendedStyle_ = -1;

    std::vector<StandInDocument> documents_;
    int current_ = -1;
    int shown_[2] = {-1, -1};  // the document each view shows
    HWND editedView_ = nullptr;  // the view whose replace is being made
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
