// Binding fields to the file's descriptors and moving values between field
// variables and the current record.
#include "runtime/table/field_transfer.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

#include "runtime/core/runtime_error.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/table/memo_file.hpp"
#include "runtime/table/record_buffer.hpp"
#include "runtime/table/table_lock.hpp"
#include "runtime/values/short_copy.hpp"

namespace zam {

namespace {

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Does descriptor name `d` (11 bytes) match the binding name?
bool name_matches(const std::uint8_t* d, const FieldBinding& f) {
    if (f.name_length == 0 || f.name_length >= kDbfNameSize) {
        // An 11-character name has no end byte inside the name area: the
        // byte after it is the type letter, never NUL or blank.
        if (f.name_length != kDbfNameSize) return false;
    }
    for (unsigned i = 0; i < f.name_length; ++i)
        if (fold(static_cast<char>(d[i])) != fold(f.name[i])) return false;
    std::uint8_t next = d[f.name_length];
    return next == 0 || next == ' ';
}

void clear_value(FieldBinding& f) {
    if (f.type == 'M') {
        // Block 0.  A memo text buffer the value still refers to belongs to
        // the memo module and is freed by it; dropping the reference here
        // would leak it.
        static_cast<MemoValue*>(f.value_buffer)->block = 0;
        return;
    }
    std::size_t n = f.width < f.value_size ? f.width : f.value_size;
    std::memset(f.value_buffer, 0, n);
}

}  // namespace

void bind_fields(TableDef& table, WorkArea& area) {
    table.work_area = &area;
    const std::uint8_t* base = area.descriptors;
    const unsigned count = area.descriptor_bytes / kDbfDescriptorSize;
    for (FieldBinding* f : table.fields) {
        unsigned offset = 1;
        bool found = false;
        std::uint8_t file_width = 0;
        for (unsigned i = 0; i < count; ++i) {
            const std::uint8_t* d = base + i * kDbfDescriptorSize;
            if (d[0] == kDbfDescriptorEnd) break;
            if (name_matches(d, *f)) {
                found = true;
                file_width = d[16];
                break;
            }
            offset += d[16];
        }
        if (!found || file_width != f->width) {
            if (settings.ignore_missing_fields == 1) {
                f->flags |= kFieldUnbound;
                continue;
            }
            runtime_error(found ? 290 : 291);
            f->flags |= kFieldUnbound;  // only reached while a report runs
            continue;
        }
        f->record_offset = static_cast<std::uint16_t>(offset);
        f->flags &= static_cast<std::uint16_t>(~kFieldUnbound);
    }
}

namespace {

// A field of another type than C: its conversion, away from the loop so
// that the common character fetch needs no frame for the copy below.
[[gnu::noinline]] void fetch_converted(FieldBinding& f, WorkArea& area, const char* field_bytes) {
    if (f.fetch_fn == fetch_date) {
        // These read their `width` bytes only: straight from the record.
        f.fetch_fn(field_bytes, f.value_buffer, f.width);
        return;
    }
    // The other conversions see the field with a NUL after it.  They get
    // a copy, so the record (and the byte after it, which may lie past the
    // end of a cache block) is never written by a fetch.
    char text[256];
    std::memcpy(text, field_bytes, f.width);
    text[f.width] = 0;
    f.fetch_fn(text, f.value_buffer, f.width);
    // A memo whose number the program now holds must be in the file
    // for whoever reads it by that number.
    if (f.type == 'M')
        memo_write_out_for_block(area.memo_handle, static_cast<MemoValue*>(f.value_buffer)->block);
}

}  // namespace

void fetch_fields(FieldBinding* const* fields, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        FieldBinding& f = *fields[i];
        WorkArea& area = work_area_of(f.table);
        RecordRef rec = current_record(area);
        if (rec.bytes == nullptr) {
            for (std::size_t k = i; k < count; ++k)
                if ((fields[k]->flags & kFieldSkipMask) == 0) clear_value(*fields[k]);
            return;
        }
        if (f.flags & kFieldSkipMask) {
            if (f.flags & kFieldUnbound) runtime_error(264);
            continue;  // unbound (after the error) or held by a GET
        }
        const char* field_bytes = rec.bytes + f.record_offset;
        if (f.fetch_fn == fetch_char) {
            // fetch_char's work without the call through the pointer: most
            // fetches are of one character field for a key or a test.
            char* text = static_cast<char*>(f.value_buffer);
            copy_short(text, field_bytes, f.width);
            text[f.width] = 0;
            continue;
        }
        fetch_converted(f, area, field_bytes);
    }
}

void fetch_fields(std::initializer_list<FieldBinding*> fields) {
    fetch_fields(fields.begin(), fields.size());
}

namespace {

// store_char's work for a short field whose value buffer holds the whole
// width (so whole words of it may be read past the text's end): the text's
// length found a word at a time, the text and the blanks after it moved in
// words, without three library calls for a few bytes.
void store_char_short(const char* text, char* dest, std::size_t width) {
    std::size_t n = width;
    if (width >= 8) {
        for (std::size_t at = 0;; at += 8) {
            if (at + 8 > width) at = width - 8;  // the last word overlaps the one before
            std::uint64_t w;
            std::memcpy(&w, text + at, 8);
            const std::uint64_t zero = (w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull;
            if (zero != 0) {  // the lowest marked byte is the first NUL
                n = at + static_cast<std::size_t>(__builtin_ctzll(zero) >> 3);
                break;
            }
            if (at + 8 >= width) break;
        }
    } else {
        for (n = 0; n < width && text[n] != 0; ++n) {
        }
    }
    copy_short(dest, text, n);
    char* blanks = dest + n;
    const std::size_t m = width - n;
    if (m >= 8) {
        const std::uint64_t b = 0x2020202020202020ull;
        std::size_t i = 0;
        for (; i + 8 <= m; i += 8) std::memcpy(blanks + i, &b, 8);
        if (i < m) std::memcpy(blanks + m - 8, &b, 8);
    } else {
        for (std::size_t i = 0; i < m; ++i) blanks[i] = ' ';
    }
}

}  // namespace

void store_field(FieldBinding& f) {
    WorkArea& area = work_area_of(f.table);
    area.modified = 1;
    area.record_dirty = 1;
    RecordRef rec = current_record(area);
    if (rec.bytes == nullptr) return;
    mark_record_changed(area);
    if (f.flags & kFieldSkipMask) return;
    if constexpr (std::endian::native == std::endian::little) {
        if (f.store_fn == store_char && f.width <= 64 && f.value_size > f.width) {
            store_char_short(static_cast<const char*>(f.value_buffer), rec.bytes + f.record_offset, f.width);
            return;
        }
    }
    f.store_fn(f.value_buffer, rec.bytes + f.record_offset, f.width);
}

void check_field_lock(FieldBinding& field) {
    if (field.table == nullptr) runtime_error(261);
    check_record_lock(*field.table);
}

}  // namespace zam
