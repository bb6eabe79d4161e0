#include "runtime/index/index_format.hpp"

#include <cstring>

namespace zam {

void encode_index_header_fields(const IndexHeader& h, std::uint8_t* b) {
  put_u32(b + 0x00, 3);
  put_u32(b + 0x04, 0xFFFFFFFFu);
  put_u32(b + 0x08, h.root_offset);
  std::memcpy(b + 0x0C, kIndexSignature, 12);
  put_u16(b + 0x18, h.change_counter);
  put_u16(b + 0x1A, h.entry_size);
  put_u32(b + 0x1C, 0);
  put_u16(b + 0x20, h.unique);
  put_u16(b + 0x22, h.capacity);
}

void encode_index_header_page(const IndexHeader& h, std::uint8_t* page) {
  std::memset(page, 0, kIndexPageSize);
  encode_index_header_fields(h, page);
}

IndexHeader decode_index_header(const std::uint8_t* b) {
  IndexHeader h;
  h.root_offset = get_u32(b + 0x08);
  h.change_counter = get_u16(b + 0x18);
  h.entry_size = get_u16(b + 0x1A);
  h.unique = get_u16(b + 0x20);
  h.capacity = get_u16(b + 0x22);
  return h;
}

bool signature_matches(const std::uint8_t* b) {
  return std::memcmp(b + 0x0C, kIndexSignature, 12) == 0;
}

void encode_entry(std::uint8_t* e, std::uint32_t pointer, const std::uint8_t* key,
                  std::uint16_t key_length, std::uint32_t recno) {
  put_u32(e, pointer);
  std::memcpy(e + 4, key, key_length);
  put_u32(e + 4 + key_length, recno);
}

}  // namespace zam
