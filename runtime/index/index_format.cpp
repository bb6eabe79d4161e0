#include "runtime/index/index_format.hpp"

#include <cstring>

namespace zam {

void encode_index_header_fields(const IndexHeader& h, std::uint8_t* b) {
  ix_put32(b + 0x00, 3);
  ix_put32(b + 0x04, 0xFFFFFFFFu);
  ix_put32(b + 0x08, h.root_offset);
  std::memcpy(b + 0x0C, kIndexSignature, 12);
  ix_put16(b + 0x18, h.change_counter);
  ix_put16(b + 0x1A, h.entry_size);
  ix_put32(b + 0x1C, 0);
  ix_put16(b + 0x20, h.unique);
  ix_put16(b + 0x22, h.capacity);
}

void encode_index_header_page(const IndexHeader& h, std::uint8_t* page) {
  std::memset(page, 0, kIndexPageSize);
  encode_index_header_fields(h, page);
}

IndexHeader decode_index_header(const std::uint8_t* b) {
  IndexHeader h;
  h.root_offset = ix_get32(b + 0x08);
  h.change_counter = ix_get16(b + 0x18);
  h.entry_size = ix_get16(b + 0x1A);
  h.unique = ix_get16(b + 0x20);
  h.capacity = ix_get16(b + 0x22);
  return h;
}

bool signature_matches(const std::uint8_t* b) {
  return std::memcmp(b + 0x0C, kIndexSignature, 12) == 0;
}

void encode_entry(std::uint8_t* e, std::uint32_t pointer, const std::uint8_t* key,
                  std::uint16_t key_length, std::uint32_t recno) {
  ix_put32(e, pointer);
  std::memcpy(e + 4, key, key_length);
  ix_put32(e + 4 + key_length, recno);
}

}  // namespace zam
