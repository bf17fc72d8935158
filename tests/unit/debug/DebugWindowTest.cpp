// The real "Go debug" window, against a real top-level host window in this process that logs the
// editor messages it receives; what it shows is read back with the controls' own messages, and
// the user's clicks and keys are the messages the controls would get.

#include "../output/DockingHost.h"
#include "debug/DebugView.h"
#include "debug/DebugWindow.h"
#include "host/NppRecords.h"
#include "text/Text.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::wstring wide(const std::string& text) { return utf8ToWide(text); }

const std::wstring kEllipsis = L"\u2026";

// A node of the tree as it shows: its text, whether it has a [+], and its children.
struct ShownNode {
    std::wstring text;
    bool hasButton = false;
    HTREEITEM item = nullptr;
};

class DebugWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_ = makeHostWindow();
        ASSERT_NE(host_, nullptr);
        hostLog.clear();
        window_ = std::make_unique<DebugWindow>();
        window_->init(GetModuleHandleW(nullptr), nullptr);
        DebugWindow::Callbacks callbacks;
        callbacks.onThreadChosen = [this](int id) { threadsChosen_.push_back(id); };
        callbacks.onFrameChosen = [this](int index) { framesChosen_.push_back(index); };
        callbacks.onExpand = [this](int reference) { expanded_.push_back(reference); };
        window_->setCallbacks(callbacks);
    }
    void TearDown() override {
        window_.reset();
        DestroyWindow(host_);
        hostLog.clear();
    }

    HWND shown() {
        window_->showWindow(host_, kShowIndex);
        hostLog.clear();
        return window_->getHSelf();
    }
    HWND part(int id) const { return GetDlgItem(window_->getHSelf(), id); }
    HWND threads() const { return part(DebugWindow::kThreadsControl); }
    HWND frames() const { return part(DebugWindow::kFramesControl); }
    HWND tree() const { return part(DebugWindow::kVariablesControl); }
    HWND detail() const { return part(DebugWindow::kDetailControl); }

    // The rows of a drop-down or a list, by its messages for the count, a row's length and its text.
    static std::vector<std::wstring> rowsOf(HWND control, UINT count, UINT length, UINT text) {
        std::vector<std::wstring> rows;
        const auto rowCount = SendMessageW(control, count, 0, 0);
        for (LRESULT row = 0; row < rowCount; ++row) {
            std::wstring shown(static_cast<std::size_t>(SendMessageW(control, length, row, 0)) + 1, L'\0');
            const LRESULT copied = SendMessageW(control, text, row, reinterpret_cast<LPARAM>(shown.data()));
            shown.resize(static_cast<std::size_t>(copied));
            rows.push_back(shown);
        }
        return rows;
    }
    std::vector<std::wstring> threadRows() const {
        return rowsOf(threads(), CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT);
    }
    std::vector<std::wstring> frameRows() const { return rowsOf(frames(), LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT); }
    // The children of a node (TVI_ROOT: the top nodes), as the tree shows them.
    std::vector<ShownNode> nodesUnder(HTREEITEM parent) const {
        std::vector<ShownNode> nodes;
        auto next = [this](UINT which, HTREEITEM from) {
            return reinterpret_cast<HTREEITEM>(
                SendMessageW(tree(), TVM_GETNEXTITEM, which, reinterpret_cast<LPARAM>(from)));
        };
        for (HTREEITEM item = next(parent == TVI_ROOT ? TVGN_ROOT : TVGN_CHILD, parent); item != nullptr;
             item = next(TVGN_NEXT, item)) {
            wchar_t text[1024] = {};
            TVITEMW query = {};
            query.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_CHILDREN;
            query.hItem = item;
            query.pszText = text;
            query.cchTextMax = static_cast<int>(std::size(text));
            EXPECT_TRUE(SendMessageW(tree(), TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&query)));
            nodes.push_back({text, query.cChildren != 0, item});
        }
        return nodes;
    }
    static std::vector<std::wstring> texts(const std::vector<ShownNode>& nodes) {
        std::vector<std::wstring> shown;
        for (const ShownNode& node : nodes) shown.push_back(node.text);
        return shown;
    }
    void expand(HTREEITEM item) { SendMessageW(tree(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item)); }
    void select(HTREEITEM item) { SendMessageW(tree(), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)); }

    // A stop: two goroutines, three frames, two scopes.
    void showStop() {
        window_->setThreads({{1, "main.main"}, {7, "shop.worker"}}, 7);
        window_->setFrames(frames_, 0);
        window_->setScopes({{"Locals", kLocals, false}, {"Arguments", kArguments, false}});
    }

    static constexpr int kShowIndex = 9;
    static constexpr int kLocals = 1000;
    static constexpr int kArguments = 1001;
    const std::vector<StackFrame> frames_ = {{11, "shop.(*Cart).Add", "C:\\src\\shop\\cart.go", 31, 2},
                                             {12, "main.main", "C:\\src\\shop\\main.go", 12, 5},
                                             {13, "runtime.goexit", "", 0, 0}};
    HWND host_ = nullptr;
    std::unique_ptr<DebugWindow> window_;
    std::vector<int> threadsChosen_, framesChosen_, expanded_;
};

TEST_F(DebugWindowTest, FirstShowAnnouncesRegistersAndShowsLikeTheOutputWindow) {
    window_->showWindow(host_, kShowIndex);
    const HWND self = window_->getHSelf();
    ASSERT_TRUE(IsWindow(self));
    EXPECT_EQ(windowText(self), L"Go debug");
    EXPECT_FALSE(IsWindowVisible(self)) << "the docking manager shows it";

    ASSERT_EQ(hostLog.size(), 3u);
    EXPECT_EQ(hostLog[0].message, NPPM_MODELESSDIALOG);
    EXPECT_EQ(hostLog[0].wParam, MODELESSDIALOGADD);
    EXPECT_EQ(hostLog[0].lParam, reinterpret_cast<LPARAM>(self));
    const HostMessage& reg = hostLog[1];
    EXPECT_EQ(reg.message, NPPM_DMMREGASDCKDLG);
    EXPECT_EQ(reg.record.hClient, self);
    EXPECT_EQ(reg.name, L"Go debug");
    EXPECT_EQ(reg.record.dlgID, kShowIndex);
    EXPECT_EQ(reg.record.uMask, DWS_DF_CONT_RIGHT);
    EXPECT_EQ(reg.record.hIconTab, nullptr);
    EXPECT_EQ(reg.record.pszAddInfo, nullptr);
    EXPECT_EQ(CompareStringOrdinal(reg.moduleName.c_str(), -1, L"unit_debug_window.exe", -1, TRUE), CSTR_EQUAL);
    EXPECT_EQ(hostLog[2].message, NPPM_DMMSHOW);
    EXPECT_EQ(hostLog[2].lParam, reinterpret_cast<LPARAM>(self));

    // Later shows only show; hiding hides.
    hostLog.clear();
    window_->showWindow(host_, kShowIndex);
    window_->hideWindow();
    ASSERT_EQ(hostLog.size(), 2u);
    EXPECT_EQ(hostLog[0].message, NPPM_DMMSHOW);
    EXPECT_EQ(hostLog[1].message, NPPM_DMMHIDE);
    EXPECT_EQ(hostLog[1].lParam, reinterpret_cast<LPARAM>(self));
    EXPECT_EQ(window_->getHSelf(), self);

    // The four parts, of the system's classes, in the order the keyboard visits them.
    const wchar_t* const classes[] = {L"ComboBox", L"ListBox", WC_TREEVIEWW, L"Edit"};
    HWND child = GetWindow(self, GW_CHILD);
    for (const wchar_t* className : classes) {
        ASSERT_NE(child, nullptr) << "no " << std::string(className, className + wcslen(className));
        wchar_t got[32] = {};
        GetClassNameW(child, got, 32);
        EXPECT_EQ(CompareStringOrdinal(got, -1, className, -1, TRUE), CSTR_EQUAL);
        child = GetWindow(child, GW_HWNDNEXT);
    }
    EXPECT_EQ(child, nullptr);
    EXPECT_NE(GetWindowLongW(detail(), GWL_STYLE) & ES_READONLY, 0);
}

TEST_F(DebugWindowTest, ThreadsFramesAndScopesShowAsGiven) {
    shown();
    showStop();

    EXPECT_EQ(threadRows(), (std::vector<std::wstring>{L"1: main.main", L"7: shop.worker"}));
    EXPECT_EQ(SendMessageW(threads(), CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(frameRows(), (std::vector<std::wstring>{L"shop.(*Cart).Add  cart.go:31", L"main.main  main.go:12",
                                                      L"runtime.goexit"}));
    EXPECT_EQ(SendMessageW(frames(), LB_GETCURSEL, 0, 0), 0);
    const std::vector<ShownNode> scopes = nodesUnder(TVI_ROOT);
    EXPECT_EQ(texts(scopes), (std::vector<std::wstring>{L"Locals", L"Arguments"}));
    for (const ShownNode& scope : scopes) {
        EXPECT_TRUE(scope.hasButton) << "a scope's variables come when it is opened";
        EXPECT_TRUE(nodesUnder(scope.item).empty());
    }
    EXPECT_TRUE(expanded_.empty()) << "nothing is asked for before a node is opened";

    // A new stop replaces all; a selection out of range selects nothing; a scope without a
    // reference has nothing to open.
    window_->setThreads({{3, "main.main"}}, 99);
    window_->setFrames({frames_[1]}, 5);
    window_->setScopes({{"Globals", 0, true}});
    EXPECT_EQ(threadRows(), std::vector<std::wstring>{L"3: main.main"});
    EXPECT_EQ(SendMessageW(threads(), CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(frameRows(), std::vector<std::wstring>{L"main.main  main.go:12"});
    EXPECT_EQ(SendMessageW(frames(), LB_GETCURSEL, 0, 0), LB_ERR);
    const std::vector<ShownNode> globals = nodesUnder(TVI_ROOT);
    ASSERT_EQ(globals.size(), 1u);
    EXPECT_EQ(globals[0].text, L"Globals");
    EXPECT_FALSE(globals[0].hasButton);
    expand(globals[0].item);
    EXPECT_TRUE(expanded_.empty());
}

// The user opens a node in each of the ways the tree knows; the first opening asks once, and the
// answer fills exactly the node whose reference it is.
TEST_F(DebugWindowTest, OpeningANodeAsksOnceAndItsAnswerFillsExactlyThatNode) {
    struct Way {
        const char* name;
        void (*open)(HWND tree, HTREEITEM item);
    };
    const Way ways[] = {
        {"TVM_EXPAND",
         [](HWND t, HTREEITEM item) { SendMessageW(t, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item)); }},
        {"right arrow",
         [](HWND t, HTREEITEM item) {
             SendMessageW(t, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
             SendMessageW(t, WM_KEYDOWN, VK_RIGHT, 0);
         }},
        {"numpad plus",
         [](HWND t, HTREEITEM item) {
             SendMessageW(t, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
             SendMessageW(t, WM_KEYDOWN, VK_ADD, 0);
         }},
    };
    shown();
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        expanded_.clear();
        showStop();
        const std::vector<ShownNode> scopes = nodesUnder(TVI_ROOT);
        ASSERT_EQ(scopes.size(), 2u);

        way.open(tree(), scopes[1].item);
        way.open(tree(), scopes[1].item);  // opened again before the answer: not asked again
        EXPECT_EQ(expanded_, std::vector<int>{kArguments});

        window_->setChildren(kArguments, {{"c", "*shop.Cart {Items: []string len: 1}", "*shop.Cart", 2001},
                                          {"n", "3", "int", 0}});
        EXPECT_TRUE(nodesUnder(scopes[0].item).empty()) << "the other scope stays unfilled";
        const std::vector<ShownNode> arguments = nodesUnder(scopes[1].item);
        EXPECT_EQ(texts(arguments), (std::vector<std::wstring>{L"c = *shop.Cart {Items: []string len: 1} (*shop.Cart)",
                                                               L"n = 3 (int)"}));
        ASSERT_EQ(arguments.size(), 2u);
        EXPECT_TRUE(arguments[0].hasButton);
        EXPECT_FALSE(arguments[1].hasButton);
        EXPECT_NE(SendMessageW(tree(), TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(scopes[1].item), TVIS_EXPANDED) &
                      TVIS_EXPANDED,
                  0u)
            << "the node opens with its answer";

        // A second answer for the same node, and one for a reference no node has, change nothing.
        window_->setChildren(kArguments, {{"dup", "1", "int", 0}});
        window_->setChildren(424242, {{"stale", "1", "int", 0}});
        EXPECT_EQ(nodesUnder(scopes[1].item).size(), 2u);
        EXPECT_TRUE(nodesUnder(scopes[0].item).empty());

        // The child with children asks for its own, once; an empty answer takes its [+] away.
        way.open(tree(), arguments[0].item);
        EXPECT_EQ(expanded_, (std::vector<int>{kArguments, 2001}));
        window_->setChildren(2001, {});
        EXPECT_FALSE(nodesUnder(scopes[1].item)[0].hasButton);
        way.open(tree(), arguments[0].item);
        way.open(tree(), scopes[1].item);
        EXPECT_EQ(expanded_, (std::vector<int>{kArguments, 2001}));
    }
}

// The session may answer in the callback itself, as the tree's own lazy filling does.
TEST_F(DebugWindowTest, ChildrenGivenWhileTheNodeOpensAreShown) {
    shown();
    DebugWindow::Callbacks callbacks;
    callbacks.onExpand = [this](int reference) {
        expanded_.push_back(reference);
        window_->setChildren(reference, {{"x", "1", "int", 0}, {"y", "2", "int", 0}});
    };
    window_->setCallbacks(callbacks);
    showStop();
    const HTREEITEM locals = nodesUnder(TVI_ROOT)[0].item;
    expand(locals);
    EXPECT_EQ(expanded_, std::vector<int>{kLocals});
    EXPECT_EQ(texts(nodesUnder(locals)), (std::vector<std::wstring>{L"x = 1 (int)", L"y = 2 (int)"}));
    EXPECT_NE(SendMessageW(tree(), TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(locals), TVIS_EXPANDED) & TVIS_EXPANDED,
              0u);
}

TEST_F(DebugWindowTest, ALongValueIsCutInTheTreeAndWholeWhenSelected) {
    shown();
    showStop();
    std::string value = "\"";
    for (int i = 0; value.size() < 3 * kShownValueChars; ++i) value += "item " + std::to_string(i) + ", ";
    value += "\"";
    window_->setChildren(kLocals, {{"list", value, "string", 0}, {"lines", "a\nb", "string", 0}});
    const std::vector<ShownNode> locals = nodesUnder(nodesUnder(TVI_ROOT)[0].item);
    ASSERT_EQ(locals.size(), 2u);
    EXPECT_EQ(locals[0].text, L"list = " + wide(value.substr(0, kShownValueChars)) + kEllipsis + L" (string)");
    EXPECT_EQ(windowText(detail()), L"");

    select(locals[0].item);
    EXPECT_EQ(windowText(detail()), L"list = " + wide(value) + L" (string)");
    select(locals[1].item);
    EXPECT_EQ(locals[1].text, L"lines = a b (string)");
    EXPECT_EQ(windowText(detail()), L"lines = a\r\nb (string)");

    // A frame's row names its file; selecting it shows the whole path.
    SendMessageW(frames(), LB_SETCURSEL, 1, 0);
    SendMessageW(window_->getHSelf(), WM_COMMAND, MAKEWPARAM(DebugWindow::kFramesControl, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(frames()));
    EXPECT_EQ(windowText(detail()), L"main.main\r\nC:\\src\\shop\\main.go:12");
    EXPECT_TRUE(framesChosen_.empty()) << "selecting is not choosing";

    // New scopes leave a frame's detail alone; new frames take it away.
    window_->setScopes({{"Locals", 5000, false}});
    EXPECT_EQ(windowText(detail()), L"main.main\r\nC:\\src\\shop\\main.go:12");
    window_->setFrames(frames_, 0);
    EXPECT_EQ(windowText(detail()), L"");
}

// A row longer than the narrow panel can be scrolled to its end; the function comes first.
TEST_F(DebugWindowTest, TheCallStackScrollsSidewaysToItsWidestRow) {
    const HWND self = shown();
    ASSERT_TRUE(SetWindowPos(self, nullptr, 0, 0, 190, 400, SWP_NOZORDER | SWP_NOACTIVATE));
    RECT list = {};
    GetClientRect(frames(), &list);
    window_->setFrames({{1, "main.main", "C:\\src\\main.go", 3, 1}}, 0);
    EXPECT_LT(SendMessageW(frames(), LB_GETHORIZONTALEXTENT, 0, 0), list.right);
    const std::string name = "example.com/shop/internal/inventory.(*Warehouse).reserveEveryItemOfTheOrder";
    window_->setFrames({{1, name, "C:\\src\\shop\\internal\\inventory\\warehouse.go", 120, 1}}, 0);
    const auto extent = SendMessageW(frames(), LB_GETHORIZONTALEXTENT, 0, 0);
    EXPECT_GT(extent, list.right);
    EXPECT_NE(GetWindowLongW(frames(), GWL_STYLE) & WS_HSCROLL, 0);
    EXPECT_EQ(frameRows(), std::vector<std::wstring>{wide(name) + L"  warehouse.go:120"});
}

TEST_F(DebugWindowTest, DoubleClickOrEnterOnAFrameChoosesIt) {
    const HWND self = shown();
    showStop();
    RECT row = {};
    ASSERT_NE(SendMessageW(frames(), LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&row)), LB_ERR);
    const LPARAM point = MAKELPARAM(row.left + 4, (row.top + row.bottom) / 2);
    SendMessageW(frames(), WM_LBUTTONDOWN, MK_LBUTTON, point);
    SendMessageW(frames(), WM_LBUTTONUP, 0, point);
    EXPECT_TRUE(framesChosen_.empty()) << "a single click only selects";
    SendMessageW(frames(), WM_LBUTTONDBLCLK, MK_LBUTTON, point);
    SendMessageW(frames(), WM_LBUTTONUP, 0, point);
    EXPECT_EQ(framesChosen_, std::vector<int>{2});

    // Enter as the editor hands it on: through IsDialogMessage, which would otherwise make it the
    // dialog's default button.
    SendMessageW(frames(), LB_SETCURSEL, 1, 0);
    MSG enter = {frames(), WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
    EXPECT_TRUE(IsDialogMessageW(self, &enter));
    EXPECT_EQ(framesChosen_, (std::vector<int>{2, 1}));

    // No row selected: nothing is chosen.
    SendMessageW(frames(), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SendMessageW(frames(), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(framesChosen_, (std::vector<int>{2, 1}));
    EXPECT_TRUE(threadsChosen_.empty());
    EXPECT_TRUE(expanded_.empty());
}

TEST_F(DebugWindowTest, ChoosingAGoroutineNamesItsId) {
    shown();
    showStop();  // 7 selected, the second of two
    SendMessageW(threads(), WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(threadsChosen_, std::vector<int>{1});
    EXPECT_EQ(SendMessageW(threads(), CB_GETCURSEL, 0, 0), 0);
    SendMessageW(threads(), WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(threadsChosen_, (std::vector<int>{1, 7}));
    // Setting the list is not a choice, nor is the one shown chosen again.
    window_->setThreads({{4, "a"}, {5, "b"}}, 5);
    EXPECT_EQ(threadsChosen_, (std::vector<int>{1, 7}));
    SendMessageW(threads(), WM_KEYDOWN, VK_DOWN, 0);  // already on the last row
    EXPECT_EQ(threadsChosen_, (std::vector<int>{1, 7}));

    // In the opened list the arrows only browse; closing it on a row chooses that one, once.
    SendMessageW(threads(), CB_SHOWDROPDOWN, TRUE, 0);
    ASSERT_TRUE(SendMessageW(threads(), CB_GETDROPPEDSTATE, 0, 0));
    SendMessageW(threads(), WM_KEYDOWN, VK_UP, 0);
    SendMessageW(threads(), WM_KEYDOWN, VK_DOWN, 0);
    SendMessageW(threads(), WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(threadsChosen_, (std::vector<int>{1, 7}));
    SendMessageW(threads(), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_FALSE(SendMessageW(threads(), CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(threadsChosen_, (std::vector<int>{1, 7, 4}));
}

TEST_F(DebugWindowTest, ClearEmptiesEveryPartAndForgetsTheNodes) {
    shown();
    showStop();
    window_->setChildren(kLocals, {{"n", "3", "int", 0}});
    select(nodesUnder(nodesUnder(TVI_ROOT)[0].item)[0].item);
    ASSERT_NE(windowText(detail()), L"");

    window_->clear();
    EXPECT_EQ(SendMessageW(threads(), CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageW(frames(), LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageW(tree(), TVM_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(windowText(detail()), L"");
    // An answer that arrives after the end fills nothing.
    window_->setChildren(kArguments, {{"late", "1", "int", 0}});
    EXPECT_EQ(SendMessageW(tree(), TVM_GETCOUNT, 0, 0), 0);
    SendMessageW(frames(), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(framesChosen_.empty());
    EXPECT_TRUE(threadsChosen_.empty());
    EXPECT_TRUE(expanded_.empty());
}

// Every part stays inside the client area, stacked in order and as wide as it, at the docking
// window's usual width and at sizes too small for all (but for the drop-down's own closed height,
// which no drop-down goes below).
TEST_F(DebugWindowTest, ResizingKeepsThePartsInsideTheWindow) {
    const HWND self = shown();
    showStop();
    struct Size {
        int width, height;
        bool roomForAll;
    };
    for (const Size size : {Size{190, 500, true}, Size{190, 240, true}, Size{600, 700, true}, Size{160, 60, false},
                            Size{120, 45, false}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        ASSERT_TRUE(SetWindowPos(self, nullptr, 0, 0, size.width, size.height, SWP_NOZORDER | SWP_NOACTIVATE));
        RECT client = {};
        GetClientRect(self, &client);
        int below = 0;
        for (const HWND control : {threads(), frames(), tree(), detail()}) {
            RECT place = {};
            GetWindowRect(control, &place);
            MapWindowPoints(nullptr, self, reinterpret_cast<POINT*>(&place), 2);
            EXPECT_EQ(place.left, 0);
            EXPECT_EQ(place.right, client.right);
            EXPECT_GE(place.top, below) << "parts overlap";
            EXPECT_LE(place.bottom, client.bottom) << "a part is cut off";
            if (size.roomForAll) {
                EXPECT_GT(place.bottom - place.top, 10);
            }
            below = place.bottom;
        }
    }
    // Minimized, the parts keep their places.
    RECT before = {};
    GetWindowRect(tree(), &before);
    SendMessageW(self, WM_SIZE, SIZE_MINIMIZED, 0);
    RECT after = {};
    GetWindowRect(tree(), &after);
    EXPECT_TRUE(EqualRect(&before, &after));
}

TEST_F(DebugWindowTest, NothingIsShownOrSentBeforeTheWindowExistsAndItIsMadeAgainWhenDestroyed) {
    window_->setThreads({{1, "main.main"}}, 1);
    window_->setFrames(frames_, 0);
    window_->setScopes({{"Locals", kLocals, false}});
    window_->setChildren(kLocals, {});
    window_->clear();
    EXPECT_FALSE(window_->isCreated());
    EXPECT_TRUE(hostLog.empty());

    const HWND first = shown();
    EXPECT_EQ(SendMessageW(frames(), LB_GETCOUNT, 0, 0), 0);
    showStop();
    // The docking panel destroys it: the object lets go, and the next show makes a new one.
    DestroyWindow(first);
    EXPECT_FALSE(window_->isCreated());
    ASSERT_EQ(hostLog.size(), 1u);
    EXPECT_EQ(hostLog[0].message, NPPM_MODELESSDIALOG);
    EXPECT_EQ(hostLog[0].wParam, MODELESSDIALOGREMOVE);
    EXPECT_EQ(hostLog[0].lParam, reinterpret_cast<LPARAM>(first));
    window_->setChildren(kLocals, {{"n", "1", "int", 0}});
    const HWND second = shown();
    ASSERT_TRUE(IsWindow(second));
    showStop();
    expand(nodesUnder(TVI_ROOT)[0].item);
    EXPECT_EQ(expanded_, std::vector<int>{kLocals});

    // Unloading removes and destroys it.
    hostLog.clear();
    window_.reset();
    ASSERT_EQ(hostLog.size(), 1u);
    EXPECT_EQ(hostLog[0].wParam, MODELESSDIALOGREMOVE);
    EXPECT_FALSE(IsWindow(second));
}

}  // namespace
