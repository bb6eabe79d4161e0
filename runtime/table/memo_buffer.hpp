#pragma once
// MemoBuffer: one memo text in memory, and loading and saving it.
//
// A memo field's value (MemoValue, field_binding.hpp) holds the memo's block
// number and, while one is allocated, its MemoBuffer.  The memo module owns
// the buffer: memo_allocate takes it from the arena (one fixed block), and
// memo_free gives it back.  The memo editor and the line-wise operations
// (memo_lines.hpp) work on `text`, `length`, `position` and `modified`.
//
// Two forms of `text`:
//   file form  the stored bytes up to and including the first 1Ah;
//              `length` counts the 1Ah.
//   line form  each line ended by a NUL (0Ah dropped, 0Dh, 8Dh and the 1Ah
//              become NUL); `length` counts up to and including the NUL of
//              the last line.  line_form = 1.
// `text` has room for `capacity` bytes plus the padding up to the next
// 512-byte boundary and one more byte, so saving never reads or writes past
// the buffer.
//
// States of a buffer:
//   (none) --memo_allocate--> allocated (block 0, empty, not open)
//   allocated --memo_load--> loaded (file or line form)
//   loaded --edit (editor sets text/length/modified, or memo_write*)--> modified
//   modified --memo_save--> saved (file form, modified 0, loaded_length = length)
//   any --memo_free--> (none)
// memo_open/memo_close bracket the line-wise operations (`open` = 1).
#include <cstdint>

#include "runtime/table/field_binding.hpp"

namespace zam {

struct MemoBuffer {
    std::uint16_t file_handle = 0;     // DOS handle of the memo file the text comes from / goes to
    std::uint32_t buffer_block = 0;    // arena block holding this buffer
    std::uint32_t block = 0;           // memo block number of the text (0 = none yet)
    std::uint16_t modified = 0;        // 1 when the text must be saved
    std::uint32_t capacity = 0;        // text capacity in bytes (settings.memo_capacity)
    std::uint32_t length = 0;          // text bytes in use (see the forms above)
    std::uint32_t loaded_length = 0;   // length as loaded, 1Ah included (0 for a new memo)
    std::uint32_t position = 0;        // read/write position of the line-wise operations
    std::uint16_t line_form = 0;       // 1 when the text is held as NUL-terminated lines
    std::uint16_t open = 0;            // 1 between memo_open and memo_close
    MemoField* field = nullptr;        // the memo field this buffer belongs to
    std::uint8_t* text = nullptr;      // capacity bytes (plus padding), in the same block
};

// If the field's value has no buffer: allocates one (runtime error 273 when
// the arena has no room), capacity := settings.memo_capacity, block,
// modified, length, loaded_length, position, line_form, open := 0.  With
// take_handle 1 the buffer's file_handle := memo_handle of the field's open
// table (the memo file is opened first if USE did not: a DOS error such as 2
// when it is missing); a table that is not open is runtime error 261.  An
// existing buffer keeps its text.
void memo_allocate(MemoField& field, int take_handle);

// Releases the field's buffer (if any); the value's buffer becomes null.
void memo_free(MemoField& field);

// Loads the memo at `block` from buffer.file_handle.
//   block 0: an empty memo (a single 1Ah, length 1; in line form a single
//     NUL, length 1), nothing read, block 0, modified 0, loaded_length 0.
//   otherwise: reads from block * 512 in chunks of at most 1024 bytes until
//     the first 1Ah; length := loaded_length := bytes up to and including
//     it; block := `block`; modified 0, position 0, open 0.
//   line_form_flag 1: converts to line form in one pass (above).
// Errors: 266 when no 1Ah lies within `capacity` bytes, or the file ends
// before one (a block past the end of the file, a damaged memo); DOS codes
// of seek and read (raising gate); 6 (invalid handle) for a block other
// than 0 when the buffer has no memo file (file_handle 0).
void memo_load(MemoBuffer& buffer, std::uint32_t block, int line_form_flag);

// Saves the field's memo when it has a buffer with modified 1 and returns
// the memo's block number (without a buffer or unmodified: the current
// block, nothing written).
//   length 0 becomes a single 1Ah.  Line form converts back: every NUL
//   within the text becomes 0Dh; a final 0Dh that does not follow 0Dh or 0Ah
//   becomes a blank; the 1Ah is appended.
//   When loaded_length >= length (and block != 0) the memo is rewritten in
//   place at `block`; otherwise it goes to the end of the file (the file
//   size rounded up to a whole block; on a shared table the end is found
//   and the memo written under a lock of byte 1,000,000,000 of the memo
//   file, waited for up to ten seconds, else runtime error 33, so that two
//   programs never place memos at the same block), once the whole memo is written the field's block number is updated
//   through before_change and store_field of the field (so the record holds
//   it), and block 0's next free number is set past it.  Whole blocks are
//   written, the rest of the last block filled with 1Ah, with room for at
//   least one such byte (in place only where the old memo's blocks have it).  Afterwards the
//   buffer is in file form, modified 0, loaded_length = length.
//   On a table held exclusively a memo for the end of the file goes into
//   the memo file's write-behind buffer instead (memo_file.hpp): the record
//   gets its number at once, the bytes and block 0 reach the file at the
//   next write-out (at the latest FLUSH or close); a memo rewritten in
//   place over waiting bytes, and memo_load reaching them, write them out
//   first.
// Errors: DOS codes of seek and write (raising gate); a short write (disk
// full) is runtime error 294; 268 when `length` was set beyond `capacity`;
// 6 when the buffer has no memo file (file_handle 0);
// 261 when the field's table is not open and the memo must move (297 from
// store_field cannot occur: a 32-bit number fits the field's 10 characters).
std::uint32_t memo_save(MemoField& field);

}  // namespace zam
