#pragma once
// The small window of "go to symbol": an edit box over a list. What is typed goes to onQuery at
// each change; Enter (in the box or the list) or a double-click on a row gives that row to
// onChoose; Escape closes the window. Built in memory from a dialog template; the window only
// shows what it is given.

#include "output/StaticDialog.h"

#include <functional>
#include <string>
#include <vector>

constexpr wchar_t kSymbolWindowTitle[] = L"Go to symbol";
constexpr int kSymbolQueryControl = 1001;
constexpr int kSymbolListControl = 1002;

class SymbolWindow : public StaticDialog {
public:
    ~SymbolWindow() override;

    // Made (once) over the editor's window and shown with an empty box, which has the focus.
    void open(HWND editorWindow);
    void close();
    // The rows shown, the first one selected.
    void setRows(const std::vector<std::wstring>& rows);
    std::wstring query() const;

    std::function<void(const std::wstring& query)> onQuery;
    std::function<void(int row)> onChoose;

protected:
    INT_PTR dialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void choose();
    static LRESULT CALLBACK keysProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR self);
    bool filling_ = false;  // the box's text set by the window itself: no onQuery
};
