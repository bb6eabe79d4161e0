// The 12 header bytes between the work area and the file.
#include "runtime/table/table_header.hpp"

#include <cstring>

#include "runtime/table/table_io.hpp"

namespace zam {

void write_header(WorkArea& a) {
    if (a.modified == 1) {
        a.modified = 0;
        table_io::today(a.header.last_update);
    }
    std::uint8_t bytes[kDbfSnapshotSize];
    encode_header_start(a.header, bytes);
    std::uint32_t done = 0;
    table_io::plain_write_at(a.handle, 0, bytes, kDbfSnapshotSize, done);
    std::memcpy(a.header_snapshot, bytes, kDbfSnapshotSize);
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
