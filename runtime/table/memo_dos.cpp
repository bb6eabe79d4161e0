// The DOS and arena calls of the memo, CREATE and PACK modules (see
// memo_dos.hpp), over the core's gate, runtime errors and arena.
#include "runtime/table/memo_dos.hpp"

#include "runtime/core/arena.hpp"
#include "runtime/core/gate.hpp"
#include "runtime/core/runtime_error.hpp"
#include "runtime/table/memo_file.hpp"

namespace zam::memo_dos {

std::uint16_t open(const char* name, std::uint8_t mode) {
    const std::uint16_t handle = gate_call_raising().open(name, mode).value;
    memo_handle_opened(handle);
    return handle;
}

std::uint16_t create(const char* name) {
    const std::uint16_t handle = gate_call_raising().create(name, 0).value;
    memo_handle_opened(handle);
    return handle;
}

std::uint32_t read(std::uint16_t handle, void* buffer, std::uint32_t count) {
    return gate_call_raising().read(handle, buffer, count).value;
}

std::uint32_t write(std::uint16_t handle, const void* buffer, std::uint32_t count) {
    return gate_call_raising().write(handle, buffer, count).value;
}

std::uint64_t seek(std::uint16_t handle, std::uint64_t offset, int whence) {
    return gate_call_raising()
        .seek(handle, static_cast<std::int64_t>(offset), static_cast<SeekFrom>(whence))
        .value;
}

// A memo file's waiting new memos (memo_file.hpp) go out before its handle
// is closed; other handles have none.
void close(std::uint16_t handle) {
    memo_write_out(handle);
    memo_forget(handle);
    gate_call_raising().close(handle);
}

int close_plain(std::uint16_t handle) {
    memo_write_out(handle);
    memo_forget(handle);
    return gate_call().close(handle).error;
}

int remove_plain(const char* name) { return gate_call().delete_file(name).error; }

int rename_replacing_plain(const char* from, const char* to) {
    return gate_call().rename_replacing(from, to).error;
}

int write_plain(std::uint16_t handle, const void* buffer, std::uint32_t count,
                std::uint32_t& written) {
    const auto r = gate_call().write(handle, buffer, count);
    written = r.ok() ? r.value : 0;
    return r.error;
}

void raise_code(int code) { gate_raise_code(static_cast<std::uint16_t>(code)); }

void fail(int number) { runtime_error(static_cast<std::uint16_t>(number)); }

void today(std::uint16_t& year, std::uint8_t& month, std::uint8_t& day) {
    const DosDate d = gate_call().get_date();
    year = d.year;
    month = d.month;
    day = d.day;
}

char current_drive_letter() { return static_cast<char>('A' + gate_call().current_drive()); }

void* alloc_fixed(std::uint32_t bytes, std::uint32_t& block) {
    const ArenaGrant g = zam::alloc_fixed(paragraphs_for(bytes));
    block = g.segment;
    return g.data;
}

void free_block(std::uint32_t block) {
    if (block != 0) mem_free(block);
}

std::uint64_t largest_free_bytes() { return std::uint64_t{zam::largest_free()} * paragraph_bytes; }

std::uint8_t* work_buffer() { return zam::work_buffer(); }

}  // namespace zam::memo_dos
