// The 12 header bytes between the work area and the file.
#include "runtime/table/table_header.hpp"

#include <cstring>

#include "runtime/core/runtime_error.hpp"
#include "runtime/table/table_io.hpp"

namespace zam {

namespace {

// Encodes and writes header bytes 0-11; true when all 12 reached the file.
bool put_header(WorkArea& a, bool raising) {
    if (a.modified == 1) {
        a.modified = 0;
        table_io::today(a.header.last_update);
    }
    std::uint8_t bytes[kDbfSnapshotSize];
    encode_header_start(a.header, bytes);
    std::uint32_t done = 0;
    if (raising)
        done = table_io::write_at(a.handle, 0, bytes, kDbfSnapshotSize);
    else
        table_io::plain_write_at(a.handle, 0, bytes, kDbfSnapshotSize, done);
    std::memcpy(a.header_snapshot, bytes, kDbfSnapshotSize);
    return done == kDbfSnapshotSize;
}

}  // namespace

void write_header(WorkArea& a) { put_header(a, false); }

void write_header_checked(WorkArea& a) {
    if (!put_header(a, true)) runtime_error(294);
}

namespace {
bool read_start(WorkArea& a, std::uint8_t* bytes) {
    std::uint32_t done = 0;
    return table_io::plain_read_at(a.handle, 0, bytes, kDbfSnapshotSize, done) &&
           done == kDbfSnapshotSize;
}
}  // namespace

void reread_header(WorkArea& a) {
    std::uint8_t fresh[kDbfSnapshotSize];
    if (!read_start(a, fresh)) return;
    std::uint8_t bytes[kDbfHeaderSize];
    encode_header(a.header, bytes);  // the reserved bytes stay as they are
    std::memcpy(bytes, fresh, kDbfSnapshotSize);
    DbfHeader h;
    decode_header(bytes, h);
    // Only the count and the date change under a shared table; a header whose
    // lengths no longer match the open work area is not taken (it would move
    // every record under it).
    if (h.header_length != a.header.header_length || h.record_length != a.header.record_length ||
        (h.version & 0x7F) != kDbfVersion)
        return;
    a.header = h;
    std::memcpy(a.header_snapshot, fresh, kDbfSnapshotSize);
}

std::uint16_t header_changed(WorkArea& a) {
    std::uint8_t bytes[kDbfSnapshotSize];
    if (!read_start(a, bytes)) return 0;
    return std::memcmp(bytes, a.header_snapshot, kDbfSnapshotSize) != 0 ? 1 : 0;
}

}  // namespace zam
