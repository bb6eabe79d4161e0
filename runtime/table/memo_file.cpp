// The memo file: its name, opening it at USE, block 0 (see memo_file.hpp).
#include "runtime/table/memo_file.hpp"

#include <cstring>

#include "runtime/table/memo_buffer.hpp"
#include "runtime/table/memo_dos.hpp"
#include "runtime/table/table_hooks.hpp"
#include "runtime/table/table_open.hpp"

namespace zam {

namespace {

constexpr int kErrorShortWrite = 294;

// The table's memo buffers are freed when it closes; texts not closed with
// memo_close are dropped (the record has been written back by then).
void free_memo_buffers(WorkArea& area) {
    if (area.table == nullptr) return;
    for (FieldBinding* f : area.table->fields) {
        if (f->type == 'M') memo_free(static_cast<MemoField&>(*f));
    }
}

}  // namespace

void memo_file_name(const char* table_path, char* out, std::size_t out_size) {
    if (out_size == 0) return;
    // The extension is looked for in the last path component only, so a dot
    // in a directory name ("../data/ADR.DBF") does not cut the name.
    std::size_t start = 0;
    const std::size_t len = std::strlen(table_path);
    for (std::size_t i = 0; i < len; ++i) {
        const char c = table_path[i];
        if (c == '\\' || c == '/' || (c == ':' && i == 1)) start = i + 1;
    }
    std::size_t stem = len;
    const char* dot = std::strchr(table_path + start, '.');
    if (dot != nullptr) stem = static_cast<std::size_t>(dot - table_path);
    // On DOS the case of "dbt" meant nothing; on Linux other programs look
    // for the memo file in the case of the table's extension (ADR.DBF beside
    // ADR.DBT, ADR.dbf beside ADR.dbt; a name without one gets ".dbf").
    bool lower = false, upper = false;
    for (std::size_t i = stem; i < len; ++i) {
        const char c = table_path[i];
        if (c >= 'a' && c <= 'z') lower = true;
        if (c >= 'A' && c <= 'Z') upper = true;
    }
    const char* ext = upper && !lower ? ".DBT" : ".dbt";
    std::size_t n = 0;
    for (std::size_t i = 0; i < stem && n + 1 < out_size; ++i) out[n++] = table_path[i];
    for (const char* e = ext; *e != 0 && n + 1 < out_size; ++e) out[n++] = *e;
    out[n] = 0;
}

void open_memo_file(WorkArea& area) {
    if (area.memo_handle != 0) return;
    char name[kPathSize + 8];
    memo_file_name(area.path, name, sizeof name);
    area.memo_handle = memo_dos::open(name, table_open_mode());
}

void memo_write_next_free(std::uint16_t handle, std::uint32_t next_free) {
    std::uint8_t bytes[4];
    put_u32(bytes, next_free);
    memo_dos::seek(handle, 0, 0);
    if (memo_dos::write(handle, bytes, sizeof bytes) != sizeof bytes) {
        memo_dos::fail(kErrorShortWrite);
    }
}

std::uint64_t memo_file_size(std::uint16_t handle) { return memo_dos::seek(handle, 0, 2); }

// ---- write-behind (see memo_file.hpp) ----

namespace {

// One memo file's new memos not yet in the file.  The waiting bytes are the
// last `waiting` bytes before block `end_block`: they always end the file.
struct WriteBehind {
    std::uint16_t handle = 0;     // 0: slot free
    std::uint32_t segment = 0;    // arena block of `bytes`
    std::uint8_t* bytes = nullptr;
    std::uint32_t waiting = 0;    // bytes waiting (whole blocks)
    std::uint64_t end_block = 0;  // block of the next new memo
    bool next_free_due = false;   // block 0 does not yet hold end_block
    std::uint64_t waiting_start() const {
        return end_block * kMemoBlockSize - waiting;
    }
};

// A few files at once are plenty (one per open table with memos); a file
// finding no free slot has its memos written at once, as in shared use.
constexpr unsigned kWriteBehindSlots = 16;
WriteBehind write_behind[kWriteBehindSlots];
unsigned write_behind_used = 0;  // slots in use: most calls find none at once

// The buffer only forms while the arena has this many times its size free,
// so it never crowds out the memory that other blocks need.
constexpr std::uint32_t kWriteBehindRoomFactor = 4;

WriteBehind* find_write_behind(std::uint16_t handle) {
    if (write_behind_used == 0 || handle == 0) return nullptr;
    for (WriteBehind& w : write_behind)
        if (w.handle == handle) return &w;
    return nullptr;
}

WriteBehind* make_write_behind(std::uint16_t handle) {
    WriteBehind* slot = nullptr;
    for (WriteBehind& w : write_behind) {
        if (w.handle == 0) {
            slot = &w;
            break;
        }
    }
    if (slot == nullptr ||
        memo_dos::largest_free_bytes() / kWriteBehindRoomFactor < kMemoWriteBehindBytes)
        return nullptr;
    // A new place after the last whole block: files written by other
    // programs end inside their last memo's block.  Block 0 is the file's own.
    std::uint64_t end = memo_round_up(memo_file_size(handle)) / kMemoBlockSize;
    if (end == 0) end = 1;
    std::uint32_t segment = 0;
    void* data = memo_dos::alloc_fixed(kMemoWriteBehindBytes, segment);
    if (data == nullptr) return nullptr;
    slot->handle = handle;
    slot->segment = segment;
    slot->bytes = static_cast<std::uint8_t*>(data);
    slot->waiting = 0;
    slot->end_block = end;
    slot->next_free_due = false;
    ++write_behind_used;
    return slot;
}

int write_all_plain(std::uint16_t handle, std::uint64_t offset, const std::uint8_t* bytes,
                    std::uint32_t count) {
    memo_dos::seek(handle, offset, 0);
    std::uint32_t written = 0;
    const int rc = memo_dos::write_plain(handle, bytes, count, written);
    if (rc != 0) return rc;
    return written == count ? 0 : -1;
}

int write_out(WriteBehind& w) {
    if (w.waiting > 0) {
        const int rc = write_all_plain(w.handle, w.waiting_start(), w.bytes, w.waiting);
        if (rc != 0) return rc;
        w.waiting = 0;
    }
    if (w.next_free_due) {
        std::uint8_t next_free[4];
        put_u32(next_free, static_cast<std::uint32_t>(w.end_block));
        const int rc = write_all_plain(w.handle, 0, next_free, sizeof next_free);
        if (rc != 0) return rc;
        w.next_free_due = false;
    }
    return 0;
}

// Raises the failure of a write-out (0 < rc: its DOS code; -1: short).
void raise_write_failure(int rc) {
    if (rc < 0) {
        memo_dos::fail(kErrorShortWrite);
    } else {
        memo_dos::raise_code(rc);
    }
}

bool write_out_raising(WriteBehind& w) {
    const int rc = write_out(w);
    if (rc == 0) return true;
    raise_write_failure(rc);
    // Back here only while a report runs (or the gate does not raise): the
    // waiting memos are given up, so that closing can go on.
    w.waiting = 0;
    w.next_free_due = false;
    return false;
}

}  // namespace

MemoAppend memo_append_behind(std::uint16_t handle, const std::uint8_t* bytes, std::uint32_t count,
                              std::uint32_t& block) {
    WriteBehind* w = find_write_behind(handle);
    if (w == nullptr) w = make_write_behind(handle);
    if (w == nullptr) return MemoAppend::not_buffered;
    if (w->waiting + std::uint64_t{count} > kMemoWriteBehindBytes && w->waiting > 0) {
        if (!write_out_raising(*w)) return MemoAppend::failed;
    }
    if (count > kMemoWriteBehindBytes) {
        // Longer than the whole buffer (a large memo_capacity): nothing waits
        // now, so it goes straight to the end of the file.
        const int rc = write_all_plain(handle, w->end_block * kMemoBlockSize, bytes, count);
        if (rc != 0) {
            raise_write_failure(rc);
            return MemoAppend::failed;
        }
    } else {
        std::memcpy(w->bytes + w->waiting, bytes, count);
        w->waiting += count;
    }
    block = static_cast<std::uint32_t>(w->end_block);
    w->end_block += count / kMemoBlockSize;
    w->next_free_due = true;
    return MemoAppend::placed;
}

void memo_write_out(std::uint16_t handle) {
    WriteBehind* w = find_write_behind(handle);
    if (w != nullptr) write_out_raising(*w);
}

void memo_write_out_reaching(std::uint16_t handle, std::uint64_t offset, std::uint64_t count) {
    WriteBehind* w = find_write_behind(handle);
    if (w == nullptr || w->waiting == 0) return;
    if (offset + count > w->waiting_start()) write_out_raising(*w);
}

void memo_write_out_for_block(std::uint16_t handle, std::uint32_t block) {
    if (block == 0) return;
    WriteBehind* w = find_write_behind(handle);
    if (w == nullptr || w->waiting == 0) return;
    if (std::uint64_t{block} * kMemoBlockSize >= w->waiting_start()) write_out_raising(*w);
}

int memo_write_out_plain(std::uint16_t handle) {
    WriteBehind* w = find_write_behind(handle);
    return w != nullptr ? write_out(*w) : 0;
}

void memo_file_flush(WorkArea& area) {
    if (area.memo_handle != 0) memo_write_out(area.memo_handle);
}

void memo_handle_opened(std::uint16_t handle) {
    WriteBehind* w = find_write_behind(handle);
    if (w == nullptr) return;
    *w = WriteBehind{};
    --write_behind_used;
}

void memo_forget(std::uint16_t handle) {
    WriteBehind* w = find_write_behind(handle);
    if (w == nullptr) return;
    const std::uint32_t segment = w->segment;
    *w = WriteBehind{};
    --write_behind_used;
    memo_dos::free_block(segment);
}

void install_memo_hooks() {
    memo_open_hook = open_memo_file;
    memo_close_hook = free_memo_buffers;
}

void memo_init() { install_memo_hooks(); }

}  // namespace zam
