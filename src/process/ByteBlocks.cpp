/*
 * Collects bytes in a list of blocks: a caller asks for room, writes there and commits the count,
 * and decoding later walks the blocks in order.
 */
#include "process/ByteBlocks.h"

#include "process/Utf8Stream.h"

#include <algorithm>
#include <utility>

namespace {

constexpr size_t kFirstBlockBytes = 16 * 1024;  // most outputs are short
constexpr size_t kBlockBytes = 1 << 20;

}  // namespace

char* ByteBlocks::room(size_t count) {
    // Only the last block is tried: with 16000 of its 16384 bytes used, a request for 4096 opens a
    // block of 1 MiB.
    if (blocks_.empty() || blocks_.back().size - blocks_.back().used < count) {
        Block block;
        block.size = std::max(count, blocks_.empty() ? kFirstBlockBytes : kBlockBytes);
        block.bytes.reset(new char[block.size]);
        blocks_.push_back(std::move(block));
    }
    return blocks_.back().bytes.get() + blocks_.back().used;
}

void ByteBlocks::append(ByteBlocks&& other) {
    // Reserving first puts the one allocation ahead of the moves, so running out of memory leaves
    // both lists whole.
    blocks_.reserve(blocks_.size() + other.blocks_.size());
    for (Block& block : other.blocks_) blocks_.push_back(std::move(block));
    other.blocks_.clear();
}

std::wstring ByteBlocks::decodeUtf8() const {
    size_t total = 0;
    for (const Block& block : blocks_) total += block.used;
    std::wstring text;
    text.reserve(total + 3);  // UTF-8 never gives more units than bytes; 3 for the decoder's scratch end
    Utf8StreamDecoder decoder;
    for (const Block& block : blocks_) decoder.append(block.bytes.get(), block.used, text);
    decoder.finish(text);
    return text;
}
