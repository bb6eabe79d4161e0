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

void install_memo_hooks() {
    memo_open_hook = open_memo_file;
    memo_close_hook = free_memo_buffers;
}

void memo_init() { install_memo_hooks(); }

}  // namespace zam
