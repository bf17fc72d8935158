#pragma once
// Bytes read from one pipe, kept in blocks of bounded size: they grow without ever copying what
// they hold or needing one buffer twice their size, and are decoded from UTF-8 in one pass, straight
// into the text that is asked for.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class ByteBlocks {
public:
    // Where the next count bytes (at most a block) may be written, in a new block when the last is
    // full; commit says how many were.
    char* room(size_t count);
    void commit(size_t count) { blocks_.back().used += count; }
    // Takes over the other's blocks, after its own.
    void append(ByteBlocks&& other);
    // All the bytes as one UTF-8 stream (Utf8StreamDecoder).
    std::wstring decodeUtf8() const;

private:
    struct Block {
        std::unique_ptr<char[]> bytes;
        size_t size = 0;
        size_t used = 0;
    };
    std::vector<Block> blocks_;
};
