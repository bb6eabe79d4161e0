#pragma once
// Line-wise memo operations: programs read and write a memo field like a
// small text file.
//   read:  memo_open(f, kMemoRead); while (!memo_at_end(f)) memo_read_line(f, line);
//          memo_close(f);
//   write: memo_open(f, kMemoWrite or kMemoAppend); memo_write_line(f, "...");
//          memo_write(f, "..."); memo_close(f);
// The text is held in line form (memo_buffer.hpp); `position` is the read or
// write position.  Texts are code page 437, NUL-terminated.
#include <cstdint>

#include "runtime/table/field_binding.hpp"

namespace zam {

inline constexpr int kMemoRead = 1;    // any mode other than 2 and 3 reads
inline constexpr int kMemoWrite = 2;
inline constexpr int kMemoAppend = 3;

// memo_allocate (take_handle 1), memo_load of the field's block in line form;
// kMemoWrite: length := 0, modified := 1; kMemoAppend: position := length;
// otherwise position 0.  Then open := 1.  Errors those of memo_allocate and
// memo_load (266, DOS codes).
void memo_open(MemoField& field, int mode);

// Copies the line at `position`, with its NUL, into `dest` (256 bytes; a
// longer line is cut at 255 characters, the position still moves past the
// whole line) and moves past it; at the end `dest` becomes "".  Runtime
// error 267 when the memo is not open.
void memo_read_line(MemoField& field, char* dest);

// 1 when position >= length.  267 when not open.
std::uint16_t memo_at_end(MemoField& field);

// capacity - length.  267 when not open.
std::uint32_t memo_room(MemoField& field);

// Appends `text` to the line at `position` (no line break).  267 when not
// open; 268 when the text with its NUL does not fit the capacity (nothing
// beyond the capacity is written).  Afterwards position is on the new final
// NUL, so memo_write continues the line and memo_write_line starts a new one.
void memo_write(MemoField& field, const char* text);

// Ends the line at `position` (a NUL), then writes `text` as the next line.
// 267 / 268 as memo_write.
void memo_write_line(MemoField& field, const char* text);

// When the field has an open buffer: memo_save if modified, then memo_free.
// Otherwise nothing.
void memo_close(MemoField& field);

// 1 when the field's block number is not 0.
std::uint16_t memo_exists(const MemoField& field);

}  // namespace zam
