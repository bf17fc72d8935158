#pragma once
// The stand-in editor with Kelto.dll loaded and the fake gocode.exe on PATH, and the helpers the
// completion tests read the results with.

#include "EnvironmentGuard.h"
#include "FakeToolLog.h"
#include "StandInEditor.h"
#include "TestFiles.h"
#include "TextConversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Every sample is the end of a longer Go document; the caret stands right after it.
inline const std::string kDocumentStart = "package main\n\nfunc main() {\n\t";
inline const std::wstring kGoFile = L"D:\\work\\src\\hello\\main.go";
constexpr int kCompleteCommand = 4;
constexpr int kCalltipCommand = 5;

class CompletionTest : public testing::Test {
protected:
    void SetUp() override {
        env.set(L"GOBIN", L"C:\\Go\\bin");  // keeps the toolchain discovery from probing
        env.set(L"PATH", fakeGocodeDirectory());
        env.unset(L"GOPATH");
        work = editor.makeTempDirectory(L"completion");
        logPath = work + L"\\gocode.log";
        answerPath = work + L"\\answer.txt";
        env.set(L"KELTO_FAKE_LOG", logPath);
        env.set(L"KELTO_FAKE_STDOUT_FILE", answerPath);
        ASSERT_TRUE(writeFileBytes(answerPath, ""));
        ASSERT_TRUE(editor.load());
        editor.setInfo();
    }

    static std::wstring fakeGocodeDirectory() { return fixturesDirectory() + L"\\gocodebin"; }
    static std::wstring fakeGocode() { return fakeGocodeDirectory() + L"\\gocode.exe"; }

    // A copy of the fake gocode.exe at a path of the test's own, below the work directory.
    std::wstring copyGocodeTo(const std::wstring& relativeDirectory) {
        const std::wstring directory = work + L"\\" + relativeDirectory;
        EXPECT_TRUE(makeDirectories(directory)) << narrow(directory);
        const std::wstring target = directory + L"\\gocode.exe";
        EXPECT_TRUE(CopyFileW(fakeGocode().c_str(), target.c_str(), FALSE)) << narrow(target);
        return target;
    }

    void answer(const std::string& bytes) { ASSERT_TRUE(writeFileBytes(answerPath, bytes)); }

    // Forgets what happened so far: the editor's log and gocode's runs.
    void clear() {
        editor.clearLog();
        DeleteFileW(logPath.c_str());
    }

    std::vector<FakeToolRecord> runs() const { return readFakeToolLog(logPath); }

    // The offsets gocode was asked at, counted back from the caret.
    std::vector<intptr_t> runOffsetsBeforeCaret(intptr_t caret) const {
        std::vector<intptr_t> offsets;
        for (const FakeToolRecord& run : runs()) {
            const std::wstring& line = run.commandLine;
            offsets.push_back(caret - std::stol(line.substr(line.rfind(L' ') + 1)));
        }
        return offsets;
    }

    // The editor's log as text: what was asked of which window, with view positions counted back
    // from the caret.
    std::vector<std::string> actions(intptr_t caret) const {
        std::vector<std::string> out;
        for (const LoggedMessage& m : editor.log) {
            std::string text;
            if (m.toView && m.target != editor.mainView) text = "(not the main view) ";
            switch (m.message) {
            case NPPM_SAVECURRENTFILE:
                text += "save " + std::to_string(m.wParam) + " " + std::to_string(m.lParam);
                break;
            case SCI_AUTOCSETSEPARATOR:
                text += "separator " + std::to_string(m.wParam) + " " + std::to_string(m.lParam);
                break;
            case SCI_AUTOCSHOW:
                text += "list " + std::to_string(m.wParam) + " [" + m.bytes + "]";
                break;
            case SCI_CALLTIPCANCEL:
                text += "cancel " + std::to_string(m.wParam) + " " + std::to_string(m.lParam);
                break;
            case SCI_CALLTIPSHOW:
                text += "tip caret-" + std::to_string(caret - static_cast<intptr_t>(m.wParam)) + " [" + m.bytes + "]";
                break;
            default:
                text += "message " + std::to_string(m.message);
                break;
            }
            out.push_back(text);
        }
        return out;
    }

    EnvironmentGuard env;
    StandInEditor editor;
    std::wstring work;
    std::wstring logPath;
    std::wstring answerPath;
};

// The log entries as actions() writes them.
inline std::string save() { return "save 0 0"; }
inline std::string separator() { return "separator 10 0"; }
inline std::string list(int prefix, const std::string& text) { return "list " + std::to_string(prefix) + " [" + text + "]"; }
inline std::string cancel() { return "cancel 0 0"; }
inline std::string tip(int beforeCaret, const std::string& text) {
    return "tip caret-" + std::to_string(beforeCaret) + " [" + text + "]";
}
