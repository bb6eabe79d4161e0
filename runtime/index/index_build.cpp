// Index build.
//
// One build at a time (the field cursor and the build state are single):
//   index_on: checks the descriptor, creates the file (overwrite question),
//   natural order, deleted_on / filter_on off and the table current; then
//   collects, sorts, writes the tree; then restores what it changed.
//
// Memory: one fixed arena block for the whole build, sized from the largest
// free block (minus a margin that leaves the table's block cache and the
// page caches room to work), given back at the end.  Layout of the block:
//   table in memory   [records][items][radix scratch]
//   keys / runs       [items][radix scratch][keys][merge buffers]
// Items are SortItem (key prefix, record number, key index).  Keys in memory
// is the case in which the whole table fits into one batch; otherwise each
// full batch is sorted into a run file and the last batch stays in memory
// and takes part in the merge.  More runs than one merge takes (kMaxRuns)
// are merged in passes into bigger run files first.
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
constexpr std::size_t kSinkPages = 16;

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
  void write_run(const SortItem* items, std::size_t n, const KeyArea& ka, std::uint8_t* out, std::size_t out_bytes) {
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
    for (std::size_t i = 0; i < n; ++i) {
      std::uint8_t* e = out + used * run_entry;
      ix_put32(e, items[i].recno);
      std::memcpy(e + 4, ka.key(items[i]), kl);
      if (++used == per) {
        gate_write_all(h, out, static_cast<std::uint32_t>(used * run_entry), 294);
        used = 0;
      }
    }
    if (used) gate_write_all(h, out, static_cast<std::uint32_t>(used * run_entry), 294);
    r.file_size = static_cast<std::uint32_t>(n * run_entry);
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
      recno = r.items[r.item_next].recno;
      key = r.area->key(r.items[r.item_next]);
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

  // --- collecting ------------------------------------------------------------
  NextKey next() {
    if (d->next_key) return d->next_key(*d);
    if (d->single_field == 1) return field_cursor(*d);
    return compiled_next_key(*d);
  }

  // Keys in memory and sorted runs.
  void collect_and_merge(std::size_t n_expected, std::size_t batch, Emitter& em, std::size_t merge_reserve) {
    // Layout: items, scratch, keys, merge buffers.
    std::size_t items_bytes = batch * sizeof(SortItem);
    auto* items = reinterpret_cast<SortItem*>(mem);
    auto* scratch = reinterpret_cast<SortItem*>(mem + items_bytes);
    std::uint8_t* keys = mem + 2 * items_bytes;
    std::uint8_t* merge_mem = keys + batch * kl;
    KeyArea ka{keys, kl, kl, type};
    (void)n_expected;
    std::size_t count = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (;;) {
      NextKey k = next();
      if (k.end) break;
      if (count == batch) {
        auto ts = std::chrono::steady_clock::now();
        sort_items(items, count, ka, scratch);
        report.sort_ms += ms_between(ts, std::chrono::steady_clock::now());
        // The items area serves as the run's write buffer after the keys
        // are copied out: write from the merge area instead.
        write_run(items, count, ka, merge_mem, merge_reserve);
        count = 0;
      }
      std::uint8_t* dst = keys + count * kl;
      std::uint16_t len = k.length < kl ? k.length : kl;
      std::memcpy(dst, k.key, len);
      if (len < kl) std::memset(dst + len, 0, kl - len);
      items[count] = {key_prefix(type, dst, kl), k.recno, static_cast<std::uint32_t>(count)};
      ++count;
    }
    auto t1 = std::chrono::steady_clock::now();
    report.collect_ms = ms_between(t0, t1) - report.sort_ms;
    sort_items(items, count, ka, scratch);
    report.sort_ms += ms_between(t1, std::chrono::steady_clock::now());
    if (runs.empty()) {
      for (std::size_t i = 0; i < count; ++i) em.add(items[i].recno, ka.key(items[i]));
      return;
    }
    if (runs.size() + 1 > kMaxRuns) {
      write_run(items, count, ka, merge_mem, merge_reserve);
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
    mr.area = &ka;
    runs.push_back(mr);
    std::vector<std::size_t> src;
    for (std::size_t i = 0; i < runs.size(); ++i) src.push_back(i);
    share_buffers(src, merge_mem, merge_reserve);
    merge(src, [&](std::uint32_t r, const std::uint8_t* key) { em.add(r, key); });
  }

  // Table in memory: the data area in one transfer, keys sorted in place.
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
    for (std::uint32_t i = 0; i < records; ++i)
      items[i] = {key_prefix(type, ka.base + std::size_t(i) * reclen, kl), i + 1, i};
    auto t1 = std::chrono::steady_clock::now();
    report.collect_ms = ms_between(t0, t1);
    sort_items(items, records, ka, scratch);
    report.sort_ms = ms_between(t1, std::chrono::steady_clock::now());
    for (std::uint32_t i = 0; i < records; ++i) em.add(items[i].recno, ka.key(items[i]));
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
  std::size_t key_need = n * (2 * sizeof(SortItem) + kl);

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

  if (s == BuildStrategy::kTableInMemory) {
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
      if (forced == BuildStrategy::kSortedRuns && batch >= n && n > 3) batch = (n + 2) / 3;
      report.strategy = BuildStrategy::kSortedRuns;
      b.alloc(batch * per_item + merge_reserve);
      go_top(table);
      if (index.single_field == 1) field_cursor_start(area, index);
      b.collect_and_merge(n, batch, em, merge_reserve);
    } else {
      b.alloc(key_need);
      go_top(table);
      if (index.single_field == 1) field_cursor_start(area, index);
      b.collect_and_merge(n, n, em, 0);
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
