#pragma once
// PACK's memo copy: copies memos from the table's memo file into the new
// memo file, each starting on a block boundary, in the order they are met.
//
// State: the source (handle, a read window over the old memo file), the
// output (handle, output position - always a multiple of 512 - and a write
// buffer with the bytes waiting in it).  Block numbers and positions are 32
// and 64 bits: a memo file of any size within the format is copied exactly.
//
//   caller writes block 0 -> start -> copy (any number) -> flush -> caller
//   sets block 0's next free block to next_free().
//   The first write failure is kept in `failure`; nothing is written after it.
#include <cstdint>

namespace zam {

struct PackMemoCopy {
    // Result of one write to the new memo file: 0 fine, else the DOS code,
    // or -1 for a short write.
    using WriteFn = int (*)(void* context, const void* bytes, std::uint32_t count);

    std::uint16_t source = 0;         // old memo file
    std::uint32_t capacity = 0;       // longest memo accepted (memo_capacity)
    std::uint8_t* window = nullptr;   // read window over the source
    std::uint32_t window_size = 0;
    std::uint64_t window_start = 0;
    std::uint32_t window_length = 0;
    std::uint8_t* out = nullptr;      // write buffer
    std::uint32_t out_size = 0;
    std::uint32_t waiting = 0;        // bytes waiting in `out`
    std::uint64_t out_position = 0;   // file position of the next memo
    WriteFn write = nullptr;
    void* context = nullptr;
    int failure = 0;                  // first write failure, then nothing more is written

    // Bytes the caller must provide for the window and the write buffer.
    static std::uint32_t window_bytes(std::uint32_t capacity);
    static std::uint32_t out_bytes(std::uint32_t capacity);

    // The new file starts with its block 0 (written by the caller): the
    // first memo goes to block 1.  New memos still waiting for the source
    // (memo_file.hpp) are written out to it first; a failure there is kept
    // in `failure` (294 for a short write, else the DOS code).
    void start();

    // Copies the memo at `block` (up to and including its 1Ah, the rest of
    // its last block filled with 1Ah) and returns its new block number.
    // Runtime error 266 when it has no 1Ah within `capacity` bytes or the
    // file ends first.  Returns 0 after a write failure.
    std::uint32_t copy(std::uint32_t block);

    // Writes the waiting bytes; the number of the block after the copy (for
    // block 0) is `next_free()`.
    void flush();
    std::uint32_t next_free() const {
        return static_cast<std::uint32_t>(out_position / 512);
    }
};

}  // namespace zam
