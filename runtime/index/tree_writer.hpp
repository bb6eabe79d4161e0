#pragma once
// The bottom-up tree writer of the build.
//
// Takes the sorted entries (end marker last) one by one and writes every page
// as soon as it is complete, at the next free offset (4096, 8192, ...), so
// children precede their parents and the root comes last.  A leaf takes up to
// `capacity` entries; a branch page up to `capacity` children, each recorded
// as {child offset, key and record number of the child's last entry}.  A page
// is opened only when an entry is there to go into it, so no page is written
// empty; the tree has L levels, the smallest L >= 2 with capacity^L >= the
// number of entries (the same tree the recursive formulation gives).
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/index/index_format.hpp"

namespace zam {

// Where finished pages go, in file order, starting with the page at 4096.
class PageSink {
 public:
  virtual ~PageSink() = default;
  virtual void write_page(const std::uint8_t* page) = 0;
};

class TreeWriter {
 public:
  TreeWriter(std::uint16_t key_length, std::uint16_t capacity, PageSink& sink);
  // Next leaf entry, ascending (key, record number).
  void add(std::uint32_t recno, const std::uint8_t* key) {
    // Most entries go into the open leaf page, which is not full yet.
    Level& L = levels_[0];
    if (!L.pending && L.count + 1u < capacity_) {
      std::uint8_t* e = L.page.data() + kPageHeaderBytes + std::size_t(L.count) * entry_size_;
      ix_put32(e, recno);
      std::memcpy(e + 4, key, key_length_);
      ix_put32(e + 4 + key_length_, recno);
      ++L.count;
      return;
    }
    add_at(0, recno, key, recno);
  }
  // Writes the open pages; returns the root's offset.  At least one entry
  // must have been added.
  std::uint32_t finish();
  std::uint32_t pages_written() const { return pages_; }

 private:
  struct Level {
    std::vector<std::uint8_t> page;  // the open page (4096 bytes)
    std::uint16_t count = 0;         // entries in the open page
    std::uint32_t written = 0;       // pages of this level written so far
    bool pending = false;            // last written page not yet entered above
    std::uint32_t pending_offset = 0;
    std::vector<std::uint8_t> pending_key;
    std::uint32_t pending_recno = 0;
  };
  void add_at(std::size_t level, std::uint32_t pointer, const std::uint8_t* key, std::uint32_t recno);
  void close_page(std::size_t level);
  Level& level(std::size_t i);

  std::uint16_t key_length_, capacity_, entry_size_;
  PageSink& sink_;
  std::vector<Level> levels_;
  std::uint32_t pages_ = 0;
};

}  // namespace zam
