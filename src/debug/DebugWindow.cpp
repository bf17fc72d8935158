#include "debug/DebugWindow.h"

#include "debug/DebugView.h"
#include "output/DialogTemplate.h"
#include "host/NppRecords.h"
#include "output/LineEnds.h"
#include "text/Text.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

constexpr int kDropDownRows = 12;     // goroutines the opened drop-down shows at once
constexpr int kDetailDialogUnits = 28;  // the box under the tree: about three lines
constexpr LONG kRowMargin = 6;          // pixels beyond a row's text, where the list's border is

// The window's template, built in memory so that it needs no resource number: a caption the
// docking manager takes as the panel's name, and the four controls, which layout() places.
DialogTemplate windowTemplate() {
    DialogTemplate window(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE, 130, 300,
                          L"Go debug", 8, L"MS Shell Dlg");
    window.item(L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, DebugWindow::kThreadsControl);
    window.item(L"LISTBOX", LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_HSCROLL | WS_BORDER | WS_TABSTOP,
                DebugWindow::kFramesControl);
    window.item(WC_TREEVIEWW,
                TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_DISABLEDRAGDROP |
                    WS_BORDER | WS_TABSTOP,
                DebugWindow::kVariablesControl);
    window.item(L"EDIT", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER | WS_TABSTOP,
                DebugWindow::kDetailControl);
    return window;
}

// Line ends as the edit control shows them: CR LF for each LF, a CR of the adapter's dropped.
std::wstring forEditControl(const std::string& text) {
    std::wstring wide = utf8ToWide(text);
    wide.erase(std::remove(wide.begin(), wide.end(), L'\r'), wide.end());
    try {
        return lineFeedsConverted(wide);
    } catch (...) {
        return std::wstring();  // out of memory: nothing shown
    }
}

// A control filled row by row draws nothing until the last row is in: Wine's list box otherwise
// works out its scroll bars and paints again for every row added (about 3 ms each).
class DrawingHeld {
public:
    explicit DrawingHeld(HWND control) : control_(control) { SendMessageW(control_, WM_SETREDRAW, FALSE, 0); }
    ~DrawingHeld() {
        SendMessageW(control_, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(control_, nullptr, TRUE);
    }
    DrawingHeld(const DrawingHeld&) = delete;
    DrawingHeld& operator=(const DrawingHeld&) = delete;

private:
    HWND control_;
};

int heightOf(HWND window) {
    RECT r = {};
    return GetWindowRect(window, &r) ? r.bottom - r.top : 0;
}

}  // namespace

DebugWindow::DebugWindow() : DockingDlgInterface(0) {}

// The kit's destructor removes and destroys the window; the list's subclass lets go of this
// object first, whose members are gone by then.
DebugWindow::~DebugWindow() {
    if (isCreated()) releaseFrames(GetDlgItem(self_, kFramesControl));
}

void DebugWindow::releaseFrames(HWND list) {
    if (framesOriginal_ == nullptr) return;
    SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(framesOriginal_));
    SetWindowLongPtrW(list, GWLP_USERDATA, 0);
    framesOriginal_ = nullptr;
}

void DebugWindow::create(int /*dialogId*/) {
    static const DialogTemplate kTemplate = windowTemplate();
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&controls);  // without it the tree's class is unknown and creation fails
    createFromTemplate(kTemplate.get());
}

void DebugWindow::showWindow(HWND hostWindow, int commandIndex) { showDocked(hostWindow, commandIndex); }

void DebugWindow::hideWindow() { display(false); }

void DebugWindow::setThreads(const std::vector<std::pair<int, std::string>>& threads, int selectedId) {
    if (!isCreated()) return;
    const HWND box = GetDlgItem(self_, kThreadsControl);
    const DrawingHeld held(box);
    SendMessageW(box, CB_RESETCONTENT, 0, 0);
    shownThread_ = 0;
    for (const auto& [id, name] : threads) {
        const std::wstring line = utf8ToWide(threadLine(id, name));
        const LRESULT row = SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
        if (row < 0) continue;  // out of memory: that goroutine is not listed
        SendMessageW(box, CB_SETITEMDATA, static_cast<WPARAM>(row), static_cast<LPARAM>(id));
        if (id != selectedId) continue;
        SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
        shownThread_ = id;
    }
}

void DebugWindow::setFrames(const std::vector<StackFrame>& frames, int selectedIndex) {
    if (!isCreated()) return;
    const HWND list = GetDlgItem(self_, kFramesControl);
    const DrawingHeld held(list);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    frameDetails_.clear();
    if (detailOf_ == DetailOf::kFrame) showDetail(L"", DetailOf::kNothing);
    // The widest row sets how far the list scrolls sideways: a narrow panel still reaches a row's end.
    const HDC dc = GetDC(list);
    const auto font = reinterpret_cast<HGDIOBJ>(SendMessageW(list, WM_GETFONT, 0, 0));
    const HGDIOBJ oldFont = dc != nullptr ? SelectObject(dc, font) : nullptr;
    LONG widest = 0;
    for (const StackFrame& frame : frames) {
        const std::wstring line = utf8ToWide(frameLine(frame));
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
        frameDetails_.push_back(forEditControl(frameDetail(frame)));
        SIZE extent = {};
        if (dc != nullptr && GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &extent)) {
            widest = std::max(widest, extent.cx);
        }
    }
    if (dc != nullptr) {
        SelectObject(dc, oldFont);
        ReleaseDC(list, dc);
    }
    SendMessageW(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest + kRowMargin), 0);
    // LB_SETCURSEL with -1 (an index out of range) selects no row.
    const bool inRange = selectedIndex >= 0 && static_cast<std::size_t>(selectedIndex) < frames.size();
    SendMessageW(list, LB_SETCURSEL, inRange ? static_cast<WPARAM>(selectedIndex) : static_cast<WPARAM>(-1), 0);
}

void DebugWindow::forgetNodes() {
    // The items are gone with their indexes into the table.
    expanding_ = nullptr;
    nodes_.clear();
    if (detailOf_ == DetailOf::kVariable) showDetail(L"", DetailOf::kNothing);
}

void DebugWindow::addNode(HWND tree, HTREEITEM parent, const std::string& text, int reference, const std::string& detail) {
    std::wstring wide = utf8ToWide(text);
    TVINSERTSTRUCTW insert = {};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN;
    insert.item.pszText = wide.data();
    insert.item.cChildren = reference > 0 ? 1 : 0;  // the [+] before any child is known
    insert.item.lParam = static_cast<LPARAM>(nodes_.size());
    Node node;
    node.reference = reference;
    node.detail = forEditControl(detail);
    nodes_.push_back(std::move(node));
    const auto item = reinterpret_cast<HTREEITEM>(
        SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    if (item == nullptr) {
        nodes_.pop_back();  // not inserted: no item names this node
        return;
    }
    nodes_.back().item = item;
}

void DebugWindow::setScopes(const std::vector<VariableScope>& scopes) {
    if (!isCreated()) return;
    const HWND tree = GetDlgItem(self_, kVariablesControl);
    const DrawingHeld held(tree);
    SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    forgetNodes();
    for (const VariableScope& scope : scopes) addNode(tree, TVI_ROOT, scope.name, scope.variablesReference, scope.name);
}

void DebugWindow::setChildren(int variablesReference, const std::vector<Variable>& children) {
    if (!isCreated() || variablesReference <= 0) return;
    const auto awaiting = std::find_if(nodes_.begin(), nodes_.end(), [&](const Node& node) {
        return node.reference == variablesReference && !node.filled;
    });
    if (awaiting == nodes_.end()) return;
    const std::size_t index = static_cast<std::size_t>(awaiting - nodes_.begin());
    const HTREEITEM parent = awaiting->item;
    awaiting->asked = true;  // opening it later asks for nothing
    awaiting->filled = true;
    // The tree's handle is looked up once: Wine asks its server for a dialog's children each time.
    const HWND tree = GetDlgItem(self_, kVariablesControl);
    const DrawingHeld held(tree);
    for (const Variable& child : children) {
        addNode(tree, parent, variableLine(child), child.variablesReference, variableDetail(child));
    }
    if (children.empty()) {
        TVITEMW item = {};
        item.mask = TVIF_HANDLE | TVIF_CHILDREN;
        item.hItem = nodes_[index].item;
        item.cChildren = 0;  // nothing to open: the [+] goes
        SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        return;
    }
    // Within the notification of its own opening the tree opens it when the notification returns.
    if (parent != expanding_) SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(parent));
}

void DebugWindow::clear() {
    if (!isCreated()) return;
    setThreads({}, 0);
    setFrames({}, -1);
    setScopes({});
    showDetail(L"", DetailOf::kNothing);
}

void DebugWindow::showDetail(const std::wstring& text, DetailOf source) {
    detailOf_ = source;
    SetDlgItemTextW(self_, kDetailControl, text.c_str());
}

void DebugWindow::chooseThread() {
    const HWND box = GetDlgItem(self_, kThreadsControl);
    const LRESULT row = SendMessageW(box, CB_GETCURSEL, 0, 0);
    if (row < 0) return;
    const auto id = static_cast<int>(SendMessageW(box, CB_GETITEMDATA, static_cast<WPARAM>(row), 0));
    if (id == shownThread_) return;  // the one shown already, or told twice of one choice
    shownThread_ = id;
    if (callbacks_.onThreadChosen) callbacks_.onThreadChosen(id);
}

void DebugWindow::chooseFrame() {
    const LRESULT row = SendMessageW(GetDlgItem(self_, kFramesControl), LB_GETCURSEL, 0, 0);
    if (row < 0 || static_cast<std::size_t>(row) >= frameDetails_.size()) return;
    if (callbacks_.onFrameChosen) callbacks_.onFrameChosen(static_cast<int>(row));
}

void DebugWindow::layout() {
    RECT client = {};
    if (!GetClientRect(self_, &client)) return;
    const int width = client.right - client.left;
    const DebugLayout places = layoutDebugWindow(client.bottom - client.top, threadsHeight_, detailHeight_);
    const HWND threads = GetDlgItem(self_, kThreadsControl);
    // A drop-down list's height is its opened list's; its closed height stays its own.
    const auto rowHeight = static_cast<int>(SendMessageW(threads, CB_GETITEMHEIGHT, 0, 0));
    MoveWindow(threads, 0, places.threads.top, width, places.threads.height + kDropDownRows * std::max(rowHeight, 1),
               TRUE);
    MoveWindow(GetDlgItem(self_, kFramesControl), 0, places.frames.top, width, places.frames.height, TRUE);
    MoveWindow(GetDlgItem(self_, kVariablesControl), 0, places.variables.top, width, places.variables.height, TRUE);
    MoveWindow(GetDlgItem(self_, kDetailControl), 0, places.detail.top, width, places.detail.height, TRUE);
}

INT_PTR DebugWindow::notified(const NMHDR& header) {
    // Only these two carry a whole NMTREEVIEWW; the tree's other notifications are shorter.
    if (header.idFrom != static_cast<UINT_PTR>(kVariablesControl) ||
        (header.code != TVN_SELCHANGEDW && header.code != TVN_ITEMEXPANDINGW)) {
        return FALSE;
    }
    const auto& change = reinterpret_cast<const NMTREEVIEWW&>(header);
    const auto index = static_cast<std::size_t>(change.itemNew.lParam);
    if (header.code == TVN_SELCHANGEDW) {
        if (change.itemNew.hItem != nullptr && index < nodes_.size()) {
            showDetail(nodes_[index].detail, DetailOf::kVariable);
        } else if (detailOf_ == DetailOf::kVariable) {
            showDetail(L"", DetailOf::kNothing);
        }
        return FALSE;
    }
    if ((change.action & TVE_EXPAND) != 0 && index < nodes_.size()) {
        Node& node = nodes_[index];
        if (node.reference <= 0 || node.asked) return FALSE;
        node.asked = true;
        const int reference = node.reference;  // the callback may add nodes, which moves this one
        expanding_ = change.itemNew.hItem;
        if (callbacks_.onExpand) callbacks_.onExpand(reference);
        expanding_ = nullptr;
    }
    return FALSE;  // FALSE: the tree opens the node
}

LRESULT CALLBACK DebugWindow::framesProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* window = reinterpret_cast<DebugWindow*>(GetWindowLongPtrW(list, GWLP_USERDATA));
    if (window == nullptr || window->framesOriginal_ == nullptr) return DefWindowProcW(list, message, wParam, lParam);
    const WNDPROC original = window->framesOriginal_;
    try {
        switch (message) {
        case WM_GETDLGCODE: {
            // Enter is the list's, not the dialog's default button's, when the editor's
            // IsDialogMessage routes the keys of its modeless dialogs.
            const auto* key = reinterpret_cast<const MSG*>(lParam);
            const LRESULT code = CallWindowProcW(original, list, message, wParam, lParam);
            if (key != nullptr && key->message == WM_KEYDOWN && key->wParam == VK_RETURN) {
                return code | DLGC_WANTMESSAGE;
            }
            return code;
        }
        case WM_KEYDOWN:
            if (wParam != VK_RETURN) break;
            window->chooseFrame();
            return 0;
        case WM_CHAR:
            if (wParam == L'\r') return 0;  // Enter's character: the key did all there is to do
            break;
        case WM_NCDESTROY:
            window->releaseFrames(list);
            break;
        default:
            break;
        }
    } catch (...) {
        // Nothing leaves a window procedure; the list's own handling goes on.
    }
    return CallWindowProcW(original, list, message, wParam, lParam);
}

INT_PTR DebugWindow::dialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        threadsHeight_ = heightOf(GetDlgItem(self_, kThreadsControl));
        RECT detail = {0, 0, 0, kDetailDialogUnits};
        detailHeight_ = MapDialogRect(self_, &detail) ? detail.bottom : 0;
        SendDlgItemMessageW(self_, kDetailControl, EM_SETLIMITTEXT, 0, 0);  // 0: the most it can hold
        // Without the subclass Enter does nothing on a frame; a double-click still chooses it. The
        // window procedure is replaced directly: the common controls' subclassing looks its chain up
        // in a window property on every message, which Wine asks of its server (about 140 us a
        // message, 50 rows a stop).
        const HWND frames = GetDlgItem(self_, kFramesControl);
        SetWindowLongPtrW(frames, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        framesOriginal_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(frames, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DebugWindow::framesProc)));
        layout();
        return TRUE;
    }
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED) layout();
        return FALSE;
    case WM_COMMAND: {
        const HWND from = reinterpret_cast<HWND>(lParam);
        if (LOWORD(wParam) == kThreadsControl && HIWORD(wParam) == CBN_SELCHANGE) {
            // While the list is open the arrows only browse it; its closing on a row chooses.
            if (SendMessageW(from, CB_GETDROPPEDSTATE, 0, 0) == FALSE) chooseThread();
        } else if (LOWORD(wParam) == kThreadsControl && HIWORD(wParam) == CBN_SELENDOK) {
            chooseThread();
        } else if (LOWORD(wParam) == kFramesControl && HIWORD(wParam) == LBN_DBLCLK) {
            chooseFrame();
        } else if (LOWORD(wParam) == kFramesControl && HIWORD(wParam) == LBN_SELCHANGE) {
            const LRESULT row = SendMessageW(from, LB_GETCURSEL, 0, 0);
            if (row >= 0 && static_cast<std::size_t>(row) < frameDetails_.size()) {
                showDetail(frameDetails_[static_cast<std::size_t>(row)], DetailOf::kFrame);
            }
        }
        return FALSE;
    }
    case WM_NOTIFY:
        return notified(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_NCDESTROY:
        // Destroyed by its owner: what named its items is gone with them.
        nodes_.clear();
        frameDetails_.clear();
        detailOf_ = DetailOf::kNothing;
        return FALSE;
    default:
        return DockingDlgInterface::dialogProc(message, wParam, lParam);
    }
}


