// The stand-in editor's views are windows of the editing component: their class, the direct
// function the plugin gets (the stand-in's, which logs each message and hands it on to the
// component's), a clone that is one component document in both views, and the notifications of
// both views reaching the main window.
#include "StandInEditor.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using DirectFunction = LRESULT(__cdecl*)(LRESULT, UINT, WPARAM, LPARAM);

std::wstring classOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

TEST(StandInViewsTest, BothViewsAreTheComponentsWindows) {
    StandInEditor editor;
    ASSERT_TRUE(editor.hasComponent()) << "Scintilla.dll beside the program";
    for (HWND view : {editor.mainView, editor.secondView}) {
        EXPECT_EQ(classOf(view), L"Scintilla");
        EXPECT_EQ(GetParent(view), editor.mainWindow);
    }
    const int index = editor.addDocument(L"C:\\p\\main.go", "package main\n", 3);
    editor.setCurrent(index);
    // Sent: the component's own answers, logged.
    EXPECT_EQ(SendMessageW(editor.mainView, SCI_GETLENGTH, 0, 0), 13);
    EXPECT_EQ(SendMessageW(editor.mainView, SCI_GETCURRENTPOS, 0, 0), 3);
    EXPECT_EQ(editor.received[SCI_GETLENGTH], 1);
    // Through the direct function: the same component, logged as direct.
    const auto function = reinterpret_cast<DirectFunction>(SendMessageW(editor.mainView, SCI_GETDIRECTFUNCTION, 0, 0));
    const LRESULT pointer = SendMessageW(editor.mainView, SCI_GETDIRECTPOINTER, 0, 0);
    ASSERT_NE(function, nullptr);
    const std::string replacement = "package other";
    function(pointer, SCI_SETTARGETRANGE, 0, 12);
    EXPECT_EQ(function(pointer, SCI_REPLACETARGET, replacement.size(), reinterpret_cast<LPARAM>(replacement.data())), 13);
    EXPECT_EQ(editor.document(index).text, "package other\n");
    const auto replaced = editor.messages(SCI_REPLACETARGET);
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_TRUE(replaced[0].direct);
    EXPECT_EQ(replaced[0].target, editor.mainView);
    EXPECT_EQ(editor.document(index).undoSteps(), 1u);
    EXPECT_TRUE(editor.document(index).modified);
}

TEST(StandInViewsTest, AClonedDocumentIsOneComponentDocumentInBothViews) {
    StandInEditor editor;
    ASSERT_TRUE(editor.hasComponent());
    const int other = editor.addDocument(L"C:\\p\\other.go", "package p\n", 0, 1);
    const int index = editor.addDocument(L"C:\\p\\main.go", "package main\n", 0);
    EXPECT_NE(editor.viewCall(editor.mainView, SCI_GETDOCPOINTER), editor.viewCall(editor.secondView, SCI_GETDOCPOINTER));
    editor.cloneToOtherView(index);
    EXPECT_EQ(editor.viewCall(editor.mainView, SCI_GETDOCPOINTER), editor.viewCall(editor.secondView, SCI_GETDOCPOINTER));
    // Typed in the second view: one text, and both views tell the main window of the change.
    editor.activateIn(index, 1);
    editor.viewCall(editor.secondView, SCI_SETEMPTYSELECTION, 7);
    editor.type("x");
    EXPECT_EQ(editor.viewCall(editor.mainView, SCI_GETLENGTH), 14);
    EXPECT_EQ(editor.document(index).text, "packagex main\n");
    EXPECT_GE(editor.raised[0][SCN_MODIFIED], 1);
    EXPECT_EQ(editor.raised[0][SCN_MODIFIED], editor.raised[1][SCN_MODIFIED]);
    EXPECT_EQ(editor.raised[1][SCN_CHARADDED], 1) << "the typing view's own";
    // The document the second view showed before kept its text and its caret.
    EXPECT_EQ(editor.document(other).text, "package p\n");
    EXPECT_EQ(editor.document(other).caret, 0);
}

}  // namespace
