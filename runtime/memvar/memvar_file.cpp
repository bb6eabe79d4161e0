// SAVE TO and RESTORE FROM.
//
// Byte order: every number in the file is 16-bit little-endian, encoded and
// decoded one field at a time (get16/put16).
//
// Both RESTORE and a merge first walk the whole file without changing
// anything (`check_file`): a file whose records do not tile it up to an end
// marker is damaged and left alone, so a half-written or foreign file never
// changes a variable and no read goes past the file or a buffer.  Only then
// does the second walk apply the records.
#include "runtime/memvar/memvar_file.hpp"

#include <cstring>

#include "runtime/screen/console_dos.hpp"
#include "runtime/screen/text_file_output.hpp"

namespace zam {

namespace {

constexpr uint16_t end_marker = 0xFFFF;
constexpr uint16_t record_header_size = 6;  // record length, name length, value length
// Longest name compared: a list name has at most 255 characters.
constexpr size_t name_room = 256;

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

struct MemFile {
  uint16_t handle = 0;
  uint32_t size = 0;
};

void seek_to(const MemFile& f, uint32_t pos) { dos_seek_raising(f.handle, static_cast<int32_t>(pos), 0); }

// Reads exactly `n` bytes at `pos`; false when the file holds fewer.
bool read_at(const MemFile& f, uint32_t pos, void* out, size_t n) {
  if (pos > f.size || n > f.size - pos) return false;
  seek_to(f, pos);
  DosAnswer got = dos_read_raising(f.handle, out, n);
  return got.ok && got.value == n;
}

bool read16_at(const MemFile& f, uint32_t pos, uint16_t* value) {
  uint8_t b[2];
  if (!read_at(f, pos, b, 2)) return false;
  *value = get16(b);
  return true;
}

void write_at(const MemFile& f, uint32_t pos, const void* data, size_t n) {
  seek_to(f, pos);
  dos_write_raising(f.handle, data, n);
}

void write16_at(const MemFile& f, uint32_t pos, uint16_t value) {
  uint8_t b[2];
  put16(b, value);
  write_at(f, pos, b, 2);
}

// One record as found in the file.
struct Record {
  uint32_t pos = 0;         // of its record length field
  uint16_t length = 0;      // whole record, slack included
  uint16_t name_length = 0; // with the zero byte
  uint16_t value_length = 0;
  uint32_t name_pos() const { return pos + 4; }
  uint32_t value_length_pos() const { return name_pos() + name_length; }
  uint32_t value_pos() const { return value_length_pos() + 2; }
};

// Reads the record at `pos`.  Answers 1 for a record, 0 for the end marker,
// -1 when the file is damaged there.
int read_record(const MemFile& f, uint32_t pos, Record* r) {
  uint16_t length;
  if (!read16_at(f, pos, &length)) return -1;
  if (length == end_marker) return 0;
  if (length < record_header_size || length > f.size - pos) return -1;
  r->pos = pos;
  r->length = length;
  if (!read16_at(f, pos + 2, &r->name_length)) return -1;
  // The name needs at least its zero byte, and name and value length must
  // lie inside the record.
  if (r->name_length == 0 || r->name_length > length - record_header_size) return -1;
  uint8_t last;
  if (!read_at(f, r->name_pos() + r->name_length - 1u, &last, 1) || last != 0) return -1;
  if (!read16_at(f, r->value_length_pos(), &r->value_length)) return -1;
  if (r->value_length > length - record_header_size - r->name_length) return -1;
  return 1;
}

// The first list entry whose name equals the record's stored name byte for
// byte over the stored name length (zero byte included), or nullptr.
MemVar* match(const MemFile& f, const Record& r, MemVar* list) {
  if (r.name_length > name_room) return nullptr;
  uint8_t stored[name_room];
  if (!read_at(f, r.name_pos(), stored, r.name_length)) return nullptr;
  for (MemVar* v = list; v->flag != memvar_list_end; ++v) {
    if (v->name == nullptr) continue;
    size_t n = std::strlen(v->name) + 1;
    if (n == r.name_length && std::memcmp(v->name, stored, n) == 0) return v;
  }
  return nullptr;
}

// Walks every record up to the end marker.  Answers the end marker's
// position, or 0 when the file is damaged.
uint32_t check_file(const MemFile& f) {
  uint32_t pos = 2;
  for (;;) {
    Record r;
    int got = read_record(f, pos, &r);
    if (got < 0) return 0;
    if (got == 0) return pos;
    pos += r.length;
  }
}

// The second walk, over a file `check_file` passed: calls visit(record,
// entry) for each record in file order, with the list entry its name
// matches (nullptr for none), until visit answers false.
template <class Visit>
void for_each_record(const MemFile& f, uint32_t marker_pos, MemVar* list, Visit visit) {
  for (uint32_t pos = 2; pos != marker_pos;) {
    Record r;
    read_record(f, pos, &r);
    if (!visit(r, match(f, r, list))) return;
    pos += r.length;
  }
}

// Opens an existing file for reading and writing, exclusively: the name as
// given, then the name with ".mem" appended.  Checks the signature.
enum class Opened { none, foreign, ok };

Opened open_existing(const char* file_name, MemFile* f) {
  DosAnswer a = dos_open_plain(file_name, dos_open_read_write | dos_share_exclusive);
  if (!a.ok) {
    char with_ext[name_room + 4];
    size_t n = std::strlen(file_name);
    if (n > name_room - 1) n = name_room - 1;
    std::memcpy(with_ext, file_name, n);
    std::memcpy(with_ext + n, ".mem", 5);
    a = dos_open_plain(with_ext, dos_open_read_write | dos_share_exclusive);
  }
  if (!a.ok) return Opened::none;
  f->handle = static_cast<uint16_t>(a.value);
  DosAnswer end = dos_seek_raising(f->handle, 0, 2);
  f->size = end.ok ? end.value : 0;
  uint16_t signature;
  if (!read16_at(*f, 0, &signature) || signature != memvar_signature) {
    dos_close_plain(f->handle);
    return Opened::foreign;
  }
  return Opened::ok;
}

// Appends the records of every unflagged entry at the current position,
// resets the flags, writes the end marker.
void write_records(const MemFile& f, MemVar* list) {
  for (MemVar* v = list; v->flag != memvar_list_end; ++v) {
    if (v->flag == 1) {
      v->flag = 0;
      continue;
    }
    size_t name_length = std::strlen(v->name) + 1;
    size_t record_length = record_header_size + name_length + v->length;
    // The record length is a 16-bit field; a record that cannot be
    // described would make the file unreadable.
    if (name_length > name_room || record_length > 0xFFFE) {
      console_runtime_error(298);
      return;
    }
    uint8_t header[record_header_size + name_room];
    put16(header, static_cast<uint16_t>(record_length));
    put16(header + 2, static_cast<uint16_t>(name_length));
    std::memcpy(header + 4, v->name, name_length);
    put16(header + 4 + name_length, v->length);
    dos_write_raising(f.handle, header, record_header_size + name_length);
    dos_write_raising(f.handle, v->value, v->length);
  }
  uint8_t marker[2];
  put16(marker, end_marker);
  dos_write_raising(f.handle, marker, 2);
}

void save_new(const char* file_name, MemVar* list) {
  MemFile f;
  if (create_output_file(file_name, "mem", &f.handle) == 0) return;
  uint8_t signature[2];
  put16(signature, memvar_signature);
  dos_write_raising(f.handle, signature, 2);
  write_records(f, list);
  dos_close_plain(f.handle);
}

}  // namespace

void save_variables(int mode, const char* file_name, MemVar* list) {
  if (mode != 1) {
    save_new(file_name, list);
    return;
  }
  MemFile f;
  Opened opened = open_existing(file_name, &f);
  if (opened == Opened::none) {
    save_new(file_name, list);
    return;
  }
  if (opened == Opened::foreign) return;
  uint32_t marker_pos = check_file(f);
  if (marker_pos == 0) {
    // Damaged: writing into it could only make it worse.
    dos_close_plain(f.handle);
    return;
  }
  for_each_record(f, marker_pos, list, [&](const Record& r, MemVar* v) {
    if (v == nullptr) return true;
    if (v->length <= r.value_length) {
      // In place; the old value's remaining bytes stay as slack.
      write16_at(f, r.value_length_pos(), v->length);
      write_at(f, r.value_pos(), v->value, v->length);
      v->flag = 1;
    } else {
      // Too long for its record: blank the old name so it matches nothing
      // and append the variable as a new record.
      uint8_t zeros[name_room] = {};
      write_at(f, r.name_pos(), zeros, r.name_length);
    }
    return true;
  });
  seek_to(f, marker_pos);
  write_records(f, list);
  dos_close_plain(f.handle);
}

void restore_variables(const char* file_name, MemVar* list) {
  MemFile f;
  if (open_existing(file_name, &f) != Opened::ok) return;
  uint32_t marker_pos = check_file(f);
  if (marker_pos == 0) {
    dos_close_plain(f.handle);
    return;
  }
  // A stored value longer than its variable cannot be restored without
  // writing past the variable or cutting the value (a character value would
  // lose its zero byte): runtime error 298, found before any variable
  // changes.
  bool fits = true;
  for_each_record(f, marker_pos, list, [&](const Record& r, MemVar* v) {
    fits = v == nullptr || r.value_length <= v->length;
    return fits;
  });
  if (!fits) {
    dos_close_plain(f.handle);
    console_runtime_error(298);
    return;
  }
  // Records in file order, so a name stored twice leaves the later value.
  // A shorter stored value is copied and the rest of the variable zeroed:
  // a character value stays terminated and nothing of the old value is
  // left mixed into the new one.
  for_each_record(f, marker_pos, list, [&](const Record& r, MemVar* v) {
    if (v == nullptr) return true;
    uint8_t* out = static_cast<uint8_t*>(v->value);
    if (r.value_length > 0 && !read_at(f, r.value_pos(), out, r.value_length)) return false;
    std::memset(out + r.value_length, 0, v->length - r.value_length);
    return true;
  });
  dos_close_plain(f.handle);
}

}  // namespace zam
