// The editing component itself: Scintilla.dll as tools/build-scintilla-windows.sh builds it, loaded
// from beside this program and made into two views of one main window, as the editor makes its
// two. What is pinned here is what the plugin relies on and the stand-in editor must do the same
// way: the direct function, the text in and out, one document in both views, SCN_MODIFIED read
// through our own SCNotification record, and the defaults the plugin finds in a view.
#include "host/NppRecords.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Published values of the component's messages that the plugin does not send.
constexpr UINT SCI_INSERTTEXT = 2003;
constexpr UINT SCI_SETTEXT = 2181;
constexpr UINT SCI_GETDOCPOINTER = 2357;
constexpr UINT SCI_SETDOCPOINTER = 2358;
constexpr UINT SCI_SETMODEVENTMASK = 2359;
constexpr UINT SCI_DELETERANGE = 2645;
constexpr UINT SCI_AUTOCGETORDER = 2661;
constexpr int SC_MOD_BEFOREINSERT = 0x400;
constexpr LRESULT SC_MODEVENTMASKALL = 0x7FFFFF;  // every SC_MOD_* and SC_PERFORMED_* kind

constexpr int kMainViewId = 1;
constexpr int kSecondViewId = 2;
const wchar_t kMainWindowClass[] = L"KeltoComponentTestMain";

// One SCN_MODIFIED as the main window got it in WM_NOTIFY.
struct Modification {
    HWND from = nullptr;
    UINT_PTR id = 0;
    int type = 0;
    intptr_t position = 0;
    intptr_t length = 0;
    std::string text;
    intptr_t linesAdded = 0;
};
std::vector<Modification> modifications;

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY) {
        const auto* scn = reinterpret_cast<const SCNotification*>(lParam);
        if (scn->nmhdr.code == SCN_MODIFIED) {
            Modification m;
            m.from = scn->nmhdr.hwndFrom;
            m.id = scn->nmhdr.idFrom;
            m.type = scn->modificationType;
            m.position = scn->position;
            m.length = scn->length;
            if (scn->text != nullptr && scn->length > 0) m.text.assign(scn->text, static_cast<size_t>(scn->length));
            m.linesAdded = scn->linesAdded;
            modifications.push_back(m);
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

std::wstring folderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L"\\/")); }

std::wstring modulePath(HMODULE module) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    return path;
}

class EditingComponentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        component = LoadLibraryW(L"Scintilla.dll");
        loadError = GetLastError();
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = mainWindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kMainWindowClass;
        RegisterClassW(&windowClass);
    }

    void SetUp() override {
        ASSERT_NE(component, nullptr) << "Scintilla.dll beside the test program did not load: error " << loadError;
        mainWindow = CreateWindowExW(0, kMainWindowClass, L"editor", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr,
                                     nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(mainWindow, nullptr);
        mainView = makeView(kMainViewId);
        secondView = makeView(kSecondViewId);
        ASSERT_NE(mainView, nullptr);
        ASSERT_NE(secondView, nullptr);
        modifications.clear();
    }

    void TearDown() override {
        if (mainWindow != nullptr) DestroyWindow(mainWindow);  // the views go with it
    }

    HWND makeView(int id) const {
        return CreateWindowExW(0, L"Scintilla", L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 400, 600,
                               mainWindow, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               GetModuleHandleW(nullptr), nullptr);
    }

    static LRESULT send(HWND view, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return SendMessageW(view, message, wParam, lParam);
    }
    static LPARAM bytes(const char* text) { return reinterpret_cast<LPARAM>(text); }

    // The view's text read as the plugin reads it: the length, then a buffer one byte longer.
    static std::string text(HWND view) {
        const LRESULT length = send(view, SCI_GETLENGTH);
        std::string buffer(static_cast<size_t>(length) + 1, '\0');
        const LRESULT copied = send(view, SCI_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(&buffer[0]));
        EXPECT_EQ(copied, length);
        buffer.resize(static_cast<size_t>(std::clamp<LRESULT>(copied, 0, length)));
        return buffer;
    }

    // The text insertions (SC_MOD_INSERTTEXT) or deletions that one view reported.
    static std::vector<Modification> reported(HWND view, int kind) {
        std::vector<Modification> found;
        for (const Modification& m : modifications) {
            if (m.from == view && (m.type & kind) != 0) found.push_back(m);
        }
        return found;
    }

    static HMODULE component;
    static DWORD loadError;
    HWND mainWindow = nullptr;
    HWND mainView = nullptr;
    HWND secondView = nullptr;
};
HMODULE EditingComponentTest::component = nullptr;
DWORD EditingComponentTest::loadError = 0;

TEST_F(EditingComponentTest, IsTheBuiltDllBesideTheProgramAndItsViewsAreScintillaWindows) {
    EXPECT_EQ(folderOf(modulePath(component)), folderOf(modulePath(nullptr)));
    wchar_t className[64] = {};
    GetClassNameW(mainView, className, static_cast<int>(std::size(className)));
    EXPECT_STREQ(className, L"Scintilla");
    EXPECT_EQ(GetParent(secondView), mainWindow);
}

TEST_F(EditingComponentTest, DirectFunctionActsOnTheViewItsPointerNames) {
    const auto function = reinterpret_cast<EditorDirectFunction>(send(mainView, SCI_GETDIRECTFUNCTION));
    const LRESULT mainPointer = send(mainView, SCI_GETDIRECTPOINTER);
    const LRESULT secondPointer = send(secondView, SCI_GETDIRECTPOINTER);
    ASSERT_NE(function, nullptr);
    ASSERT_NE(mainPointer, 0);
    ASSERT_NE(secondPointer, 0);
    // One function for every view; the pointer says which view it acts on.
    EXPECT_EQ(send(secondView, SCI_GETDIRECTFUNCTION), reinterpret_cast<LRESULT>(function));
    EXPECT_NE(mainPointer, secondPointer);

    send(mainView, SCI_SETTEXT, 0, bytes("package main\n"));
    send(secondView, SCI_SETTEXT, 0, bytes("x"));
    // Many calls in a row: a calling convention that differs from our EditorDirectFunction would
    // leave the stack off by the arguments at every call.
    LRESULT total = 0;
    for (int i = 0; i < 1000; ++i) total += function(mainPointer, SCI_GETLENGTH, 0, 0) + function(secondPointer, SCI_GETLENGTH, 0, 0);
    EXPECT_EQ(total, 1000 * (13 + 1));

    EXPECT_EQ(function(secondPointer, SCI_SETTEXT, 0, bytes("func f() {}\n")), 1);
    EXPECT_EQ(text(secondView), "func f() {}\n");
    EXPECT_EQ(text(mainView), "package main\n");
}

TEST_F(EditingComponentTest, TextRoundTripsThroughSetTextAndGetText) {
    std::string large;
    for (int line = 0; large.size() < 200000; ++line) large += "\tx" + std::to_string(line) + " := f(x) // é\r\n";
    const std::vector<std::string> texts = {"", "package main\n", "h\xc3\xa9llo, \xe4\xb8\x96\xe7\x95\x8c\r\nline two\r\n",
                                            "no line end", large};
    for (const std::string& given : texts) {
        SCOPED_TRACE(given.substr(0, 40));
        EXPECT_EQ(send(mainView, SCI_SETTEXT, 0, bytes(given.c_str())), 1);
        EXPECT_EQ(send(mainView, SCI_GETLENGTH), static_cast<LRESULT>(given.size()));
        EXPECT_EQ(text(mainView), given);
    }
}

// SCI_GETTEXT's wParam counts the bytes to copy, the NUL comes after them: a buffer of wParam
// bytes is one short when the text is longer. A null buffer asks for the length.
TEST_F(EditingComponentTest, GetTextCopiesWParamBytesAndThenANul) {
    send(mainView, SCI_SETTEXT, 0, bytes("0123456789"));
    struct Case {
        WPARAM wParam;
        LRESULT copied;
        std::string written;  // the buffer's first bytes after the call, NUL included
    };
    const Case cases[] = {
        {4, 4, std::string("0123\0#", 6)},
        {0, 0, std::string("\0#", 2)},
        {10, 10, std::string("0123456789\0#", 12)},
        {11, 10, std::string("0123456789\0#", 12)},
        {100, 10, std::string("0123456789\0#", 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wParam);
        std::string buffer(128, '#');
        EXPECT_EQ(send(mainView, SCI_GETTEXT, c.wParam, reinterpret_cast<LPARAM>(&buffer[0])), c.copied);
        EXPECT_EQ(buffer.substr(0, c.written.size()), c.written);
    }
    EXPECT_EQ(send(mainView, SCI_GETTEXT, 4, 0), 10);
}

TEST_F(EditingComponentTest, ADocumentSetIntoTheOtherViewIsOneDocument) {
    send(mainView, SCI_SETTEXT, 0, bytes("one\n"));
    const LRESULT document = send(mainView, SCI_GETDOCPOINTER);
    ASSERT_NE(document, 0);
    EXPECT_NE(send(secondView, SCI_GETDOCPOINTER), document);

    send(secondView, SCI_SETDOCPOINTER, 0, document);
    EXPECT_EQ(send(secondView, SCI_GETDOCPOINTER), document);
    EXPECT_EQ(text(secondView), "one\n");
    send(secondView, SCI_INSERTTEXT, 0, bytes("two "));
    EXPECT_EQ(text(mainView), "two one\n");
    send(mainView, SCI_DELETERANGE, 0, 4);
    EXPECT_EQ(text(secondView), "one\n");

    // The document lives while a view holds it: the main view leaving it for a new empty one
    // leaves the second view's text as it was.
    send(mainView, SCI_SETDOCPOINTER, 0, 0);
    EXPECT_EQ(text(mainView), "");
    EXPECT_EQ(text(secondView), "one\n");
    EXPECT_EQ(send(secondView, SCI_GETDOCPOINTER), document);
}

TEST_F(EditingComponentTest, ModificationsReachTheMainWindowFromTheViewEdited) {
    send(mainView, SCI_SETTEXT, 0, bytes("abc\n"));
    send(secondView, SCI_SETTEXT, 0, bytes("other\n"));
    modifications.clear();

    send(mainView, SCI_INSERTTEXT, 1, bytes("XY"));
    std::vector<Modification> inserted = reported(mainView, SC_MOD_INSERTTEXT);
    ASSERT_EQ(inserted.size(), 1u);
    EXPECT_EQ(inserted[0].id, static_cast<UINT_PTR>(kMainViewId));
    EXPECT_EQ(inserted[0].position, 1);
    EXPECT_EQ(inserted[0].length, 2);
    EXPECT_EQ(inserted[0].text, "XY");
    EXPECT_EQ(inserted[0].linesAdded, 0);
    // With every kind in the mask, the notice before the insertion comes too.
    EXPECT_EQ(reported(mainView, SC_MOD_BEFOREINSERT).size(), 1u);

    send(mainView, SCI_DELETERANGE, 0, 2);
    const std::vector<Modification> deleted = reported(mainView, SC_MOD_DELETETEXT);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].position, 0);
    EXPECT_EQ(deleted[0].length, 2);
    EXPECT_EQ(deleted[0].text, "aX");

    send(mainView, SCI_INSERTTEXT, 0, bytes("l1\nl2\n"));
    inserted = reported(mainView, SC_MOD_INSERTTEXT);
    ASSERT_EQ(inserted.size(), 2u);
    EXPECT_EQ(inserted[1].linesAdded, 2);

    EXPECT_TRUE(reported(secondView, ~0).empty()) << "a view showing another document reported the edit";
}

// Measured: every view that shows a document reports each of its edits, the one edited and the
// other alike, each under its own hwndFrom and by its own mod event mask.
TEST_F(EditingComponentTest, BothViewsOfOneDocumentReportEachEdit) {
    send(mainView, SCI_SETTEXT, 0, bytes("func f() {}\n"));
    send(secondView, SCI_SETDOCPOINTER, 0, send(mainView, SCI_GETDOCPOINTER));

    struct Edit {
        HWND* edited;
        const char* name;
    };
    for (const Edit& edit : {Edit{&mainView, "edited in the main view"}, Edit{&secondView, "edited in the second view"}}) {
        SCOPED_TRACE(edit.name);
        modifications.clear();
        send(*edit.edited, SCI_INSERTTEXT, 5, bytes("un"));
        for (HWND view : {mainView, secondView}) {
            const std::vector<Modification> inserted = reported(view, SC_MOD_INSERTTEXT);
            ASSERT_EQ(inserted.size(), 1u) << (view == mainView ? "main view" : "second view");
            EXPECT_EQ(inserted[0].id, static_cast<UINT_PTR>(view == mainView ? kMainViewId : kSecondViewId));
            EXPECT_EQ(inserted[0].position, 5);
            EXPECT_EQ(inserted[0].text, "un");
        }
        send(*edit.edited, SCI_DELETERANGE, 5, 2);
        EXPECT_EQ(reported(mainView, SC_MOD_DELETETEXT).size(), 1u);
        EXPECT_EQ(reported(secondView, SC_MOD_DELETETEXT).size(), 1u);
    }

    // The mask is the view's own: with the main view's at 0 (as Replace All leaves it while it
    // replaces there), the second view still reports the edit made in the main view.
    send(mainView, SCI_SETMODEVENTMASK, 0);
    modifications.clear();
    send(mainView, SCI_INSERTTEXT, 0, bytes("// x\n"));
    EXPECT_TRUE(reported(mainView, ~0).empty());
    EXPECT_EQ(reported(secondView, SC_MOD_INSERTTEXT).size(), 1u);
    EXPECT_EQ(text(secondView), "// x\nfunc f() {}\n");
}

// The views report in the order they took the document, whichever was edited: the first notice
// of an edit in a clone may come from the view that was not edited.
TEST_F(EditingComponentTest, TheViewThatTookTheDocumentFirstReportsFirst) {
    struct Arrangement {
        HWND* owner;  // showed the document first
        HWND* clone;  // took it with SCI_SETDOCPOINTER
        const char* name;
    };
    for (const Arrangement& a : {Arrangement{&mainView, &secondView, "cloned into the second view"},
                                 Arrangement{&secondView, &mainView, "cloned into the main view"}}) {
        SCOPED_TRACE(a.name);
        send(*a.owner, SCI_SETDOCPOINTER, 0, 0);
        send(*a.clone, SCI_SETDOCPOINTER, 0, 0);
        send(*a.owner, SCI_SETTEXT, 0, bytes("x\n"));
        send(*a.clone, SCI_SETDOCPOINTER, 0, send(*a.owner, SCI_GETDOCPOINTER));
        for (HWND* edited : {a.owner, a.clone}) {
            modifications.clear();
            send(*edited, SCI_INSERTTEXT, 0, bytes("y"));
            std::vector<HWND> senders;
            for (const Modification& m : modifications) {
                if ((m.type & SC_MOD_INSERTTEXT) != 0) senders.push_back(m.from);
            }
            EXPECT_EQ(senders, (std::vector<HWND>{*a.owner, *a.clone})) << (edited == a.owner ? "owner edited" : "clone edited");
        }
    }
}

TEST_F(EditingComponentTest, ANewViewListsPresortedAndReportsEveryKindOfModification) {
    for (HWND view : {mainView, secondView}) {
        EXPECT_EQ(send(view, SCI_AUTOCGETORDER), static_cast<LRESULT>(SC_ORDER_PRESORTED));
        EXPECT_EQ(send(view, SCI_GETMODEVENTMASK), SC_MODEVENTMASKALL);
    }
}

}  // namespace
