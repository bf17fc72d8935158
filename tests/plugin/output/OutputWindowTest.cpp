// The output window through the real Kelto.dll in the stand-in editor: the dialog comes from the
// DLL's own resources, is registered once, shown on every request, and released at unload.
#include "EnvironmentGuard.h"
#include "StandInEditor.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kShowOutput = 6;
constexpr int kOutputEditId = 2501;

// Keeps discovery from probing: GOBIN names a folder (no file needs to be there).
class OutputWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.set(L"GOBIN", L"C:\\Go\\bin");
        ASSERT_TRUE(editor.load());
        editor.setInfo();
        editor.clearLog();
    }
    EnvironmentGuard env;
    StandInEditor editor;
};

TEST_F(OutputWindowTest, ShowOutputWindowRegistersOnceAndShowsEachTime) {
    for (int i = 0; i < 3; ++i) editor.runCommand(kShowOutput);

    const HWND window = editor.dockedWindow();
    ASSERT_TRUE(IsWindow(window));
    const std::vector<UINT> expected = {NPPM_MODELESSDIALOG, NPPM_DMMREGASDCKDLG, NPPM_DMMSHOW, NPPM_DMMSHOW,
                                        NPPM_DMMSHOW};
    ASSERT_EQ(editor.log.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(editor.log[i].message, expected[i]);
        EXPECT_EQ(editor.log[i].target, editor.mainWindow);
        if (expected[i] != NPPM_DMMREGASDCKDLG) {
            EXPECT_EQ(reinterpret_cast<HWND>(editor.log[i].lParam), window);
        }
    }
    EXPECT_EQ(editor.log[0].wParam, MODELESSDIALOGADD);

    const DockRecordCopy& dock = editor.log[1].dock;
    EXPECT_EQ(dock.client, window);
    EXPECT_EQ(dock.name, L"go cmd output");
    EXPECT_EQ(dock.dlgID, kShowOutput);
    EXPECT_EQ(dock.mask, DWS_DF_CONT_RIGHT);
    EXPECT_EQ(dock.moduleName, L"Kelto.dll");
    EXPECT_EQ(dock.iconTab, nullptr);
    EXPECT_EQ(dock.addInfo, nullptr);
    EXPECT_EQ(dock.floatRect.left | dock.floatRect.top | dock.floatRect.right | dock.floatRect.bottom, 0);
    EXPECT_EQ(dock.prevCont, 0);

    // The dialog of the DLL's resources, owned by the editor's main window, with its empty edit control.
    EXPECT_EQ(GetWindow(window, GW_OWNER), editor.mainWindow);
    EXPECT_NE(GetDlgItem(window, kOutputEditId), nullptr);
    EXPECT_EQ(editor.outputText(), L"");
    EXPECT_TRUE(IsWindowVisible(window));
}

TEST_F(OutputWindowTest, UnloadReleasesTheWindowOnlyWhenItWasShown) {
    editor.runCommand(kShowOutput);
    const HWND window = editor.dockedWindow();
    ASSERT_TRUE(IsWindow(window));
    editor.clearLog();
    editor.unload();

    ASSERT_EQ(editor.log.size(), 1u);
    EXPECT_EQ(editor.log[0].message, NPPM_MODELESSDIALOG);
    EXPECT_EQ(editor.log[0].wParam, MODELESSDIALOGREMOVE);
    EXPECT_EQ(reinterpret_cast<HWND>(editor.log[0].lParam), window);
    EXPECT_FALSE(IsWindow(window));

    // A second load whose window is never shown sends nothing at its unload.
    ASSERT_TRUE(editor.load());
    editor.setInfo();
    editor.clearLog();
    editor.unload();
    EXPECT_TRUE(editor.log.empty());
}

}  // namespace
