// The Win32 half of completion through gopls: it reads the editor's state, sends, and shows what
// arrives; the decisions are in lsp/ (positions, answers, the arrival rule, the workspace).

#include "completion/GoplsCompletion.h"

#include "completion/CompletionScan.h"
#include "completion/EngineChoice.h"
#include "lsp/Positions.h"
#include "lsp/Workspace.h"
#include "text/Text.h"

#include <windows.h>

#include <vector>

namespace {

constexpr wchar_t kLogName[] = L"Kelto-gopls.log";

bool fileExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring logPathOf(const NppHost& host) {
    wchar_t directory[kHostPathUnits] = {};
    host.sendToHost(NPPM_GETPLUGINSCONFIGDIR, kHostPathUnits, reinterpret_cast<LPARAM>(directory));
    directory[kHostPathUnits - 1] = L'\0';
    if (directory[0] == L'\0') return std::wstring();
    CreateDirectoryW(directory, nullptr);  // one level; when it cannot be made the log goes nowhere
    return std::wstring(directory) + L"\\" + kLogName;
}

}  // namespace

std::wstring locateGopls() {
    for (const std::wstring& folder :
         goplsSearchFolders(readEnvVar(L"PATH"), readEnvVar(L"GOPATH"), readEnvVar(L"USERPROFILE"))) {
        const std::wstring candidate = folder + ((folder.back() == L'\\' || folder.back() == L'/') ? L"" : L"\\") +
                                       L"gopls.exe";
        if (fileExists(candidate)) return candidate;
    }
    return std::wstring();
}

GoplsCompletion::GoplsCompletion(const NppHost& host, GoplsChoice choice)
    : host_(host), completes_(choice.completes), goplsPath_(std::move(choice.path)), session_(std::wstring()) {
    session_.setOptions(std::move(choice.server));
    session_.onState = [this](const std::string& state) { host_.showStatus(L"gopls: " + utf8ToWide(state)); };
    // Made when the editor is ready: a Go document already current starts gopls now.
    if (serving() && host_.isGoFile()) {
        Snapshot snapshot;
        prepare(snapshot);
    }
}

GoplsCompletion::~GoplsCompletion() { session_.shutdown(); }

bool GoplsCompletion::serving() {
    if (session_.gaveUp()) return false;
    if (goplsPath_.empty()) goplsPath_ = locateGopls();  // one installed meanwhile is found now
    return !goplsPath_.empty();
}

bool GoplsCompletion::prepare(Snapshot& snapshot) {
    // Only the main view's document: its text and caret are what the main view holds.
    snapshot.asked.document = host_.mainViewBuffer();
    if (snapshot.asked.document == 0) return false;
    snapshot.asked.caret = host_.sendToMainView(SCI_GETCURRENTPOS);
    snapshot.path = host_.currentFilePath();
    if (snapshot.asked.caret < 0 || snapshot.path.empty()) return false;
    const LRESULT length = host_.sendToMainView(SCI_GETLENGTH);
    if (length < 0) return false;
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    host_.sendToMainView(SCI_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    snapshot.text.assign(buffer.data(), static_cast<size_t>(length));

    const std::wstring root = workspaceRootFor(snapshot.path, fileExists);
    std::vector<std::pair<std::wstring, std::wstring>> defaults;
    // A GOPATH tree's file: gopls sees that tree as GOPATH when the editor has none, as the go
    // commands do.
    if (!isModuleRoot(root, fileExists) && snapshot.path.size() > root.size() + 5 &&
        snapshot.path.compare(root.size(), 5, L"\\src\\") == 0) {
        defaults.emplace_back(L"GOPATH", root);
    }
    if (!session_.running()) session_.setLogPath(logPathOf(host_));
    if (!session_.ensureStarted(goplsPath_, root, defaults)) return false;
    session_.addRoot(root);
    snapshot.uri = fileUri(snapshot.path);
    // A buffer saved under another name (Save As, a rename) is closed under its old one first, so
    // gopls keeps no copy of a file that is gone.
    std::string& sentAs = sentBuffers_[snapshot.asked.document];
    if (!sentAs.empty() && sentAs != snapshot.uri) session_.close(sentAs);
    sentAs = snapshot.uri;
    session_.sync(snapshot.uri, snapshot.text);
    return true;
}

void GoplsCompletion::onNotification(const SCNotification& notification) {
    switch (notification.nmhdr.code) {
    case NPPN_READY:
    case NPPN_BUFFERACTIVATED: {
        cancelPending();
        if (!serving() || !host_.isGoFile()) return;
        Snapshot snapshot;
        prepare(snapshot);  // started and sent; nothing is asked yet
        return;
    }
    case NPPN_FILEBEFORECLOSE: {
        const auto sent = sentBuffers_.find(static_cast<intptr_t>(notification.nmhdr.idFrom));
        if (sent == sentBuffers_.end()) return;
        session_.close(sent->second);
        sentBuffers_.erase(sent);
        return;
    }
    case SCN_CHARADDED:
        // What the list and tip keystrokes send is handled by goCompleter; a blank or other
        // punctuation moves the editor away from where pending answers were asked.
        if (notification.ch != '.' && notification.ch != '(' && notification.ch != ')' &&
            !isIdentifierByte(static_cast<unsigned char>(notification.ch))) {
            cancelPending();
        }
        return;
    default:
        return;
    }
}

void GoplsCompletion::cancelPending() {
    session_.cancel(completionId_);
    session_.cancel(signatureId_);
    completionId_ = 0;
    signatureId_ = 0;
}

bool GoplsCompletion::autocomplete() {
    if (!completes_ || !serving()) return false;
    if (host_.mainViewBuffer() == 0) return true;  // the second view's document: nothing is asked
    Snapshot snapshot;
    if (!prepare(snapshot)) return false;  // not started: gocode serves this one
    const LspPosition position = positionOfOffset(snapshot.text, static_cast<size_t>(snapshot.asked.caret));
    const nlohmann::json params = {
        {"textDocument", {{"uri", snapshot.uri}}},
        {"position", {{"line", position.line}, {"character", position.character}}},
    };
    session_.cancel(completionId_);  // a newer request of the same kind supersedes the older
    const AskedAt asked = snapshot.asked;
    completionId_ = session_.request("textDocument/completion", params, [this, asked](const IncomingMessage& answer) {
        completionId_ = 0;
        showList(asked, answer);
    });
    return true;
}

bool GoplsCompletion::showCallTip(bool givesWayToList) {
    if (!completes_ || !serving()) return false;
    if (host_.mainViewBuffer() == 0) return true;
    host_.sendToMainView(SCI_CALLTIPCANCEL);
    Snapshot snapshot;
    if (!prepare(snapshot)) return false;
    const CallTipWindow window = callTipWindow(snapshot.asked.caret);
    if (window.bufferBytes == 0 || window.end > static_cast<intptr_t>(snapshot.text.size())) return true;
    CallTipTarget target;
    const char* bytes = snapshot.text.data() + window.first;
    if (!findCallTipTarget(bytes, static_cast<size_t>(window.end - window.first), window.first, target)) {
        session_.cancel(signatureId_);  // no call here: an older tip's answer would not fit either
        signatureId_ = 0;
        return true;
    }
    const LspPosition position = positionOfOffset(snapshot.text, static_cast<size_t>(snapshot.asked.caret));
    const nlohmann::json params = {
        {"textDocument", {{"uri", snapshot.uri}}},
        {"position", {{"line", position.line}, {"character", position.character}}},
    };
    session_.cancel(signatureId_);
    const AskedAt asked = snapshot.asked;
    const intptr_t paren = target.parenPosition;
    signatureId_ = session_.request("textDocument/signatureHelp", params,
                                    [this, asked, paren, givesWayToList](const IncomingMessage& answer) {
                                        signatureId_ = 0;
                                        showTip(asked, paren, givesWayToList, answer);
                                    });
    return true;
}

bool GoplsCompletion::stillFits(const AskedAt& asked) const { return editorStillAt(host_, asked); }

bool GoplsCompletion::answersMayAct() const {
    if (editorBusy && editorBusy()) return false;
    return IsWindowEnabled(host_.data().mainWindow) != FALSE;
}

void GoplsCompletion::showList(const AskedAt& asked, const IncomingMessage& answer) {
    if (answer.failed || !answersMayAct() || !stillFits(asked)) return;
    const std::string list = completionListText(answer.result, kListSeparator);
    if (list.empty()) return;
    const int prefix = readWordPrefix([this](uintptr_t wParam, char* buffer) -> intptr_t {
        return host_.sendToMainView(SCI_GETCURLINE, wParam, reinterpret_cast<LPARAM>(buffer));
    });
    shownList_.show(prefix, list);
}

void GoplsCompletion::showTip(const AskedAt& asked, intptr_t parenPosition, bool givesWayToList,
                              const IncomingMessage& answer) {
    if (answer.failed || !answersMayAct() || !stillFits(asked)) return;
    // Showing a tip closes the list: the list asked at the same "." wins whichever came first.
    if (givesWayToList && shownList_.open()) return;
    CallTip tip;
    if (!signatureCallTip(answer.result, tip)) return;
    host_.sendToMainView(SCI_CALLTIPSHOW, static_cast<WPARAM>(parenPosition), reinterpret_cast<LPARAM>(tip.text.c_str()));
    if (tip.highlightEnd > tip.highlightStart) {
        host_.sendToMainView(SCI_CALLTIPSETHLT, tip.highlightStart, static_cast<LPARAM>(tip.highlightEnd));
    }
}
