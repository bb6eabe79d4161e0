// USE, USE IN area, CLOSE and the flushing variant of close.
#include "runtime/table/table_open.hpp"

#include <time.h>

#include <cstring>
#include <new>

#include "runtime/core/close_registry.hpp"
#include "runtime/core/gate.hpp"
#include "runtime/core/runtime_error.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/table/field_transfer.hpp"
#include "runtime/table/index_hooks.hpp"
#include "runtime/table/memo_file.hpp"
#include "runtime/table/record_buffer.hpp"
#include "runtime/table/table_header.hpp"
#include "runtime/table/table_hooks.hpp"
#include "runtime/table/table_io.hpp"
#include "runtime/table/table_lock.hpp"

namespace zam {

namespace {

constexpr std::uint8_t kModeExclusive = 0x92;  // read/write, deny read-write, not inherited
constexpr std::uint8_t kModeShared = 0xC2;     // read/write, deny none, not inherited
constexpr std::uint8_t kModeOldDos = 0x02;     // DOS 2: access bits only

// Ends a failed USE before the work area is registered: the file is closed
// and the memory given back, then the error is raised.
void refuse(std::uint16_t handle, WorkArea* area, std::uint16_t error) {
    if (area != nullptr) {
        free_record_buffer(*area);
        table_mem::free(area->area_block);
    }
    table_io::close_file(handle);
    runtime_error(error);
}

// Checks the descriptor array: a 0Dh at the start of a descriptor slot ends
// it, every descriptor before it is whole, and the widths add up to the
// record length.  Anything else means a damaged header (257).
bool descriptors_fit(const WorkArea& a) {
    const std::uint32_t n = a.descriptor_bytes;
    std::uint32_t sum = 1;
    for (std::uint32_t at = 0; at < n; at += kDbfDescriptorSize) {
        if (a.descriptors[at] == kDbfDescriptorEnd) return sum == a.header.record_length;
        if (at + kDbfDescriptorSize > n) return false;
        sum += a.descriptors[at + 16];
    }
    return false;
}

}  // namespace

std::uint8_t table_open_mode() {
    const unsigned major = settings.dos_version >> 8;
    if (settings.dos_version != 0 && major < 3) return kModeOldDos;
    return settings.exclusive_on == 1 ? kModeExclusive : kModeShared;
}

void set_table_name(TableDef& table, const char* name) {
    std::size_t n = std::strlen(name);
    if (n > 80) n = 80;
    std::memmove(table.file_name, name, n);
    table.file_name[n] = 0;
}

int use_table(TableDef& table) {
    check_not_registered(&table);
    if (table.work_area != nullptr) {
        runtime_error(289);
        return 0;
    }
    const std::uint8_t mode = table_open_mode();
    settings.lock_error = 0;

    char path[kPathSize];
    std::strcpy(path, table.file_name);
    std::uint16_t handle = 0;
    std::uint16_t code = table_io::open_file(path, mode, handle);
    auto refusal = [](std::uint16_t c) {
        return c == dos_error::access_denied || c == dos_error::sharing_violation;
    };
    if (code != 0) {
        const std::uint16_t first = code;
        std::strcat(path, ".dbf");
        code = table_io::open_file(path, mode, handle);
        // The file under the name as given exists but is refused (another
        // program holds it): that is the answer, not the "not found" of the
        // name with ".dbf" added after it.
        if (code != 0 && !refusal(code) && refusal(first)) code = first;
    }
    if (code != 0) {
        if (refusal(code)) {
            settings.lock_error = code;
            return 0;
        }
        runtime_error(302);
        return 0;
    }

    std::uint8_t raw[kDbfHeaderSize];
    if (table_io::read_at(handle, 0, raw, kDbfHeaderSize) < kDbfHeaderSize) {
        refuse(handle, nullptr, 256);
        return 0;
    }
    DbfHeader header;
    decode_header(raw, header);
    // Nothing is allocated on the header's word: its lengths must make sense
    // for the file first.
    const std::uint64_t size = table_io::file_size(handle);
    if ((header.version != kDbfVersion && header.version != kDbfVersionMemo) ||
        header.header_length < kDbfHeaderSize + 1 || header.header_length > size ||
        header.record_length == 0) {
        refuse(handle, nullptr, 257);
        return 0;
    }

    const std::uint16_t descriptor_bytes = static_cast<std::uint16_t>(header.header_length - kDbfHeaderSize);
    const table_mem::Block block = table_mem::alloc_fixed(sizeof(WorkArea) + descriptor_bytes);
    WorkArea* area = new (table_mem::address(block)) WorkArea{};
    WorkArea& a = *area;
    a.header = header;
    a.handle = handle;
    a.area_block = block;
    a.recno = header.record_count == 0 ? kNoRecord : 1;
    a.shared = settings.exclusive_on == 1 ? 0 : 1;
    std::strcpy(a.path, path);
    std::memcpy(a.header_snapshot, raw, kDbfSnapshotSize);
    a.descriptor_bytes = descriptor_bytes;
    a.descriptors = reinterpret_cast<std::uint8_t*>(area + 1);

    if (table_io::read_at(handle, kDbfHeaderSize, a.descriptors, descriptor_bytes) < descriptor_bytes ||
        !descriptors_fit(a)) {
        refuse(handle, area, 257);
        return 0;
    }
    const std::uint32_t block_bytes = std::uint32_t{settings.cache_paragraphs} * 16;
    if (block_bytes < 6 || (block_bytes - 6) / header.record_length == 0) {
        refuse(handle, area, 276);
        return 0;
    }
    use_block_cache(a);

    settings.current_table = &table;
    a.table = &table;
    table.work_area = &a;
    // Registered before binding and the memo file, so that an error there
    // still closes the table at program end.
    const int slot = register_close(close_table_entry, &table, CloseKind::table);
    a.exit_slot = static_cast<std::uint16_t>(slot < 0 ? 0xFFFF : slot);

    bind_fields(table, a);
    if (a.shared == 1) use_single_buffer(a);
    if (a.header.version & kDbfMemoBit) memo_open_hook(a);
    return 0;
}

int use_in_area(TableDef& table) {
    const std::uint16_t area = settings.current_area;
    if (area < 1 || area > 10) return use_table(table);
    TableDef*& slot = settings.area_slots[area - 1];
    if (slot != nullptr) {
        TableDef* old = slot;
        slot = nullptr;
        if (old->work_area != nullptr) close_table(*old);
    }
    use_table(table);
    if (table.work_area != nullptr) settings.area_slots[area - 1] = &table;
    return 0;
}

// The header lock for close: in exclusive use at once; in shared use tried
// for about two seconds (an append holds it for microseconds), false when
// another program keeps it all that time.
static bool lock_header_waiting(WorkArea& a) {
    if (a.shared != 1) {
        lock_header(a);
        return true;
    }
    for (int tries = 0; tries < 2000; ++tries) {
        if (lock_header(a)) return true;
        timespec pause{0, 1'000'000};
        nanosleep(&pause, nullptr);
    }
    return false;
}

void close_table(TableDef& table) {
    WorkArea& a = work_area_of(table);
    if (&a != table.work_area) return;  // not open (only while a report runs)
    unlock(table);
    // In shared use another program holds the header byte for the moment of
    // its append: wait for it.  The header is written only under the lock; a
    // count written without it could overwrite another program's newer count
    // and lose its records.
    const bool header_held = lock_header_waiting(a);
    flush_record(a);
    index_close_hook(table);
    flush_cache(a, 1);   // changed cache blocks, or the records held in the read-ahead window
    memo_file_flush(a);  // new memos waiting in exclusive use
    if (header_held) {
        if (a.shared == 1 && header_changed(a)) reread_header(a);
        write_header_checked(a);
    }
    if (a.exit_slot != 0xFFFF) unregister_close(a.exit_slot);
    free_record_buffer(a);
    // unlock_header without its header write: the header went out just
    // above under the same header lock, and nothing after leaving the
    // registry may raise (an error now would leave the table half closed).
    if (header_held) unlock_region(a.handle, kLockBase, 1);
    memo_close_hook(a);
    table_io::close_file(a.handle);
    if (a.memo_handle != 0) {
        memo_forget(a.memo_handle);  // written out above
        table_io::close_file(a.memo_handle);
    }
    table.work_area = nullptr;
    for (TableDef*& slot : settings.area_slots)
        if (slot == &table) slot = nullptr;
    if (settings.current_table == &table) settings.current_table = nullptr;
    table_mem::free(a.area_block);
}

void close_table_entry(void* table) {
    auto* t = static_cast<TableDef*>(table);
    if (t->work_area != nullptr) close_table(*t);
}

void flush_table(TableDef& table) {
    WorkArea& a = work_area_of(table);
    flush_record(a);
    index_flush_hook(table);
    flush_cache(a, 0);  // changed cache blocks, or the records held in the read-ahead window
    memo_file_flush(a);
    if (a.shared == 1) {
        if (!lock_header(a)) return;  // another program appends now; its header stands
        if (header_changed(a)) reread_header(a);
        unlock_header(a);
    } else {
        write_header_checked(a);
    }
}

}  // namespace zam
