// Memo text buffers: allocation, loading and saving (see memo_buffer.hpp).
#include "runtime/table/memo_buffer.hpp"

#include <chrono>
#include <cstring>
#include <thread>

#include "runtime/core/gate.hpp"

#include "runtime/core/settings.hpp"
#include "runtime/table/field_transfer.hpp"
#include "runtime/table/memo_dos.hpp"
#include "runtime/table/memo_file.hpp"
#include "runtime/table/record_update.hpp"
#include "runtime/table/work_area.hpp"

namespace zam {

namespace {

constexpr int kErrorMemoTooLong = 266;
constexpr int kErrorMemoFull = 268;
constexpr int kErrorShortWrite = 294;
constexpr int kErrorInvalidHandle = 6;  // DOS: the buffer has no memo file
constexpr std::uint32_t kLoadChunk = 1024;

// Room of the text area: the capacity, one byte for the 1Ah that saving a
// full line-form text appends, one for a second 1Ah, and the padding to the
// block boundary.
std::uint32_t text_area_size(std::uint32_t capacity) {
    return static_cast<std::uint32_t>(memo_round_up(std::uint64_t{capacity} + 2));
}

// Line form in one pass: 0Ah dropped, 0Dh and 8Dh end lines, the first 1Ah
// ends the text.  Returns the new length (the last NUL included).
std::uint32_t to_line_form(std::uint8_t* text, std::uint32_t length) {
    std::uint32_t out = 0;
    for (std::uint32_t i = 0; i < length; ++i) {
        const std::uint8_t b = text[i];
        if (b == 0x0A) continue;
        if (b == kMemoEnd) {
            text[out++] = 0;
            return out;
        }
        text[out++] = (b == 0x0D || b == kMemoSoftReturn) ? 0 : b;
    }
    return out;
}

// Back to file form: NULs become 0Dh, a final 0Dh that does not follow 0Dh
// or 0Ah becomes a blank (the editor's trailing line end is not stored),
// then the 1Ah.  Returns the new length (the 1Ah included).
std::uint32_t to_file_form(std::uint8_t* text, std::uint32_t length) {
    for (std::uint32_t i = 0; i < length; ++i) {
        if (text[i] == 0) text[i] = 0x0D;
    }
    if (length > 0 && text[length - 1] == 0x0D &&
        (length < 2 || (text[length - 2] != 0x0D && text[length - 2] != 0x0A))) {
        text[length - 1] = ' ';
    }
    text[length] = kMemoEnd;
    return length + 1;
}

// Shared memo files: the end of the file is found and the new memo written
// under a lock of one byte far beyond any data (the offset of the tables'
// lock region, in the memo file), or two programs appending memos at the
// same moment would both place theirs at the same end block and one memo
// would be lost.  The holder keeps it only for one seek and two writes, so
// a refusal is waited out; a lock that never comes (a holder stuck for ten
// seconds) is runtime error 33, lock violation.  The lock goes with the
// handle, so a program killed while holding it blocks no one.
constexpr std::uint32_t kMemoEndLock = 1000000000u;
constexpr int kMemoEndLockTries = 10000;  // 1 ms apart
constexpr int kErrorLockViolation = 33;

class MemoEndLock {
public:
    MemoEndLock(std::uint16_t handle, bool shared) : handle_(handle) {
        if (!shared) return;
        for (int tries = 0; tries < kMemoEndLockTries; ++tries) {
            const DosStatus st = gate_call().lock_region(handle_, kMemoEndLock, 1);
            if (st.error == 0) {
                held_ = true;
                return;
            }
            if (st.error != kErrorLockViolation) return;  // no locking here: go on unlocked
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        failed_ = true;
        memo_dos::fail(kErrorLockViolation);  // returns only while a report runs
    }
    ~MemoEndLock() {
        if (held_) gate_call().unlock_region(handle_, kMemoEndLock, 1);
    }
    MemoEndLock(const MemoEndLock&) = delete;
    MemoEndLock& operator=(const MemoEndLock&) = delete;
    bool failed() const { return failed_; }

private:
    std::uint16_t handle_;
    bool held_ = false;
    bool failed_ = false;
};

bool table_is_shared(const MemoField& field) {
    return field.table != nullptr && field.table->work_area != nullptr &&
           field.table->work_area->shared == 1;
}

// The buffer's memo file is that of the field's table, open for exclusive
// use: no one else reads it, so new memos may wait (memo_append_behind).
bool memo_file_held(const MemoField& field, const MemoBuffer& buffer) {
    return field.table != nullptr && field.table->work_area != nullptr &&
           field.table->work_area->shared == 0 &&
           field.table->work_area->memo_handle == buffer.file_handle;
}

// The record gets the new block number only once the memo is placed: a
// write that fails (a full disk) leaves the record with its old memo, not
// with a block holding a torn text.
void store_new_block(MemoField& field, std::uint32_t block) {
    field.value.block = block;
    before_change(*field.table);
    store_field(field);
}

}  // namespace

void memo_allocate(MemoField& field, int take_handle) {
    MemoValue& value = field.value;
    if (value.buffer == nullptr) {
        const std::uint32_t capacity = settings.memo_capacity;
        std::uint32_t block = 0;
        void* raw = memo_dos::alloc_fixed(
            static_cast<std::uint32_t>(sizeof(MemoBuffer)) + text_area_size(capacity), block);
        if (raw == nullptr) return;
        auto* buffer = new (raw) MemoBuffer{};
        buffer->buffer_block = block;
        buffer->capacity = capacity;
        buffer->field = &field;
        buffer->text = static_cast<std::uint8_t*>(raw) + sizeof(MemoBuffer);
        value.buffer = buffer;
    }
    if (take_handle == 1) {
        WorkArea& area = work_area_of(field.table);
        // A table opened without the memo module's seam (or whose version
        // byte does not announce its memo field) gets its memo file here, at
        // first use: a memo never goes through handle 0, standard input.
        if (area.memo_handle == 0) open_memo_file(area);
        value.buffer->file_handle = area.memo_handle;
    }
}

void memo_free(MemoField& field) {
    MemoBuffer* buffer = field.value.buffer;
    if (buffer == nullptr) return;
    field.value.buffer = nullptr;
    const std::uint32_t block = buffer->buffer_block;
    buffer->~MemoBuffer();
    memo_dos::free_block(block);
}

void memo_load(MemoBuffer& buffer, std::uint32_t block, int line_form_flag) {
    buffer.modified = 0;
    buffer.open = 0;
    buffer.position = 0;
    buffer.line_form = 0;
    buffer.block = block;
    if (block == 0) {
        buffer.text[0] = kMemoEnd;
        buffer.length = 1;
        buffer.loaded_length = 0;
    } else {
        if (buffer.file_handle == 0) {
            memo_dos::fail(kErrorInvalidHandle);
            return;
        }
        const std::uint64_t offset = std::uint64_t{block} * kMemoBlockSize;
        // New memos still waiting for the file go out first if this read
        // can reach them.
        memo_write_out_reaching(buffer.file_handle, offset, buffer.capacity);
        memo_dos::seek(buffer.file_handle, offset, 0);
        std::uint32_t length = 0;
        for (;;) {
            std::uint32_t chunk = buffer.capacity - length;
            if (chunk > kLoadChunk) chunk = kLoadChunk;
            if (chunk == 0) {  // capacity used up before the end mark
                memo_dos::fail(kErrorMemoTooLong);
                return;
            }
            const std::uint32_t got =
                memo_dos::read(buffer.file_handle, buffer.text + length, chunk);
            if (got == 0) {  // the file ends before the end mark
                memo_dos::fail(kErrorMemoTooLong);
                return;
            }
            const void* end = std::memchr(buffer.text + length, kMemoEnd, got);
            if (end != nullptr) {
                length = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(end) -
                                                    buffer.text) + 1;
                break;
            }
            length += got;
        }
        buffer.length = length;
        buffer.loaded_length = length;
    }
    if (line_form_flag == 1) {
        buffer.length = to_line_form(buffer.text, buffer.length);
        buffer.line_form = 1;
    }
}

std::uint32_t memo_save(MemoField& field) {
    MemoBuffer* buffer = field.value.buffer;
    if (buffer == nullptr) return field.value.block;
    if (buffer->modified != 1) return buffer->block;

    if (buffer->file_handle == 0) {
        memo_dos::fail(kErrorInvalidHandle);
        return buffer->block;
    }
    if (buffer->length > buffer->capacity) {  // set beyond the text by a caller
        memo_dos::fail(kErrorMemoFull);
        return buffer->block;
    }
    if (buffer->length == 0) {
        buffer->text[0] = kMemoEnd;
        buffer->length = 1;
    } else if (buffer->line_form == 1) {
        buffer->length = to_file_form(buffer->text, buffer->length);
    }
    buffer->line_form = 0;

    const std::uint32_t length = buffer->length;
    // Bytes after the 1Ah up to the block boundary are 1Ah as well, and
    // there is room for at least one: readers that end a memo only at 1Ah
    // 1Ah stop right after ours instead of reading on into the next memo.
    auto bytes = static_cast<std::uint32_t>(memo_round_up(std::uint64_t{length} + 1));
    bool at_end = false;
    std::uint32_t block = buffer->block;
    const bool moves = block == 0 || buffer->loaded_length < length;
    if (moves && memo_file_held(field, *buffer)) {
        std::memset(buffer->text + length, kMemoEnd, bytes - length);
        std::uint32_t placed = 0;
        const MemoAppend r = memo_append_behind(buffer->file_handle, buffer->text, bytes, placed);
        if (r == MemoAppend::failed) return block;
        if (r == MemoAppend::placed) {
            store_new_block(field, placed);
            buffer->block = placed;
            buffer->modified = 0;
            buffer->loaded_length = length;
            return placed;
        }
    }
    MemoEndLock end_lock(buffer->file_handle, moves && table_is_shared(field));
    if (end_lock.failed()) return block;
    if (moves) {
        // A new place after the last whole block: files written by other
        // programs end inside their last memo's block.
        const std::uint64_t size = memo_file_size(buffer->file_handle);
        std::uint64_t next = memo_round_up(size) / kMemoBlockSize;
        if (next == 0) next = 1;  // block 0 is the file's own
        block = static_cast<std::uint32_t>(next);
        at_end = true;
    } else if (bytes > memo_round_up(buffer->loaded_length)) {
        // In place over a memo that filled its last block to the end: no
        // room for the second 1Ah there.
        bytes = static_cast<std::uint32_t>(memo_round_up(length));
    }
    std::memset(buffer->text + length, kMemoEnd, bytes - length);
    const std::uint64_t offset = std::uint64_t{block} * kMemoBlockSize;
    // In place over new memos still waiting: they reach the file first.
    if (!at_end) memo_write_out_reaching(buffer->file_handle, offset, bytes);
    memo_dos::seek(buffer->file_handle, offset, 0);
    if (memo_dos::write(buffer->file_handle, buffer->text, bytes) != bytes) {
        memo_dos::fail(kErrorShortWrite);
        return block;
    }
    if (at_end) {
        store_new_block(field, block);
        memo_write_next_free(buffer->file_handle, block + bytes / kMemoBlockSize);
    }

    buffer->block = block;
    buffer->modified = 0;
    buffer->loaded_length = length;
    return block;
}

}  // namespace zam
