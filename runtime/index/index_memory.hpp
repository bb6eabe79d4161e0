#pragma once
// Arena blocks of the index engine, as thin wrappers of the memory arena:
// fixed blocks (control blocks, cache directories, the build's sort block)
// and movable blocks (page-cache buffers) that the arena may take back after
// calling their release routine.
#include <cstddef>
#include <cstdint>

namespace zam {

using IndexBlock = std::uint32_t;  // arena block identifier; 0 = none
// The release routine gets the block being taken back (index_block_data
// finds its data); it may write the data out but must not allocate, free,
// lock or touch arena blocks.
using IndexReleaseFn = void (*)(IndexBlock block);

// Fixed block of at least `bytes` (runtime error 273 when there is no room).
void* index_alloc_fixed(std::size_t bytes, IndexBlock* block);
// Movable block of at least `bytes` with its release routine.
void* index_alloc_movable(std::size_t bytes, IndexReleaseFn release, IndexBlock* block);
void index_free(IndexBlock block);
void* index_block_data(IndexBlock block);
void index_block_lock(IndexBlock block);
void index_block_unlock(IndexBlock block);
// Marks a movable block used now (it becomes the youngest).
void index_block_touch(IndexBlock block);
// The arena's 16-bit use counter: it advances with every allocation and
// touch of a movable block, so the difference of two readings bounds how
// many blocks became younger in between.
std::uint16_t index_use_counter();
// Bytes of the largest block a fixed request could get now.
std::size_t index_largest_free();
// Size of the whole arena in bytes.
std::size_t index_arena_size();

}  // namespace zam
