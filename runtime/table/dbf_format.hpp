#pragma once
// The dBASE III table file layout, as this engine reads and writes it.
//
// Byte order: every number in the file is little-endian.  Headers and
// descriptors are encoded and decoded field by field (never by casting a
// struct onto the bytes).
//
//   header, 32 bytes at offset 0:
//     0  version        03h, or 83h with memo fields (bit 7: memo file)
//     1  last_update    year - 1900, month, day
//     4  record_count   u32
//     8  header_length  u16: 32 * (fields + 1) + 1 as written here
//    10  record_length  u16: 1 + sum of widths
//    12  reserved[20]   zero as written, ignored when read
//   descriptors, 32 bytes each from offset 32, ended by one 0Dh byte:
//     0  name[11]       A-Z, NUL-padded (blanks accepted when reading)
//    11  type           C D M N
//    12  4 bytes        zero as written, ignored
//    16  width          u8
//    17  decimals       u8
//    18  14 bytes       zero as written, ignored
//   records from header_length; record n at header_length + (n-1)*record_length:
//     deletion flag ("*" deleted, blank otherwise), then the fields.
#include <cstdint>

namespace zam {

inline constexpr std::uint8_t kDbfVersion = 0x03;
inline constexpr std::uint8_t kDbfVersionMemo = 0x83;
inline constexpr std::uint8_t kDbfMemoBit = 0x80;
inline constexpr unsigned kDbfHeaderSize = 32;
inline constexpr unsigned kDbfSnapshotSize = 12;  // version .. record_length
inline constexpr unsigned kDbfDescriptorSize = 32;
inline constexpr unsigned kDbfNameSize = 11;
inline constexpr std::uint8_t kDbfDescriptorEnd = 0x0D;
inline constexpr char kRecordDeleted = '*';
inline constexpr char kRecordKept = ' ';

// Record number meaning "no record": end of file, or an index end marker.
inline constexpr std::uint32_t kNoRecord = 0xFFFFFFFFu;

// The 32-byte header, decoded.
struct DbfHeader {
    std::uint8_t version = 0;
    std::uint8_t last_update[3] = {};  // year - 1900, month, day
    std::uint32_t record_count = 0;
    std::uint16_t header_length = 0;
    std::uint16_t record_length = 0;
    std::uint8_t reserved[20] = {};
};

// Decodes 32 header bytes.
void decode_header(const std::uint8_t* bytes, DbfHeader& header);
// Encodes the whole header into 32 bytes.
void encode_header(const DbfHeader& header, std::uint8_t* bytes);
// Encodes header bytes 0-11 only (what write_header and the snapshot use).
void encode_header_start(const DbfHeader& header, std::uint8_t* bytes);

// One field descriptor, decoded.
struct DbfDescriptor {
    char name[kDbfNameSize + 1] = {};  // as stored, plus a NUL
    char type = 0;
    std::uint8_t width = 0;
    std::uint8_t decimals = 0;
};

// Decodes the descriptor at `bytes` (32 bytes).
void decode_descriptor(const std::uint8_t* bytes, DbfDescriptor& d);
// Encodes a descriptor as CREATE writes it: name a-z turned into A-Z and
// NUL-padded to 11 bytes (longer names cut at 11), type, width, decimals,
// every other byte zero.
void encode_descriptor(const DbfDescriptor& d, std::uint8_t* bytes);

// File position of record n (1-based), in 64 bits.
inline std::uint64_t record_position(const DbfHeader& h, std::uint32_t n) {
    return std::uint64_t{h.header_length} + std::uint64_t{n - 1} * h.record_length;
}

// Little-endian helpers for the file layouts of this subsystem.
inline std::uint16_t get_u16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t get_u32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}
inline void put_u16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put_u32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

}  // namespace zam
