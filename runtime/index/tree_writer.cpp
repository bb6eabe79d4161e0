#include "runtime/index/tree_writer.hpp"

#include <cstring>

namespace zam {

TreeWriter::TreeWriter(std::uint16_t key_length, std::uint16_t capacity, PageSink& sink)
    : key_length_(key_length),
      capacity_(capacity),
      entry_size_(static_cast<std::uint16_t>(key_length + 8)),
      sink_(sink) {
  level(0);
}

TreeWriter::Level& TreeWriter::level(std::size_t i) {
  while (levels_.size() <= i) {
    levels_.emplace_back();
    levels_.back().page.assign(kIndexPageSize, 0);
    levels_.back().pending_key.assign(key_length_, 0);
  }
  return levels_[i];
}

void TreeWriter::add_at(std::size_t li, std::uint32_t pointer, const std::uint8_t* key,
                        std::uint32_t recno) {
  Level& L = level(li);
  if (L.pending) {
    // The first page of a level gets its parent entry only when a sibling
    // follows; had none followed, it would have been the root.
    L.pending = false;
    std::vector<std::uint8_t> k = L.pending_key;
    add_at(li + 1, L.pending_offset, k.data(), L.pending_recno);
  }
  Level& M = levels_[li];  // add_at above may have grown levels_
  encode_entry(page_entry(M.page.data(), entry_size_, M.count + 1u), pointer, key, key_length_, recno);
  ++M.count;
  if (M.count == capacity_) close_page(li);
}

void TreeWriter::close_page(std::size_t li) {
  Level& L = levels_[li];
  std::uint8_t* p = L.page.data();
  ix_put16(p, li == 0 ? kLeafPage : kBranchPage);
  ix_put16(p + 2, L.count);
  ix_put32(p + 4, 0);
  ix_put32(p + 8, 0);
  std::size_t used = kPageHeaderBytes + static_cast<std::size_t>(L.count) * entry_size_;
  std::memset(p + used, 0, kIndexPageSize - used);
  const std::uint8_t* last = page_entry(p, entry_size_, L.count);
  std::uint32_t offset = (pages_ + 1) * kIndexPageSize;
  std::memcpy(L.pending_key.data(), entry_key(last), key_length_);
  std::uint32_t recno = entry_recno(last, key_length_);
  sink_.write_page(p);
  ++pages_;
  ++L.written;
  L.count = 0;
  if (li + 1 < levels_.size()) {
    // The parent is open: enter the page at once, as the recursive build
    // does, so a parent that becomes full is written right after its child.
    std::vector<std::uint8_t> k = L.pending_key;
    add_at(li + 1, offset, k.data(), recno);
  } else {
    L.pending = true;
    L.pending_offset = offset;
    L.pending_recno = recno;
  }
}

std::uint32_t TreeWriter::finish() {
  for (std::size_t li = 0;; ++li) {
    Level& L = level(li);
    if (L.count > 0) close_page(li);
    Level& M = levels_[li];
    if (li + 1 < levels_.size()) continue;  // entered into the parent already
    if (li >= 1 && M.written == 1) return M.pending_offset;
    M.pending = false;
    std::vector<std::uint8_t> k = M.pending_key;
    add_at(li + 1, M.pending_offset, k.data(), M.pending_recno);
  }
}

}  // namespace zam
