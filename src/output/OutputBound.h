#pragma once
// How much of a command's standard output the output window shows, piece by piece as it arrives:
// all of it up to a bound of units as the command printed them, and nothing after its first NUL
// (where the edit control would end the text anyway). What the bound leaves out is counted, so the
// window can say so. Plain C++, no Windows headers.

#include <cstddef>
#include <string>
#include <string_view>

// 8 Mi units: at least 8 MiB of what the command printed, far more than a screen of errors, and
// still a text the edit control takes in seconds.
constexpr std::size_t kShownOutputUnits = std::size_t{8} << 20;

class OutputBound {
public:
    explicit OutputBound(std::size_t shownUnits = kShownOutputUnits) : bound_(shownUnits) {}

    // A new command's output starts.
    void restart();
    // How many leading units of the piece to show; the rest is counted as left out (after a NUL:
    // not counted). Never ends between the two units of a surrogate pair.
    std::size_t admit(std::wstring_view piece);

    std::size_t shown() const { return shown_; }
    std::size_t leftOut() const { return leftOut_; }

private:
    std::size_t bound_;
    std::size_t shown_ = 0;
    std::size_t leftOut_ = 0;
    bool endedAtNul_ = false;
};

// The line that says how much was left out: empty when nothing was.
std::wstring leftOutNote(std::size_t shown, std::size_t leftOut);
// The same for standard error, which is shown whole up to what the runner keeps of it.
std::wstring stderrLeftOutNote(std::size_t keptBytes, unsigned long long leftOutBytes);
