// The Win32 half of the document sync: it reads the editor's state, starts gopls, and sends each
// document's text and edits; the server's copy of each is modelled in ServerCopy.

#include "docsync/DocumentSync.h"

#include "lsp/Locations.h"
#include "lsp/Positions.h"
#include "lsp/Workspace.h"
#include "text/Text.h"

#include <windows.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using nlohmann::json;

constexpr wchar_t kLogName[] = L"Kelto-gopls.log";
// The SCN_MODIFIED kinds the edits are followed with, and those they cannot be followed without
// (a deletion is taken from its announcement when the mask has it, else once it is done).
constexpr int kFollowedEvents = SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT | SC_MOD_BEFOREDELETE;
constexpr int kNeededEvents = SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT;
// At most this many sends are kept for diagnostics that arrive late.
constexpr size_t kKeptSends = 64;
// Past this many edits in one send (a rename or a formatting of many places) the whole text goes:
// the server applies range changes to its whole text one after the other, and so would the copy
// here, where one text costs each side a single pass.
constexpr size_t kMostRangeChanges = 256;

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

json positionJson(const LspPosition& position) { return {{"line", position.line}, {"character", position.character}}; }

// The length of the text the view holds once the edits are made to the copy's.
size_t lengthAfter(size_t length, const std::vector<ByteEdit>& edits) {
    for (const ByteEdit& edit : edits) {
        const size_t at = std::min(edit.position, length);
        length = length - std::min(edit.removed, length - at) + edit.inserted.size();
    }
    return length;
}

std::wstring pathOfUri(const std::string& uri) { return utf8ToWide(windowsPathOfFileUri(uri)); }

std::wstring folderOf(const std::wstring& path) {
    const size_t cut = path.find_last_of(L'\\');
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

// What the view shows of a file the editor loaded: its bytes, less a UTF-8 byte order mark.
bool readTextFile(const std::wstring& path, std::string& text) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    text.clear();
    char buffer[64 * 1024];
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(file, buffer, sizeof(buffer), &got, nullptr) != FALSE) && got > 0) text.append(buffer, got);
    CloseHandle(file);
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    return ok;
}

// The files of a folder gopls must hear of when a command changes them.
bool isWatchedName(const std::wstring& name) {
    return name == L"go.mod" || name == L"go.sum" || (name.size() > 3 && name.compare(name.size() - 3, 3, L".go") == 0);
}

}  // namespace

DocumentSync::DocumentSync(const NppHost& host, std::function<std::wstring()> locateServer, ServerOptions options)
    : host_(host), locateServer_(std::move(locateServer)), session_(std::wstring()) {
    session_.setOptions(std::move(options));
    session_.onState = [this](const std::string& state) { host_.showStatus(L"gopls: " + utf8ToWide(state)); };
    session_.onNotification = [this](const IncomingMessage& message) {
        if (onServerNotification) onServerNotification(message);
    };
    session_.onStopped = [this] {
        ++stops_;
        documents_.clear();
        sentBuffers_.clear();
        if (onServerStopped) onServerStopped();
    };
    // Made when the editor is ready: a Go document already current starts gopls now.
    noteActivation();
    Snapshot snapshot;
    sendCurrent(snapshot);
}

DocumentSync::~DocumentSync() {
    onServerNotification = nullptr;
    onServerStopped = nullptr;
    session_.shutdown();
}

bool DocumentSync::serving() {
    if (session_.gaveUp()) return false;
    if (serverPath_.empty() && locateServer_) serverPath_ = locateServer_();  // one installed meanwhile is found now
    return !serverPath_.empty();
}

bool DocumentSync::answersMayAct() const {
    if (editorBusy && editorBusy()) return false;
    return IsWindowEnabled(host_.data().mainWindow) != FALSE;
}

bool DocumentSync::eventsFollowed(HWND view) const {
    return (SendMessageW(view, SCI_GETMODEVENTMASK, 0, 0) & kNeededEvents) == kNeededEvents;
}

bool DocumentSync::answerFits(const AskedAt& asked, int version, bool caretToo) const {
    if (!answersMayAct() || host_.mainViewBuffer() != asked.document || !unchangedSince(asked.document, version)) return false;
    return !caretToo || host_.sendToMainView(SCI_GETCURRENTPOS) == asked.caret;
}

bool DocumentSync::unchangedSince(intptr_t buffer, int version) const {
    const ServerCopy* copy = copyOf(buffer);
    if (copy == nullptr) return false;
    const Document& document = documents_.at(sentBuffers_.at(buffer));
    return document.version == version && document.pending.empty() && document.followed;
}

const DocumentSync::Document* DocumentSync::documentOf(intptr_t buffer) const {
    const auto sent = sentBuffers_.find(buffer);
    if (sent == sentBuffers_.end()) return nullptr;
    const auto found = documents_.find(sent->second);
    return found == documents_.end() ? nullptr : &found->second;
}

int DocumentSync::versionOf(intptr_t buffer) const {
    const Document* document = documentOf(buffer);
    return document == nullptr ? 0 : document->version;
}

const ServerCopy* DocumentSync::copyOf(intptr_t buffer) const {
    const Document* document = documentOf(buffer);
    return document == nullptr ? nullptr : &document->copy;
}

bool DocumentSync::versionText(intptr_t buffer, int version, std::string& text, std::vector<ByteEdit>& since) const {
    const Document* document = documentOf(buffer);
    if (document == nullptr) return false;
    if (version < 0) version = document->version;
    if (!document->followed) {
        // The edits since the last send are not known: the view's text stands for the last one.
        if (buffer != mainBuffer_ || version != document->version) return false;
        const LRESULT length = host_.sendToMainView(SCI_GETLENGTH);
        if (length < 0) return false;
        std::vector<char> bytes(static_cast<size_t>(length) + 1, '\0');
        host_.sendToMainView(SCI_GETTEXT, bytes.size(), reinterpret_cast<LPARAM>(bytes.data()));
        text.assign(bytes.data(), static_cast<size_t>(length));
        since.clear();
        return true;
    }
    size_t first = document->history.size();  // the first send after the version
    if (version != document->version) {
        if (version < document->baseVersion) return false;
        first = 0;
        while (first < document->history.size() && document->history[first].version <= version) ++first;
        const bool known = version == document->baseVersion || (first > 0 && document->history[first - 1].version == version);
        if (!known) return false;
    }
    text = document->copy.text();
    since.clear();
    for (size_t i = document->history.size(); i > first; --i) {
        for (const ByteEdit& undo : document->history[i - 1].inverse) text.replace(undo.position, undo.removed, undo.inserted);
    }
    for (size_t i = first; i < document->history.size(); ++i) {
        since.insert(since.end(), document->history[i].forward.begin(), document->history[i].forward.end());
    }
    since.insert(since.end(), document->pending.begin(), document->pending.end());
    return true;
}

void DocumentSync::diagnosed(intptr_t buffer, int version) {
    const auto sent = sentBuffers_.find(buffer);
    if (sent == sentBuffers_.end()) return;
    const auto found = documents_.find(sent->second);
    if (found == documents_.end()) return;
    Document& document = found->second;
    if (version < 0) version = document.version;
    size_t drop = 0;
    while (drop < document.history.size() && document.history[drop].version <= version) ++drop;
    if (drop == 0) return;
    document.baseVersion = document.history[drop - 1].version;
    document.history.erase(document.history.begin(), document.history.begin() + static_cast<std::ptrdiff_t>(drop));
}

bool DocumentSync::prepare(Snapshot& snapshot) {
    // Only the main view's document: its text and caret are what the main view holds.
    snapshot.asked.document = host_.mainViewBuffer();
    if (snapshot.asked.document == 0) return false;
    const intptr_t buffer = snapshot.asked.document;
    mainBuffer_ = shownBuffers_[0] = buffer;
    snapshot.asked.caret = host_.sendToMainView(SCI_GETCURRENTPOS);
    snapshot.path = host_.currentFilePath();
    if (snapshot.asked.caret < 0 || snapshot.path.empty()) return false;
    const LRESULT length = host_.sendToMainView(SCI_GETLENGTH);
    if (length < 0) return false;

    const std::wstring root = workspaceRootFor(snapshot.path, fileExists);
    std::vector<std::pair<std::wstring, std::wstring>> defaults;
    // A GOPATH tree's file: gopls sees that tree as GOPATH when the editor has none, as the go
    // commands do.
    if (!isModuleRoot(root, fileExists) && snapshot.path.size() > root.size() + 5 &&
        snapshot.path.compare(root.size(), 5, L"\\src\\") == 0) {
        defaults.emplace_back(L"GOPATH", root);
    }
    if (!session_.running()) session_.setLogPath(logPathOf(host_));
    if (!session_.ensureStarted(serverPath_, root, defaults)) return false;
    // Every send below may find gopls lost, which forgets every document: no reference into
    // them is held across a send, and a loss makes the request fail.
    const unsigned stops = stops_;
    session_.addRoot(root);
    if (stoppedSince(stops)) return false;
    snapshot.uri = fileUri(snapshot.path);
    // A buffer saved under another name (Save As, a rename) is closed under its old one first, so
    // gopls keeps no copy of a file that is gone.
    const auto sentAs = sentBuffers_.find(buffer);
    if (sentAs != sentBuffers_.end() && sentAs->second != snapshot.uri) closeBuffer(buffer);
    if (stoppedSince(stops)) return false;

    if (refuseLarge(snapshot, static_cast<size_t>(length))) return false;
    sentBuffers_[buffer] = snapshot.uri;
    Document& document = documents_[snapshot.uri];
    const bool opened = document.uri.empty();
    document.uri = snapshot.uri;
    if (opened || !document.followed || !eventsFollowed(host_.data().mainView) || document.pending.size() > kMostRangeChanges ||
        lengthAfter(document.copy.size(), document.pending) != static_cast<size_t>(length)) {
        // The edits cannot be followed, or are too many to send one by one: the whole text,
        // compared with what gopls has.
        std::string text = viewText(host_.data().mainView);
        document.pending.clear();
        document.followed = true;
        if (opened || text != document.copy.text()) sendWhole(document, std::move(text));
    } else if (!document.pending.empty()) {
        sendPending(document);
    }
    if (stoppedSince(stops) || !sendOtherDocuments(buffer)) return false;
    const Document* sent = documentOf(buffer);
    if (sent == nullptr) return false;
    snapshot.version = sent->version;
    snapshot.copy = &sent->copy;
    return true;
}

std::string DocumentSync::viewText(HWND view) const {
    const LRESULT length = SendMessageW(view, SCI_GETLENGTH, 0, 0);
    if (length <= 0) return std::string();
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    const LRESULT copied = SendMessageW(view, SCI_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    return std::string(buffer.data(), static_cast<size_t>(std::clamp<LRESULT>(copied, 0, length)));
}

bool DocumentSync::sendOtherDocuments(intptr_t except) {
    // What gopls is asked may name any open document (a rename, references): each one's edits
    // are sent first. Those edited where they could not be followed (in both views at once, by
    // Replace All) are sent whole from the view that shows them; one that no view shows stays
    // as it is until it is shown, and its changes refuse any edit of it meanwhile.
    const unsigned stops = stops_;
    std::vector<intptr_t> buffers;
    for (const auto& sent : sentBuffers_) {
        if (sent.first != except) buffers.push_back(sent.first);
    }
    for (const intptr_t buffer : buffers) {
        const auto sent = sentBuffers_.find(buffer);
        if (sent == sentBuffers_.end()) continue;
        const auto found = documents_.find(sent->second);
        if (found == documents_.end()) continue;
        Document& document = found->second;
        const int view = shownBuffers_[1] == buffer ? 1 : shownBuffers_[0] == buffer ? 0 : -1;
        const HWND window = view == 1 ? host_.data().secondView : host_.data().mainView;
        if (document.followed && !document.pending.empty() && document.pending.size() <= kMostRangeChanges &&
            (view < 0 || eventsFollowed(window))) {
            sendPending(document);
        } else if ((!document.followed || !document.pending.empty()) && view >= 0) {
            std::string text = viewText(window);
            if (text.size() > kMaxSentDocumentBytes) {
                closeBuffer(buffer);
            } else {
                document.pending.clear();
                document.followed = true;
                if (text != document.copy.text()) sendWhole(document, std::move(text));
            }
        } else {
            continue;
        }
        if (stoppedSince(stops)) return false;
    }
    return true;
}

void DocumentSync::closeBuffer(intptr_t buffer) {
    const auto sent = sentBuffers_.find(buffer);
    if (sent == sentBuffers_.end()) return;
    const std::string uri = sent->second;
    sentBuffers_.erase(sent);
    const bool open = documents_.erase(uri) != 0;
    if (onDocumentClosed) onDocumentClosed(buffer);
    if (open) session_.notify("textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
}

bool DocumentSync::refuseLarge(const Snapshot& snapshot, size_t length) {
    if (length <= kMaxSentDocumentBytes) {
        tooLarge_.erase(snapshot.uri);
        return false;
    }
    // Closed in gopls if it was open (it grew), its marks cleared, and said once in the log.
    closeBuffer(snapshot.asked.document);
    host_.showStatus(L"gopls: not used for this file (over 8 MiB)");
    if (tooLarge_.insert(snapshot.uri).second) {
        const std::wstring log = logPathOf(host_);
        HANDLE file = log.empty() ? INVALID_HANDLE_VALUE
                                  : CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            const std::string line = "Kelto: " + wideToUtf8(snapshot.path) + " is larger than 8 MiB (" +
                                     std::to_string(length) + " bytes): not sent to gopls, its gopls features are off\r\n";
            DWORD written = 0;
            WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);  // a log line; a failure loses it
            CloseHandle(file);
        }
    }
    return true;
}

void DocumentSync::sendWhole(Document& document, std::string text) {
    const bool opening = document.version == 0;
    document.version = ++lastVersion_;
    document.history.clear();  // older versions cannot be had again from this text
    document.baseVersion = document.version;
    document.copy.reset(std::move(text));
    const std::string& sent = document.copy.text();
    if (opening) {
        session_.notify("textDocument/didOpen",
                        {{"textDocument",
                          {{"uri", document.uri}, {"languageId", "go"}, {"version", document.version}, {"text", validUtf8(sent)}}}});
        return;
    }
    session_.notify("textDocument/didChange", {{"textDocument", {{"uri", document.uri}, {"version", document.version}}},
                                               {"contentChanges", json::array({{{"text", validUtf8(sent)}}})}});
}

void DocumentSync::sendPending(Document& document) {
    json changes = json::array();
    const bool ranges = session_.changeSync() == LanguageSession::ChangeSync::kIncremental;
    Document::Sent sent;
    for (const ByteEdit& edit : document.pending) {
        const std::string& before = document.copy.text();
        const size_t at = std::min(edit.position, before.size());
        const size_t removed = std::min(edit.removed, before.size() - at);
        sent.forward.push_back(ByteEdit{at, removed, edit.inserted});
        sent.inverse.insert(sent.inverse.begin(), ByteEdit{at, edit.inserted.size(), before.substr(at, removed)});
        const RangeChange change = document.copy.apply(edit);
        if (ranges) {
            changes.push_back({{"range", {{"start", positionJson(change.start)}, {"end", positionJson(change.end)}}},
                               {"text", validUtf8(change.text)}});
        }
    }
    document.pending.clear();
    if (!ranges) changes.push_back({{"text", validUtf8(document.copy.text())}});  // a server that takes whole texts only
    document.version = ++lastVersion_;
    sent.version = document.version;
    document.history.push_back(std::move(sent));
    if (document.history.size() > kKeptSends) {
        document.baseVersion = document.history.front().version;
        document.history.erase(document.history.begin());
    }
    session_.notify("textDocument/didChange", {{"textDocument", {{"uri", document.uri}, {"version", document.version}}},
                                               {"contentChanges", std::move(changes)}});
}

void DocumentSync::record(Document& document, const SCNotification& notification) {
    const int type = notification.modificationType;
    const intptr_t position = notification.position;
    const intptr_t length = notification.length;
    if ((type & SC_MOD_INSERTTEXT) != 0) {
        insertSeen_ = true;
        if (position < 0 || length < 0 || (length > 0 && notification.text == nullptr)) {
            document.followed = false;
            return;
        }
        if (!document.followed || length == 0) return;
        addPendingEdit(document.pending, static_cast<size_t>(position), 0,
                       std::string_view(notification.text, static_cast<size_t>(length)));
        return;
    }
    if ((type & SC_MOD_BEFOREDELETE) != 0) {
        // Announced while the view still holds the bytes; the copy holds them too.
        beforeDelete_ = position;
        recordDeletion(document, position, length);
        return;
    }
    if ((type & SC_MOD_DELETETEXT) != 0) {
        // Done: recorded now unless it was announced (a mask without SC_MOD_BEFOREDELETE).
        if (beforeDelete_ != position) recordDeletion(document, position, length);
        beforeDelete_ = -1;
    }
}

void DocumentSync::recordDeletion(Document& document, intptr_t position, intptr_t length) {
    if (position < 0 || length <= 0) {
        document.followed = false;
        return;
    }
    if (!document.followed) return;
    addPendingEdit(document.pending, static_cast<size_t>(position), static_cast<size_t>(length), std::string_view());
}

void DocumentSync::noteActivation() {
    // Both views are asked: a document moved to the other view leaves the first showing another.
    for (const LPARAM view : {MAIN_VIEW, SUB_VIEW}) {
        const LRESULT index = host_.sendToHost(NPPM_GETCURRENTDOCINDEX, 0, view);
        shownBuffers_[view] = index < 0 ? 0 : host_.sendToHost(NPPM_GETBUFFERIDFROMPOS, static_cast<WPARAM>(index), view);
    }
    mainBuffer_ = shownBuffers_[0];
}

DocumentSync::Document* DocumentSync::editedDocument(HWND view) {
    const int index = view == host_.data().mainView ? 0 : view == host_.data().secondView ? 1 : -1;
    if (index < 0) return nullptr;
    const intptr_t buffer = shownBuffers_[index];
    if (buffer == 0) {
        for (auto& document : documents_) document.second.followed = false;  // which one is not known
        return nullptr;
    }
    const auto sent = sentBuffers_.find(buffer);
    if (sent == sentBuffers_.end()) return nullptr;
    const auto found = documents_.find(sent->second);
    return found == documents_.end() ? nullptr : &found->second;
}

void DocumentSync::onNotification(const SCNotification& notification) {
    switch (notification.nmhdr.code) {
    case NPPN_READY:
    case NPPN_BUFFERACTIVATED: {
        noteActivation();
        // What happened to a document while it was not current (a reload from disk) is not
        // followed: its whole text is compared.
        const intptr_t current = host_.sendToHost(NPPM_GETCURRENTBUFFERID);
        const auto sent = sentBuffers_.find(current);
        if (sent != sentBuffers_.end()) documents_[sent->second].followed = false;
        Snapshot snapshot;
        sendCurrent(snapshot);  // started and sent; nothing is asked yet
        return;
    }
    case NPPN_FILECLOSED: {
        // Gone from both views (a clone closing in one view sends only NPPN_FILEBEFORECLOSE).
        const intptr_t closed = static_cast<intptr_t>(notification.nmhdr.idFrom);
        for (intptr_t& shown : shownBuffers_) {
            if (shown == closed) shown = 0;
        }
        mainBuffer_ = shownBuffers_[0];
        closeBuffer(closed);
        return;
    }
    case NPPN_FILERENAMED: {
        // The buffer keeps its id under its new name: closed under the old one, whose file is
        // gone from the disk too, and sent under the new one when it is still a Go file.
        const intptr_t buffer = static_cast<intptr_t>(notification.nmhdr.idFrom);
        const auto sent = sentBuffers_.find(buffer);
        if (sent != sentBuffers_.end()) {
            const std::string uri = sent->second;
            const unsigned stops = stops_;
            closeBuffer(buffer);
            if (stoppedSince(stops)) return;
            session_.notify("workspace/didChangeWatchedFiles", {{"changes", json::array({{{"uri", uri}, {"type", 3}}})}});
        }
        Snapshot snapshot;
        sendCurrent(snapshot);
        return;
    }
    case NPPN_GLOBALMODIFIED: {
        // Replace All changed the text with the view's modification events off.
        const intptr_t buffer = reinterpret_cast<intptr_t>(notification.nmhdr.hwndFrom);
        const auto sent = sentBuffers_.find(buffer);
        if (sent == sentBuffers_.end()) return;
        const auto found = documents_.find(sent->second);
        if (found != documents_.end()) found->second.followed = false;
        if (buffer == host_.mainViewBuffer()) {
            Snapshot snapshot;
            sendCurrent(snapshot);
        }
        return;
    }
    case SCN_MODIFIED: {
        if ((notification.modificationType & kFollowedEvents) == 0) return;
        Document* document = editedDocument(notification.nmhdr.hwndFrom);
        if (document == nullptr) return;
        if (shownBuffers_[0] == shownBuffers_[1]) {
            // One buffer in both views: which view reports an edit is not to be relied on, so
            // the text is compared whole before the next request.
            document->followed = false;
            return;
        }
        record(*document, notification);
        return;
    }
    case SCN_CHARADDED: {
        // A typed character whose insertion was not reported: the view's events do not reach here.
        if (!insertSeen_) {
            Document* document = editedDocument(notification.nmhdr.hwndFrom);
            if (document != nullptr) document->followed = false;
        }
        insertSeen_ = false;
        return;
    }
    default:
        return;
    }
}

std::map<std::wstring, FileStamp> DocumentSync::watchedFiles() const {
    std::map<std::wstring, FileStamp> files;
    for (const std::wstring& folder : commandFolders_) {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) continue;
        do {
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && isWatchedName(found.cFileName)) {
                const std::wstring path = folder + L"\\" + found.cFileName;
                files[path] = stampFile(path);
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    return files;
}

void DocumentSync::commandStarting() {
    commandFolders_.clear();
    beforeCommand_.clear();
    openBeforeCommand_.clear();
    if (!session_.running()) return;
    const std::wstring path = host_.currentFilePath();
    const std::wstring folder = folderOf(path);
    if (!folder.empty()) {
        commandFolders_.push_back(folder);
        const std::wstring root = workspaceRootFor(path, fileExists);  // its go.mod and go.sum
        if (!root.empty() && root != folder) commandFolders_.push_back(root);
    }
    beforeCommand_ = watchedFiles();
    for (const auto& document : documents_) openBeforeCommand_[document.first] = stampFile(pathOfUri(document.first));
}

void DocumentSync::commandEnded() {
    const std::map<std::wstring, FileStamp> before = std::move(beforeCommand_);
    const std::map<std::string, FileStamp> openBefore = std::move(openBeforeCommand_);
    beforeCommand_.clear();
    openBeforeCommand_.clear();
    if (!session_.running()) return;
    // The command's notifications were held back: the view's edits were not seen.
    noteActivation();
    const unsigned stops = stops_;
    const auto current = sentBuffers_.find(host_.mainViewBuffer());
    const std::string currentUri = current != sentBuffers_.end() ? current->second : std::string();
    std::vector<std::string> uris;
    for (auto& [uri, document] : documents_) {
        document.followed = false;
        if (uri != currentUri) uris.push_back(uri);  // the current one from the view, below
    }
    for (const std::string& uri : uris) {
        const auto stamp = openBefore.find(uri);
        if (stamp == openBefore.end() || stampFile(pathOfUri(uri)) == stamp->second) continue;
        std::string text;
        if (!readTextFile(pathOfUri(uri), text)) continue;
        const auto found = documents_.find(uri);
        if (found == documents_.end()) continue;
        found->second.pending.clear();
        if (text != found->second.copy.text()) sendWhole(found->second, std::move(text));
        if (stoppedSince(stops)) return;
    }
    // Files the command changed that gopls has open are sent as documents; the others it is told of.
    json changes = json::array();
    std::map<std::wstring, FileStamp> after = watchedFiles();
    for (const auto& [path, stamp] : after) {
        const auto old = before.find(path);
        if (old != before.end() && old->second == stamp) continue;
        const std::string uri = fileUri(path);
        if (documents_.count(uri) != 0) continue;
        changes.push_back({{"uri", uri}, {"type", old == before.end() ? 1 : 2}});  // created, changed
    }
    for (const auto& [path, stamp] : before) {
        if (after.count(path) == 0 && documents_.count(fileUri(path)) == 0) {
            changes.push_back({{"uri", fileUri(path)}, {"type", 3}});  // deleted
        }
    }
    if (!changes.empty()) session_.notify("workspace/didChangeWatchedFiles", {{"changes", std::move(changes)}});
    Snapshot snapshot;
    sendCurrent(snapshot);
}
