// gocode's answer -> candidates, the list text and the call-tip text chosen from them.
// Input: the answer's bytes (see FuzzInput.h for how they become units).

#include "FuzzInput.h"

#include "completion/CompletionScan.h"
#include "completion/GocodeClient.h"
#include "text/Text.h"

#include <string>
#include <vector>

namespace {

void checkSplitRoundTrip(const std::wstring& text, std::wstring_view separator) {
    const std::vector<std::wstring> pieces = splitText(text, separator);
    FUZZ_CHECK(!pieces.empty());
    FUZZ_CHECK(fuzzinput::join(pieces, separator) == text);
    for (const std::wstring& piece : pieces) FUZZ_CHECK(piece.find(separator) == std::wstring::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::wstring answer = fuzzinput::units(data, size);
    checkSplitRoundTrip(answer, L",,");
    checkSplitRoundTrip(answer, L"\n");

    // Candidates are appended behind what the list already holds.
    const Candidate kept{L"var", L"kept", L"int"};
    std::vector<Candidate> candidates{kept};
    gocodeQuery::parseCandidates(answer, candidates);
    FUZZ_CHECK(!candidates.empty() && candidates[0].kind == kept.kind && candidates[0].name == kept.name);
    candidates.erase(candidates.begin());

    const size_t lines = splitText(answer, L"\n").size();
    FUZZ_CHECK(candidates.size() <= lines);
    for (const Candidate& candidate : candidates) {
        FUZZ_CHECK(candidate.kind != L"PANIC");
        for (const std::wstring* field : {&candidate.kind, &candidate.name, &candidate.type}) {
            FUZZ_CHECK(field->find(L'\n') == std::wstring::npos);
            FUZZ_CHECK(field->find(L",,") == std::wstring::npos);
            FUZZ_CHECK(answer.find(*field) != std::wstring::npos);
        }
    }

    // The list text gives the names back, line by line.
    const std::wstring list = buildListText(candidates);
    if (candidates.empty()) {
        FUZZ_CHECK(list.empty());
    } else {
        const std::vector<std::wstring> names = splitText(list, L"\n");
        FUZZ_CHECK(names.size() == candidates.size());
        for (size_t i = 0; i < names.size(); ++i) FUZZ_CHECK(names[i] == candidates[i].name);
    }

    // The call tip for each name comes from the first candidate of that name whose type is a func.
    for (const Candidate& candidate : candidates) {
        std::wstring tip;
        const bool found = findCallTipText(candidates, candidate.name, tip);
        bool expected = false;
        for (const Candidate& other : candidates) {
            if (other.name != candidate.name || !fuzzinput::startsWith(other.type, L"func")) continue;
            FUZZ_CHECK(found && L"func" + tip == other.type);
            expected = true;
            break;
        }
        FUZZ_CHECK(found == expected);
    }
    return 0;
}
