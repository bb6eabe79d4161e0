#include "runtime/index/index_open.hpp"

#include <cstdio>
#include <cstring>
#include <new>

#include "runtime/core/runtime_error.hpp"
#include "runtime/index/index_control_block.hpp"
#include "runtime/index/index_descriptor.hpp"
#include "runtime/index/index_file_io.hpp"
#include "runtime/index/index_memory.hpp"
#include "runtime/index/key_type.hpp"
#include "runtime/index/page_cache.hpp"
#include "runtime/index/shared_index.hpp"
#include "runtime/table/record_buffer.hpp"
#include "runtime/table/work_area.hpp"

namespace zam {

namespace {

// Opens the descriptor's file: as written, else with ".zix" appended.
std::uint16_t open_index_file(const IndexDescriptor& d, bool shared, std::uint16_t* handle) {
  char name[96];
  std::size_t n = strnlen(d.file_name, sizeof d.file_name);
  std::memcpy(name, d.file_name, n);
  name[n] = '\0';
  if (index_file_open(name, shared, handle) == 0) return 0;
  if (n > 82) n = 82;
  std::memcpy(name + n, ".zix", 5);
  return index_file_open(name, shared, handle);
}

void free_control_block(IndexControlBlock* icb) {
  IndexBlock b = icb->block_handle;
  icb->~IndexControlBlock();
  index_free(b);
}

}  // namespace

void set_index(IndexDescriptor& index, TableDef& table) {
  WorkArea& area = work_area_of(table);
  bool shared = area.shared != 0;
  if (area.index_count >= kMaxIndexes) {
    runtime_error(280);
    return;
  }
  IndexBlock block = 0;
  void* mem = index_alloc_fixed(sizeof(IndexControlBlock), &block);
  auto* icb = new (mem) IndexControlBlock();
  icb->block_handle = block;
  icb->descriptor = &index;
  std::uint16_t handle = 0;
  if (open_index_file(index, shared, &handle) != 0) {
    free_control_block(icb);
    runtime_error(281);
    return;
  }
  icb->file_handle = handle;
  open_cache(*icb);
  std::uint8_t h[kIndexHeaderBytes];
  std::uint32_t got = index_file_read(handle, 0, h, kIndexHeaderBytes);
  if (got < kIndexHeaderBytes || !signature_matches(h)) {
    close_cache(*icb);
    free_control_block(icb);
    runtime_error(282);
    return;
  }
  std::memcpy(icb->header_copy, h, kIndexHeaderBytes);
  icb->header = decode_index_header(h);
  icb->key_type = index.key_type;
  icb->key_length = icb->header.entry_size >= 8 ? static_cast<std::uint16_t>(icb->header.entry_size - 8) : 0;
  icb->leaf_position = 0;
  icb->key_saved = 0;
  icb->index_changed = 0;
  icb->lock_held = 0;
  icb->page_path[0] = 0xFFFFFFFFu;
  icb->shared = shared ? 1 : 0;
  index.icb = icb;
  area.indexes[area.index_count] = icb;
  ++area.index_count;
  area.order = area.index_count;
  use_single_buffer(area);
}

void set_order(TableDef& table, std::int16_t n) {
  WorkArea& area = work_area_of(table);
  flush_record(area);
  if (n < 0 || n > static_cast<std::int16_t>(area.index_count)) {
    runtime_error(279);
    return;
  }
  if (area.order >= 1 && area.order <= area.index_count && area.indexes[area.order - 1])
    area.indexes[area.order - 1]->leaf_position = 0;
  area.order = static_cast<std::uint16_t>(n);
  if (area.index_count == 0) return;
  if (n == 0 && !area.shared) use_block_cache(area);
  else use_single_buffer(area);
  if (n > 0 && area.indexes[n - 1]) area.indexes[n - 1]->leaf_position = 0;
}

void set_order_to(IndexDescriptor& index, TableDef& table) {
  WorkArea& area = work_area_of(table);
  for (std::uint16_t i = 0; i < area.index_count && i < kMaxIndexes; ++i) {
    if (index.icb && area.indexes[i] == index.icb) {
      set_order(table, static_cast<std::int16_t>(i + 1));
      return;
    }
  }
  runtime_error(283);
}

void close_indexes(TableDef& table) {
  WorkArea& area = work_area_of(table);
  if (area.index_count == 0) {
    area.order = 0;
    return;
  }
  set_order(table, 0);
  std::uint16_t count = area.index_count;
  for (std::uint16_t i = 0; i < count && i < kMaxIndexes; ++i) {
    IndexControlBlock* icb = area.indexes[i];
    area.indexes[i] = nullptr;
    if (!icb) continue;
    if (icb->shared && icb->lock_held) shared_unlock(*icb);
    close_cache(*icb);
    if (icb->descriptor && icb->descriptor->icb == icb) icb->descriptor->icb = nullptr;
    free_control_block(icb);
  }
  area.index_count = 0;
  area.order = 0;
}

void flush_indexes(TableDef& table) {
  WorkArea& area = work_area_of(table);
  for (std::uint16_t i = 0; i < area.index_count && i < kMaxIndexes; ++i)
    if (area.indexes[i] && area.indexes[i]->page_cache) write_back_all(*area.indexes[i]);
}

}  // namespace zam
