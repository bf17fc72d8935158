#include "output/CmdDlg.h"

#include "host/NppRecords.h"
#include "output/SourceJump.h"
#include "output/SourceLocation.h"
#include "resource.h"

#include <commctrl.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// A converted copy of the text up to its first NUL, where the edit control would end it anyway,
// so that the cut text still ends in its line end; empty when memory runs out.
std::wstring convertedCopy(const std::wstring& text) noexcept {
    try {
        std::wstring copy(text, 0, text.find(L'\0'));
        convertLineEnds(copy);
        return copy;
    } catch (...) {
        return std::wstring();
    }
}

constexpr UINT_PTR kEditSubclassId = 1;
constexpr std::size_t kMostLineUnits = 0xFFFF;  // what EM_GETLINE's size word can ask for

// The line under a point of the edit control's client area. EM_CHARFROMPOS answers the line in 16
// bits; the line under the point is at most a screen below the first visible one, which gives
// the bits above.
LRESULT lineAtPoint(HWND edit, LPARAM point) {
    const LRESULT answer = SendMessageW(edit, EM_CHARFROMPOS, 0, point);
    if (answer == -1) return -1;
    const LRESULT first = SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
    const auto low = static_cast<LRESULT>(HIWORD(answer));
    return first + ((low - first) & 0xFFFF);
}

}  // namespace

CmdDlg::CmdDlg() : DockingDlgInterface(IDD_CMD_OUTPUT) {}

// The kit's destructor removes and destroys the dialog if it was ever made; the edit control's
// subclass lets go of this object first, whose members are gone by then.
CmdDlg::~CmdDlg() {
    if (isCreated()) RemoveWindowSubclass(GetDlgItem(self_, IDC_CMD_OUTPUT_EDIT), editProc, kEditSubclassId);
}

void CmdDlg::showDialog(HWND hostWindow, int commandIndex) { showDocked(hostWindow, commandIndex); }

void CmdDlg::hideDialog() { display(false); }

void CmdDlg::setText(const std::wstring& text) {
    outputBound_.restart();
    workingDirectory_.clear();
    const std::wstring converted = convertedCopy(text);
    if (converted.empty() || !isCreated()) return;
    SetDlgItemTextW(self_, IDC_CMD_OUTPUT_EDIT, converted.c_str());
}

void CmdDlg::appendText(const std::wstring& text) { appendConverted(convertedCopy(text)); }

void CmdDlg::appendLineOnce(const std::wstring& line) {
    if (isCreated()) {
        const HWND edit = GetDlgItem(self_, IDC_CMD_OUTPUT_EDIT);
        const int length = GetWindowTextLengthW(edit);
        std::wstring shown(static_cast<size_t>(length) + 1, L'\0');
        shown.resize(static_cast<size_t>(GetWindowTextW(edit, shown.data(), length + 1)));
        if (lastLineEndsWith(shown, line)) return;
    }
    appendText(line);
}

void CmdDlg::appendOutput(const std::wstring& text) {
    appendOutputPiece(text);
    endOutput();
}

void CmdDlg::appendOutputPiece(const std::wstring& piece) {
    const std::size_t shown = outputBound_.admit(piece);
    if (shown == 0) return;
    try {
        appendConverted(lineFeedsConverted(std::wstring_view(piece).substr(0, shown)));
    } catch (...) {
        // Out of memory for the converted copy: this piece is not shown.
    }
}

void CmdDlg::endOutput() {
    std::wstring end = L"\r\n";
    const std::wstring note = leftOutNote(outputBound_.shown(), outputBound_.leftOut());
    if (!note.empty()) end += note + L"\r\n";
    appendConverted(end);
}

void CmdDlg::appendConverted(const std::wstring& converted) {
    if (converted.empty() || !isCreated()) return;
    HWND edit = GetDlgItem(self_, IDC_CMD_OUTPUT_EDIT);
    const int length = GetWindowTextLengthW(edit);
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(length), static_cast<LPARAM>(length));
    SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(converted.c_str()));
}

void CmdDlg::setWorkingDirectory(const NppData& editor, const std::wstring& directory) {
    editor_ = editor;
    workingDirectory_ = directory;
}

bool CmdDlg::openLineAt(LRESULT lineIndex) {
    if (!isCreated() || lineIndex < 0 || workingDirectory_.empty()) return false;
    HWND edit = GetDlgItem(self_, IDC_CMD_OUTPUT_EDIT);
    if (lineIndex >= SendMessageW(edit, EM_GETLINECOUNT, 0, 0)) return false;
    const LRESULT first = SendMessageW(edit, EM_LINEINDEX, static_cast<WPARAM>(lineIndex), 0);
    if (first < 0) return false;
    const auto length = std::min(static_cast<std::size_t>(SendMessageW(edit, EM_LINELENGTH, first, 0)), kMostLineUnits);
    std::vector<wchar_t> line(std::max<std::size_t>(length, 1) + 1, L'\0');
    line[0] = static_cast<wchar_t>(length);  // EM_GETLINE reads the buffer's size from its first unit
    const auto copied = static_cast<std::size_t>(
        SendMessageW(edit, EM_GETLINE, static_cast<WPARAM>(lineIndex), reinterpret_cast<LPARAM>(line.data())));
    SourceLocation location;
    if (!parseSourceLocation(std::wstring_view(line.data(), std::min(copied, length)), location)) return false;
    const std::wstring path = resolveSourcePath(workingDirectory_, location.file);
    if (!sourcePathMayBeOpened(workingDirectory_, path)) return false;
    return openSourceLocation(editor_, path, location.line, location.column);
}

LRESULT CALLBACK CmdDlg::editProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR /*id*/,
                                  DWORD_PTR self) {
    try {
        auto* dialog = reinterpret_cast<CmdDlg*>(self);
        switch (message) {
        case WM_LBUTTONDBLCLK: {
            const LRESULT line = lineAtPoint(edit, lParam);
            const LRESULT result = DefSubclassProc(edit, message, wParam, lParam);
            // The editing view has the focus now; the edit control's drag selection ends here.
            if (dialog->openLineAt(line) && GetCapture() == edit) ReleaseCapture();
            return result;
        }
        case WM_KEYDOWN:
            // A multiline edit control wants every key, so IsDialogMessage, through which the
            // editor routes its modeless dialogs' keys, hands Enter on to it.
            if (wParam != VK_RETURN) break;
            {
                DWORD start = 0;
                SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
                dialog->openLineAt(SendMessageW(edit, EM_LINEFROMCHAR, start, 0));
            }
            return 0;
        case WM_CHAR:
            if (wParam == L'\r') return 0;  // Enter's character: the key did all there is to do
            break;
        case WM_NCDESTROY:
            RemoveWindowSubclass(edit, editProc, kEditSubclassId);
            break;
        default:
            break;
        }
    } catch (...) {
        // Nothing leaves a window procedure; the edit control's own handling goes on.
    }
    return DefSubclassProc(edit, message, wParam, lParam);
}

INT_PTR CmdDlg::dialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        HWND edit = GetDlgItem(self_, IDC_CMD_OUTPUT_EDIT);
        // 0: the largest text the control can hold, in place of the system's 30,000 characters.
        SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
        // Without the subclass the lines are only text; the window works on.
        SetWindowSubclass(edit, editProc, kEditSubclassId, reinterpret_cast<DWORD_PTR>(this));
        return TRUE;
    }
    if (message == WM_SIZE) {
        if (wParam == SIZE_RESTORED) {
            // The outer rectangle, as the panel has always been laid out.
            RECT outer = {};
            if (GetWindowRect(self_, &outer)) {
                MoveWindow(GetDlgItem(self_, IDC_CMD_OUTPUT_EDIT), 0, 0, outer.right - outer.left,
                           outer.bottom - outer.top, TRUE);
            }
        }
        return FALSE;
    }
    DockingDlgInterface::dialogProc(message, wParam, lParam);
    return FALSE;
}
