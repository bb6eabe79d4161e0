#include "runtime/values/string_list.hpp"

#include <cstring>

#include "runtime/core/arena.hpp"
#include "runtime/core/runtime_error.hpp"

namespace zam {

// StringList is only ever used through pointers to the header's arena data.
struct StringList {};

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// Header fields.
constexpr int kMagic = 0, kHandle = 2, kFirst = 6, kCount = 10, kLast = 14;
// Chunk fields.
constexpr int kNext = 0, kPrevious = 4, kFirstNumber = 8, kEntries = 12, kFree = 14;
constexpr std::uint16_t kDataStart = 16;

std::uint16_t get16(const unsigned char* p, int at) {
    return static_cast<std::uint16_t>(p[at] | (p[at + 1] << 8));
}
std::uint32_t get32(const unsigned char* p, int at) {
    return static_cast<std::uint32_t>(p[at]) | (static_cast<std::uint32_t>(p[at + 1]) << 8) |
           (static_cast<std::uint32_t>(p[at + 2]) << 16) | (static_cast<std::uint32_t>(p[at + 3]) << 24);
}
void put16(unsigned char* p, int at, std::uint16_t v) {
    p[at] = static_cast<unsigned char>(v);
    p[at + 1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

unsigned char* bytes_of(StringList* list) { return reinterpret_cast<unsigned char*>(list); }
unsigned char* chunk_at(std::uint32_t segment) { return static_cast<unsigned char*>(mem_pointer(segment)); }

// The header of a live list; raises 307 (and answers null) otherwise.
unsigned char* checked(StringList* list) {
    // Only memory of the arena is looked at: a stray reference is refused
    // like a released list instead of being read.
    if (list == nullptr || arena().segment_of(list) == 0 ||
        get16(bytes_of(list), kMagic) != kStringListMagic) {
        runtime_error(307);
        return nullptr;
    }
    return bytes_of(list);
}

// A new chunk for entries from `first_number` on, or kNone when the arena
// has no free block of 82h paragraphs.
std::uint32_t new_chunk(std::uint32_t previous, std::uint32_t first_number) {
    if (largest_free() < kStringListChunkParagraphs) return kNone;
    ArenaGrant g = alloc_fixed(kStringListChunkParagraphs);
    if (g.segment == 0) return kNone;
    unsigned char* c = chunk_at(g.segment);
    put32(c, kNext, kNone);
    put32(c, kPrevious, previous);
    put32(c, kFirstNumber, first_number);
    put16(c, kEntries, 0);
    put16(c, kFree, kDataStart);
    return g.segment;
}

}  // namespace

StringList* strlist_new() {
    ArenaGrant g = alloc_fixed(kStringListHeaderParagraphs);
    if (g.segment == 0) return nullptr;
    auto* h = static_cast<unsigned char*>(g.data);
    std::memset(h, 0, kStringListHeaderParagraphs * paragraph_bytes);
    put16(h, kMagic, kStringListMagic);
    put32(h, kHandle, g.segment);
    std::uint32_t chunk = new_chunk(kNone, 1);
    put32(h, kFirst, chunk);
    put32(h, kLast, chunk);
    put32(h, kCount, 0);
    return reinterpret_cast<StringList*>(h);
}

void strlist_add(StringList* list, const char* text) {
    unsigned char* h = checked(list);
    if (!h) return;
    std::uint32_t number = get32(h, kCount) + 1;
    put32(h, kCount, number);
    std::size_t n = std::strlen(text);
    if (n > 255) n = 255;

    std::uint32_t last = get32(h, kLast);
    unsigned char* c = last == kNone ? nullptr : chunk_at(last);
    bool fits = c != nullptr && get16(c, kFree) + 2 + n < kStringListChunkLimit &&
                get32(c, kFirstNumber) + get16(c, kEntries) == number;
    if (!fits) {
        std::uint32_t fresh = new_chunk(last, number);
        if (fresh == kNone) return;  // dropped: counted, reads back as ""
        if (c) put32(c, kNext, fresh);
        else put32(h, kFirst, fresh);
        put32(h, kLast, fresh);
        c = chunk_at(fresh);
    }
    std::uint16_t at = get16(c, kFree);
    put16(c, at, static_cast<std::uint16_t>(n));
    std::memcpy(c + at + 2, text, n);
    put16(c, kFree, static_cast<std::uint16_t>(at + 2 + n));
    put16(c, kEntries, static_cast<std::uint16_t>(get16(c, kEntries) + 1));
}

void strlist_get(char* out, StringList* list, std::uint32_t number) {
    out[0] = 0;
    unsigned char* h = checked(list);
    if (!h) return;
    if (number > get32(h, kCount)) {
        runtime_error(308);
        return;
    }
    for (std::uint32_t seg = get32(h, kFirst); seg != kNone;) {
        unsigned char* c = chunk_at(seg);
        std::uint32_t first = get32(c, kFirstNumber);
        std::uint16_t entries = get16(c, kEntries);
        if (number >= first && number < first + entries) {
            std::uint32_t at = kDataStart;
            for (std::uint32_t skip = number - first; skip > 0; --skip) at += 2u + get16(c, at);
            std::uint16_t n = get16(c, at);
            std::memcpy(out, c + at + 2, n);
            out[n] = 0;
            return;
        }
        seg = get32(c, kNext);
    }
}

std::uint32_t strlist_count(StringList* list) {
    unsigned char* h = checked(list);
    return h ? get32(h, kCount) : 0;
}

void strlist_free(StringList* list) {
    unsigned char* h = checked(list);
    if (!h) return;
    std::uint32_t handle = get32(h, kHandle);
    std::uint32_t seg = get32(h, kFirst);
    put16(h, kMagic, 0);
    mem_free(handle);
    while (seg != kNone) {
        std::uint32_t next = get32(chunk_at(seg), kNext);
        mem_free(seg);
        seg = next;
    }
}

}  // namespace zam
