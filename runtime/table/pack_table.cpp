// PACK (see pack_table.hpp).
//
// Sequence, and what each name holds meanwhile:
//   1. flush the record and every changed cache block: the table file now
//      holds everything, and is only read from here on.
//   2. copy pass: kept records (and their memos) go into the temporary
//      files through large buffers; the old files are not written.  A
//      failing write removes both temporary files and stops (28 or the DOS
//      code); the old files are complete and stay open.
//   3. the temporary table gets its final record count, both temporary
//      files are closed, the old ones closed.
//   4. rename temporary memo file over the memo file, then the temporary
//      table over the table: the only moments of change.  (A failing first
//      rename reopens the old files before the error.)
//   5. reopen both, drop the cache of the old file's records, write the
//      header, rebuild the open indexes, position on the first record.
#include "runtime/table/pack_table.hpp"

#include <cstring>
#include <vector>

#include "runtime/core/settings.hpp"
#include "runtime/table/dbf_format.hpp"
#include "runtime/table/index_hooks.hpp"
#include "runtime/table/memo_dos.hpp"
#include "runtime/table/memo_file.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/pack_table_memos.hpp"
#include "runtime/table/record_buffer.hpp"
#include "runtime/table/table_header.hpp"
#include "runtime/table/table_open.hpp"
#include "runtime/table/work_area.hpp"

namespace zam {

namespace {

constexpr int kErrorShared = 314;
constexpr int kErrorPackWrite = 28;
constexpr std::uint32_t kCopyBytes = 256 * 1024;  // records read / written per call

// A temporary output file; the first failure is kept and nothing more is
// written after it.
struct PackSink {
    std::uint16_t handle = 0;
    int failure = 0;  // 0 fine, DOS code, or -1 short write
};

int sink_write(void* context, const void* bytes, std::uint32_t count) {
    auto& sink = *static_cast<PackSink*>(context);
    if (sink.failure != 0) return sink.failure;
    std::uint32_t written = 0;
    const int rc = memo_dos::write_plain(sink.handle, bytes, count, written);
    if (rc != 0) {
        sink.failure = rc;
    } else if (written != count) {
        sink.failure = -1;
    }
    return sink.failure;
}

// A memo field of the record: its offset and width.
struct MemoSlot {
    std::uint32_t offset;
    std::uint32_t width;
};

std::vector<MemoSlot> memo_slots(const WorkArea& area) {
    std::vector<MemoSlot> slots;
    std::uint32_t offset = 1;
    for (std::uint32_t at = 0; at + kDbfDescriptorSize <= area.descriptor_bytes;
         at += kDbfDescriptorSize) {
        const std::uint8_t* d = area.descriptors + at;
        if (d[0] == kDbfDescriptorEnd) break;
        const std::uint32_t width = d[16];
        if (d[11] == 'M' && offset + width <= area.header.record_length) {
            slots.push_back({offset, width});
        }
        offset += width;
    }
    return slots;
}

// The block number in a memo field: blanks, then digits (zeros may pad
// them); blanks only give 0.  Anything else past 32 bits cannot name a
// block of a memo file: 0xFFFFFFFF, which the copy then reports as damaged.
std::uint32_t parse_block(const char* field, std::uint32_t width) {
    std::uint32_t i = 0;
    while (i < width && field[i] == ' ') ++i;
    std::uint64_t n = 0;
    for (; i < width && field[i] >= '0' && field[i] <= '9'; ++i) {
        n = n * 10 + static_cast<std::uint64_t>(field[i] - '0');
        if (n > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    }
    return static_cast<std::uint32_t>(n);
}

void put_block(char* field, std::uint32_t width, std::uint32_t block) {
    char digits[16];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + block % 10);
        block /= 10;
    } while (block != 0);
    std::memset(field, ' ', width);
    for (int k = 0; k < n && static_cast<std::uint32_t>(k) < width; ++k) {
        field[width - 1 - k] = digits[k];
    }
}

// "x:$zzpack$.tmp" and "x:esber.bz2", x the drive of the table's path or the
// current drive.
void temporary_name(const char* path, const char* pattern, char* out) {
    const char drive = (path[0] != 0 && path[1] == ':') ? path[0] : memo_dos::current_drive_letter();
    std::strcpy(out, pattern);
    out[0] = drive;
}

struct PackRun {
    WorkArea* area = nullptr;
    char table_tmp[16] = {};
    char memo_tmp[16] = {};
    char memo_name[kPathSize + 8] = {};
    PackSink table_out;
    PackSink memo_out;
    bool have_memo = false;
    bool reopen_memo = false;  // the work area had (or needs) its memo file open
    std::uint32_t blocks[4] = {};   // arena blocks of the buffers
    unsigned block_count = 0;

    void* take(std::uint32_t bytes) {
        std::uint32_t block = 0;
        void* p = memo_dos::alloc_fixed(bytes, block);
        blocks[block_count++] = block;
        return p;
    }
    void release() {
        while (block_count > 0) memo_dos::free_block(blocks[--block_count]);
    }
    // Write failure: both temporary files go, the old files stay as they are.
    void abandon(int failure) {
        release();
        memo_dos::close_plain(table_out.handle);
        memo_dos::remove_plain(table_tmp);
        if (have_memo) {
            memo_dos::close_plain(memo_out.handle);
            memo_dos::remove_plain(memo_tmp);
        }
        memo_dos::raise_code(failure < 0 ? kErrorPackWrite : failure);
    }
    // Reopens the table (and memo file) under their names into the work area.
    void reopen() {
        area->handle = memo_dos::open(area->path, table_open_mode());
        if (reopen_memo) {
            area->memo_handle = memo_dos::open(memo_name, table_open_mode());
        }
    }
};

}  // namespace

void pack_table(TableDef& table) {
    WorkArea& area = work_area_of(table);
    if (area.shared != 0) {
        memo_dos::fail(kErrorShared);
        return;
    }
    flush_record(area);
    if (area.header.record_count == 0) {
        write_header_checked(area);
        return;
    }
    // Changed cache blocks reach the old file first: it is complete on disk
    // before the copy starts, and the copy reads it directly.
    flush_cache(area, 0);

    PackRun run;
    run.area = &area;
    temporary_name(area.path, "x:$zzpack$.tmp", run.table_tmp);
    temporary_name(area.path, "x:esber.bz2", run.memo_tmp);
    memo_file_name(area.path, run.memo_name, sizeof run.memo_name);

    const std::vector<MemoSlot> slots =
        (area.header.version & kDbfMemoBit) != 0 ? memo_slots(area) : std::vector<MemoSlot>{};
    if (!slots.empty() && area.memo_handle == 0) open_memo_file(area);
    run.have_memo = !slots.empty();
    run.reopen_memo = run.have_memo || area.memo_handle != 0;

    const std::uint32_t record_length = area.header.record_length;
    const std::uint32_t header_length = area.header.header_length;
    const std::uint32_t per_chunk = kCopyBytes / record_length > 0 ? kCopyBytes / record_length : 1;
    const std::uint32_t chunk_bytes = per_chunk * record_length;
    auto* in = static_cast<std::uint8_t*>(run.take(chunk_bytes));
    auto* out = static_cast<std::uint8_t*>(run.take(chunk_bytes));
    PackMemoCopy memos;
    if (run.have_memo) {
        memos.source = area.memo_handle;
        memos.capacity = settings.memo_capacity;
        memos.window_size = PackMemoCopy::window_bytes(memos.capacity);
        memos.window = static_cast<std::uint8_t*>(run.take(memos.window_size));
        memos.out_size = PackMemoCopy::out_bytes(memos.capacity);
        memos.out = static_cast<std::uint8_t*>(run.take(memos.out_size));
        memos.write = sink_write;
        memos.context = &run.memo_out;
    }

    run.table_out.handle = memo_dos::create(run.table_tmp);
    if (run.have_memo) {
        run.memo_out.handle = memo_dos::create(run.memo_tmp);
        std::uint8_t block0[kMemoBlockSize] = {};
        put_u32(block0, 1);
        sink_write(&run.memo_out, block0, sizeof block0);
        memos.start();
    }

    // Header and descriptors as they stand; the record count is set after
    // the copy.
    {
        std::uint8_t head[kDbfHeaderSize];
        encode_header(area.header, head);
        sink_write(&run.table_out, head, sizeof head);
        sink_write(&run.table_out, area.descriptors, area.descriptor_bytes);
        std::uint32_t written = kDbfHeaderSize + area.descriptor_bytes;
        if (written < header_length) {  // a header longer than its descriptors
            std::uint8_t zero[64] = {};
            while (written < header_length && run.table_out.failure == 0) {
                const std::uint32_t n = header_length - written < sizeof zero
                                            ? header_length - written
                                            : static_cast<std::uint32_t>(sizeof zero);
                sink_write(&run.table_out, zero, n);
                written += n;
            }
        }
    }

    // Copy pass, in natural order.
    const std::uint32_t count = area.header.record_count;
    std::uint32_t kept = 0;
    std::uint32_t waiting = 0;  // bytes in `out`
    std::uint32_t next = 1;
    memo_dos::seek(area.handle, header_length, 0);
    while (next <= count && run.table_out.failure == 0 && memos.failure == 0) {
        const std::uint32_t want = count - next + 1 < per_chunk ? count - next + 1 : per_chunk;
        const std::uint32_t bytes = want * record_length;
        std::uint32_t got = memo_dos::read(area.handle, in, bytes);
        if (got < bytes) std::memset(in + got, ' ', bytes - got);  // short file: blank records
        for (std::uint32_t r = 0; r < want; ++r) {
            const std::uint8_t* rec = in + std::size_t{r} * record_length;
            if (rec[0] == static_cast<std::uint8_t>(kRecordDeleted)) continue;
            if (waiting + record_length > chunk_bytes) {
                sink_write(&run.table_out, out, waiting);
                waiting = 0;
            }
            std::uint8_t* copy = out + waiting;
            std::memcpy(copy, rec, record_length);
            for (const MemoSlot& s : slots) {
                char* field = reinterpret_cast<char*>(copy) + s.offset;
                const std::uint32_t block = parse_block(field, s.width);
                if (block == 0) continue;
                const std::uint32_t moved = memos.copy(block);
                if (memos.failure != 0) break;
                put_block(field, s.width, moved);
            }
            waiting += record_length;
            ++kept;
        }
        next += want;
    }
    if (waiting > 0) sink_write(&run.table_out, out, waiting);
    if (run.have_memo) memos.flush();
    if (run.table_out.failure != 0 || memos.failure != 0 || run.memo_out.failure != 0) {
        run.abandon(run.table_out.failure != 0 ? run.table_out.failure
                    : memos.failure != 0      ? memos.failure
                                              : run.memo_out.failure);
        return;
    }
    run.release();

    // Both new files complete: the final count into the new table, block 0's
    // next free block into the new memo file.
    DbfHeader packed = area.header;
    packed.record_count = kept;
    {
        std::uint8_t head[kDbfSnapshotSize];
        encode_header_start(packed, head);
        memo_dos::seek(run.table_out.handle, 0, 0);
        sink_write(&run.table_out, head, sizeof head);
        if (run.have_memo) {
            std::uint8_t next_free[4];
            put_u32(next_free, memos.next_free());
            memo_dos::seek(run.memo_out.handle, 0, 0);
            sink_write(&run.memo_out, next_free, sizeof next_free);
        }
        if (run.table_out.failure != 0 || run.memo_out.failure != 0) {
            run.abandon(run.table_out.failure != 0 ? run.table_out.failure
                                                   : run.memo_out.failure);
            return;
        }
    }
    memo_dos::close(run.table_out.handle);
    if (run.have_memo) memo_dos::close(run.memo_out.handle);

    // The cache holds records of the old file; they are never written back.
    drop_cache(area);
    memo_dos::close_plain(area.handle);
    if (area.memo_handle != 0) memo_dos::close_plain(area.memo_handle);
    area.memo_handle = 0;

    if (run.have_memo) {
        const int rc = memo_dos::rename_replacing_plain(run.memo_tmp, run.memo_name);
        if (rc != 0) {
            run.reopen();
            memo_dos::raise_code(rc);
            return;
        }
    }
    {
        const int rc = memo_dos::rename_replacing_plain(run.table_tmp, area.path);
        if (rc != 0) {
            memo_dos::raise_code(rc);
            return;
        }
    }
    run.reopen();

    area.header.record_count = kept;
    area.recno = kept > 0 ? 1 : kNoRecord;
    area.bof = 0;
    write_header_checked(area);

    if (area.index_count != 0) {
        index_rebuild_hook(table);  // rebuilds, keeps the controlling index, goes top
    } else {
        go_top(table);
    }
}

}  // namespace zam
