#pragma once
// Messages to one editing view for a run of many (the edits of a rename, the changed runs of a
// formatted file): through the editing component's direct function when the view gives one, which
// spares each message the trip through the window system, else sent. Only on the editor's thread,
// and only while the view lives (a run of messages, not kept).

#include "host/NppRecords.h"

class ViewCall {
public:
    explicit ViewCall(HWND view);
    LRESULT operator()(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

private:
    HWND view_;
    EditorDirectFunction function_ = nullptr;
    LRESULT pointer_ = 0;
};
