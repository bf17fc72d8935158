/*
 * Reads call hierarchy answers defensively and puts published problems in order for listing. The
 * JSON readers check each value's type before using it: preparedCallItem refuses an unusable
 * answer as a whole, while callSites skips bad entries and keeps the rest. The problem helpers
 * work on plain structs and need no JSON.
 */
#include "navigation/NavigationAnswers.h"

#include "output/PlaceList.h"

#include <algorithm>
#include <tuple>

namespace {

using nlohmann::json;

// On false, value keeps what it held.
bool nonEmptyString(const json& object, const char* name, std::string& value) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) return false;
    value = found->get<std::string>();
    return true;
}

}  // namespace

bool preparedCallItem(const json& answer, json& item, std::string& name, std::string& uri) {
    if (!answer.is_array() || answer.empty() || !answer.front().is_object()) return false;
    const json& first = answer.front();
    // Read into locals first, so the caller's item, name and uri stay unchanged when either is
    // lacking.
    std::string readName, readUri;
    if (!nonEmptyString(first, "name", readName) || !nonEmptyString(first, "uri", readUri)) return false;
    item = first;
    name = std::move(readName);
    uri = std::move(readUri);
    return true;
}

std::vector<ServerPlace> callSites(const json& answer, CallDirection direction, const std::string& preparedUri) {
    std::vector<ServerPlace> sites;
    if (!answer.is_array()) return sites;
    for (const json& call : answer) {
        if (!call.is_object()) continue;
        // An outgoing call keeps this address; an incoming one replaces it with its caller's or is
        // skipped.
        std::string uri = preparedUri;
        if (direction == CallDirection::kIncoming) {
            const auto from = call.find("from");
            if (from == call.end() || !from->is_object() || !nonEmptyString(*from, "uri", uri)) continue;
        }
        const auto ranges = call.find("fromRanges");
        if (ranges == call.end() || !ranges->is_array()) continue;
        // A caller that makes three calls has three ranges and so gives three sites with the same
        // address.
        for (const json& range : *ranges) {
            ServerPlace site{uri, {}};
            LspPosition end;
            if (readRange(range, site.position, end)) sites.push_back(std::move(site));
        }
    }
    return sites;
}

void sortProblems(std::vector<Problem>& problems) {
    std::stable_sort(problems.begin(), problems.end(), [](const Problem& a, const Problem& b) {
        return std::make_tuple(static_cast<int>(a.severity), fileUriKey(a.place.uri), a.place.position.line,
                               a.place.position.character) <
               std::make_tuple(static_cast<int>(b.severity), fileUriKey(b.place.uri), b.place.position.line,
                               b.place.position.character);
    });
}

std::wstring problemsHeading(const std::vector<Problem>& problems) {
    const auto count = [&](DiagnosticSeverity severity) {
        return static_cast<size_t>(std::count_if(problems.begin(), problems.end(),
                                                 [severity](const Problem& p) { return p.severity == severity; }));
    };
    // Two errors, one warning and three hints give "2 errors, 1 warning".
    return countOf(count(DiagnosticSeverity::kError), L"error", L"errors") + L", " +
           countOf(count(DiagnosticSeverity::kWarning), L"warning", L"warnings");
}

const wchar_t* severityWord(DiagnosticSeverity severity) {
    switch (severity) {
    case DiagnosticSeverity::kWarning: return L"warning";
    case DiagnosticSeverity::kInformation: return L"information";
    case DiagnosticSeverity::kHint: return L"hint";
    // Covers kError and also any value outside the enum's named ones.
    default: return L"error";
    }
}
