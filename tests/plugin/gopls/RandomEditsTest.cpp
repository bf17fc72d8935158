// Random editing through the real Kelto.dll and the real editing component: thousands of edits of
// every kind the component makes (typing, deleting, replacing a selection, typing into several
// selections, rectangular selections, undo, redo, replacing the target, pasting, Replace All as the
// editor does it, the document edited in a clone in the second view), followed by the fake gopls
// with range changes. Every so often, and at the end of each run, what the server holds of the
// document must be the view's text byte for byte. A failure names its seed and the edits before it.

#include "GoplsFixture.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

constexpr DWORD kBound = 15000;
constexpr int kEditsPerRun = 500;

constexpr UINT SCI_NEWLINE = 2329;
constexpr UINT SCI_CLEAR_KEY = 2180;        // Delete
constexpr UINT SCI_POSITIONBEFORE = 2417;
constexpr UINT SCI_POSITIONAFTER = 2418;

const std::string kStart =
    "package main\n\nimport \"fmt\"\n\n// Größe: \xF0\x9F\x98\x80 wide\r\nfunc main() {\n\ts := \"héllo\"\n\tfmt.Println(s)\n}\n";

// Pieces the edits insert: ASCII, two- and three-byte characters, one past U+FFFF (two UTF-16
// units), line ends of both kinds, a tab.
const std::vector<std::string> kPieces = {"x", "fmt", "é", "€", "\xF0\x9F\x98\x80", "\n", "\r\n", "\t", " ", "ab\ncd", "(", "}", "ñ\n"};

class RandomEditsTest : public GoplsTest {
protected:
    void SetUp() override {
        GoplsTest::SetUp();
        copiesPath = work + L"\\copies.json";
        env.set(L"KELTO_FAKE_LSP_COPIES", copiesPath);
        env.set(L"KELTO_FAKE_LSP_SYNC", L"2");
        ASSERT_TRUE(makeDirectories(work + L"\\src\\hello"));
    }

    // The server's copy of main.go, or "(not open)".
    std::string serverCopy() const {
        const json copies = json::parse(readFileBytes(copiesPath), nullptr, false);
        if (!copies.is_object()) return "(not open)";
        for (const auto& [uri, text] : copies.items()) {
            if (uri.size() >= 8 && uri.compare(uri.size() - 8, 8, "/main.go") == 0) return text.get<std::string>();
        }
        return "(not open)";
    }

    // A byte position on a character's start, the text's end included; a CR LF is one character.
    intptr_t boundary(HWND view, std::mt19937& random) {
        const intptr_t length = editor.viewCall(view, SCI_GETLENGTH);
        const intptr_t at = std::uniform_int_distribution<intptr_t>(0, length)(random);
        if (at == length) return at;
        return editor.viewCall(view, SCI_POSITIONBEFORE, static_cast<WPARAM>(editor.viewCall(view, SCI_POSITIONAFTER, static_cast<WPARAM>(at))));
    }

    std::string lastSent() const {
        const std::vector<std::string> lines = lspLog();
        std::string out;
        for (size_t i = lines.size() > 4 ? lines.size() - 4 : 0; i < lines.size(); ++i) out += "\n  " + lines[i].substr(0, 600);
        return out;
    }

    std::string piece(std::mt19937& random) { return kPieces[std::uniform_int_distribution<size_t>(0, kPieces.size() - 1)(random)]; }

    // One random edit of the document in the view; answers what it was, for the failure's story.
    std::string randomEdit(HWND view, int index, std::mt19937& random) {
        const int kind = std::uniform_int_distribution<int>(0, 13)(random);
        const auto call = [&](UINT message, WPARAM w = 0, LPARAM l = 0) { return editor.viewCall(view, message, w, l); };
        switch (kind) {
        case 0: case 1: {  // typing at a caret
            const intptr_t at = boundary(view, random);
            call(SCI_SETEMPTYSELECTION, static_cast<WPARAM>(at));
            const std::string typed = piece(random);
            editor.type(typed);
            return "type " + json(typed).dump() + " at " + std::to_string(at);
        }
        case 2: {  // Backspace or Delete, a few times
            call(SCI_SETEMPTYSELECTION, static_cast<WPARAM>(boundary(view, random)));
            const int times = std::uniform_int_distribution<int>(1, 4)(random);
            const bool back = random() % 2 == 0;
            for (int i = 0; i < times; ++i) call(back ? SCI_DELETEBACK : SCI_CLEAR_KEY);
            return std::string(back ? "backspace" : "delete") + " x" + std::to_string(times);
        }
        case 3: {  // a selection typed over
            const intptr_t a = boundary(view, random), b = boundary(view, random);
            call(SCI_SETSEL, static_cast<WPARAM>(a), b);
            const std::string typed = piece(random);
            editor.type(typed);
            return "select " + std::to_string(a) + ".." + std::to_string(b) + " type " + json(typed).dump();
        }
        case 4: {  // several carets typed into
            const intptr_t a = boundary(view, random), b = boundary(view, random), c = boundary(view, random);
            call(SCI_SETSELECTION, static_cast<WPARAM>(a), a);
            call(SCI_ADDSELECTION, static_cast<WPARAM>(b), b);
            call(SCI_ADDSELECTION, static_cast<WPARAM>(c), c);
            const std::string typed = piece(random);
            editor.type(typed);
            if (random() % 2 == 0) call(SCI_DELETEBACK);
            call(SCI_SETEMPTYSELECTION, static_cast<WPARAM>(boundary(view, random)));
            return "carets " + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + " type " + json(typed).dump();
        }
        case 5: {  // a rectangle typed over or deleted
            const intptr_t a = boundary(view, random), b = boundary(view, random);
            call(SCI_SETRECTANGULARSELECTIONANCHOR, static_cast<WPARAM>(a));
            call(SCI_SETRECTANGULARSELECTIONCARET, static_cast<WPARAM>(b));
            std::string what = "rectangle " + std::to_string(a) + ".." + std::to_string(b);
            if (random() % 2 == 0) {
                call(SCI_CLEAR_KEY);
                what += " deleted";
            } else {
                const std::string typed = random() % 2 == 0 ? std::string("z") : std::string("é");
                editor.type(typed);
                what += " type " + json(typed).dump();
            }
            call(SCI_SETEMPTYSELECTION, static_cast<WPARAM>(boundary(view, random)));
            return what;
        }
        case 6: case 7: {  // undo, redo
            const int times = std::uniform_int_distribution<int>(1, 3)(random);
            for (int i = 0; i < times; ++i) call(kind == 6 ? SCI_UNDO : SCI_REDO);
            return std::string(kind == 6 ? "undo" : "redo") + " x" + std::to_string(times);
        }
        case 8: case 9: {  // the target replaced, whole or minimally
            const intptr_t a = boundary(view, random), b = boundary(view, random);
            const std::string replacement = random() % 3 == 0 ? std::string() : piece(random) + piece(random);
            call(SCI_SETTARGETRANGE, static_cast<WPARAM>(std::min(a, b)), std::max(a, b));
            call(kind == 8 ? SCI_REPLACETARGET : SCI_REPLACETARGETMINIMAL, replacement.size(), reinterpret_cast<LPARAM>(replacement.data()));
            return "target " + std::to_string(std::min(a, b)) + ".." + std::to_string(std::max(a, b)) + " = " + json(replacement).dump();
        }
        case 10: {  // a paste of several lines
            const intptr_t a = boundary(view, random), b = boundary(view, random);
            call(SCI_SETSEL, static_cast<WPARAM>(a), b);
            const std::string pasted = "\tif x {\n\t\treturn \"ü\"\n\t}\n";
            call(SCI_REPLACESEL, 0, reinterpret_cast<LPARAM>(pasted.c_str()));
            return "paste over " + std::to_string(a) + ".." + std::to_string(b);
        }
        case 11: {  // Enter
            call(SCI_SETEMPTYSELECTION, static_cast<WPARAM>(boundary(view, random)));
            call(SCI_NEWLINE);
            return "enter";
        }
        case 12: {  // Replace All of the text's next two characters, wherever they are
            const intptr_t at = boundary(view, random);
            const auto after = [&](intptr_t p) { return call(SCI_POSITIONAFTER, static_cast<WPARAM>(p)); };
            const intptr_t to = after(after(at));
            if (to <= at) return "replace all (nothing after the caret)";
            const std::string find = editor.document(index).text.substr(static_cast<size_t>(at), static_cast<size_t>(to - at));
            const std::string replacement = piece(random);
            const int replaced = editor.replaceAll(index, find, replacement);
            return "replace all " + json(find).dump() + " by " + json(replacement).dump() + ": " + std::to_string(replaced);
        }
        default: {  // a character typed, deleted at once
            call(SCI_SETEMPTYSELECTION, static_cast<WPARAM>(boundary(view, random)));
            editor.type("q");
            call(SCI_DELETEBACK);
            return "typed and taken back";
        }
        }
    }

    // The server's copy becomes the view's text: sent before a request (the mouse resting on the
    // text), or when the typing pauses.
    bool serverHasText(int index, std::mt19937& random) {
        if (random() % 2 == 0) editor.dwellStart(0);
        return editor.pumpUntil([&] { return serverCopy() == editor.document(index).text.str(); }, kBound);
    }

    void run(uint32_t seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const std::wstring path = work + L"\\src\\hello\\main.go";
        ASSERT_TRUE(writeFileBytes(path, kStart));
        const int index = editor.addDocument(path, kStart, 0);
        editor.activate(index);
        for (HWND view : {editor.mainView, editor.secondView}) {
            editor.viewCall(view, SCI_SETMULTIPLESELECTION, 1);
            editor.viewCall(view, SCI_SETADDITIONALSELECTIONTYPING, 1);
        }
        ASSERT_TRUE(editor.pumpUntil([&] { return serverCopy() == kStart; }, kBound)) << "opened in gopls";
        const bool cloned = seed % 2 == 1;
        if (cloned) editor.cloneToOtherView(index);
        std::vector<std::string> story;
        int inView = 0;
        // KELTO_RANDOM_EDITS_CHECK=1 compares after every edit, to find the one that went wrong.
        wchar_t every[16] = {};
        const int checkEvery = GetEnvironmentVariableW(L"KELTO_RANDOM_EDITS_CHECK", every, 16) > 0 ? std::max(1, _wtoi(every)) : 50;
        for (int i = 0; i < kEditsPerRun; ++i) {
            if (cloned && random() % 25 == 0) {
                inView = 1 - inView;  // a click into the other view's clone
                editor.activateIn(index, inView);
                story.push_back("into view " + std::to_string(inView));
            }
            story.push_back(randomEdit(inView == 1 ? editor.secondView : editor.mainView, index, random));
            if (random() % 10 == 0) StandInEditor::pumpMessages();  // a pause: what waits is handled
            if (i % checkEvery == checkEvery - 1 || i == kEditsPerRun - 1) {
                // gopls serves the main view's document: what was typed in the second view is sent
                // once the user is back in the main view.
                if (inView == 1) {
                    inView = 0;
                    editor.activateIn(index, 0);
                    story.push_back("back into view 0");
                }
                const bool same = serverHasText(index, random);
                std::string last;
                for (size_t s = story.size() > 12 ? story.size() - 12 : 0; s < story.size(); ++s) last += "\n  " + story[s];
                ASSERT_TRUE(same) << "after edit " << i << ", the last ones:" << last << "\nserver:\n" << serverCopy()
                                  << "\nview:\n" << editor.document(index).text.str() << "\nlengths: main view "
                                  << editor.viewCall(editor.mainView, SCI_GETLENGTH) << ", second view "
                                  << editor.viewCall(editor.secondView, SCI_GETLENGTH) << "\nthe server's last messages:" << lastSent();
            }
        }
        EXPECT_EQ(editor.misdirectedEdits, 0);
        editor.closeIn(index, 0);
        if (cloned) editor.closeIn(index, 1);
    }

    std::wstring copiesPath;
};

TEST_F(RandomEditsTest, TheServerFollowsEveryKindOfEditByteForByte) {
    startEditor();
    // Fixed seeds, and one of this run's (printed with any failure).
    std::vector<uint32_t> seeds = {1, 2, 3, 4, 5, 6};
    seeds.push_back(static_cast<uint32_t>(GetTickCount64()));
    for (const uint32_t seed : seeds) {
        run(seed);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
