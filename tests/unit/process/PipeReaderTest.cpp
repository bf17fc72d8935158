// PipeReader over a pipe the test writes itself: the end of the output is taken to the last byte
// however late the reader thread runs, a left-over writer holds it up only for the grace, and a
// thread that cannot be stopped is left running on its own state, never raced.

#include "process/ByteBlocks.h"
#include "process/PipeReader.h"
#include "process/UniqueHandle.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace {

constexpr DWORD kGraceMs = 300;

void writeBytes(HANDLE pipe, const std::string& bytes) {
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    ASSERT_EQ(written, bytes.size());
}

std::string lastBytes() {
    std::string bytes;
    for (int i = 0; i < 4000; ++i) bytes += static_cast<char>('a' + i % 26);
    return bytes + "exit status 1\n";
}

TEST(PipeReaderDrain, AReaderDelayedPastTheGraceStillTakesEveryByte) {
    // The writer ends while the reader thread is held up (as a starved thread is) for three
    // graces, with the last pipe-full unread; with a left-over writer holding the pipe or not.
    for (const bool leftOverWriter : {false, true}) {
        SCOPED_TRACE(leftOverWriter ? "a left-over process holds a write end" : "every write end closed");
        HANDLE readEnd = nullptr, writeEnd = nullptr;
        ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
        UniqueHandle read(readEnd), write(writeEnd), leftOver;
        if (leftOverWriter) {
            ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), writeEnd, GetCurrentProcess(), leftOver.put(), 0,
                                        FALSE, DUPLICATE_SAME_ACCESS));
        }
        UniqueHandle firstRead(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        bool delayed = false;
        PipeReader reader;
        ASSERT_TRUE(reader.start(std::move(read), [&](const char*, size_t) {
            if (delayed) return;
            delayed = true;
            SetEvent(firstRead.get());
            Sleep(3 * kGraceMs);
        }));
        writeBytes(write.get(), "first\n");
        ASSERT_EQ(WaitForSingleObject(firstRead.get(), 10000), WAIT_OBJECT_0);
        writeBytes(write.get(), lastBytes());  // fits in the pipe: the writer does not wait for the reader
        write.reset();                         // the child has ended

        const ULONGLONG begin = GetTickCount64();
        reader.writerEnded();
        reader.waitUntilEmptied();
        ByteBlocks bytes;
        reader.finish(kGraceMs, &bytes);
        const ULONGLONG took = GetTickCount64() - begin;

        const std::string expected = "first\n" + lastBytes();
        const std::wstring text = bytes.decodeUtf8();
        EXPECT_TRUE(text == std::wstring(expected.begin(), expected.end()))
            << text.size() << " of " << expected.size() << " units arrived";
        EXPECT_LT(took, 3 * kGraceMs + 2000) << "a left-over writer holds the reader up for the grace only";
    }
}

TEST(PipeReaderStop, AThreadACancelDoesNotReachIsLeftRunningOnItsOwnState) {
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    UniqueHandle write(writeEnd);
    UniqueHandle entered(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    UniqueHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // The observer stands for a thread that no cancel reaches: it waits until the test lets it
    // go. The token it holds shows when the thread has let go of its state.
    const auto token = std::make_shared<int>(0);
    auto reader = std::make_unique<PipeReader>();
    const HANDLE enteredEvent = entered.get(), releaseEvent = release.get();
    ASSERT_TRUE(reader->start(UniqueHandle(readEnd), [token, enteredEvent, releaseEvent](const char*, size_t) {
        SetEvent(enteredEvent);
        WaitForSingleObject(releaseEvent, 20000);
    }));
    writeBytes(write.get(), "before\n");
    ASSERT_EQ(WaitForSingleObject(entered.get(), 10000), WAIT_OBJECT_0);

    const ULONGLONG begin = GetTickCount64();
    ByteBlocks bytes;
    reader->finish(0, &bytes);
    EXPECT_LT(GetTickCount64() - begin, 5000u) << "finish waits for a stuck thread within a bound only";
    EXPECT_EQ(bytes.decodeUtf8(), L"before\n") << "what was read before the stop is handed over";

    // The read end the stuck thread uses is still open: a writer is not told the pipe is broken.
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(write.get(), "after", 5, &written, nullptr)) << "error " << GetLastError();
    reader.reset();
    EXPECT_GT(token.use_count(), 1) << "the thread still holds its state after its reader is gone";

    SetEvent(release.get());
    for (int i = 0; i < 500 && token.use_count() > 1; ++i) Sleep(10);
    EXPECT_EQ(token.use_count(), 1) << "the thread let go of its state when it ended";
    // Its read end is closed with it: the pipe is broken for the writer now.
    EXPECT_FALSE(WriteFile(write.get(), "late", 4, &written, nullptr));
    EXPECT_EQ(bytes.decodeUtf8(), L"before\n") << "nothing is added to bytes already handed over";
}

}  // namespace

TEST(PipeReaderBound, KeepsOneStretchUpToTheBoundAndCountsTheRest) {
    // Writes of 4 bytes each; the observer sees every byte whatever is kept.
    struct Case {
        const char* name;
        size_t bound;
        int writes;
        const char* kept;
        uint64_t leftOut;
    };
    const Case cases[] = {
        {"below the bound", 20, 3, "aaaabbbbcccc", 0},
        {"exactly the bound", 12, 3, "aaaabbbbcccc", 0},
        {"the bound inside a write", 6, 3, "aaaabb", 6},
        {"the bound between writes", 8, 4, "aaaabbbb", 8},
        {"no bound", SIZE_MAX, 4, "aaaabbbbccccdddd", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE readEnd = nullptr, writeEnd = nullptr;
        ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
        UniqueHandle write(writeEnd);
        std::string observed;
        PipeReader reader;
        ASSERT_TRUE(reader.start(
            UniqueHandle(readEnd), [&](const char* bytes, size_t count) { observed.append(bytes, count); }, c.bound));
        std::string written;
        for (int i = 0; i < c.writes; ++i) {
            const std::string piece(4, static_cast<char>('a' + i));
            writeBytes(write.get(), piece);
            written += piece;
            Sleep(20);  // mostly one read a write
        }
        write.reset();
        reader.writerEnded();
        reader.waitUntilEmptied();
        ByteBlocks bytes;
        uint64_t leftOut = 5;  // added to, not set
        reader.finish(kGraceMs, &bytes, &leftOut);
        const std::string kept = c.kept;
        EXPECT_EQ(bytes.decodeUtf8(), std::wstring(kept.begin(), kept.end()));
        EXPECT_EQ(leftOut, 5 + c.leftOut);
        EXPECT_EQ(observed, written);
    }
}
