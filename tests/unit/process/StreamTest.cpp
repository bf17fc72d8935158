// Large outputs drained while the child runs, the UTF-8 stream decoder, and the runner's handle
// ownership on every path.

#include "ChildPattern.h"
#include "ChildRun.h"
#include "TextConversion.h"
#include "process/UniqueHandle.h"
#include "process/Utf8Stream.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

std::wstring widenedPattern(bool onStderr, uint64_t count) {
    const std::string bytes = childPattern(onStderr, count);
    return std::wstring(bytes.begin(), bytes.end());
}

// Equality without printing megabytes: the first differing unit is reported.
::testing::AssertionResult sameText(const std::wstring& actual, const std::wstring& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                         << ", first difference at unit " << at;
}

TEST(RunnerLargeOutput, TensOfMebibytesOnBothStreamsAtOnceAreExact) {
    constexpr uint64_t kBytes = 20ull << 20;
    // Had the pipes not been drained while the child runs, it would block on a full pipe and the
    // limit would run out.
    const ChildRun run = runChild({L"both:" + std::to_wstring(kBytes), L"out:|end"}, 120000);
    ASSERT_TRUE(run.waited);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(sameText(run.out, widenedPattern(false, kBytes) + L"|end"));
    EXPECT_TRUE(sameText(run.err, widenedPattern(true, kBytes)));
    EXPECT_EQ(run.outLeftOut + run.errLeftOut, 0u);
}

TEST(RunnerLargeOutput, WithABoundEachStreamIsKeptToItAndTheRestCounted) {
    constexpr uint64_t kBytes = 20ull << 20;
    ProcessRunner runner(childCommandLine({L"both:" + std::to_wstring(kBytes), L"out:|end"}), programDirectory());
    runner.keepAtMost(kKeptBytesPerStream);
    ASSERT_TRUE(runner.start());
    ASSERT_TRUE(runner.waitFor(120000));
    runner.collectOutput();
    EXPECT_TRUE(sameText(runner.stdoutText(), widenedPattern(false, kBytes).substr(0, kKeptBytesPerStream)));
    EXPECT_TRUE(sameText(runner.stderrText(), widenedPattern(true, kBytes).substr(0, kKeptBytesPerStream)));
    EXPECT_EQ(runner.stdoutBytesLeftOut(), kBytes + 4 - kKeptBytesPerStream);
    EXPECT_EQ(runner.stderrBytesLeftOut(), kBytes - kKeptBytesPerStream);
}

TEST(RunnerLargeOutput, OneStreamFarBeyondAPipeWhileTheOtherStaysSilent) {
    constexpr uint64_t kBytes = 3ull << 20;
    for (const bool onStderr : {false, true}) {
        const std::wstring word = (onStderr ? L"errbytes:" : L"outbytes:") + std::to_wstring(kBytes);
        const ChildRun run = runChild({word}, 60000);
        ASSERT_TRUE(run.waited);
        EXPECT_TRUE(sameText(onStderr ? run.err : run.out, widenedPattern(onStderr, kBytes)));
        EXPECT_EQ(onStderr ? run.out : run.err, L"");
    }
}

TEST(RunnerLargeOutput, MultiByteCharactersAcrossEveryInternalBoundaryDecodeWhole) {
    // Megabytes of 3- and 4-byte sequences: however the reads and blocks fall, some split one.
    const ChildRun run = runChild({L"outhex:E282AC*1500000", L"outhex:F09F9880*300000", L"errhex:C3A9*1000000"}, 60000);
    ASSERT_TRUE(run.waited);
    std::wstring smileys;
    for (int i = 0; i < 300000; ++i) smileys += L"\U0001F600";
    EXPECT_TRUE(sameText(run.out, std::wstring(1500000, L'\u20AC') + smileys));
    EXPECT_TRUE(sameText(run.err, std::wstring(1000000, L'\u00E9')));
}

// --- The decoder: pieces decode exactly as the whole stream does -----------------------------

std::wstring decodeInPieces(const std::string& bytes, const std::vector<size_t>& cuts) {
    Utf8StreamDecoder decoder;
    std::wstring text;
    size_t from = 0;
    for (size_t cut : cuts) {
        decoder.append(bytes.data() + from, cut - from, text);
        from = cut;
    }
    decoder.append(bytes.data() + from, bytes.size() - from, text);
    decoder.finish(text);
    return text;
}

// Valid sequences of every length, overlong and surrogate forms, stray continuation bytes,
// invalid leads, truncated sequences and NUL.
const std::vector<std::string> kSamples = {
    "plain ascii\n",
    "\xC3\xA9t\xC3\xA9",
    "\xE2\x82\xAC 5",
    "\xF0\x9F\x98\x80\xF0\x9F\x98\x81",
    std::string("a\0b\0", 4),
    "\x80\xBF\x80 stray",
    "\xC0\xAF\xC1\xBF overlong",
    "\xE0\x80\xAF\xF0\x80\x80\xAF overlong",
    "\xED\xA0\x80\xED\xBF\xBF surrogates",
    "\xF4\x90\x80\x80\xF5\xFF\xFE beyond",
    "\xE2\x82" "A\xF0\x9F\x98" "B\xC3",
    "\xE2\x82\xE2\x82\xAC",
    "\xF0\x9F\x98",
    "\xE2" "AA\xF0" "AAA\xE0\xF5" "A",  // leads followed by too few bytes that are no continuation
};

TEST(Utf8StreamDecoder, EveryTwoPieceCutDecodesAsTheWholeStream) {
    for (const std::string& sample : kSamples) {
        const std::wstring expected = widen(sample);
        for (size_t cut = 0; cut <= sample.size(); ++cut) {
            EXPECT_EQ(decodeInPieces(sample, {cut}), expected) << "sample " << &sample - &kSamples[0] << " cut " << cut;
        }
        std::vector<size_t> everyByte;
        for (size_t cut = 1; cut < sample.size(); ++cut) everyByte.push_back(cut);
        EXPECT_EQ(decodeInPieces(sample, everyByte), expected) << "sample " << &sample - &kSamples[0] << " bytewise";
    }
}

TEST(Utf8StreamDecoder, RandomBytesInRandomPiecesDecodeAsTheWholeStream) {
    const std::string alphabet("A\n\0\x80\x8F\x90\x9F\xA0\xA9\xBF\xC0\xC2\xC3\xDF\xE0\xE2\xED\xEF\xF0\xF4\xF5\xFF", 22);
    std::mt19937 random(20240611);
    for (int round = 0; round < 400; ++round) {
        // Single bytes of the alphabet between runs of ASCII long enough to be widened apart.
        // Every fourth round is long and cut in long pieces, so held bytes meet pieces longer
        // than what is joined to them.
        const bool longRound = round % 4 == 3;
        std::string bytes;
        while (bytes.size() < static_cast<size_t>(longRound ? 3000 : 20 + round % 200)) {
            if (random() % 4 == 0) {
                bytes.append(random() % 48, static_cast<char>('a' + random() % 26));
            } else {
                bytes += alphabet[random() % alphabet.size()];
            }
        }
        std::vector<size_t> cuts;
        const size_t step = longRound ? 700 : round % 2 ? 5 : 90;
        for (size_t at = 1 + random() % 9; at < bytes.size(); at += 1 + random() % step) {
            cuts.push_back(at);
        }
        ASSERT_EQ(decodeInPieces(bytes, {}), widen(bytes)) << "round " << round << ", one piece";
        ASSERT_EQ(decodeInPieces(bytes, cuts), widen(bytes)) << "round " << round;
    }
}

TEST(Utf8StreamDecoder, HeldBytesCompleteOrEndAsTheWholeStreamSays) {
    Utf8StreamDecoder decoder;
    std::wstring text;
    decoder.append("x\xC3", 2, text);
    EXPECT_EQ(text, L"x");  // C3 waits for its second byte
    decoder.append("\xA9", 1, text);
    EXPECT_EQ(text, L"x\u00E9");
    decoder.append("\xE2\x82", 2, text);
    decoder.finish(text);
    EXPECT_EQ(text, L"x\u00E9" + widen("\xE2\x82"));
    EXPECT_NE(text.size(), 2u);  // the unfinished sequence is not dropped
}

TEST(Utf8StreamDecoder, OnePieceOfMebibytesDecodesWhole) {
    std::string bytes;
    for (int i = 0; i < 1200000; ++i) bytes += "\xE2\x82\xAC";
    bytes += "\xF0\x9F\x98\x80";
    const std::wstring text = decodeInPieces(bytes, {});
    EXPECT_TRUE(sameText(text, std::wstring(1200000, L'\u20AC') + L"\U0001F600"));
}

// --- Handles ------------------------------------------------------------------------------------

// One entry of the system's handle table (NtQuerySystemInformation class 16), 32-bit layout.
struct SystemHandleEntry {
    ULONG ownerPid;  // 16 bits on Windows, followed by 16 of no interest here
    BYTE objectType;
    BYTE flags;
    USHORT handle;
    void* object;
    ACCESS_MASK access;
};
using QuerySystemInformation = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);

DWORD handleCount() {
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count != 0) return count;
    // Wine answers 0 above; its handle table lists the process's handles all the same.
    const auto query = reinterpret_cast<QuerySystemInformation>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (query == nullptr) return 0;
    std::vector<char> buffer(1 << 20);
    constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
    LONG status = 0;
    while ((status = query(16, buffer.data(), static_cast<ULONG>(buffer.size()), nullptr)) == kInfoLengthMismatch) {
        buffer.resize(buffer.size() * 2);
    }
    if (status != 0) return 0;
    const ULONG entries = *reinterpret_cast<const ULONG*>(buffer.data());
    const auto* entry = reinterpret_cast<const SystemHandleEntry*>(buffer.data() + sizeof(void*));
    const USHORT self = static_cast<USHORT>(GetCurrentProcessId());
    for (ULONG i = 0; i < entries; ++i) count += static_cast<USHORT>(entry[i].ownerPid) == self ? 1 : 0;
    return count;
}

// One runner through each path it can take; returns how long its destruction took.
ULONGLONG runOnePath(int path) {
    ULONGLONG destroyMs = 0;
    const std::wstring missing = L"\"" + programDirectory() + L"\\fixtures\\no-such-child.exe\"";
    auto runner = std::make_unique<ProcessRunner>(
        path == 2 ? missing : childCommandLine(path == 0   ? std::vector<std::wstring>{L"outbytes:300000", L"sleep:1500"}
                                               : path == 4 ? std::vector<std::wstring>{L"sleep:5000"}
                                               : path == 5 ? std::vector<std::wstring>{L"out:x", L"grandchild:3000"}
                                                           : std::vector<std::wstring>{L"out:x", L"err:y"}),
        programDirectory());
    const bool started = runner->start();
    switch (path) {
        case 0: Sleep(100); break;                                           // destroyed while running
        case 1: runner->waitFor(10000); runner->collectOutput(); break;     // the whole run
        case 2: runner->waitFor(INFINITE); runner->collectOutput(); break;  // failed start
        case 3: runner->waitFor(10000); break;                               // waited, never collected
        case 4: runner->waitFor(0); runner->collectOutput(); break;         // terminated at the limit
        case 5: runner->waitFor(10000); break;                               // a grandchild holds the pipes
    }
    EXPECT_EQ(started, path != 2) << "path " << path;
    const ULONGLONG begin = GetTickCount64();
    runner.reset();
    destroyMs = GetTickCount64() - begin;
    return destroyMs;
}

TEST(RunnerHandles, NoPathLeavesAHandleOrHangs) {
    constexpr int kPaths = 6;
    for (int path = 0; path < kPaths; ++path) runOnePath(path);  // first uses allocate for good
    const DWORD before = handleCount();
    {
        UniqueHandle probe(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        ASSERT_EQ(handleCount(), before + 1) << "the handle count must see one more handle";
    }
    for (int round = 0; round < 6; ++round) {
        for (int path = 0; path < kPaths; ++path) EXPECT_LT(runOnePath(path), 1000u) << "path " << path;
    }
    EXPECT_EQ(handleCount(), before);
}

}  // namespace
