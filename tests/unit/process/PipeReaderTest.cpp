// PipeReader over a pipe the test writes itself: the end of the output is taken to the last byte
// however late the reader thread runs, and a left-over writer holds it up only for the grace.

#include "process/ByteBlocks.h"
#include "process/PipeReader.h"
#include "process/UniqueHandle.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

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
        ASSERT_TRUE(reader.start(read.get(), [&](const char*, size_t) {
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
        reader.finish(kGraceMs, &read, &bytes);
        const ULONGLONG took = GetTickCount64() - begin;

        const std::string expected = "first\n" + lastBytes();
        const std::wstring text = bytes.decodeUtf8();
        EXPECT_TRUE(text == std::wstring(expected.begin(), expected.end()))
            << text.size() << " of " << expected.size() << " units arrived";
        EXPECT_LT(took, 3 * kGraceMs + 2000) << "a left-over writer holds the reader up for the grace only";
    }
}

}  // namespace
