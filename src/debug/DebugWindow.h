#pragma once
// DebugWindow: the docking window "Go debug" of a debug session. At its top a drop-down of the
// goroutines, below it the call stack of the one chosen, below that the variables of the frame
// chosen as a tree (scopes at the top, children asked for when a node is first opened), and under
// the tree a read-only box with the whole text of the frame or variable selected. The session
// drives it and hears from it through callbacks; nothing in it waits for anything, and every
// callback runs on the editor's thread from the window's own messages.

#include "debug/DapMessages.h"
#include "output/DockingDlgInterface.h"

#include <commctrl.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class DebugWindow : public DockingDlgInterface {
public:
    struct Callbacks {
        std::function<void(int threadId)> onThreadChosen;    // a goroutine chosen in the drop-down
        std::function<void(int index)> onFrameChosen;        // double-click or Enter on a frame row
        std::function<void(int variablesReference)> onExpand;  // a node with children first opened
    };

    // The controls' ids, for the tests and anyone reading the window's messages.
    static constexpr int kThreadsControl = 101;
    static constexpr int kFramesControl = 102;
    static constexpr int kVariablesControl = 103;
    static constexpr int kDetailControl = 104;

    DebugWindow();
    ~DebugWindow() override;

    void setCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }

    // Creates, announces and registers the window on the first call; shows it on every call.
    void showWindow(HWND hostWindow, int commandIndex);
    void hideWindow();

    // What the window shows. Before the window exists they are dropped, as the output window's
    // texts are; the session fills it again at its next stop.
    // The goroutines (id, name) in the drop-down, the one whose id is selectedId chosen.
    void setThreads(const std::vector<std::pair<int, std::string>>& threads, int selectedId);
    // The call stack, the row at selectedIndex selected (none when out of range).
    void setFrames(const std::vector<StackFrame>& frames, int selectedIndex);
    // The tree's top nodes, in place of every node it had.
    void setScopes(const std::vector<VariableScope>& scopes);
    // The children of the node whose reference this is, opened; a reference no node awaits (a
    // stale answer, a node already filled) is ignored.
    void setChildren(int variablesReference, const std::vector<Variable>& children);
    // The session ended: every part empty.
    void clear();

    // From a template built in memory (the dialog id is not a resource's).
    void create(int dialogId) override;

protected:
    INT_PTR dialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct Node {
        int reference = 0;      // > 0: it has children, asked for once
        bool asked = false;     // onExpand raised, or children given unasked
        bool filled = false;    // its children given
        std::wstring detail;    // the whole text, for the box under the tree
        HTREEITEM item = nullptr;
    };
    enum class DetailOf { kNothing, kFrame, kVariable };

    static LRESULT CALLBACK framesProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam);
    void releaseFrames(HWND list);  // the list's own window procedure back
    void layout();
    void chooseThread();
    void chooseFrame();
    void showDetail(const std::wstring& text, DetailOf source);
    void forgetNodes();
    INT_PTR notified(const NMHDR& header);
    void addNode(HWND tree, HTREEITEM parent, const std::string& text, int reference, const std::string& detail);

    Callbacks callbacks_;
    std::vector<Node> nodes_;                 // a tree item's lParam is its index here
    std::vector<std::wstring> frameDetails_;  // by row of the call stack
    DetailOf detailOf_ = DetailOf::kNothing;
    int shownThread_ = 0;                     // the goroutine selected by the session or chosen last
    HTREEITEM expanding_ = nullptr;           // the item whose opening is being announced
    int threadsHeight_ = 0;                   // the drop-down's closed height
    int detailHeight_ = 0;
    WNDPROC framesOriginal_ = nullptr;        // the call stack list's own window procedure
};
