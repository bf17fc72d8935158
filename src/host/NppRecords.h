#pragma once
// The editor's records and message numbers, written from the published values of the plugin
// interface. Layouts are checked for 32-bit and 64-bit Windows below.

#include <windows.h>

#include <cstddef>
#include <cstdint>

struct NppData {
    HWND mainWindow;
    HWND mainView;
    HWND secondView;
};

struct ShortcutKey {
    bool ctrl;
    bool alt;
    bool shift;
    unsigned char key;
};

using PluginCommandHandler = void (*)();

constexpr int kMenuItemNameUnits = 64;

struct FuncItem {
    wchar_t name[kMenuItemNameUnits];
    PluginCommandHandler handler;
    int commandId;
    bool checkMarkAtStart;
    ShortcutKey* shortcut;
};

struct NotifyHeader {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};

// The editing component's notification record, whole. SCN_MODIFIED fills modificationType,
// position and length; the list notifications (SCN_AUTOC*) text and position.
struct SCNotification {
    NotifyHeader nmhdr;
    intptr_t position;
    int ch;
    int modifiers;
    int modificationType;
    const char* text;
    intptr_t length;
    intptr_t linesAdded;
    int message;
    uintptr_t wParam;
    intptr_t lParam;
    intptr_t line;
    int foldLevelNow;
    int foldLevelPrev;
    int margin;  // SCN_MARGINCLICK: the margin clicked
    int listType;  // SCN_AUTOCSELECTION and the others of a list: 0 for an autocompletion list
    int x;
    int y;
    int token;
    intptr_t annotationLinesAdded;
    int updated;  // SCN_UPDATEUI: what changed
    int listCompletionMethod;  // SCN_AUTOCSELECTION, SCN_AUTOCCOMPLETED: how the entry was chosen
    int characterSource;
};

// The text-range record of SCI_GETTEXTRANGEFULL: positions of pointer size on every build, the
// layout the editing component uses on 32-bit and 64-bit Windows alike.
struct Sci_TextRangeFull {
    intptr_t cpMin;
    intptr_t cpMax;
    char* lpstrText;
};

struct tTbData {
    HWND hClient;
    const wchar_t* pszName;
    int dlgID;
    UINT uMask;
    HICON hIconTab;
    const wchar_t* pszAddInfo;
    RECT rcFloat;
    int iPrevCont;
    const wchar_t* pszModuleName;
};

static_assert(sizeof(ShortcutKey) == 4, "ShortcutKey is four bytes");
static_assert(offsetof(FuncItem, handler) == 128, "FuncItem handler offset");
#if defined(_WIN64)
static_assert(sizeof(NppData) == 24, "NppData size");
static_assert(sizeof(FuncItem) == 152, "FuncItem size");
static_assert(offsetof(FuncItem, commandId) == 136, "FuncItem command id offset");
static_assert(offsetof(FuncItem, checkMarkAtStart) == 140, "FuncItem check mark offset");
static_assert(offsetof(FuncItem, shortcut) == 144, "FuncItem shortcut offset");
static_assert(offsetof(SCNotification, position) == 24 && offsetof(SCNotification, ch) == 32, "SCNotification");
static_assert(offsetof(SCNotification, modificationType) == 40 && offsetof(SCNotification, length) == 56,
              "SCNotification modification fields");
static_assert(offsetof(SCNotification, line) == 96 && offsetof(SCNotification, margin) == 112, "SCNotification margin");
static_assert(offsetof(SCNotification, listType) == 116 && offsetof(SCNotification, x) == 120 &&
                  offsetof(SCNotification, token) == 128 && offsetof(SCNotification, annotationLinesAdded) == 136 &&
                  offsetof(SCNotification, updated) == 144 && offsetof(SCNotification, listCompletionMethod) == 148 &&
                  offsetof(SCNotification, characterSource) == 152 && sizeof(SCNotification) == 160,
              "SCNotification fields after margin");
static_assert(sizeof(Sci_TextRangeFull) == 24 && offsetof(Sci_TextRangeFull, lpstrText) == 16, "Sci_TextRangeFull");
static_assert(offsetof(NotifyHeader, code) == 16, "NotifyHeader code offset");
static_assert(sizeof(tTbData) == 72, "tTbData size");
static_assert(offsetof(tTbData, hIconTab) == 24 && offsetof(tTbData, rcFloat) == 40, "tTbData offsets");
static_assert(offsetof(tTbData, iPrevCont) == 56 && offsetof(tTbData, pszModuleName) == 64, "tTbData offsets");
#else
static_assert(sizeof(NppData) == 12, "NppData size");
static_assert(sizeof(FuncItem) == 144, "FuncItem size");
static_assert(offsetof(FuncItem, commandId) == 132, "FuncItem command id offset");
static_assert(offsetof(FuncItem, checkMarkAtStart) == 136, "FuncItem check mark offset");
static_assert(offsetof(FuncItem, shortcut) == 140, "FuncItem shortcut offset");
static_assert(offsetof(SCNotification, position) == 12 && offsetof(SCNotification, ch) == 16, "SCNotification");
static_assert(offsetof(SCNotification, modificationType) == 24 && offsetof(SCNotification, length) == 32,
              "SCNotification modification fields");
static_assert(offsetof(SCNotification, line) == 52 && offsetof(SCNotification, margin) == 64, "SCNotification margin");
static_assert(offsetof(SCNotification, listType) == 68 && offsetof(SCNotification, x) == 72 &&
                  offsetof(SCNotification, token) == 80 && offsetof(SCNotification, annotationLinesAdded) == 84 &&
                  offsetof(SCNotification, updated) == 88 && offsetof(SCNotification, listCompletionMethod) == 92 &&
                  offsetof(SCNotification, characterSource) == 96 && sizeof(SCNotification) == 100,
              "SCNotification fields after margin");
static_assert(sizeof(Sci_TextRangeFull) == 12 && offsetof(Sci_TextRangeFull, lpstrText) == 8, "Sci_TextRangeFull");
static_assert(sizeof(tTbData) == 48, "tTbData size");
static_assert(offsetof(tTbData, rcFloat) == 24 && offsetof(tTbData, pszModuleName) == 44, "tTbData offsets");
#endif

// Notifications.
constexpr UINT NPPN_READY = 1001;
constexpr UINT NPPN_SHUTDOWN = 1009;
constexpr UINT NPPN_FILEBEFORECLOSE = 1003;
constexpr UINT NPPN_BUFFERACTIVATED = 1010;
constexpr UINT SCN_CHARADDED = 2001;
constexpr UINT SCN_UPDATEUI = 2007;
constexpr UINT SCN_MODIFIED = 2008;
constexpr UINT SCN_DWELLSTART = 2016;
constexpr UINT SCN_DWELLEND = 2017;
// SCN_MODIFIED's modificationType: text was inserted or deleted (other bits: other changes).
constexpr int SC_MOD_INSERTTEXT = 0x1;
constexpr int SC_MOD_DELETETEXT = 0x2;
// Sent before the bytes go, while the view still holds them; only when the mod event mask has it.
constexpr int SC_MOD_BEFOREDELETE = 0x800;

// Editor messages (to the main window).
constexpr UINT NPPM_SWITCHTOFILE = 2061;
constexpr UINT NPPM_SAVECURRENTFILE = 2062;
constexpr UINT NPPM_SAVEALLFILES = 2063;
constexpr UINT NPPM_GETNBOPENFILES = 2031;
constexpr UINT NPPM_MODELESSDIALOG = 2036;
constexpr UINT NPPM_DMMSHOW = 2054;
constexpr UINT NPPM_DMMHIDE = 2055;
constexpr UINT NPPM_DMMREGASDCKDLG = 2057;
constexpr UINT NPPM_RELOADFILE = 2060;
constexpr UINT NPPM_GETFULLPATHFROMBUFFERID = 2082;
constexpr UINT NPPM_GETBUFFERIDFROMPOS = 2083;
constexpr UINT NPPM_GETCURRENTBUFFERID = 2084;
constexpr UINT NPPM_GETCURRENTVIEW = 2112;  // MAIN_VIEW or SUB_VIEW
constexpr UINT NPPM_GETPLUGINSCONFIGDIR = 2070;
constexpr UINT NPPM_GETBUFFERENCODING = 2090;
constexpr UINT NPPM_SAVEFILE = 2118;
constexpr UINT NPPM_GETFULLCURRENTPATH = 4025;
constexpr UINT NPPM_GETEXTPART = 4029;
constexpr UINT NPPM_DOOPEN = 2101;
constexpr UINT NPPM_ALLOCATEINDICATOR = 2137;

// NPPM_GETNBOPENFILES counts the documents of one view; NPPM_GETBUFFERIDFROMPOS names the view.
constexpr LPARAM PRIMARY_VIEW_FILES = 1;
constexpr LPARAM SECOND_VIEW_FILES = 2;
constexpr LPARAM MAIN_VIEW = 0;
constexpr LPARAM SUB_VIEW = 1;
constexpr WPARAM MODELESSDIALOGADD = 0;
constexpr WPARAM MODELESSDIALOGREMOVE = 1;
constexpr UINT DWS_DF_CONT_RIGHT = 0x10000000;

// Editing-view messages (to the main view).
constexpr UINT SCI_GETLENGTH = 2006;
constexpr UINT SCI_GETCURRENTPOS = 2008;
constexpr UINT SCI_GOTOPOS = 2025;
constexpr UINT SCI_GETCURLINE = 2027;
constexpr UINT SCI_AUTOCSHOW = 2100;
constexpr UINT SCI_AUTOCSETSEPARATOR = 2106;
constexpr UINT SCI_GETTEXTRANGEFULL = 2039;
constexpr UINT SCI_GETLINE = 2153;
constexpr UINT SCI_LINEFROMPOSITION = 2166;
constexpr UINT SCI_POSITIONFROMLINE = 2167;
constexpr UINT SCI_SCROLLCARET = 2169;
constexpr UINT SCI_GETTEXT = 2182;
constexpr UINT SCI_CALLTIPSHOW = 2200;
constexpr UINT SCI_CALLTIPSETHLT = 2204;
constexpr UINT SCI_CALLTIPCANCEL = 2201;
constexpr UINT SCI_ENSUREVISIBLE = 2232;
constexpr UINT SCI_SETMOUSEDWELLTIME = 2264;
constexpr UINT SCI_GETMODEVENTMASK = 2378;  // which SCN_MODIFIED kinds the view sends
constexpr UINT SCI_INDICSETSTYLE = 2080;
constexpr UINT SCI_INDICSETFORE = 2082;
constexpr UINT SCI_SETINDICATORCURRENT = 2500;
constexpr UINT SCI_INDICATORFILLRANGE = 2504;
constexpr UINT SCI_INDICATORCLEARRANGE = 2505;
constexpr int INDIC_SQUIGGLE = 1;
constexpr int INDIC_STRAIGHTBOX = 8;
constexpr UINT SCI_INDICSETUNDER = 2510;

// The autocompletion list's order and case rule, and whether a list is open and where it began.
constexpr UINT SCI_AUTOCACTIVE = 2102;
constexpr UINT SCI_AUTOCPOSSTART = 2103;
constexpr UINT SCI_AUTOCSETIGNORECASE = 2115;
constexpr UINT SCI_AUTOCSETORDER = 2660;
constexpr WPARAM SC_ORDER_PRESORTED = 0;   // the component's default: searched as if sorted
constexpr WPARAM SC_ORDER_PERFORMSORT = 1;
constexpr WPARAM SC_ORDER_CUSTOM = 2;      // kept as given; the first match in that order is chosen

constexpr int kHostPathUnits = MAX_PATH;
// The longest path Windows and the editor allow, with its NUL.
constexpr size_t kLongPathUnits = 32768;

// Settings, the status bar and the text at a line's end.
constexpr UINT NPPN_FILESAVED = 1008;
constexpr UINT NPPM_SETSTATUSBAR = 2048;
constexpr WPARAM STATUSBAR_DOC_TYPE = 0;  // the field the editor leaves plugins, rewritten on its next update
constexpr UINT SCI_STYLESETFORE = 2051;
constexpr UINT SCI_STYLESETITALIC = 2054;
constexpr UINT SCI_ALLOCATEEXTENDEDSTYLES = 2553;
constexpr UINT SCI_EOLANNOTATIONSETTEXT = 2740;
constexpr UINT SCI_EOLANNOTATIONSETSTYLE = 2742;
constexpr UINT SCI_EOLANNOTATIONCLEARALL = 2744;
constexpr UINT SCI_EOLANNOTATIONSETVISIBLE = 2745;
constexpr UINT SCI_EOLANNOTATIONSETSTYLEOFFSET = 2747;
constexpr WPARAM EOLANNOTATION_STANDARD = 1;

// Bringing a document up to date with its file through its view, as the editor's own edits do.
constexpr UINT NPPM_MAKECURRENTBUFFERDIRTY = 2068;
constexpr UINT NPPM_MENUCOMMAND = 2072;
constexpr LPARAM IDM_FORMAT_TOUNIX = 45002;  // the current document's line ends and mode become LF
constexpr UINT SCI_GETEOLMODE = 2030;
constexpr UINT SCI_BEGINUNDOACTION = 2078;
constexpr UINT SCI_ENDUNDOACTION = 2079;
constexpr UINT SCI_GETFIRSTVISIBLELINE = 2152;
constexpr UINT SCI_GETMODIFY = 2159;
constexpr UINT SCI_UNDO = 2176;
constexpr UINT SCI_REPLACETARGET = 2194;
constexpr UINT SCI_SETFIRSTVISIBLELINE = 2613;
constexpr UINT SCI_SETTARGETRANGE = 2686;
constexpr UINT SCI_REPLACETARGETMINIMAL = 2779;
// The editing component's own message function and its pointer for one view: a call of it does
// what the message sent to that view does, without the trip through the window system. The
// function takes the component's default calling convention.
constexpr UINT SCI_GETDIRECTFUNCTION = 2184;
constexpr UINT SCI_GETDIRECTPOINTER = 2185;
using EditorDirectFunction = LRESULT(__cdecl*)(LRESULT pointer, UINT message, WPARAM wParam, LPARAM lParam);
constexpr int SC_EOL_CRLF = 0;
constexpr int SC_EOL_LF = 2;

// Changing code through gopls: formatting before a save, the selection, the caret's place on screen.
constexpr UINT NPPN_FILEBEFORESAVE = 1007;  // idFrom: the buffer about to be written
constexpr UINT SCI_GETSELECTIONSTART = 2143;
constexpr UINT SCI_GETSELECTIONEND = 2145;
constexpr UINT SCI_POINTXFROMPOSITION = 2164;
constexpr UINT SCI_POINTYFROMPOSITION = 2165;
constexpr UINT SCI_TEXTHEIGHT = 2279;

// Documents in two views, renamed files and Replace All: when a buffer is really gone, and what
// changed without SCN_MODIFIED.
constexpr UINT NPPN_FILECLOSED = 1005;          // idFrom: the buffer, now in no view
constexpr UINT NPPN_FILEBEFORERENAME = 1021;    // idFrom: the buffer
constexpr UINT NPPN_FILERENAMECANCEL = 1022;    // idFrom: the buffer
constexpr UINT NPPN_FILERENAMED = 1023;         // idFrom: the buffer, which keeps its id under its new name
constexpr UINT NPPN_GLOBALMODIFIED = 1030;      // hwndFrom: the buffer id whose text Replace All changed
constexpr UINT NPPM_GETPOSFROMBUFFERID = 2081;  // -1: in no view; else view << 30 | index
constexpr UINT NPPM_GETCURRENTDOCINDEX = 2047;
// The view's text in one piece, NUL-ended, valid until the text next changes.
constexpr UINT SCI_GETCHARACTERPOINTER = 2520;  // lParam: the view; the index of the document it shows, -1: none

// The debugger: markers of its own in a margin of its own, the line it stopped at.
constexpr UINT NPPM_ALLOCATEMARKER = 2106;   // wParam: how many; lParam: int* the first; TRUE if allocated
constexpr UINT SCI_MARKERLINEFROMHANDLE = 2017;
constexpr UINT SCI_MARKERDELETEHANDLE = 2018;
constexpr UINT SCI_GOTOLINE = 2024;
constexpr UINT SCI_MARKERDEFINE = 2040;
constexpr UINT SCI_MARKERSETFORE = 2041;
constexpr UINT SCI_MARKERSETBACK = 2042;
constexpr UINT SCI_MARKERADD = 2043;
constexpr UINT SCI_MARKERDELETE = 2044;
constexpr UINT SCI_MARKERDELETEALL = 2045;
constexpr UINT SCI_MARKERGET = 2046;
constexpr UINT SCI_MARKERNEXT = 2047;
constexpr UINT SCI_SETMARGINTYPEN = 2240;
constexpr UINT SCI_SETMARGINWIDTHN = 2242;
constexpr UINT SCI_SETMARGINMASKN = 2244;
constexpr UINT SCI_GETMARGINMASKN = 2245;
constexpr UINT SCI_SETMARGINSENSITIVEN = 2246;
constexpr UINT SCN_MARGINCLICK = 2010;
constexpr int SC_MARK_CIRCLE = 0;
constexpr int SC_MARK_SHORTARROW = 4;
constexpr int SC_MARK_BACKGROUND = 22;
constexpr int SC_MARGIN_SYMBOL = 0;

// The name under the caret and completion that imports: indicators of the plugin's own, the
// autocompletion list's notifications (text: the entry, position: the start of the word
// completed) and the view's replies the detail tip is placed by.
constexpr int INDIC_BOX = 6;
constexpr int INDIC_FULLBOX = 16;
constexpr UINT SCI_INDICSETALPHA = 2523;
constexpr UINT SCI_INDICSETOUTLINEALPHA = 2558;
constexpr UINT SCN_AUTOCSELECTION = 2022;        // chosen, the list still open, before the insertion
constexpr UINT SCN_AUTOCCANCELLED = 2025;
constexpr UINT SCN_AUTOCCHARDELETED = 2026;
constexpr UINT SCN_AUTOCCOMPLETED = 2030;        // after the insertion
constexpr UINT SCN_AUTOCSELECTIONCHANGE = 2032;  // another entry selected in the open list
