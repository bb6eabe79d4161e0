#pragma once
// Buffered line-oriented text files.
//
// A TextFile is a block the caller owns (static storage or an arena block);
// text_open clears all of it.  States: closed (mode 0) -> open (mode 1 read,
// 2 write: created or emptied, 3 append) -> closed.  The magic BEEFh marks a
// block that text_open has opened once; it stays after closing.  Every open
// file is entered in the close-at-exit registry, so program end writes out
// its buffer.  Opening a block again without closing loses its waiting
// bytes and leaves its handle behind: close before reopening.
//
// Errors: text_write, text_write_line, text_read_line and text_flush on a
// block without the magic raise runtime error 304; a failing DOS read,
// write or close raises the runtime error of the DOS code.
#include <cstdint>

namespace zam {

inline constexpr uint16_t text_file_magic = 0xBEEF;
inline constexpr int text_file_buffer_size = 1024;
// A write buffer is written out when this many bytes wait and another comes.
inline constexpr int text_file_flush_at = 1022;

enum TextFileMode : uint16_t {
  text_closed = 0,
  text_read = 1,
  text_write_new = 2,
  text_append = 3,
};

struct TextFile {
  uint16_t magic;
  uint16_t mode;
  uint16_t handle;
  uint16_t end_of_file;     // 1 once reading met the end or a Ctrl-Z
  uint16_t next;            // reading: position of the next byte
  uint16_t limit;           // reading: end of valid bytes; writing: bytes waiting
  uint16_t registry_entry;  // close-at-exit registry entry
  uint8_t buffer[text_file_buffer_size];
};
// Callers provide 1040 bytes for a block (the memo editor's arena block).
static_assert(sizeof(TextFile) <= 1040);

// Opens `name` with mode 1 (read), 2 (create or empty) or 3 (append: open
// for writing, else create, then to the end).  1 when opened; 0 for another
// mode or when DOS refuses (the block is then all zero, without magic).
int text_open(TextFile& file, const char* name, int mode);
// Writes out waiting bytes (unless reading) and closes; a block without the
// magic, or already closed, is left alone.  Returns 1.
int text_close(TextFile& file);
// Appends the string's bytes; a block in mode 0 or 1 takes nothing.
void text_write(TextFile& file, const char* text);
// Appends CR LF and then the string (the line end comes first).
void text_write_line(TextFile& file, const char* text);
// Reads the next line into a 256-byte buffer: bytes up to a carriage return
// (line feeds dropped, other bytes kept, NUL included), at most 255 per call
// (the rest comes with the next call); the line ends also at the end of the
// file or at a Ctrl-Z, which ends the file wherever it stands.  Returns 1
// when a line was read (also an empty one), 0 with an empty string at the
// end or when the file is not open for reading.
int text_read_line(TextFile& file, char* line);
// Writes out waiting bytes (a file open for reading excepted).
void text_flush(TextFile& file);

}  // namespace zam
