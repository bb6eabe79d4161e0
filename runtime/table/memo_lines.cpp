// Line-wise memo operations (see memo_lines.hpp).  The text is in line form
// while open: lines ended by NUL, `length` up to and including the last NUL.
#include "runtime/table/memo_lines.hpp"

#include <cstring>

#include "runtime/table/memo_buffer.hpp"
#include "runtime/table/memo_dos.hpp"

namespace zam {

namespace {

constexpr int kErrorNotOpen = 267;
constexpr int kErrorMemoFull = 268;
constexpr std::size_t kMaxValue = 255;  // a character value's longest text

// The field's buffer when it is open, else runtime error 267 (null after).
MemoBuffer* open_buffer(const MemoField& field) {
    MemoBuffer* buffer = field.value.buffer;
    if (buffer == nullptr || buffer->open != 1) {
        memo_dos::fail(kErrorNotOpen);
        return nullptr;
    }
    return buffer;
}

void write_text(MemoField& field, const char* text, bool line_break) {
    MemoBuffer* b = open_buffer(field);
    if (b == nullptr) return;
    b->modified = 1;
    if (b->position >= b->capacity) {
        memo_dos::fail(kErrorMemoFull);
        return;
    }
    std::uint32_t pos = b->position;
    if (line_break) {
        b->text[pos++] = 0;  // ends the line that is there
        if (pos >= b->capacity) {
            memo_dos::fail(kErrorMemoFull);
            return;
        }
    }
    const std::size_t n = std::strlen(text) + 1;  // with its NUL
    if (n > b->capacity - pos) {
        memo_dos::fail(kErrorMemoFull);
        return;
    }
    std::memcpy(b->text + pos, text, n);
    b->length = pos + static_cast<std::uint32_t>(n);
    b->position = b->length - 1;  // on the NUL: memo_write continues this line
}

}  // namespace

void memo_open(MemoField& field, int mode) {
    memo_allocate(field, 1);
    MemoBuffer* b = field.value.buffer;
    if (b == nullptr) return;
    memo_load(*b, field.value.block, 1);
    if (mode == kMemoWrite) {
        b->length = 0;
        b->modified = 1;
    } else if (mode == kMemoAppend) {
        b->position = b->length;
    }
    b->open = 1;
}

void memo_read_line(MemoField& field, char* dest) {
    MemoBuffer* b = open_buffer(field);
    if (b == nullptr) return;
    dest[0] = 0;
    if (b->position >= b->length) return;
    const std::uint8_t* start = b->text + b->position;
    const std::uint32_t rest = b->length - b->position;
    const void* nul = std::memchr(start, 0, rest);
    const std::uint32_t line =
        nul ? static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(nul) - start) : rest;
    const std::size_t copy = line < kMaxValue ? line : kMaxValue;
    std::memcpy(dest, start, copy);
    dest[copy] = 0;
    b->position += nul ? line + 1 : line;
}

std::uint16_t memo_at_end(MemoField& field) {
    MemoBuffer* b = open_buffer(field);
    if (b == nullptr) return 1;
    return b->position >= b->length ? 1 : 0;
}

std::uint32_t memo_room(MemoField& field) {
    MemoBuffer* b = open_buffer(field);
    if (b == nullptr) return 0;
    return b->capacity > b->length ? b->capacity - b->length : 0;
}

void memo_write(MemoField& field, const char* text) { write_text(field, text, false); }

void memo_write_line(MemoField& field, const char* text) { write_text(field, text, true); }

void memo_close(MemoField& field) {
    MemoBuffer* b = field.value.buffer;
    if (b == nullptr || b->open != 1) return;
    if (b->modified == 1) memo_save(field);
    memo_free(field);
}

std::uint16_t memo_exists(const MemoField& field) { return field.value.block != 0 ? 1 : 0; }

}  // namespace zam
