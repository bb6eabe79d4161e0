// Buffered text files.
//
// Block states (TextFile.mode):
//   zero block (no magic) --text_open ok--> 1 read | 2 write | 3 append
//   1/2/3 --text_close--> 0 (magic stays)
// Invariants while open: next <= limit <= 1024; in write modes next stays 0
// and limit counts the waiting bytes, never above 1022 after a store
// (text_write writes the buffer out before the 1023rd byte).
#include "runtime/screen/text_file.hpp"

#include <cstring>

#include "runtime/screen/console_dos.hpp"

namespace zam {

namespace {

constexpr uint8_t CR = 0x0D, LF = 0x0A, ctrl_z = 0x1A;
constexpr int text_file_close_kind = 2;

void check_magic(const TextFile& file) {
  if (file.magic != text_file_magic) console_runtime_error(304);
}

bool is_writing(const TextFile& file) {
  return file.mode == text_write_new || file.mode == text_append;
}

void write_out(TextFile& file) {
  if (file.limit == 0) return;
  uint16_t waiting = file.limit;
  file.limit = 0;
  dos_write_raising(file.handle, file.buffer, waiting);
}

void store(TextFile& file, uint8_t byte) {
  if (file.limit >= text_file_flush_at) write_out(file);
  file.buffer[file.limit++] = byte;
}

void close_at_exit(void* object) { text_close(*static_cast<TextFile*>(object)); }

// Refills the read buffer when it is used up; sets the end-of-file flag
// when DOS delivers nothing more.
void refill(TextFile& file) {
  if (file.next < file.limit || file.end_of_file != 0) return;
  DosAnswer got = dos_read_raising(file.handle, file.buffer, text_file_buffer_size);
  file.next = 0;
  file.limit = got.ok ? static_cast<uint16_t>(got.value) : 0;
  if (file.limit == 0) file.end_of_file = 1;
}

// The next byte without consuming it; -1 at the end of the file.  A Ctrl-Z
// ends the file wherever it lies and stays where it is.
int peek(TextFile& file) {
  refill(file);
  if (file.end_of_file != 0) return -1;
  uint8_t b = file.buffer[file.next];
  if (b == ctrl_z) {
    file.end_of_file = 1;
    return -1;
  }
  return b;
}

void skip_line_feeds(TextFile& file) {
  while (peek(file) == LF) ++file.next;
}

}  // namespace

int text_open(TextFile& file, const char* name, int mode) {
  std::memset(&file, 0, sizeof file);
  DosAnswer opened;
  switch (mode) {
    case text_read:
      opened = dos_open_plain(name, dos_open_read);
      break;
    case text_write_new:
      opened = dos_create_plain(name);
      break;
    case text_append:
      opened = dos_open_plain(name, dos_open_write);
      if (!opened.ok) opened = dos_create_plain(name);
      break;
    default:
      return 0;
  }
  if (!opened.ok) return 0;
  file.handle = static_cast<uint16_t>(opened.value);
  if (mode == text_append) dos_seek_plain(file.handle, 0, 2);
  file.magic = text_file_magic;
  file.mode = static_cast<uint16_t>(mode);
  file.next = 0;
  file.limit = 0;
  file.registry_entry = console_register_close(close_at_exit, &file, text_file_close_kind);
  return 1;
}

int text_close(TextFile& file) {
  if (file.magic != text_file_magic || file.mode == text_closed) return 1;
  console_unregister_close(file.registry_entry);
  if (file.mode != text_read) write_out(file);
  file.mode = text_closed;
  DosAnswer closed = dos_close_plain(file.handle);
  if (!closed.ok) dos_raise_code(closed.error);
  return 1;
}

void text_write(TextFile& file, const char* text) {
  check_magic(file);
  if (!is_writing(file) || text == nullptr) return;
  for (const char* p = text; *p != '\0'; ++p) store(file, static_cast<uint8_t>(*p));
}

void text_write_line(TextFile& file, const char* text) {
  check_magic(file);
  if (!is_writing(file)) return;
  store(file, CR);
  store(file, LF);
  text_write(file, text);
}

int text_read_line(TextFile& file, char* line) {
  check_magic(file);
  line[0] = '\0';
  if (file.mode != text_read || file.end_of_file != 0) return 0;
  if (peek(file) < 0) return 0;
  int kept = 0;
  for (;;) {
    int b = peek(file);
    if (b < 0) break;
    ++file.next;
    if (b == CR) {
      skip_line_feeds(file);
      break;
    }
    if (b == LF) continue;
    line[kept++] = static_cast<char>(b);
    if (kept == 255) {
      // A line of exactly 255 characters ends here with its own carriage
      // return, rather than leaving that return to make an empty line.
      if (peek(file) == CR) {
        ++file.next;
        skip_line_feeds(file);
      }
      break;
    }
  }
  line[kept] = '\0';
  return 1;
}

void text_flush(TextFile& file) {
  check_magic(file);
  if (is_writing(file)) write_out(file);
}

}  // namespace zam
