#pragma once
// The stand-in editor with Kelto.dll loaded and a language server on PATH (the fake gopls.exe of
// tests/fixtures, or the real one), and what the tests read back: the server's log of what it was
// sent, its runs, and what the editor was asked to show.

#include "EnvironmentGuard.h"
#include "FakeToolLog.h"
#include "StandInEditor.h"
#include "TestFiles.h"
#include "TextConversion.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

class GoplsTest : public testing::Test {
protected:
    void SetUp() override {
        env.set(L"GOBIN", L"C:\\Go\\bin");  // keeps the toolchain discovery from probing
        env.unset(L"GOPATH");
        work = editor.makeTempDirectory(L"gopls");
        lspLogPath = work + L"\\lsp.log";
        gocodeLogPath = work + L"\\gocode.log";
        gocodeAnswerPath = work + L"\\gocode-answer.txt";
        env.set(L"KELTO_FAKE_LSP_LOG", lspLogPath);
        env.set(L"KELTO_FAKE_LOG", gocodeLogPath);
        env.set(L"KELTO_FAKE_STDOUT_FILE", gocodeAnswerPath);
        env.unset(L"KELTO_FAKE_LSP_FAULT");
        env.unset(L"KELTO_FAKE_LSP_FAULT_RUNS");
        ASSERT_TRUE(writeFileBytes(gocodeAnswerPath, ""));
        editor.configDirectory = work;
        // The fake gopls first, then the fake gocode for when gopls does not serve.
        env.set(L"PATH", fakeGoplsDirectory() + L";" + fixturesDirectory() + L"\\gocodebin");
    }

    void TearDown() override {
        if (editor.loaded()) editor.shutdown();
        EXPECT_EQ(editor.accessViolations(), 0) << "a fault in the plugin, caught on its way out or not";
    }

    static std::wstring fakeGoplsDirectory() { return fixturesDirectory() + L"\\goplsbin"; }

    void startEditor() {
        ASSERT_TRUE(editor.load());
        editor.setInfo();
        editor.ready();
    }

    // What the server logged, line by line.
    std::vector<std::string> lspLog() const {
        std::vector<std::string> lines;
        const std::string text = readFileBytes(lspLogPath);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }
    bool logged(const std::string& line) const {
        for (const std::string& l : lspLog())
            if (l == line) return true;
        return false;
    }
    // The messages of the client's the server read, with this method.
    std::vector<nlohmann::json> sent(const std::string& method) const {
        std::vector<nlohmann::json> out;
        for (const std::string& line : lspLog()) {
            if (line.empty() || line[0] != '{') continue;
            nlohmann::json message = nlohmann::json::parse(line, nullptr, false);
            if (message.is_object() && message.value("method", "") == method) out.push_back(message);
        }
        return out;
    }
    std::vector<DWORD> serverRuns() const {
        std::vector<DWORD> pids;
        for (const std::string& line : lspLog())
            if (line.rfind("start ", 0) == 0) pids.push_back(static_cast<DWORD>(std::stoul(line.substr(6))));
        return pids;
    }

    // Pumps the editor's messages until the process has ended (or the bound passed).
    bool waitForExit(DWORD pid, DWORD timeoutMs) {
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
        if (process == nullptr) return true;  // gone already
        const bool ended =
            editor.pumpUntil([&] { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }, timeoutMs);
        CloseHandle(process);
        return ended;
    }

    // The output window's text.
    HWND outputEdit() const { return GetDlgItem(editor.dockedWindow(), 2501); }
    // A double-click on the line (from 0) of the output window, as a user makes it.
    void doubleClick(LRESULT line) {
        const HWND edit = outputEdit();
        const LRESULT first = SendMessageW(edit, EM_LINEINDEX, static_cast<WPARAM>(line), 0);
        SendMessageW(edit, EM_SETSEL, 0, 0);
        SendMessageW(edit, EM_LINESCROLL, 0, line - SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0));
        const LRESULT point = SendMessageW(edit, EM_POSFROMCHAR, static_cast<WPARAM>(first + 1), 0);
        ASSERT_NE(point, -1);
        SetFocus(edit);
        SendMessageW(edit, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(LOWORD(point) + 1, HIWORD(point) + 2));
    }

    std::vector<LoggedMessage> lists() const { return editor.messages(SCI_AUTOCSHOW); }
    std::vector<LoggedMessage> tips() const { return editor.messages(SCI_CALLTIPSHOW); }
    bool waitForList(DWORD timeoutMs, size_t count = 1) {
        return editor.pumpUntil([&] { return lists().size() >= count; }, timeoutMs);
    }

    EnvironmentGuard env;
    StandInEditor editor;
    std::wstring work;
    std::wstring lspLogPath;
    std::wstring gocodeLogPath;
    std::wstring gocodeAnswerPath;
};
