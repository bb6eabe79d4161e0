// CREATE (see create_table.hpp).
#include "runtime/table/create_table.hpp"

#include <cstring>

#include "runtime/screen/overwrite_question.hpp"
#include "runtime/table/dbf_format.hpp"
#include "runtime/table/memo_dos.hpp"
#include "runtime/table/memo_file.hpp"

namespace zam {

namespace {

constexpr int kErrorShortWrite = 294;
constexpr std::size_t kNameMax = 80;

// `name` when its last path component has a dot, else name + ".dbf".
void table_file_name(const char* name, char* out, std::size_t out_size) {
    std::size_t start = 0;
    const std::size_t len = std::strlen(name);
    for (std::size_t i = 0; i < len; ++i) {
        const char c = name[i];
        if (c == '\\' || c == '/' || (c == ':' && i == 1)) start = i + 1;
    }
    const bool has_dot = std::strchr(name + start, '.') != nullptr;
    std::size_t n = 0;
    for (std::size_t i = 0; i < len && n + 1 < out_size; ++i) out[n++] = name[i];
    if (!has_dot) {
        for (const char* e = ".dbf"; *e != 0 && n + 1 < out_size; ++e) out[n++] = *e;
    }
    out[n] = 0;
}

// Writes and closes; a short write (disk full) is reported after the close,
// so no handle is left open.
void write_and_close(std::uint16_t handle, const void* bytes, std::uint32_t count) {
    const bool complete = memo_dos::write(handle, bytes, count) == count;
    memo_dos::close(handle);
    if (!complete) memo_dos::fail(kErrorShortWrite);
}

}  // namespace

void create_table(TableDef& table, const char* name) {
    char given[kNameMax + 1];
    std::strncpy(given, name, kNameMax);
    given[kNameMax] = 0;

    if (confirm_replace(given) != 1) return;

    // Header and descriptors, built zero-filled in the work buffer (or, for
    // a definition too large for it, in a block of its own).
    const std::uint32_t fields = table.field_count;
    const std::uint32_t header_bytes = kDbfDescriptorSize * (fields + 1) + 1;
    std::uint8_t* image = memo_dos::work_buffer();
    std::uint32_t own_block = 0;
    if (header_bytes > memo_dos::kWorkBufferSize) {
        image = static_cast<std::uint8_t*>(memo_dos::alloc_fixed(header_bytes, own_block));
    }
    std::memset(image, 0, header_bytes < memo_dos::kWorkBufferSize ? memo_dos::kWorkBufferSize
                                                                   : header_bytes);

    DbfHeader header;
    header.version = kDbfVersion;
    std::uint16_t year = 0;
    std::uint8_t month = 0, day = 0;
    memo_dos::today(year, month, day);
    header.last_update[0] = static_cast<std::uint8_t>(year - 1900);
    header.last_update[1] = month;
    header.last_update[2] = day;
    header.record_count = 0;
    header.header_length = static_cast<std::uint16_t>(header_bytes);
    std::uint32_t record_length = 1;
    bool memo = false;
    std::uint8_t* d = image + kDbfHeaderSize;
    for (std::uint32_t i = 0; i < fields; ++i, d += kDbfDescriptorSize) {
        const FieldBinding& f = *table.fields[i];
        DbfDescriptor desc;
        const std::size_t n = f.name_length < kDbfNameSize ? f.name_length : kDbfNameSize;
        std::memcpy(desc.name, f.name, n);
        desc.name[n] = 0;
        desc.type = f.type;
        desc.width = f.width;
        desc.decimals = f.decimals;
        encode_descriptor(desc, d);
        record_length += f.width;
        if (f.type == 'M') memo = true;
    }
    *d = kDbfDescriptorEnd;
    if (memo) header.version = kDbfVersionMemo;
    header.record_length = static_cast<std::uint16_t>(record_length);
    encode_header(header, image);

    char file[kNameMax + 8];
    table_file_name(given, file, sizeof file);
    const std::uint16_t handle = memo_dos::create(file);
    if (own_block != 0) {
        write_and_close(handle, image, header_bytes);
        memo_dos::free_block(own_block);
    } else {
        write_and_close(handle, image, header_bytes);
    }

    if (memo) {
        char memo_name[kNameMax + 8];
        memo_file_name(given, memo_name, sizeof memo_name);
        // Block 0 holds the next free block for the other programs.
        std::uint8_t block0[kMemoBlockSize] = {};
        put_u32(block0, 1);
        write_and_close(memo_dos::create(memo_name), block0, sizeof block0);
    }
}

}  // namespace zam
