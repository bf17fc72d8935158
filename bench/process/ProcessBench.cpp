// Throughput of ProcessRunner capturing 64 MiB on standard output and 64 MiB on standard error at
// once from child.exe, from start until both decoded texts are in hand, against a minimal capture
// over the same child in the same run: two raw pipes, a thread per pipe doing 4096-byte ReadFile
// calls and keeping the bytes in 1 MiB blocks, no decoding. The ratio runner/reference is what the
// runner's decoding and bookkeeping cost. A third reader that throws the bytes away shows what the
// pipes alone give: under Wine, memory touched for the first time while the pipes run slows the
// transfer itself (a thread that only touches fresh memory at the same pace does it as much), so a
// capture of any kind trails it.
// Prints MiB/s of all three and the ratios for each round, then the median of the rounds' ratios
// runner/reference, which decides (Wine's pipe throughput swings twofold from one run to the next
// on a shared machine, so one pair of runs says little), and the ratio of the best rounds.
//   bench_process [rounds]     (default 15)

#include "ChildPattern.h"
#include "TestFiles.h"
#include "process/ProcessRunner.h"
#include "process/UniqueHandle.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kStreamBytes = 64ull << 20;
constexpr double kMiB = 1024.0 * 1024.0;
// A pause between runs, so that one run's clean-up (the child's exit, freeing hundreds of MiB)
// does not fall into the next one's measurement.
constexpr DWORD kSettleMs = 1000;

std::wstring childCommandLine() {
    return L"\"" + fixturesDirectory() + L"\\child.exe\" both:" + std::to_wstring(kStreamBytes);
}

double seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

struct RawReader {
    HANDLE pipe;
    bool keep;
    uint64_t bytes = 0;
    std::vector<std::unique_ptr<char[]>> blocks;  // what a capture keeps, 1 MiB each
};

DWORD WINAPI readRaw(void* context) {
    constexpr uint64_t kBlockBytes = 1 << 20;
    RawReader& reader = *static_cast<RawReader*>(context);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(reader.pipe, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
        if (reader.keep) {
            for (DWORD copied = 0; copied < got;) {
                const uint64_t at = reader.bytes % kBlockBytes;
                if (at == 0) reader.blocks.emplace_back(new char[kBlockBytes]);
                const DWORD part = static_cast<DWORD>(std::min<uint64_t>(got - copied, kBlockBytes - at));
                std::memcpy(reader.blocks.back().get() + at, buffer + copied, part);
                copied += part;
                reader.bytes += part;
            }
        } else {
            reader.bytes += got;
        }
    }
    return 0;
}

// The same child, raw pipes, two reader threads that keep the bytes or throw them away. Returns
// seconds, or -1.
double runRaw(const std::wstring& commandLine, bool keep) {
    LARGE_INTEGER begin, end;
    QueryPerformanceCounter(&begin);
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), nullptr, TRUE};
    UniqueHandle outRead, outWrite, errRead, errWrite;
    if (!CreatePipe(outRead.put(), outWrite.put(), &attributes, 0) ||
        !CreatePipe(errRead.put(), errWrite.put(), &attributes, 0)) {
        return -1;
    }
    SetHandleInformation(outRead.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead.get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdOutput = outWrite.get();
    startup.hStdError = errWrite.get();
    PROCESS_INFORMATION info{};
    std::wstring buffer = commandLine;
    if (!CreateProcessW(nullptr, &buffer[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) return -1;
    UniqueHandle process(info.hProcess), thread(info.hThread);
    outWrite.reset();
    errWrite.reset();
    RawReader out{outRead.get(), keep, 0, {}}, err{errRead.get(), keep, 0, {}};
    {
        UniqueHandle outThread(CreateThread(nullptr, 0, readRaw, &out, 0, nullptr));
        UniqueHandle errThread(CreateThread(nullptr, 0, readRaw, &err, 0, nullptr));
        WaitForSingleObject(process.get(), INFINITE);
        WaitForSingleObject(outThread.get(), INFINITE);
        WaitForSingleObject(errThread.get(), INFINITE);
    }
    QueryPerformanceCounter(&end);
    if (out.bytes != kStreamBytes || err.bytes != kStreamBytes) {
        std::printf("raw reader: read %llu + %llu bytes\n", static_cast<unsigned long long>(out.bytes),
                    static_cast<unsigned long long>(err.bytes));
        return -1;
    }
    return seconds(begin, end);
}

bool matchesPattern(const std::wstring& text, bool onStderr) {
    if (text.size() != kStreamBytes) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != static_cast<wchar_t>(childPatternByte(onStderr, i))) return false;
    }
    return true;
}

// The runner over the same child, as the plugin calls it, up to both texts in hand. Returns
// seconds, or -1.
double runRunner(const std::wstring& commandLine) {
    LARGE_INTEGER begin, end;
    QueryPerformanceCounter(&begin);
    bool complete = false;
    std::wstring out, err;
    {
        ProcessRunner runner(commandLine, L"");
        complete = runner.start() && runner.waitFor(INFINITE) && runner.collectOutput();
        out = runner.stdoutText();
        err = runner.stderrText();
        QueryPerformanceCounter(&end);
    }
    if (!complete || !matchesPattern(out, false) || !matchesPattern(err, true)) {
        std::printf("runner: run incomplete or output differs (%zu + %zu units)\n", out.size(), err.size());
        return -1;
    }
    return seconds(begin, end);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const std::wstring commandLine = childCommandLine();
    const double mebibytes = 2.0 * static_cast<double>(kStreamBytes) / kMiB;
    std::printf("capturing %.0f MiB on stdout and %.0f MiB on stderr at once, %d rounds\n", mebibytes / 2,
                mebibytes / 2, rounds);
    std::vector<double> ratios, readingRatios;
    double bestReference = 0, bestRunner = 0;  // seconds
    for (int round = 0; round < rounds; ++round) {
        // The order turns with the rounds, so none of the three always follows another's clean-up.
        double reference = 0, runner = 0, reading = 0;
        for (int slot = 0; slot < 3; ++slot) {
            switch ((round + slot) % 3) {
            case 0: reference = runRaw(commandLine, true); break;
            case 1: runner = runRunner(commandLine); break;
            default: reading = runRaw(commandLine, false); break;
            }
            Sleep(kSettleMs);
        }
        if (reference <= 0 || runner <= 0 || reading <= 0) return 1;
        bestReference = round == 0 ? reference : std::min(bestReference, reference);
        bestRunner = round == 0 ? runner : std::min(bestRunner, runner);
        ratios.push_back(reference / runner);
        readingRatios.push_back(reading / runner);
        std::printf("round %d: reference %6.1f MiB/s, runner %6.1f MiB/s, ratio runner/reference %.2f; "
                    "reading alone %6.1f MiB/s, ratio runner/reading %.2f\n",
                    round + 1, mebibytes / reference, mebibytes / runner, reference / runner, mebibytes / reading,
                    reading / runner);
        std::fflush(stdout);
    }
    const double result = median(ratios);
    std::printf("median of the rounds' ratios runner/reference: %.2f (target at least 0.80): %s\n", result,
                result >= 0.8 ? "met" : "NOT MET");
    std::printf("median of the rounds' ratios runner/reading alone: %.2f (shown, not judged)\n", median(readingRatios));
    std::printf("best rounds: reference %.1f MiB/s, runner %.1f MiB/s, ratio %.2f\n", mebibytes / bestReference,
                mebibytes / bestRunner, bestReference / bestRunner);
    return result >= 0.8 ? 0 : 2;
}
