#include "runtime/table/dbf_format.hpp"

#include <cstring>

namespace zam {

void decode_header(const std::uint8_t* b, DbfHeader& h) {
    h.version = b[0];
    h.last_update[0] = b[1];
    h.last_update[1] = b[2];
    h.last_update[2] = b[3];
    h.record_count = get_u32(b + 4);
    h.header_length = get_u16(b + 8);
    h.record_length = get_u16(b + 10);
    std::memcpy(h.reserved, b + 12, sizeof h.reserved);
}

void encode_header_start(const DbfHeader& h, std::uint8_t* b) {
    b[0] = h.version;
    b[1] = h.last_update[0];
    b[2] = h.last_update[1];
    b[3] = h.last_update[2];
    put_u32(b + 4, h.record_count);
    put_u16(b + 8, h.header_length);
    put_u16(b + 10, h.record_length);
}

void encode_header(const DbfHeader& h, std::uint8_t* b) {
    encode_header_start(h, b);
    std::memcpy(b + 12, h.reserved, sizeof h.reserved);
}

void decode_descriptor(const std::uint8_t* b, DbfDescriptor& d) {
    std::memcpy(d.name, b, kDbfNameSize);
    d.name[kDbfNameSize] = 0;
    d.type = static_cast<char>(b[11]);
    d.width = b[16];
    d.decimals = b[17];
}

void encode_descriptor(const DbfDescriptor& d, std::uint8_t* b) {
    std::memset(b, 0, kDbfDescriptorSize);
    for (unsigned i = 0; i < kDbfNameSize && d.name[i] != 0; ++i) {
        char c = d.name[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        b[i] = static_cast<std::uint8_t>(c);
    }
    b[11] = static_cast<std::uint8_t>(d.type);
    b[16] = d.width;
    b[17] = d.decimals;
}

}  // namespace zam
