/*
 * Decides for each arriving piece how much of it still fits the bound, and words the notes about
 * the rest. The counters and the NUL flag carry over from one admit to the next, so pieces must
 * come in order, with restart before another command's output.
 */
#include "output/OutputBound.h"

#include <algorithm>

namespace {

bool isHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

void OutputBound::restart() {
    shown_ = 0;
    leftOut_ = 0;
    endedAtNul_ = false;
}

std::size_t OutputBound::admit(std::wstring_view piece) {
    if (endedAtNul_) return 0;
    const std::size_t nul = piece.find(L'\0');
    if (nul != std::wstring_view::npos) {
        endedAtNul_ = true;
        piece = piece.substr(0, nul);
    }
    // Once a unit was left out nothing more is shown: what the window holds stays one stretch.
    std::size_t taken = leftOut_ != 0 ? 0 : std::min(piece.size(), bound_ - shown_);
    // With room for 2 units and a pair at indexes 1 and 2, taken drops from 2 to 1. The whole pair
    // is then counted as left out, and shown_ stays one short of the bound.
    if (taken > 0 && taken < piece.size() && isHighSurrogate(piece[taken - 1]) && isLowSurrogate(piece[taken])) {
        --taken;
    }
    // taken never exceeds bound_ - shown_, so that subtraction cannot wrap on the next call.
    shown_ += taken;
    leftOut_ += piece.size() - taken;
    return taken;
}

std::wstring leftOutNote(std::size_t shown, std::size_t leftOut) {
    if (leftOut == 0) return std::wstring();
    return L"[the output window shows the first " + std::to_wstring(shown) +
           L" characters of standard output; " + std::to_wstring(leftOut) + L" more were left out]";
}

std::wstring stderrLeftOutNote(std::size_t keptBytes, unsigned long long leftOutBytes) {
    if (leftOutBytes == 0) return std::wstring();
    return L"[the output window shows the first " + std::to_wstring(keptBytes) + L" bytes of standard error; " +
           std::to_wstring(leftOutBytes) + L" more were left out]";
}
