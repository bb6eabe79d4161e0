// Index build.
//
// One build at a time (the field cursor and the build state are single):
//   index_on: checks the descriptor, creates the file (overwrite question),
//   natural order, deleted_on / filter_on off and the table current; then
//   collects, sorts, writes the tree; then restores what it changed.
//
// Memory: one fixed arena block for the whole build, sized from the largest
// free block (minus a margin that leaves the table's block cache and the
// page caches room to work), given back at the end.  Items are SortItem (key
// prefix, record number, key index).  The shapes, tried in this order:
//   single-field key, table in memory by the measure:
//     grouped in the cache  [group items][arrivals][out][ranks][slots][keys]
//                           the field's bytes hashed where the records lie
//                           in the block cache; each distinct key copied once
//     table read whole      [records][items][radix scratch]
//   keys in memory          [items][radix scratch][keys][merge buffers]
//                           character keys gathered first as groups inside
//                           this layout (arrivals in the items, the group
//                           table in the scratch, distinct keys in the key
//                           area), turned into plain items where they lie
//                           when there are too many distinct keys
//   sorted runs by the measure, character keys:
//     compact groups        [group items][scratch][arrivals][out][slots]...
//                           all keys as arrivals of few distinct ones
//     narrow keys           [items][keys without their common end][merge]
//                           sorted in pieces with the room behind the keys
//                           as scratch and merged while the tree is written
//   sorted runs             [items][radix scratch][keys][merge buffers]
// Groups are sorted, then the record numbers are dealt out to them in one
// counting pass.  Whenever a batch is full it is sorted into a run file and
// the last batch stays in memory and takes part in the merge.  More runs
// than one merge takes (kMaxRuns) are merged in passes into bigger run files
// first.  Every shape gives the same (key, record number) order, so the file
// does not depend on which one ran.
#include "runtime/index/index_build.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/gate.hpp"
#include "runtime/core/runtime_error.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/index/field_cursor_state.hpp"
#include "runtime/index/index_control_block.hpp"
#include "runtime/index/index_descriptor.hpp"
#include "runtime/index/index_file_io.hpp"
#include "runtime/index/index_format.hpp"
#include "runtime/index/index_memory.hpp"
#include "runtime/index/index_open.hpp"
#include "runtime/index/key_sort.hpp"
#include "runtime/index/key_type.hpp"
#include "runtime/index/tree_writer.hpp"
#include "runtime/screen/text_file_output.hpp"
#include "runtime/table/field_binding.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/record_buffer.hpp"
#include "runtime/table/work_area.hpp"

namespace zam {

namespace {

double ms_between(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

constexpr std::size_t kMaxRuns = 50;
constexpr std::size_t kMemoryMargin = 512 * 1024;
constexpr std::size_t kSinkPages = 256;  // 1 MiB: the system takes big writes at a lower cost per page
constexpr std::size_t kGroupBytes = 512 * 1024;
constexpr std::size_t kRegatherMax = 1 << 17;
constexpr std::size_t kPieceMin = 4096;  // items of a piece sorted with scratch  // arrivals copied aside when groups give up early

// Sorted items refer to keys anywhere in memory: walking them, the keys a
// few items on are fetched ahead so the waits overlap.
constexpr std::size_t kAhead = 12;
inline void fetch_ahead(const SortItem* items, std::size_t i, std::size_t n, const KeyArea& ka) {
  if (i + kAhead < n) {
    const std::uint8_t* k = ka.key(items[i + kAhead]);
    __builtin_prefetch(k);
    __builtin_prefetch(k + ka.key_length - 1);
  }
}

BuildStrategy forced = BuildStrategy::kChoose;
std::uint32_t memory_cap = 0;
BuildReport report;
bool building = false;

// Writes the finished pages behind the header page in large transfers.
class FileSink : public PageSink {
 public:
  explicit FileSink(std::uint16_t handle) : handle_(handle), buf_(kSinkPages * kIndexPageSize) {}
  void write_page(const std::uint8_t* page) override {
    // Page offsets are 32 bits: an index that would pass 4 GB cannot be
    // written, as if the disk were full.
    if (++pages_ >= 0xFFFFFu) {
      gate_raise_code(294);
      return;
    }
    std::memcpy(buf_.data() + used_, page, kIndexPageSize);
    used_ += kIndexPageSize;
    if (used_ == buf_.size()) flush();
  }
  void flush() {
    if (used_) gate_write_all(handle_, buf_.data(), static_cast<std::uint32_t>(used_), 294);
    used_ = 0;
  }

 private:
  std::uint16_t handle_;
  std::vector<std::uint8_t> buf_;
  std::size_t used_ = 0;
  std::uint32_t pages_ = 1;  // the header page
};

// Emits entries in order into the tree, dropping later equal keys of a
// unique index.
class Emitter {
 public:
  Emitter(TreeWriter& w, std::uint16_t type, std::uint16_t kl, bool unique)
      : w_(w), type_(type), kl_(kl), unique_(unique), last_(kl) {}
  void add(std::uint32_t recno, const std::uint8_t* key) {
    if (unique_) {
      if (have_ && compare_keys(type_, last_.data(), key, kl_) == 0) return;
      std::memcpy(last_.data(), key, kl_);
      have_ = true;
    }
    w_.add(recno, key);
    ++count_;
  }
  std::uint32_t count() const { return count_; }

 private:
  TreeWriter& w_;
  std::uint16_t type_, kl_;
  bool unique_;
  std::vector<std::uint8_t> last_;
  bool have_ = false;
  std::uint32_t count_ = 0;
};

// One source of sorted entries {recno, key} for the merge.
struct RunSource {
  std::string path;            // run file ("" for the in-memory batch)
  std::uint32_t file_pos = 0;  // next byte to read
  std::uint32_t file_size = 0;
  std::uint8_t* buf = nullptr;
  std::uint32_t buf_entries = 0;  // capacity in entries
  std::uint32_t have = 0, next = 0;
  // in-memory batch
  const SortItem* items = nullptr;
  std::size_t item_count = 0, item_next = 0;
  const KeyArea* area = nullptr;
  std::uint8_t* wide = nullptr;  // narrow keys: the whole key is put together here
  bool done = false;
};

struct Build {
  IndexDescriptor* d = nullptr;
  WorkArea* area = nullptr;
  std::uint16_t type = 0, kl = 0, es = 0, capacity = 0;
  bool unique = false;
  std::uint16_t handle = 0;
  IndexBlock block = 0;
  std::uint8_t* mem = nullptr;
  std::size_t mem_size = 0;
  std::vector<RunSource> runs;
  std::uint32_t run_entry = 0;  // bytes of a run entry: recno + key

  std::uint8_t end_key[kMaxCharacterKey] = {};

  // Narrow keys: only the first `width` bytes of each key are stored, the
  // rest is `tail`'s, the same in every key of the batch.
  std::uint8_t tail[kMaxDescriptorKey + 1] = {};
  std::uint8_t wide_buf[kMaxDescriptorKey + 1] = {};
  std::uint8_t wide_merge[kMaxDescriptorKey + 1] = {};
  // The whole key of a stored one of `width` bytes (out holds the tail).
  const std::uint8_t* widen(const std::uint8_t* stored, std::uint16_t width, std::uint8_t* out) const {
    if (width >= kl) return stored;
    std::memcpy(out, stored, width);
    return out;
  }
  void set_tail(const std::uint8_t* key, std::uint16_t width) {
    std::memcpy(tail, key, kl);
    std::memcpy(wide_buf, key, kl);
    std::memcpy(wide_merge, key, kl);
    (void)width;
  }

  ~Build() {
    for (RunSource& r : runs)
      if (!r.path.empty()) index_file_delete(r.path.c_str());
    if (block) index_free(block);
  }

  void alloc(std::size_t bytes) {
    mem = static_cast<std::uint8_t*>(index_alloc_fixed(bytes, &block));
    mem_size = bytes;
  }

  // --- run files -----------------------------------------------------------
  // Writes the entries that each(fn) hands to fn(recno, key), in order, to a
  // new run file, through `out` (out_bytes).
  template <class Each>
  void write_run_with(Each each, std::uint8_t* out, std::size_t out_bytes) {
    char path[256];
    std::uint16_t h = 0;
    if (index_file_create_unique(path, &h) != 0) {
      runtime_error(gate_last_error ? gate_last_error : 5);
      return;
    }
    RunSource r;
    r.path = path;
    std::size_t per = out_bytes / run_entry;
    if (per == 0) per = 1;
    std::size_t used = 0;
    std::size_t total = 0;
    each([&](std::uint32_t recno, const std::uint8_t* key) {
      std::uint8_t* e = out + used * run_entry;
      ix_put32(e, recno);
      std::memcpy(e + 4, key, kl);
      ++total;
      if (++used == per) {
        gate_write_all(h, out, static_cast<std::uint32_t>(used * run_entry), 294);
        used = 0;
      }
    });
    if (used) gate_write_all(h, out, static_cast<std::uint32_t>(used * run_entry), 294);
    r.file_size = static_cast<std::uint32_t>(total * run_entry);
    index_file_close(h);
    runs.push_back(r);
    ++report.runs;
  }
  // Refills a run's buffer: open, seek, read whole entries, close, so only
  // one run file is open at any time.
  void refill(RunSource& r) {
    r.have = r.next = 0;
    if (r.file_pos >= r.file_size) {
      r.done = true;
      return;
    }
    std::uint16_t h = 0;
    if (index_file_open(r.path.c_str(), false, &h) != 0) {
      runtime_error(286);
      r.done = true;
      return;
    }
    std::uint32_t want = std::min<std::uint32_t>(r.buf_entries * run_entry, r.file_size - r.file_pos);
    std::uint32_t got = index_file_read(h, r.file_pos, r.buf, want);
    index_file_close(h);
    got -= got % run_entry;
    if (got == 0) {
      r.done = true;
      return;
    }
    r.file_pos += got;
    r.have = got / run_entry;
  }

  // Head of a source: (recno, key), or false when exhausted.
  bool head(RunSource& r, std::uint32_t& recno, const std::uint8_t*& key) {
    if (r.done) return false;
    if (r.items) {
      if (r.item_next >= r.item_count) {
        r.done = true;
        return false;
      }
      fetch_ahead(r.items, r.item_next, r.item_count, *r.area);
      recno = r.items[r.item_next].recno;
      key = r.area->key(r.items[r.item_next]);
      if (r.wide) key = widen(key, r.area->key_length, r.wide);
      return true;
    }
    if (r.next >= r.have) {
      refill(r);
      if (r.done) return false;
    }
    const std::uint8_t* e = r.buf + r.next * run_entry;
    recno = ix_get32(e);
    key = e + 4;
    return true;
  }
  void advance(RunSource& r) {
    if (r.items) ++r.item_next;
    else ++r.next;
  }

  int cmp(std::uint32_t ra, const std::uint8_t* ka, std::uint32_t rb, const std::uint8_t* kb) const {
    int c = compare_keys(type, ka, kb, kl);
    if (c) return c;
    return ra < rb ? -1 : (ra > rb ? 1 : 0);
  }

  // Merges `src` (indices into runs) in order; each entry goes to `out`.
  template <class Out>
  void merge(std::vector<std::size_t> src, Out out) {
    struct Head {
      std::size_t run;
      std::uint32_t recno;
      const std::uint8_t* key;
    };
    std::vector<Head> heap;
    auto greater = [this](const Head& a, const Head& b) {
      int c = cmp(a.recno, a.key, b.recno, b.key);
      return c != 0 ? c > 0 : a.run > b.run;  // ties: the earlier run first
    };
    for (std::size_t i : src) {
      Head h{i, 0, nullptr};
      if (head(runs[i], h.recno, h.key)) heap.push_back(h);
    }
    std::make_heap(heap.begin(), heap.end(), greater);
    while (!heap.empty()) {
      std::pop_heap(heap.begin(), heap.end(), greater);
      Head h = heap.back();
      heap.pop_back();
      out(h.recno, h.key);
      RunSource& r = runs[h.run];
      advance(r);
      if (head(r, h.recno, h.key)) {
        heap.push_back(h);
        std::push_heap(heap.begin(), heap.end(), greater);
      }
    }
  }

  // Gives each of `src` an equal share of [area, area + bytes).
  void share_buffers(const std::vector<std::size_t>& src, std::uint8_t* area_mem, std::size_t bytes) {
    std::size_t files = 0;
    for (std::size_t i : src)
      if (!runs[i].items) ++files;
    if (!files) return;
    std::size_t per = bytes / files / run_entry;
    if (per == 0) per = 1;
    std::size_t k = 0;
    for (std::size_t i : src) {
      if (runs[i].items) continue;
      runs[i].buf = area_mem + k * per * run_entry;
      runs[i].buf_entries = static_cast<std::uint32_t>(per);
      ++k;
    }
  }

  // Merges run files in groups of kMaxRuns into bigger run files until one
  // merge can take them all.  Uses the whole block for buffers.
  void merge_passes() {
    while (runs.size() > kMaxRuns) {
      ++report.merge_passes;
      std::vector<RunSource> next_runs;
      std::size_t out_bytes = mem_size / (kMaxRuns + 1);
      std::uint8_t* out_buf = mem + kMaxRuns * out_bytes;
      for (std::size_t g = 0; g < runs.size(); g += kMaxRuns) {
        std::vector<std::size_t> src;
        for (std::size_t i = g; i < std::min(runs.size(), g + kMaxRuns); ++i) src.push_back(i);
        share_buffers(src, mem, kMaxRuns * out_bytes);
        char path[256];
        std::uint16_t h = 0;
        if (index_file_create_unique(path, &h) != 0) {
          runtime_error(gate_last_error ? gate_last_error : 5);
          return;
        }
        RunSource nr;
        nr.path = path;
        std::size_t per = std::max<std::size_t>(out_bytes / run_entry, 1), used = 0;
        std::uint32_t total = 0;
        merge(src, [&](std::uint32_t recno, const std::uint8_t* key) {
          std::uint8_t* e = out_buf + used * run_entry;
          ix_put32(e, recno);
          std::memcpy(e + 4, key, kl);
          total += run_entry;
          if (++used == per) {
            gate_write_all(h, out_buf, static_cast<std::uint32_t>(used * run_entry), 294);
            used = 0;
          }
        });
        if (used) gate_write_all(h, out_buf, static_cast<std::uint32_t>(used * run_entry), 294);
        index_file_close(h);
        nr.file_size = total;
        next_runs.push_back(nr);
        for (std::size_t i : src) {
          index_file_delete(runs[i].path.c_str());
          runs[i].path.clear();
        }
      }
      runs.swap(next_runs);
      report.runs += static_cast<std::uint32_t>(runs.size());
    }
  }

  // The items' prefix of a key of `length` bytes.
  std::uint64_t prefix_of(const std::uint8_t* key, std::size_t length) const {
    return type == kKeyCharacter ? character_prefix(key, length) : key_prefix(type, key, static_cast<std::uint16_t>(length));
  }

  // --- collecting ------------------------------------------------------------
  NextKey next() {
    if (d->next_key) return d->next_key(*d);
    if (d->single_field == 1) return field_cursor(*d);
    return compiled_next_key(*d);
  }

  // A key taken from next_key that the next layout must still store: its
  // bytes are copied, since the reference may not outlive a file operation.
  struct Pending {
    bool have = false;
    NextKey k;
    std::uint8_t bytes[kMaxDescriptorKey + 1] = {};
    void keep(const NextKey& from) {
      have = true;
      k = from;
      std::uint16_t len = from.length < sizeof bytes ? from.length : sizeof bytes;
      std::memcpy(bytes, from.key, len);
      k.key = bytes;
      k.length = len;
    }
  };

  // The key's kl bytes: the reference itself, or zero-padded in `tmp` when
  // next_key handed fewer.
  const std::uint8_t* full_key(const NextKey& k, std::uint8_t* tmp) const {
    if (k.length >= kl) return k.key;
    std::memcpy(tmp, k.key, k.length);
    std::memset(tmp + k.length, 0, kl - k.length);
    return tmp;
  }

  // One batch of items over their keys (the standard layout):
  //   [items][radix scratch][keys][merge buffers]
  struct Batch {
    SortItem* items = nullptr;
    SortItem* scratch = nullptr;
    std::uint8_t* keys = nullptr;
    std::uint8_t* merge_mem = nullptr;
    std::size_t capacity = 0, merge_reserve = 0;
    std::size_t count = 0;   // items held
    std::size_t stored = 0;  // keys in the key area (fewer than items while equal keys share one)
    KeyArea ka;
    KeySpread spread;        // where the batch's keys differ
    std::uint16_t width = 0; // key bytes stored (the key length unless narrow)
  };
  Batch standard_layout(std::size_t capacity, std::size_t merge_reserve) {
    Batch s;
    std::size_t items_bytes = capacity * sizeof(SortItem);
    s.items = reinterpret_cast<SortItem*>(mem);
    s.scratch = reinterpret_cast<SortItem*>(mem + items_bytes);
    s.keys = mem + 2 * items_bytes;
    s.merge_mem = s.keys + capacity * kl;
    s.capacity = capacity;
    s.merge_reserve = merge_reserve;
    s.ka = KeyArea{s.keys, kl, kl, type};
    s.width = kl;
    return s;
  }
  // Narrow keys of `width` bytes, no radix scratch (the sort works in
  // place): [items][keys][merge buffers].
  Batch narrow_layout(std::uint16_t width, std::size_t merge_reserve) {
    Batch s;
    std::size_t capacity = (mem_size - merge_reserve) / (sizeof(SortItem) + width);
    s.items = reinterpret_cast<SortItem*>(mem);
    s.scratch = nullptr;
    s.keys = mem + capacity * sizeof(SortItem);
    s.merge_mem = s.keys + capacity * width;
    s.capacity = capacity;
    s.merge_reserve = merge_reserve;
    s.ka = KeyArea{s.keys, width, width, type};
    s.width = width;
    return s;
  }
  void write_batch_run(Batch& s) {
    const std::uint16_t w = s.width;
    write_run_with(
        [&](auto&& fn) {
          for (std::size_t i = 0; i < s.count; ++i) {
            fetch_ahead(s.items, i, s.count, s.ka);
            fn(s.items[i].recno, widen(s.ka.key(s.items[i]), w, wide_buf));
          }
        },
        s.merge_mem, s.merge_reserve);
  }
  // Narrows the batch's sort to the bytes its keys differ in (the items'
  // prefixes follow).
  void prepare_sort(Batch& s) {
    s.spread.narrow(s.ka);
    if (s.ka.from > 0)
      for (std::size_t i = 0; i < s.count; ++i)
        s.items[i].prefix =
            prefix_of(s.ka.key(s.items[i]) + s.ka.from, s.width - s.ka.from);
  }
  void sort_batch(Batch& s) {
    auto ts = std::chrono::steady_clock::now();
    prepare_sort(s);
    sort_items(s.items, s.count, s.ka, s.scratch);
    report.sort_ms += ms_between(ts, std::chrono::steady_clock::now());
  }

  void store(Batch& s, const NextKey& k) {
    std::uint8_t tmp[kMaxDescriptorKey + 1];
    const std::uint8_t* key = full_key(k, tmp);
    if (s.width < kl && !keys_equal(key + s.width, tail + s.width, kl - s.width)) {
      // A key longer than the narrow ones: what is held becomes a run, and
      // the keys go on whole.
      if (s.count) {
        sort_batch(s);
        write_batch_run(s);
      }
      std::size_t reserve = s.merge_reserve;
      s = narrow_layout(kl, reserve);
    }
    if (s.count == s.capacity) {
      sort_batch(s);
      // The keys are copied out of the batch: the merge area is the buffer.
      write_batch_run(s);
      s.count = s.stored = 0;
      s.spread.reset();
      s.ka.from = s.ka.to = 0;
    }
    std::uint8_t* dst = s.keys + s.stored * s.width;
    std::memcpy(dst, key, s.width);
    if (type == kKeyCharacter) s.spread.add(dst, s.width);
    s.items[s.count++] = {prefix_of(dst, s.width), k.recno, static_cast<std::uint32_t>(s.stored++)};
  }
  // A batch without radix scratch: the room behind its keys takes a few
  // pieces' scratch in turn; the sorted pieces are merged as the tree is
  // written (in place the sort would wait on memory at every exchange).
  bool sort_in_pieces(Batch& s, Emitter& em) {
    std::uint8_t* used_end = s.keys + s.stored * s.width;
    std::size_t at = static_cast<std::size_t>(used_end - mem);
    at = (at + alignof(SortItem) - 1) / alignof(SortItem) * alignof(SortItem);
    if (at >= mem_size) return false;
    std::size_t piece = (mem_size - at) / sizeof(SortItem);
    if (piece < kPieceMin) return false;
    auto* scratch = reinterpret_cast<SortItem*>(mem + at);
    auto ts = std::chrono::steady_clock::now();
    prepare_sort(s);
    std::size_t pieces = (s.count + piece - 1) / piece;
    piece = (s.count + pieces - 1) / pieces;  // even pieces
    struct Piece {
      const SortItem* at;
      const SortItem* end;
    };
    std::vector<Piece> ps;
    for (std::size_t p = 0; p < pieces; ++p) {
      std::size_t b = p * piece, n = std::min(piece, s.count - b);
      sort_items(s.items + b, n, s.ka, scratch);
      ps.push_back({s.items + b, s.items + b + n});
    }
    report.sort_ms += ms_between(ts, std::chrono::steady_clock::now());
    report.pieces = static_cast<std::uint32_t>(pieces);
    // The pieces' items carry the prefixes of one batch, and its keys agree
    // outside [from, to): (prefix, those bytes, record number) orders them.
    const KeyArea& ka = s.ka;
    const std::size_t from = ka.from, to = ka.to ? ka.to : s.width;
    const std::size_t rest_at = from + 8, rest = to > rest_at ? to - rest_at : 0;
    auto less = [&](const SortItem& x, const SortItem& y) {
      if (x.prefix != y.prefix) return x.prefix < y.prefix;
      if (rest) {
        int c = std::memcmp(ka.key(x) + rest_at, ka.key(y) + rest_at, rest);
        if (c) return c < 0;
      }
      return x.recno < y.recno;
    };
    for (;;) {
      Piece* best = nullptr;
      for (Piece& p : ps)
        if (p.at != p.end && (!best || less(*p.at, *best->at))) best = &p;
      if (!best) break;
      const SortItem& it = *best->at++;
      if (best->end - best->at > static_cast<std::ptrdiff_t>(kAhead)) {
        const std::uint8_t* k = ka.key(best->at[kAhead]);
        __builtin_prefetch(k);
        __builtin_prefetch(k + ka.key_length - 1);
      }
      em.add(it.recno, widen(ka.key(it), s.width, wide_buf));
    }
    return true;
  }

  // The rest of next_key's keys into batches, then the last batch sorted and
  // merged with the run files (if any) into the tree.
  void standard_rest(Batch& s, Emitter& em, Pending& pending) {
    if (pending.have) store(s, pending.k);
    pending.have = false;
    for (;;) {
      NextKey k = next();
      if (k.end) break;
      store(s, k);
    }
    report.collect_ms = ms_between(t_collect, std::chrono::steady_clock::now()) - report.sort_ms;
    if (runs.empty() && !s.scratch && s.count >= 2 * kPieceMin && sort_in_pieces(s, em)) return;
    sort_batch(s);
    SortItem* items = s.items;
    std::size_t count = s.count;
    if (runs.empty()) {
      for (std::size_t i = 0; i < count; ++i) {
        fetch_ahead(items, i, count, s.ka);
        em.add(items[i].recno, widen(s.ka.key(items[i]), s.width, wide_buf));
      }
      return;
    }
    if (runs.size() + 1 > kMaxRuns) {
      write_batch_run(s);
      merge_passes();
      std::vector<std::size_t> src;
      for (std::size_t i = 0; i < runs.size(); ++i) src.push_back(i);
      share_buffers(src, mem, mem_size);
      merge(src, [&](std::uint32_t r, const std::uint8_t* key) { em.add(r, key); });
      return;
    }
    RunSource mr;
    mr.items = items;
    mr.item_count = count;
    mr.area = &s.ka;
    if (s.width < kl) mr.wide = wide_merge;
    runs.push_back(mr);
    std::vector<std::size_t> src;
    for (std::size_t i = 0; i < runs.size(); ++i) src.push_back(i);
    share_buffers(src, s.merge_mem, s.merge_reserve);
    merge(src, [&](std::uint32_t r, const std::uint8_t* key) { em.add(r, key); });
  }

  // Hands the grouped entries to fn(recno, key) in order.
  template <class Fn>
  static void each_grouped(const SortItem* groups, std::size_t group_count, const KeyArea& area,
                           const std::uint32_t* ends, const std::uint32_t* out, Fn&& fn) {
    std::uint32_t b = 0;
    for (std::size_t r = 0; r < group_count; ++r) {
      const std::uint8_t* key = area.key(groups[r]);
      for (std::uint32_t p = b; p < ends[r]; ++p) fn(out[p], key);
      b = ends[r];
    }
  }

  // Gathers next_key's keys into groups: arrivals[count] get their group,
  // a new group's key goes to dkeys.  Ends at the end of the keys (true), or
  // with a key that does not fit (false, the key kept in `pending`): no
  // arrival left, no group left, or (at `probe` arrivals) so many groups
  // that holding keys once does not pay.
  bool gather_groups(Arrival* arrivals, std::size_t capacity, KeyGroups& g, std::uint8_t* dkeys, std::size_t& count,
                     bool& ascending, Pending& pending, std::size_t probe) {
    std::uint8_t tmp[kMaxDescriptorKey + 1];
    auto key_at = [&](std::uint32_t id) { return dkeys + std::size_t(id) * kl; };
    std::uint32_t last = 0;
    for (;;) {
      NextKey k = next();
      if (k.end) return true;
      if (count == capacity || (count == probe && std::size_t(g.count()) * 4 > count * 3)) {
        pending.keep(k);
        return false;
      }
      const std::uint8_t* key = full_key(k, tmp);
      bool added = false;
      std::uint32_t id = g.find_or_add(key, key_at, &added);
      if (id == kNoGroup) {
        pending.keep(k);
        return false;
      }
      if (added) std::memcpy(dkeys + std::size_t(id) * kl, key, kl);
      if (count && k.recno < last) ascending = false;
      last = k.recno;
      arrivals[count++] = {k.recno, id};
    }
  }

  std::chrono::steady_clock::time_point t_collect;

  // Groups held at most: half the keys, and no more than keep the group
  // table and the distinct keys in a core's cache; more distinct keys than
  // that are sorted faster than looked up.
  std::uint32_t group_cap(std::size_t keys) const {
    std::size_t cap = kGroupBytes / (kl + 16u);
    if (cap > keys / 2) cap = keys / 2;
    return static_cast<std::uint32_t>(cap);
  }

  // All keys in memory.  Character keys are first gathered in groups inside
  // the standard layout of `capacity` items: arrivals in the items area,
  // the group table in the scratch area, each distinct key once in the key
  // area.  Too many groups (or more keys than room) turn the groups into
  // plain items where they lie, and the standard way goes on.
  void collect_in_memory(std::size_t capacity, std::size_t merge_reserve, Emitter& em) {
    t_collect = std::chrono::steady_clock::now();
    Batch s = standard_layout(capacity, merge_reserve);
    Pending pending;
    const std::size_t N = capacity;
    const std::uint32_t max_groups = group_cap(N);
    const std::uint32_t slots = group_slots_for(max_groups);
    if (type != kKeyCharacter || max_groups == 0 || 4ull * slots + 4ull * max_groups > 16ull * N) {
      standard_rest(s, em, pending);
      return;
    }
    auto* arrivals = reinterpret_cast<Arrival*>(s.items);
    auto* slot_mem = reinterpret_cast<std::uint32_t*>(s.scratch);
    KeyGroups g(slot_mem, slots, slot_mem + slots, max_groups, kl);
    std::size_t count = 0;
    bool ascending = true;
    bool done = gather_groups(arrivals, N, g, s.keys, count, ascending, pending, N > 4 * 65536 ? 65536 : SIZE_MAX);
    if (!done) {
      // Arrival i becomes item i, from the last down (an item is twice an
      // arrival's size, so nothing unread is overwritten).
      for (std::size_t i = count; i-- > 0;) {
        const Arrival a = arrivals[i];
        s.items[i] = {prefix_of(s.keys + std::size_t(a.group) * kl, kl), a.recno, a.group};
      }
      s.count = count;
      s.stored = g.count();
      for (std::size_t id = 0; id < s.stored; ++id) s.spread.add(s.keys + id * kl, kl);
      standard_rest(s, em, pending);
      return;
    }
    auto t1 = std::chrono::steady_clock::now();
    report.collect_ms = ms_between(t_collect, t1);
    const std::size_t D = g.count();
    report.groups = static_cast<std::uint32_t>(D);
    auto* groups = s.scratch;  // the group table is done with
    for (std::size_t id = 0; id < D; ++id)
      groups[id] = {prefix_of(s.keys + id * kl, kl), static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(id)};
    auto* out = reinterpret_cast<std::uint32_t*>(mem + 8 * N);
    auto* rank = reinterpret_cast<std::uint32_t*>(mem + 12 * N);
    order_groups(groups, D, s.ka, groups + D, arrivals, count, ascending, rank, rank + D, out);
    report.sort_ms = ms_between(t1, std::chrono::steady_clock::now());
    each_grouped(groups, D, s.ka, rank + D, out, [&](std::uint32_t r, const std::uint8_t* key) { em.add(r, key); });
  }

  // Bytes of the compact group layout for `arrivals` keys in up to `groups`
  // groups: [group items][scratch][arrivals][out][slots][hashes][rank][ends][keys].
  std::size_t compact_bytes(std::size_t arrivals, std::size_t groups) const {
    std::size_t out = (4 * arrivals + 7) / 8 * 8;
    return 32 * groups + 8 * arrivals + out + 4ull * group_slots_for(static_cast<std::uint32_t>(groups)) + 12 * groups +
           groups * kl + 8;
  }
  // Groups the compact layout of `bytes` can hold for `arrivals` keys (0: none).
  std::size_t compact_groups(std::size_t arrivals, std::size_t bytes) const {
    if (type != kKeyCharacter || bytes < 12 * arrivals + 1024) return 0;
    std::size_t g = (bytes - 12 * arrivals - 1024) / (kl + 60u);
    if (g > group_cap(arrivals)) g = group_cap(arrivals);
    if (g > 0x7FFFFFFFu) g = 0x7FFFFFFFu;
    while (g && compact_bytes(arrivals, g) > bytes) g -= g / 16 + 1;
    return g;
  }

  // Sorted runs by the memory's measure, for character keys whose distinct
  // keys are few enough: all arrivals and each distinct key once fit where
  // the items and keys of all would not.  When the groups run out, what was
  // gathered becomes the first run file and the standard way goes on.
  void collect_compact(std::size_t arrivals_cap, std::size_t max_groups, std::size_t batch, std::size_t merge_reserve,
                       Emitter& em) {
    t_collect = std::chrono::steady_clock::now();
    std::uint8_t* p = mem;
    auto* groups = reinterpret_cast<SortItem*>(p);
    p += 32 * max_groups;
    auto* arrivals = reinterpret_cast<Arrival*>(p);
    p += 8 * arrivals_cap;
    auto* out = reinterpret_cast<std::uint32_t*>(p);
    p += (4 * arrivals_cap + 7) / 8 * 8;
    const std::uint32_t slots = group_slots_for(static_cast<std::uint32_t>(max_groups));
    auto* slot_mem = reinterpret_cast<std::uint32_t*>(p);
    p += 4ull * slots;
    auto* hashes = reinterpret_cast<std::uint32_t*>(p);
    p += 4 * max_groups;
    auto* rank = reinterpret_cast<std::uint32_t*>(p);
    p += 8 * max_groups;  // rank and ends
    std::uint8_t* dkeys = p;
    KeyGroups g(slot_mem, slots, hashes, static_cast<std::uint32_t>(max_groups), kl);
    Pending pending;
    std::size_t count = 0;
    bool ascending = true;
    bool done = gather_groups(arrivals, arrivals_cap, g, dkeys, count, ascending, pending, 65536);
    if (!done && count <= std::min<std::size_t>(batch, kRegatherMax)) {
      // Too many distinct keys, found early: the keys gathered so far go
      // into the standard layout as if they had come one by one.
      std::vector<Arrival> got(arrivals, arrivals + count);
      std::vector<std::uint8_t> keys(dkeys, dkeys + std::size_t(g.count()) * kl);
      // Blank-padded texts end alike: where the keys seen so far all end
      // the same, only their differing front is stored (a later key that
      // differs there is taken whole).
      KeySpread spread;
      for (std::uint32_t id = 0; id < g.count(); ++id) spread.add(keys.data() + std::size_t(id) * kl, kl);
      if (pending.have) spread.add(full_key(pending.k, wide_buf), kl);
      KeyArea probe{nullptr, 0, kl, type};
      spread.narrow(probe);
      std::uint16_t width = probe.to ? probe.to : kl;
      Batch s = standard_layout(batch, merge_reserve);
      if (4u * width <= 3u * kl) {  // a quarter saved at least
        set_tail(keys.data(), width);
        // Merge buffers matter less than fitting every key in one batch.
        s = narrow_layout(width, merge_reserve / 2);
        report.key_bytes = width;
      }
      for (const Arrival& a : got) {
        NextKey k;
        k.end = false;
        k.recno = a.recno;
        k.key = keys.data() + std::size_t(a.group) * kl;
        k.length = kl;
        store(s, k);
      }
      standard_rest(s, em, pending);
      return;
    }
    auto t1 = std::chrono::steady_clock::now();
    const std::size_t D = g.count();
    for (std::size_t id = 0; id < D; ++id)
      groups[id] = {prefix_of(dkeys + id * kl, kl), static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(id)};
    KeyArea ka{dkeys, kl, kl, type};
    order_groups(groups, D, ka, groups + max_groups, arrivals, count, ascending, rank, rank + D, out);
    report.sort_ms += ms_between(t1, std::chrono::steady_clock::now());
    if (done) {
      report.collect_ms = ms_between(t_collect, t1);
      report.groups = static_cast<std::uint32_t>(D);
      each_grouped(groups, D, ka, rank + D, out, [&](std::uint32_t r, const std::uint8_t* key) { em.add(r, key); });
      return;
    }
    // The arrivals are dealt out: their area is the write buffer.
    write_run_with(
        [&](auto&& fn) { each_grouped(groups, D, ka, rank + D, out, fn); }, reinterpret_cast<std::uint8_t*>(arrivals),
        8 * arrivals_cap);
    Batch s = standard_layout(batch, merge_reserve);
    standard_rest(s, em, pending);
  }

  // A single-field key of a table whose block cache may well hold it: the
  // field's bytes are grouped where they lie in the cached records (no
  // write-back of changed blocks, no second copy of the table), each
  // distinct key copied once.  Gives up, leaving nothing changed but the
  // cache's contents, when the distinct keys are too many (false).
  bool group_through_cache(std::uint32_t records, Emitter& em, std::size_t avail) {
    const std::size_t N = records;
    const std::uint32_t max_groups = group_cap(N);
    if (max_groups < 16) return false;
    const std::uint32_t slots = group_slots_for(max_groups);
    const std::size_t G = max_groups;
    const std::size_t bytes = 32 * G + 8 * N + (4 * N + 7) / 8 * 8 + 8 * G + 4ull * slots + 4 * G + G * kl + 8;
    if (bytes > avail) return false;
    alloc(bytes);
    std::uint8_t* p = mem;
    auto* groups = reinterpret_cast<SortItem*>(p);
    p += 32 * G;
    auto* arrivals = reinterpret_cast<Arrival*>(p);
    p += 8 * N;
    auto* out = reinterpret_cast<std::uint32_t*>(p);
    p += (4 * N + 7) / 8 * 8;
    auto* rank = reinterpret_cast<std::uint32_t*>(p);
    p += 8 * G;
    auto* slot_mem = reinterpret_cast<std::uint32_t*>(p);
    p += 4ull * slots;
    auto* hashes = reinterpret_cast<std::uint32_t*>(p);
    p += 4 * G;
    std::uint8_t* dkeys = p;
    auto t0 = std::chrono::steady_clock::now();
    const std::uint32_t saved_recno = area->recno;
    field_cursor_start(*area, *d);
    KeyGroups g(slot_mem, slots, hashes, max_groups, kl);
    auto key_at = [&](std::uint32_t id) { return dkeys + std::size_t(id) * kl; };
    std::size_t count = 0;
    bool held = true;
    // field_cursor's walk, a cache block at a time: the records of a block
    // lie one after another.
    const std::uint16_t reclen = area->header.record_length;
    const std::uint16_t field_at = d->field_binding->record_offset;
    std::uint32_t next = 1;
    while (held && next <= records) {
      area->recno = next;
      RecordRef r = current_record(*area);
      if (!r.bytes) break;
      const std::uint32_t in_block = std::min<std::uint32_t>(r.count, records - next + 1);
      const auto* rec = reinterpret_cast<const std::uint8_t*>(r.bytes) + field_at;
      for (std::uint32_t j = 0; j < in_block; ++j, rec += reclen) {
        if (count == 65536 && N > 4 * 65536 && std::size_t(g.count()) * 4 > count * 3) {
          held = false;
          break;
        }
        bool added = false;
        std::uint32_t id = g.find_or_add(rec, key_at, &added);
        if (id == kNoGroup) {
          held = false;
          break;
        }
        if (added) std::memcpy(dkeys + std::size_t(id) * kl, rec, kl);
        arrivals[count++] = {next + j, id};
      }
      next += in_block;
    }
    area->recno = saved_recno;
    if (!held) {
      index_free(block);
      block = 0;
      mem = nullptr;
      mem_size = 0;
      return false;
    }
    auto t1 = std::chrono::steady_clock::now();
    report.collect_ms = ms_between(t0, t1);
    const std::size_t D = g.count();
    report.groups = static_cast<std::uint32_t>(D);
    for (std::size_t id = 0; id < D; ++id)
      groups[id] = {prefix_of(dkeys + id * kl, kl), static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(id)};
    KeyArea ka{dkeys, kl, kl, type};
    order_groups(groups, D, ka, groups + G, arrivals, count, true, rank, rank + D, out);
    report.sort_ms = ms_between(t1, std::chrono::steady_clock::now());
    each_grouped(groups, D, ka, rank + D, out, [&](std::uint32_t r, const std::uint8_t* key) { em.add(r, key); });
    return true;
  }

  // Table in memory: the data area in one transfer, keys sorted in place:
  // grouped like collect_in_memory (a group's key is its first record's),
  // else as items over the records.
  void table_in_memory(std::uint32_t records, Emitter& em) {
    auto t0 = std::chrono::steady_clock::now();
    std::uint16_t reclen = area->header.record_length;
    std::size_t data_bytes = std::size_t(records) * reclen;
    // The sort items follow the records, aligned for their own type (the
    // records' total length is any multiple of the record length).
    std::size_t items_at = (data_bytes + alignof(SortItem) - 1) / alignof(SortItem) * alignof(SortItem);
    auto* items = reinterpret_cast<SortItem*>(mem + items_at);
    auto* scratch = items + records;
    std::uint8_t* data = mem;
    std::uint32_t got = 0;
    if (data_bytes) {
      // A refused seek raises: passed over, the keys would come from blanks.
      if (gate_call_raising().seek(area->handle, area->header.header_length, SeekFrom::start).ok()) {
        DosResult<std::uint32_t> r = gate_call_raising().read(area->handle, data, static_cast<std::uint32_t>(data_bytes));
        if (r.ok()) got = r.value;
      }
    }
    // Records missing from the file read as blanks, as the record buffer does.
    if (got < data_bytes) std::memset(data + got, ' ', data_bytes - got);
    KeyArea ka{data + d->field_binding->record_offset, reclen, kl, type};
    const std::size_t N = records;
    const std::uint32_t max_groups = group_cap(N);
    const std::uint32_t slots = group_slots_for(max_groups);
    if (type == kKeyCharacter && max_groups > 0 && 4ull * slots + 4ull * max_groups <= 16ull * N) {
      auto* arrivals = reinterpret_cast<Arrival*>(items);
      auto* first = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(items) + 8 * N);
      auto* slot_mem = reinterpret_cast<std::uint32_t*>(scratch);
      KeyGroups g(slot_mem, slots, slot_mem + slots, max_groups, kl);
      auto key_at = [&](std::uint32_t id) { return ka.base + std::size_t(first[id]) * reclen; };
      const std::size_t probe = N > 4 * 65536 ? 65536 : SIZE_MAX;
      std::size_t i = 0;
      for (; i < N; ++i) {
        if (i == probe && std::size_t(g.count()) * 4 > i * 3) break;
        bool added = false;
        std::uint32_t id = g.find_or_add(ka.base + i * reclen, key_at, &added);
        if (id == kNoGroup) break;
        if (added) first[id] = static_cast<std::uint32_t>(i);
        arrivals[i] = {static_cast<std::uint32_t>(i + 1), id};
      }
      if (i == N) {
        auto t1 = std::chrono::steady_clock::now();
        report.collect_ms = ms_between(t0, t1);
        const std::size_t D = g.count();
        report.groups = static_cast<std::uint32_t>(D);
        SortItem* groups = scratch;  // the group table is done with
        for (std::size_t id = 0; id < D; ++id)
          groups[id] = {prefix_of(key_at(static_cast<std::uint32_t>(id)), kl), static_cast<std::uint32_t>(id),
                        first[id]};
        // out takes the place of `first`, no longer needed.
        auto* out = first;
        auto* rank = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(items) + 12 * N);
        order_groups(groups, D, ka, groups + D, arrivals, N, true, rank, rank + D, out);
        report.sort_ms = ms_between(t1, std::chrono::steady_clock::now());
        each_grouped(groups, D, ka, rank + D, out, [&](std::uint32_t r, const std::uint8_t* key) { em.add(r, key); });
        return;
      }
    }
    KeySpread spread;
    for (std::uint32_t i = 0; i < records; ++i) {
      const std::uint8_t* key = ka.base + std::size_t(i) * reclen;
      if (type == kKeyCharacter) spread.add(key, kl);
      items[i] = {prefix_of(key, kl), i + 1, i};
    }
    spread.narrow(ka);
    if (ka.from > 0)
      for (std::uint32_t i = 0; i < records; ++i)
        items[i].prefix = prefix_of(ka.key(items[i]) + ka.from, kl - ka.from);
    auto t1 = std::chrono::steady_clock::now();
    report.collect_ms = ms_between(t0, t1);
    sort_items(items, records, ka, scratch);
    report.sort_ms = ms_between(t1, std::chrono::steady_clock::now());
    for (std::uint32_t i = 0; i < records; ++i) {
      fetch_ahead(items, i, records, ka);
      em.add(items[i].recno, ka.key(items[i]));
    }
  }
};

}  // namespace

void index_build_force_strategy(BuildStrategy s) { forced = s; }
void index_build_memory_cap(std::uint32_t bytes) { memory_cap = bytes; }
const BuildReport& last_build_report() { return report; }

void index_on(std::int16_t unique, IndexDescriptor& index, TableDef& table) {
  if (building) return;  // a next_key callback may not start another build
  bool eff_unique = unique == 1 || settings.unique_on == 1;
  WorkArea& area = work_area_of(table);
  flush_record(area);

  std::uint16_t kl = stored_key_length(index);
  bool single = index.single_field == 1 && index.key_type == kKeyCharacter && index.field_binding &&
                index.field_binding->width == kl && index.field_binding->record_offset > 0;
  if (index.key_length == 0 || index.key_length > kMaxDescriptorKey || !key_type_valid(index.key_type, kl) ||
      (!index.next_key && index.single_field != 1 && (!index.compute_key || !index.key_buffer)) ||
      (!index.next_key && index.single_field == 1 && !index.field_binding)) {
    runtime_error(kErrorBadIndexKey);
    return;
  }
  std::uint16_t handle = 0;
  if (create_output_file(index.file_name, "zix", &handle) != 1) return;

  building = true;
  struct Restore {
    std::uint16_t deleted_on, filter_on;
    TableDef* current;
    WorkArea* area;
    ~Restore() {
      settings.deleted_on = deleted_on;
      area->filter_on = filter_on;
      settings.current_table = current;
      building = false;
    }
  } restore{settings.deleted_on, area.filter_on, settings.current_table, &area};
  set_order(table, 0);
  settings.deleted_on = 0;
  area.filter_on = 0;
  settings.current_table = &table;

  report = BuildReport{};
  Build b;
  b.d = &index;
  b.area = &area;
  b.type = index.key_type;
  b.kl = kl;
  b.es = static_cast<std::uint16_t>(kl + 8);
  b.capacity = page_capacity_for(b.es);
  b.unique = eff_unique;
  b.handle = handle;
  b.run_entry = kl + 4u;
  end_marker_key(b.type, kl, b.end_key);

  // Placeholder header page; the root offset is filled in at the end.
  IndexHeader h{0, 0, b.es, static_cast<std::uint16_t>(eff_unique ? 1 : 0), b.capacity};
  std::vector<std::uint8_t> hp(kIndexPageSize);
  encode_index_header_page(h, hp.data());
  gate_write_all(handle, hp.data(), kIndexPageSize, 294);

  FileSink sink(handle);
  TreeWriter writer(kl, b.capacity, sink);
  Emitter em(writer, b.type, kl, eff_unique);

  std::uint32_t records = area.header.record_count;
  std::size_t n = std::size_t(records) + 1;
  std::size_t avail = index_largest_free();
  avail = avail > kMemoryMargin * 2 ? avail - kMemoryMargin : avail / 2;
  if (memory_cap && avail > memory_cap) avail = memory_cap;
  std::size_t table_need = std::size_t(records) * area.header.record_length + alignof(SortItem) + 2 * n * sizeof(SortItem);
  // A small merge area beside the keys, should next_key hand more keys than
  // there are records.
  std::size_t key_need = n * (2 * sizeof(SortItem) + kl) + 64 * std::size_t(kl + 4);

  // DOS transfers and run files count bytes in 32 bits.
  constexpr std::size_t kMaxTransfer = 0x7FFFF000u;
  if (std::size_t(records) * area.header.record_length > kMaxTransfer) table_need = SIZE_MAX;
  if (avail > kMaxTransfer) avail = kMaxTransfer;

  BuildStrategy s = forced;
  if (s == BuildStrategy::kChoose) {
    if (single && table_need <= avail) s = BuildStrategy::kTableInMemory;
    else if (key_need <= avail) s = BuildStrategy::kKeysInMemory;
    else s = BuildStrategy::kSortedRuns;
  }
  // A forced strategy that cannot work here gives way to the next one.
  if (s == BuildStrategy::kTableInMemory && (!single || table_need > avail)) s = BuildStrategy::kKeysInMemory;
  report.strategy = s;

  bool done = false;
  if (s == BuildStrategy::kTableInMemory && forced == BuildStrategy::kChoose && area.cache_mode == 1 &&
      (!index.next_key || index.next_key == field_cursor)) {
    done = b.group_through_cache(records, em, avail);
    if (done) report.strategy = BuildStrategy::kKeysInMemory;
  }
  if (done) {
  } else if (s == BuildStrategy::kTableInMemory) {
    // Changed blocks of the table's cache must reach the file first: the
    // data area is read straight from it.
    flush_cache(table, 0);
    b.alloc(table_need);
    b.table_in_memory(records, em);
  } else {
    if (s == BuildStrategy::kSortedRuns || key_need > avail) {
      std::size_t per_item = 2 * sizeof(SortItem) + kl;
      std::size_t merge_reserve = std::max<std::size_t>(avail / 8, 64 * std::size_t(b.run_entry));
      std::size_t batch = avail > merge_reserve ? (avail - merge_reserve) / per_item : 0;
      if (batch < 64) batch = 64;
      bool forced_runs = forced == BuildStrategy::kSortedRuns;
      if (forced_runs && batch >= n && n > 3) batch = (n + 2) / 3;
      report.strategy = BuildStrategy::kSortedRuns;
      std::size_t block = batch * per_item + merge_reserve;
      // Equal keys held once may make all of them fit after all (not when
      // run files are asked for).
      std::size_t groups = forced_runs ? 0 : b.compact_groups(n, block);
      if (groups < 16) groups = 0;
      b.alloc(block);
      go_top(table);
      if (index.single_field == 1) field_cursor_start(area, index);
      if (groups) b.collect_compact(n, groups, batch, merge_reserve, em);
      else {
        b.t_collect = std::chrono::steady_clock::now();
        Build::Batch bt = b.standard_layout(batch, merge_reserve);
        Build::Pending none;
        b.standard_rest(bt, em, none);
      }
      if (report.groups && report.runs == 0) report.strategy = BuildStrategy::kKeysInMemory;
    } else {
      std::size_t reserve = 64 * std::size_t(b.run_entry);
      b.alloc(key_need);
      go_top(table);
      if (index.single_field == 1) field_cursor_start(area, index);
      b.collect_in_memory(n, reserve, em);
    }
  }
  writer.add(kEndRecord, b.end_key);
  h.root_offset = writer.finish();
  sink.flush();
  report.items = em.count() + 1;
  std::uint8_t first[kIndexHeaderBytes];
  encode_index_header_fields(h, first);
  // Raising: the header fields must not land at the end of the file.
  if (!gate_call_raising().seek(handle, 0, SeekFrom::start).ok()) {
    index_file_close(handle);
    return;
  }
  gate_write_all(handle, first, kIndexHeaderBytes, 294);
  index_file_close(handle);
}

void reindex(TableDef& table) {
  WorkArea& area = work_area_of(table);
  if (area.shared) {
    runtime_error(314);
    return;
  }
  if (area.index_count == 0) return;
  IndexDescriptor* descs[kMaxIndexes] = {};
  std::int16_t uniques[kMaxIndexes] = {};
  std::uint16_t count = area.index_count;
  std::int16_t order = static_cast<std::int16_t>(area.order);
  for (std::uint16_t i = 0; i < count && i < kMaxIndexes; ++i) {
    descs[i] = area.indexes[i]->descriptor;
    uniques[i] = static_cast<std::int16_t>(area.indexes[i]->header.unique == 1 ? 1 : 0);
  }
  close_indexes(table);
  // The files rebuilt are the table's own open indexes: asking whether to
  // overwrite them (SET SAFETY ON) could only leave an index that no longer
  // matches its table, after PACK above all.
  auto safety = settings.safety_on;
  settings.safety_on = 0;
  for (std::uint16_t i = 0; i < count && i < kMaxIndexes; ++i) index_on(uniques[i], *descs[i], table);
  settings.safety_on = safety;
  for (std::uint16_t i = 0; i < count && i < kMaxIndexes; ++i) set_index(*descs[i], table);
  set_order(table, order);
  go_top(table);
}

}  // namespace zam
