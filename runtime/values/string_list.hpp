#pragma once
// String lists: ordered, append-only collections of character values,
// addressed by 1-based entry numbers, growing in chunks taken from the
// memory arena (the address book's pick list collects its lines in one).
//
// Layout (fixed arena blocks, little-endian fields at fixed offsets; block
// references are 32-bit arena segments, FFFFFFFFh for none; counts and entry
// numbers are 32 bits, so a list is not limited to 65535 entries):
//   header, 2 paragraphs: 0 magic DEAFh (0 after release), 2 handle (the
//     header's segment), 6 first chunk, 10 count of entries added, 14 last
//     chunk (where adds go, so an add does not walk the chain).
//   chunk, 82h paragraphs = 2080 bytes: 0 next, 4 previous, 8 number of its
//     first entry, 12 entries, 14 free offset (16 in a new chunk); from byte
//     16 the entries, each a 16-bit length and that many bytes.  The chunk's
//     handle is its own segment.
// A new chunk is started when free + 2 + length would reach 2064 (810h), and
// also after a dropped entry, so that every chunk holds consecutive numbers.
// Ownership: the list owns its header and chunks; strlist_free gives them
// back.  The caller keeps the StringList* in a variable.
//
// Errors: every operation but strlist_new checks the magic and raises
// runtime error 307 when it is not DEAFh (also after strlist_free);
// strlist_get with a number above the count raises 308.  An add that needs
// a new chunk when the arena has no free block of 82h paragraphs stores
// nothing but still counts the entry, which then reads back as "".
#include <cstdint>

namespace zam {

struct StringList;

inline constexpr std::uint16_t kStringListMagic = 0xDEAF;
inline constexpr std::uint16_t kStringListChunkParagraphs = 0x82;
inline constexpr std::uint16_t kStringListHeaderParagraphs = 2;
inline constexpr std::uint16_t kStringListChunkLimit = 0x810;

// A new, empty list with one chunk.  When the arena cannot supply the first
// chunk, the list starts without one and adds are dropped (but counted) until
// a chunk can be had; the header itself comes from alloc_fixed (error 273 when even
// that fails).
StringList* strlist_new();

// Appends a copy of `text` (at most 255 characters are kept).
void strlist_add(StringList* list, const char* text);

// Entry `number` into `out` (256 bytes) as a NUL-terminated string; "" for
// 0 or an entry that was never stored; runtime error 308 above the count.
void strlist_get(char* out, StringList* list, std::uint32_t number);

// Number of entries added.
std::uint32_t strlist_count(StringList* list);

// Releases the header and every chunk; the magic becomes 0.
void strlist_free(StringList* list);

}  // namespace zam
