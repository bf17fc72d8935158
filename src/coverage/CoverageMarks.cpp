/*
 * Turns the text of a coverage profile into coloured indicators in the open documents of one
 * package. show() resolves the blocks to files and stores them by buffer id in documents_, flagged
 * pending; refreshCurrent() passes a pending buffer to draw() once the main view shows it.
 * Clearing takes the same route: the blocks are emptied and the entry waits until its old marks
 * can be wiped. Buffer activations drive the later draws, and an edit drops the marks of the
 * document it touched.
 */
#include "coverage/CoverageMarks.h"

#include "text/Text.h"

#include <windows.h>

#include <iterator>

namespace {

// Uppercases the copy in place, so that paths differing only in letter case compare equal, as
// Windows file names do. Both sides of a comparison have to go through it.
std::wstring folded(std::wstring path) {
    if (!path.empty()) CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
    return path;
}

std::wstring folderOfPath(const std::wstring& path) {
    const size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// The module line comes first in any go.mod; its first 64 KiB are plenty.
std::string goModText(const std::wstring& moduleRoot) {
    std::string bytes;
    readFileHead(moduleRoot + L"\\go.mod", 64 * 1024, bytes);
    return bytes;
}

}  // namespace

void CoverageMarks::setUpIndicators() {
    if (indicatorsSetUp_) return;
    indicatorsSetUp_ = true;
    notRunIndicator_ = host_.allocateIndicators(2, notRunIndicator_);
    runIndicator_ = notRunIndicator_ + 1;
    const int indicators[] = {notRunIndicator_, runIndicator_};
    const int colours[] = {kNotRunColour, kRunColour};
    for (int i = 0; i < 2; ++i) {
        host_.sendToMainView(SCI_INDICSETSTYLE, static_cast<WPARAM>(indicators[i]), INDIC_STRAIGHTBOX);
        host_.sendToMainView(SCI_INDICSETFORE, static_cast<WPARAM>(indicators[i]), colours[i]);
        host_.sendToMainView(SCI_INDICSETUNDER, static_cast<WPARAM>(indicators[i]), TRUE);
    }
}

std::string CoverageMarks::show(const std::string& profileText, bool written, const CoveragePlace& place) {
    // Comes before the checks, so a run that left no readable profile still takes the previous
    // run's marks away.
    clear();
    CoverageProfile profile;
    if (!written || !parseCoverageProfile(profileText, profile)) return std::string();

    CoverageRoots roots;
    roots.moduleRoot = wideToUtf8(place.moduleRoot);
    roots.gopathTree = wideToUtf8(place.gopathTree);
    if (!place.moduleRoot.empty()) roots.modulePath = modulePathOf(goModText(place.moduleRoot));
    std::map<std::wstring, std::vector<CoverageBlock>> byFile;  // folded paths of the package's files
    const std::wstring packageFolder = folded(place.packageFolder);
    for (const CoverageBlock& block : profile.blocks) {
        const std::wstring file = folded(utf8ToWide(fileOfImportPath(block.file, roots)));
        // Only an exact folder match counts: C:\SHOP\PRICE\TAX\TAX.GO lies in C:\SHOP\PRICE\TAX
        // and is left out when the package folder is C:\SHOP\PRICE.
        if (file.empty() || folderOfPath(file) != packageFolder) continue;  // another package's file
        byFile[file].push_back(block);
    }
    // The count message and the position message number the views differently, so each view needs
    // its pair of constants. A document open in both views has one buffer id and gets the same
    // entry twice.
    for (const auto& [countOf, view] : {std::pair{PRIMARY_VIEW_FILES, MAIN_VIEW}, std::pair{SECOND_VIEW_FILES, SUB_VIEW}}) {
        const LRESULT count = host_.sendToHost(NPPM_GETNBOPENFILES, 0, countOf);
        for (LRESULT index = 0; index < count; ++index) {
            const LRESULT buffer = host_.sendToHost(NPPM_GETBUFFERIDFROMPOS, static_cast<WPARAM>(index), view);
            // Asked first without a buffer for the length alone, then again to fill one with room
            // for the terminating null. If the second answer differs from the first, the document
            // is skipped rather than matched by a wrong path.
            const LRESULT length = buffer == 0 ? -1 : host_.sendToHost(NPPM_GETFULLPATHFROMBUFFERID, static_cast<WPARAM>(buffer), 0);
            if (length <= 0 || static_cast<size_t>(length) >= kLongPathUnits) continue;
            std::wstring path(static_cast<size_t>(length) + 1, L'\0');
            if (host_.sendToHost(NPPM_GETFULLPATHFROMBUFFERID, static_cast<WPARAM>(buffer), reinterpret_cast<LPARAM>(path.data())) != length) {
                continue;
            }
            path.resize(static_cast<size_t>(length));
            const auto found = byFile.find(folded(path));
            if (found == byFile.end()) continue;  // no block names it
            Entry& entry = documents_[buffer];
            entry.blocks = found->second;
            entry.pending = true;
        }
    }
    refreshCurrent();
    // Counts the blocks of the whole profile, those of other packages too.
    return coverageSummary(profile);
}

void CoverageMarks::clear() {
    for (auto it = documents_.begin(); it != documents_.end();) {
        it->second.blocks.clear();
        it->second.pending = true;  // to be cleared in the view
        // What was never drawn needs nothing.
        it = it->second.drawn ? std::next(it) : documents_.erase(it);
    }
    refreshCurrent();
}

void CoverageMarks::refreshCurrent() {
    const intptr_t buffer = host_.mainViewBuffer();
    const auto found = documents_.find(buffer);
    if (buffer == 0 || found == documents_.end() || !found->second.pending) return;
    draw(buffer, found->second);
}

void CoverageMarks::draw(intptr_t buffer, Entry& entry) {
    setUpIndicators();
    const LRESULT length = host_.sendToMainView(SCI_GETLENGTH);
    // The clear and fill messages act on the current indicator, so each has to be selected first.
    // Wiping both over the whole text also removes the marks of an earlier run.
    for (int indicator : {notRunIndicator_, runIndicator_}) {
        host_.sendToMainView(SCI_SETINDICATORCURRENT, static_cast<WPARAM>(indicator));
        host_.sendToMainView(SCI_INDICATORCLEARRANGE, 0, length);
    }
    entry.pending = false;
    entry.drawn = !entry.blocks.empty();
    if (entry.blocks.empty()) {
        // Destroys the object that entry refers to, so nothing may touch entry afterwards.
        documents_.erase(buffer);
        return;
    }
    for (const CoverageMark& mark : coverageMarksInText(entry.blocks, host_.mainViewText())) {
        host_.sendToMainView(SCI_SETINDICATORCURRENT, static_cast<WPARAM>(mark.run ? runIndicator_ : notRunIndicator_));
        host_.sendToMainView(SCI_INDICATORFILLRANGE, mark.start, static_cast<LPARAM>(mark.end - mark.start));
    }
}

// An entry whose marks are in the text stays, emptied and pending, so that draw() can wipe them;
// one still waiting for its first draw is erased, since its blocks no longer fit the edited text.
void CoverageMarks::drop(intptr_t buffer) {
    const auto found = documents_.find(buffer);
    if (found == documents_.end()) return;
    found->second.blocks.clear();
    found->second.pending = found->second.drawn;
    if (!found->second.drawn) documents_.erase(found);
}

void CoverageMarks::onNotification(const SCNotification& notification) {
    switch (notification.nmhdr.code) {
    case NPPN_BUFFERACTIVATED:
        refreshCurrent();
        return;
    case NPPN_FILECLOSED:  // in no view any more (a clone closing leaves the other view's marks)
        documents_.erase(static_cast<intptr_t>(notification.nmhdr.idFrom));
        return;
    case SCN_MODIFIED: {
        if ((notification.modificationType & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT)) == 0 || documents_.empty()) return;
        // The edited document is the current one of the view that reports it.
        const bool mainView = notification.nmhdr.hwndFrom == host_.data().mainView;
        const intptr_t buffer = mainView ? host_.mainViewBuffer() : host_.sendToHost(NPPM_GETCURRENTBUFFERID);
        drop(buffer);
        if (mainView) refreshCurrent();
        return;
    }
    default:
        return;
    }
}
