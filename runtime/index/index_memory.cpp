#include "runtime/index/index_memory.hpp"

#include "runtime/core/arena.hpp"

namespace zam {

void* index_alloc_fixed(std::size_t bytes, IndexBlock* block) {
  ArenaGrant g = alloc_fixed(paragraphs_for(bytes));
  *block = g.segment;
  return g.data;
}

void* index_alloc_movable(std::size_t bytes, IndexReleaseFn release, IndexBlock* block) {
  ArenaGrant g = alloc_movable(paragraphs_for(bytes), release);
  *block = g.segment;
  return g.data;
}

void index_free(IndexBlock block) {
  if (block) mem_free(block);
}
void* index_block_data(IndexBlock block) { return mem_pointer(block); }
void index_block_lock(IndexBlock block) { mem_lock(block); }
void index_block_unlock(IndexBlock block) { mem_unlock(block); }
void index_block_touch(IndexBlock block) { mem_touch(block); }
std::uint16_t index_use_counter() { return arena().use_counter(); }

std::size_t index_largest_free() {
  std::uint32_t p = largest_free();
  return p == 0 ? 0 : std::size_t(p) * paragraph_bytes;
}

std::size_t index_arena_size() { return std::size_t(arena().top_paragraphs()) * paragraph_bytes; }

}  // namespace zam
