/*
 * Turns the caret's place into language server requests and their answers into an opened file, a
 * list or a status line. The caret commands start in ask, which drops the previous request and
 * records what the question was about; the answer's callback clears pendingId_ and checks
 * stillFits before it touches the editor. The call hierarchy chains two requests under that one
 * id. Diagnostics run apart from this: onServerNotification stores them as they arrive, and
 * listProblems reads that store without a request.
 */
#include "navigation/Navigation.h"

#include "docsync/PlaceListing.h"
#include "lsp/Answers.h"
#include "output/SourceJump.h"
#include "text/Text.h"

namespace {

using nlohmann::json;

json positionJson(const LspPosition& position) { return {{"line", position.line}, {"character", position.character}}; }

}  // namespace

Navigation::Navigation(const NppHost& host, DocumentSync& sync, CmdDlg& output, int outputCommand)
    : host_(host), sync_(sync), output_(output), outputCommand_(outputCommand) {}

// An id of 0 means nothing is pending, so repeated calls cancel a request once at most.
void Navigation::drop() {
    if (pendingId_ != 0) sync_.session().cancel(pendingId_);
    pendingId_ = 0;
}

// The earlier request is dropped even when this one then fails. On false, asked is left unfilled
// and the callers return without a message.
bool Navigation::ask(Asked& asked) {
    drop();
    DocumentSync::Snapshot snapshot;
    if (!sync_.sendCurrent(snapshot) || snapshot.copy == nullptr) return false;
    asked.at = snapshot.asked;
    asked.version = snapshot.version;
    asked.uri = snapshot.uri;
    asked.path = snapshot.path;
    asked.position = snapshot.copy->positionOf(static_cast<size_t>(snapshot.asked.caret));
    asked.name = identifierAround(snapshot.text(), static_cast<size_t>(snapshot.asked.caret));
    return true;
}

void Navigation::sayNothing(const std::wstring& heading) const { host_.showStatus(L"Kelto: " + heading); }

void Navigation::showPlaces(const Asked& asked, const std::vector<ServerPlace>& places, const std::wstring& heading) {
    PlaceReader reader(sync_);
    std::vector<ListedPlace> listed;
    for (const ServerPlace& place : places) listed.push_back(reader.place(place));
    showPlaceList(host_.data(), output_, outputCommand_, placesFolderOf(asked.path), heading, listed);
}

void Navigation::goToPlaces(const char* method, const wchar_t* one, const wchar_t* many) {
    Asked asked;
    if (!ask(asked)) return;
    const json params = {{"textDocument", {{"uri", asked.uri}}}, {"position", positionJson(asked.position)}};
    // The callback runs after this method may have returned, so it holds its own copy of asked.
    // The two words are captured as bare pointers, which holds only while callers pass string
    // literals.
    pendingId_ = sync_.session().request(method, params, [this, asked, one, many](const IncomingMessage& answer) {
        // Cleared before the early returns below, or a later drop would cancel a request that has
        // already been answered.
        pendingId_ = 0;
        if (answer.failed || !stillFits(asked)) return;
        const std::vector<ServerPlace> places = locationPlaces(answer.result);
        // Three places for Run, for example, give "3 implementations of Run".
        const std::wstring heading = countOf(places.size(), one, many) + L" of " + utf8ToWide(asked.name);
        if (places.empty()) {
            sayNothing(heading);
        } else if (places.size() == 1) {
            const ListedPlace place = PlaceReader(sync_).place(places.front(), std::wstring());
            openSourceLocation(host_.data(), place.path, static_cast<int>(place.line), static_cast<int>(place.column));
        } else {
            showPlaces(asked, places, heading);
        }
    });
}

void Navigation::goToImplementation() { goToPlaces("textDocument/implementation", L"implementation", L"implementations"); }

void Navigation::goToTypeDefinition() {
    goToPlaces("textDocument/typeDefinition", L"type definition", L"type definitions");
}

void Navigation::showCalls(CallDirection direction) {
    Asked asked;
    if (!ask(asked)) return;
    const wchar_t* one = direction == CallDirection::kIncoming ? L"caller" : L"callee";
    const wchar_t* many = direction == CallDirection::kIncoming ? L"callers" : L"callees";
    const json params = {{"textDocument", {{"uri", asked.uri}}}, {"position", positionJson(asked.position)}};
    // The first of two steps: the server names the item at the caret, and that item is then the
    // subject of the second request.
    pendingId_ = sync_.session().request("textDocument/prepareCallHierarchy", params, [=](const IncomingMessage& prepared) {
        pendingId_ = 0;
        if (prepared.failed || !stillFits(asked)) return;
        json item;
        std::string name, itemUri;
        if (!preparedCallItem(prepared.result, item, name, itemUri)) {
            // No item was read, so the identifier at the caret stands in for its name.
            sayNothing(countOf(0, one, many) + L" of " + utf8ToWide(asked.name));
            return;
        }
        const char* method = direction == CallDirection::kIncoming ? "callHierarchy/incomingCalls" : "callHierarchy/outgoingCalls";
        // The second request takes over pendingId_, so an edit or a newer command between the
        // steps still drops the chain. Its callback copies what it needs and doesn't depend on the
        // outer one staying alive.
        pendingId_ = sync_.session().request(method, {{"item", item}}, [=](const IncomingMessage& calls) {
            pendingId_ = 0;
            if (calls.failed || !stillFits(asked)) return;
            const std::vector<ServerPlace> sites = callSites(calls.result, direction, itemUri);
            // The heading uses the name the server gave the item, which may differ from the
            // identifier at the caret.
            const std::wstring heading = countOf(sites.size(), one, many) + L" of " + utf8ToWide(name);
            if (sites.empty()) {
                sayNothing(heading);
                return;
            }
            showPlaces(asked, sites, heading);
        });
    });
}

// This does not go through ask, so a request already on its way stays pending.
void Navigation::listProblems() {
    if (!sync_.serving()) return;  // gocode alone: there is no gopls to have published anything
    std::vector<Problem> problems;
    for (const auto& [key, file] : published_) {
        for (const ServerDiagnostic& diagnostic : file.second) {
            // The place takes the address as the server published it, not the map's key, which
            // serves for lookup.
            problems.push_back({{file.first, diagnostic.start}, diagnostic.severity, diagnostic.message});
        }
    }
    // The map yields problems file by file, so without this sort the severities would be mixed.
    sortProblems(problems);
    PlaceReader reader(sync_);
    std::vector<ListedPlace> listed;
    for (const Problem& problem : problems) {
        listed.push_back(reader.place(problem.place, std::wstring(severityWord(problem.severity)) + L": " + utf8ToWide(problem.message)));
    }
    showPlaceList(host_.data(), output_, outputCommand_, placesFolderOf(host_.currentFilePath()), problemsHeading(problems),
                  listed);
}

void Navigation::onNotification(const SCNotification& notification) {
    switch (notification.nmhdr.code) {
    case NPPN_BUFFERACTIVATED:
        drop();
        return;
    case SCN_MODIFIED:
        // modificationType is a set of flags, and SCN_MODIFIED also reports changes such as
        // styling; those leave the request pending.
        if ((notification.modificationType & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT)) != 0) drop();
        return;
    default:
        return;
    }
}

void Navigation::onServerNotification(const IncomingMessage& message) {
    if (message.method != "textDocument/publishDiagnostics") return;
    std::string uri;
    std::vector<ServerDiagnostic> diagnostics;
    if (!readPublishedDiagnostics(message.params, uri, diagnostics) || uri.empty()) return;
    // An empty list means the file has no problems left, so its entry goes and the map holds no
    // empty lists.
    if (diagnostics.empty()) {
        published_.erase(fileUriKey(uri));
    } else {
        published_[fileUriKey(uri)] = {uri, std::move(diagnostics)};
    }
}

void Navigation::serverStopped() {
    // Set directly instead of through drop, which would send a cancel to a server that has
    // stopped.
    pendingId_ = 0;  // its answer will not come
    published_.clear();
}
