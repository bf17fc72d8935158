// The real CmdDlg and its window kit, against a real top-level host window in this process that
// logs the editor messages it receives (DockingHost). The dialog template comes from this
// program's resources.

#include "DockingHost.h"
#include "host/NppRecords.h"
#include "output/CmdDlg.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

SIZE windowSize(HWND window) {
    RECT r = {};
    GetWindowRect(window, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

class CmdDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_ = makeHostWindow();
        ASSERT_NE(host_, nullptr);
        hostLog.clear();
        dialog_ = std::make_unique<CmdDlg>();
        dialog_->init(GetModuleHandleW(nullptr), nullptr);
    }
    void TearDown() override {
        dialog_.reset();
        DestroyWindow(host_);
        hostLog.clear();
    }

    // Shows the dialog once and forgets the messages that took.
    HWND shown() {
        dialog_->showDialog(host_, kShowIndex);
        hostLog.clear();
        return dialog_->getHSelf();
    }
    HWND edit() const { return GetDlgItem(dialog_->getHSelf(), IDC_CMD_OUTPUT_EDIT); }

    static constexpr int kShowIndex = 6;
    HWND host_ = nullptr;
    std::unique_ptr<CmdDlg> dialog_;
};

TEST_F(CmdDlgTest, FirstShowAnnouncesRegistersAndShows) {
    dialog_->showDialog(host_, kShowIndex);
    HWND self = dialog_->getHSelf();
    ASSERT_TRUE(IsWindow(self));

    ASSERT_EQ(hostLog.size(), 3u);
    EXPECT_EQ(hostLog[0].message, NPPM_MODELESSDIALOG);
    EXPECT_EQ(hostLog[0].wParam, MODELESSDIALOGADD);
    EXPECT_EQ(hostLog[0].lParam, reinterpret_cast<LPARAM>(self));

    const HostMessage& reg = hostLog[1];
    EXPECT_EQ(reg.message, NPPM_DMMREGASDCKDLG);
    EXPECT_EQ(reg.wParam, 0u);
    EXPECT_EQ(reg.record.hClient, self);
    EXPECT_EQ(reg.name, L"go cmd output");
    EXPECT_EQ(reg.record.dlgID, 6);
    EXPECT_EQ(reg.record.uMask, 0x10000000u);
    EXPECT_EQ(reg.record.hIconTab, nullptr);
    EXPECT_EQ(reg.record.pszAddInfo, nullptr);
    EXPECT_EQ(reg.record.rcFloat.left | reg.record.rcFloat.top | reg.record.rcFloat.right |
                  reg.record.rcFloat.bottom | reg.record.iPrevCont,
              0);
    EXPECT_EQ(CompareStringOrdinal(reg.moduleName.c_str(), -1, L"unit_output.exe", -1, TRUE), CSTR_EQUAL)
        << "module name: " << std::string(reg.moduleName.begin(), reg.moduleName.end());

    EXPECT_EQ(hostLog[2].message, NPPM_DMMSHOW);
    EXPECT_EQ(hostLog[2].wParam, 0u);
    EXPECT_EQ(hostLog[2].lParam, reinterpret_cast<LPARAM>(self));
    for (const HostMessage& m : hostLog) EXPECT_EQ(m.receiver, host_);
}

TEST_F(CmdDlgTest, LaterShowsOnlyShowAndHideHides) {
    HWND self = shown();

    // The parent is taken on every call: a second host window gets the next show.
    HWND otherHost = makeHostWindow();
    dialog_->showDialog(otherHost, kShowIndex);
    dialog_->showDialog(host_, kShowIndex);
    dialog_->hideDialog();

    ASSERT_EQ(hostLog.size(), 3u);
    EXPECT_EQ(hostLog[0].receiver, otherHost);
    EXPECT_EQ(hostLog[0].message, NPPM_DMMSHOW);
    EXPECT_EQ(hostLog[1].receiver, host_);
    EXPECT_EQ(hostLog[1].message, NPPM_DMMSHOW);
    EXPECT_EQ(hostLog[2].receiver, host_);
    EXPECT_EQ(hostLog[2].message, NPPM_DMMHIDE);
    for (const HostMessage& m : hostLog) {
        EXPECT_EQ(m.wParam, 0u);
        EXPECT_EQ(m.lParam, reinterpret_cast<LPARAM>(self));
    }
    EXPECT_EQ(dialog_->getHSelf(), self);
    DestroyWindow(otherHost);
}

TEST_F(CmdDlgTest, TextBeforeTheWindowExistsIsDropped) {
    dialog_->setText(L"early");
    dialog_->appendText(L"early");
    EXPECT_TRUE(hostLog.empty());
    shown();
    EXPECT_EQ(windowText(edit()), L"");
}

TEST_F(CmdDlgTest, SetAndAppendTextConvertLineEnds) {
    shown();
    dialog_->setText(L"go.exe test example\n");
    EXPECT_EQ(windowText(edit()), L"go.exe test example\r\n\r\n");

    // setText discards what an earlier command left.
    dialog_->setText(L"a\nb");
    EXPECT_EQ(windowText(edit()), L"a\r\nb\r\n");

    // Appending starts on a new line and goes to the end whatever is selected; it cannot be undone.
    SendMessageW(edit(), EM_SETSEL, 0, 1);
    dialog_->appendText(L"c\r\nd");
    EXPECT_EQ(windowText(edit()), L"a\r\nb\r\nc\r\r\nd\r\n");
    EXPECT_EQ(SendMessageW(edit(), EM_CANUNDO, 0, 0), FALSE);

    dialog_->appendText(L"");
    EXPECT_EQ(windowText(edit()), L"a\r\nb\r\nc\r\r\nd\r\n\r\n");
    dialog_->setText(L"");
    EXPECT_EQ(windowText(edit()), L"\r\n");
    EXPECT_TRUE(hostLog.empty());
}

// The system's default limit (30,000 characters) cut long outputs silently; the window takes more
// than the most it is ever given.
TEST_F(CmdDlgTest, EditControlTakesLongTexts) {
    shown();
    EXPECT_GE(static_cast<std::size_t>(SendMessageW(edit(), EM_GETLIMITTEXT, 0, 0)), 4 * kShownOutputUnits);
    std::wstring text;
    for (int line = 0; text.size() < 200000; ++line) text += L"line " + std::to_wstring(line) + L"\n";
    dialog_->setText(L"go.exe test example");
    dialog_->appendOutput(text);
    dialog_->appendText(L"FAIL");
    std::wstring expected = text;
    convertLineEnds(expected);
    EXPECT_TRUE(windowText(edit()) == L"go.exe test example\r\n" + expected + L"FAIL\r\n")
        << windowText(edit()).size() << " units shown";
}

// Standard output in pieces as it arrives gives the text the whole of it gives: LF becomes CR LF
// within and across pieces, the first NUL ends it, and endOutput ends it with one line end.
TEST_F(CmdDlgTest, StandardOutputInPiecesIsOneText) {
    shown();
    const std::wstring nul(1, L'\0');
    const std::vector<std::wstring> pieces = {L"ok\n", L"a", L"b\r", L"\n\n", L"c" + nul + L"hidden", L"\nalso hidden"};
    const std::wstring shownText = L"go.exe run main.go\r\nok\r\nab\r\r\n\r\nc\r\nerr\r\n\r\n";

    dialog_->setText(L"go.exe run main.go");
    for (const std::wstring& piece : pieces) dialog_->appendOutputPiece(piece);
    dialog_->endOutput();
    dialog_->appendText(L"err\n");
    EXPECT_EQ(windowText(edit()), shownText);

    // The next command starts afresh (the NUL is forgotten); the whole output at once is the same.
    std::wstring whole;
    for (const std::wstring& piece : pieces) whole += piece;
    dialog_->setText(L"go.exe run main.go");
    dialog_->appendOutput(whole);
    dialog_->appendText(L"err\n");
    EXPECT_EQ(windowText(edit()), shownText);
}

TEST_F(CmdDlgTest, WindowsAreMadeFromTheDialogResource) {
    HWND self = shown();
    EXPECT_EQ(windowText(self), L"go cmd output");
    // The dialog manager only adds bits (DS_3DLOOK, WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT).
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(self, GWL_STYLE)) & 0x80C80048u, 0x80C80048u);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(self, GWL_EXSTYLE)) & 0x180u, 0x180u);
    EXPECT_FALSE(IsWindowVisible(self)) << "the docking manager shows it";

    HWND box = edit();
    ASSERT_NE(box, nullptr);
    wchar_t className[16] = {};
    GetClassNameW(box, className, 16);
    EXPECT_EQ(CompareStringOrdinal(className, -1, L"Edit", -1, TRUE), CSTR_EQUAL);
    // A bordered edit control in a 3D dialog trades WS_BORDER for WS_EX_CLIENTEDGE.
    const auto style = static_cast<DWORD>(GetWindowLongW(box, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongW(box, GWL_EXSTYLE));
    EXPECT_EQ(style & ~WS_BORDER, 0x508108C4u & ~WS_BORDER);
    EXPECT_TRUE((style & WS_BORDER) != 0 || (exStyle & WS_EX_CLIENTEDGE) != 0);
    EXPECT_EQ(exStyle & ~(WS_EX_CLIENTEDGE | WS_EX_NOPARENTNOTIFY), 0u);
    EXPECT_EQ(windowText(box), L"");
    // The only control: the first child is the edit control and it has no sibling.
    EXPECT_EQ(GetWindow(self, GW_CHILD), box);
    EXPECT_EQ(GetWindow(box, GW_HWNDNEXT), nullptr);
}

TEST_F(CmdDlgTest, RestoredSizeGivesTheEditTheOuterSize) {
    HWND self = shown();
    // The outer size, not the client size: the caption makes them differ.
    ASSERT_TRUE(SetWindowPos(self, nullptr, 0, 0, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE));
    RECT client = {};
    GetClientRect(self, &client);
    ASSERT_NE(client.bottom, 200);

    struct SizeCase {
        WPARAM kind;
        bool moves;
    };
    for (const SizeCase c : {SizeCase{SIZE_MINIMIZED, false}, SizeCase{SIZE_MAXIMIZED, false},
                             SizeCase{SIZE_RESTORED, true}}) {
        MoveWindow(edit(), 5, 7, 10, 10, TRUE);
        EXPECT_EQ(SendMessageW(self, WM_SIZE, c.kind, MAKELPARAM(1, 1)), FALSE);
        POINT origin = {0, 0};
        RECT box = {};
        GetWindowRect(edit(), &box);
        origin = POINT{box.left, box.top};
        ScreenToClient(self, &origin);
        const SIZE size = windowSize(edit());
        if (c.moves) {
            EXPECT_EQ(origin.x, 0);
            EXPECT_EQ(origin.y, 0);
            EXPECT_EQ(size.cx, 300);
            EXPECT_EQ(size.cy, 200);
        } else {
            EXPECT_EQ(origin.x, 5) << "WM_SIZE " << c.kind;
            EXPECT_EQ(origin.y, 7) << "WM_SIZE " << c.kind;
            EXPECT_EQ(size.cx, 10) << "WM_SIZE " << c.kind;
            EXPECT_EQ(size.cy, 10) << "WM_SIZE " << c.kind;
        }
    }
}

TEST_F(CmdDlgTest, UnloadRemovesAndDestroysAShownWindow) {
    HWND self = shown();
    dialog_.reset();

    ASSERT_EQ(hostLog.size(), 1u);
    EXPECT_EQ(hostLog[0].receiver, host_);
    EXPECT_EQ(hostLog[0].message, NPPM_MODELESSDIALOG);
    EXPECT_EQ(hostLog[0].wParam, MODELESSDIALOGREMOVE);
    EXPECT_EQ(hostLog[0].lParam, reinterpret_cast<LPARAM>(self));
    // The user data is cleared before the editor hears of it, and the window is destroyed after.
    EXPECT_TRUE(hostLog[0].targetAlive);
    EXPECT_EQ(hostLog[0].userDataOfTarget, 0);
    EXPECT_FALSE(IsWindow(self));
}

TEST_F(CmdDlgTest, UnloadOfANeverShownWindowSendsNothing) {
    // Even with a parent known from init, a dialog never made is never announced as removed.
    dialog_->init(GetModuleHandleW(nullptr), host_);
    dialog_->hideDialog();  // hiding alone makes no window
    EXPECT_FALSE(dialog_->isCreated());
    hostLog.clear();
    dialog_->setText(L"x");
    dialog_.reset();
    EXPECT_TRUE(hostLog.empty());
}

// The kit on its own: a dialog that records what its dialogProc sees.
class RecordingDialog : public StaticDialog {
public:
    static constexpr UINT kAnswered = WM_APP + 1;
    static constexpr UINT kThrows = WM_APP;
    std::vector<UINT> seen;
    HWND selfAtFirstMessage = nullptr;
    LONG_PTR userDataAtFirstMessage = 0;

protected:
    INT_PTR dialogProc(UINT message, WPARAM, LPARAM) override {
        if (seen.empty()) {
            selfAtFirstMessage = getHSelf();
            userDataAtFirstMessage = GetWindowLongPtrW(getHSelf(), GWLP_USERDATA);
        }
        seen.push_back(message);
        if (message == kThrows) throw std::runtime_error("must not leave the dialog procedure");
        if (message != kAnswered) return FALSE;
        // The dialog manager hands back DWLP_MSGRESULT only when dialogProc answers TRUE.
        SetWindowLongPtrW(getHSelf(), DWLP_MSGRESULT, 42);
        return TRUE;
    }
};

TEST_F(CmdDlgTest, KitBindsAtInitDialogAndRoutesLaterMessages) {
    hostLog.clear();
    auto dialog = std::make_unique<RecordingDialog>();
    dialog->init(GetModuleHandleW(nullptr), host_);
    dialog->create(IDD_CMD_OUTPUT);
    HWND self = dialog->getHSelf();
    ASSERT_TRUE(IsWindow(self));
    EXPECT_TRUE(dialog->isCreated());

    ASSERT_FALSE(dialog->seen.empty());
    EXPECT_EQ(dialog->seen.front(), static_cast<UINT>(WM_INITDIALOG));
    EXPECT_EQ(dialog->selfAtFirstMessage, self);
    EXPECT_EQ(dialog->userDataAtFirstMessage, reinterpret_cast<LONG_PTR>(dialog.get()));
    EXPECT_EQ(windowText(self), L"go cmd output");

    ASSERT_EQ(hostLog.size(), 1u);
    EXPECT_EQ(hostLog[0].message, NPPM_MODELESSDIALOG);
    EXPECT_EQ(hostLog[0].wParam, MODELESSDIALOGADD);

    // Later messages reach dialogProc and its result comes back; a throw becomes FALSE.
    EXPECT_EQ(SendMessageW(self, RecordingDialog::kAnswered, 0, 0), 42);
    EXPECT_EQ(SendMessageW(self, RecordingDialog::kThrows, 0, 0), FALSE);
    EXPECT_EQ(dialog->seen.back(), RecordingDialog::kThrows);

    // A window with no object answers FALSE and dialogProc hears nothing more.
    const std::size_t count = dialog->seen.size();
    SetWindowLongPtrW(self, GWLP_USERDATA, 0);
    EXPECT_EQ(SendMessageW(self, RecordingDialog::kAnswered, 0, 0), FALSE);
    EXPECT_EQ(dialog->seen.size(), count);
    SetWindowLongPtrW(self, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(dialog.get()));
}

}  // namespace
