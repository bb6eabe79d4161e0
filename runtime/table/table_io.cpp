// The table engine's DOS and arena calls.  Each positioned transfer is a
// seek and a read or write through the gate: table and memo file reads,
// writes and seeks raise (a failure is a runtime error with the DOS code);
// opening, closing, locking and header re-reads are plain.
#include "runtime/table/table_io.hpp"

#include "runtime/core/arena.hpp"
#include "runtime/core/gate.hpp"

namespace zam::table_io {

namespace {

// The held-writes notes: a handful at most (one per open exclusive table
// with a changed window), so a plain array.
struct Hold {
    std::uint16_t handle;
    HeldWritesFn write_out;
    void* owner;
};
constexpr int kMaxHolds = 16;
Hold holds[kMaxHolds];
int hold_count = 0;

int find_hold(std::uint16_t handle) {
    for (int i = 0; i < hold_count; ++i)
        if (holds[i].handle == handle) return i;
    return -1;
}

void remove_hold(int i) { holds[i] = holds[--hold_count]; }

// Lets the held changes of `handle` out before another transfer on it.
void write_held(std::uint16_t handle) {
    const int i = find_hold(handle);
    if (i < 0) return;
    const Hold h = holds[i];
    remove_hold(i);
    h.write_out(h.owner);
}

inline void before_transfer(std::uint16_t handle) {
    if (hold_count != 0) write_held(handle);
}

}  // namespace

bool hold_writes(std::uint16_t handle, HeldWritesFn write_out, void* owner) {
    const int i = find_hold(handle);
    if (i >= 0) {
        holds[i] = {handle, write_out, owner};
        return true;
    }
    if (hold_count == kMaxHolds) return false;
    holds[hold_count++] = {handle, write_out, owner};
    return true;
}

void end_hold(std::uint16_t handle) {
    const int i = find_hold(handle);
    if (i >= 0) remove_hold(i);
}

std::uint32_t read_at(std::uint16_t handle, std::uint64_t pos, void* buf, std::uint32_t n) {
    before_transfer(handle);
    auto& gate = gate_call_raising();
    if (!gate.seek(handle, static_cast<std::int64_t>(pos), SeekFrom::start).ok()) return 0;
    auto r = gate.read(handle, buf, n);
    return r.ok() ? r.value : 0;
}

std::uint32_t write_at(std::uint16_t handle, std::uint64_t pos, const void* buf, std::uint32_t n) {
    before_transfer(handle);
    auto& gate = gate_call_raising();
    if (!gate.seek(handle, static_cast<std::int64_t>(pos), SeekFrom::start).ok()) return 0;
    auto r = gate.write(handle, buf, n);
    return r.ok() ? r.value : 0;
}

bool plain_read_at(std::uint16_t handle, std::uint64_t pos, void* buf, std::uint32_t n,
                   std::uint32_t& done) {
    before_transfer(handle);
    done = 0;
    auto& gate = gate_call();
    if (!gate.seek(handle, static_cast<std::int64_t>(pos), SeekFrom::start).ok()) return false;
    auto r = gate.read(handle, buf, n);
    if (!r.ok()) return false;
    done = r.value;
    return true;
}

bool plain_write_at(std::uint16_t handle, std::uint64_t pos, const void* buf, std::uint32_t n,
                    std::uint32_t& done) {
    before_transfer(handle);
    done = 0;
    auto& gate = gate_call();
    if (!gate.seek(handle, static_cast<std::int64_t>(pos), SeekFrom::start).ok()) return false;
    auto r = gate.write(handle, buf, n);
    if (!r.ok()) return false;
    done = r.value;
    return true;
}

std::uint16_t open_file(const char* name, std::uint8_t mode, std::uint16_t& handle) {
    auto r = gate_call().open(name, mode);
    if (!r.ok()) {
        handle = 0;
        return r.error;
    }
    handle = r.value;
    return 0;
}

void close_file(std::uint16_t handle) {
    // A note left for a closed handle would fire for the next file that
    // gets its number.
    end_hold(handle);
    gate_call().close(handle);
}

std::uint64_t file_size(std::uint16_t handle) {
    before_transfer(handle);
    auto r = gate_call().seek(handle, 0, SeekFrom::end);
    return r.ok() ? r.value : 0;
}

std::uint16_t lock_call(std::uint16_t handle, std::uint32_t offset, std::uint32_t length, bool lock) {
    DosStatus s = lock ? gate_call().lock_region(handle, offset, length)
                       : gate_call().unlock_region(handle, offset, length);
    return s.error;
}

void today(std::uint8_t out[3]) {
    DosDate d = gate_call().get_date();
    out[0] = static_cast<std::uint8_t>(d.year - 1900);
    out[1] = d.month;
    out[2] = d.day;
}

}  // namespace zam::table_io

namespace zam::table_mem {

Block alloc_fixed(std::size_t bytes) { return zam::alloc_fixed(paragraphs_for(bytes)).segment; }

Block alloc_movable(std::size_t bytes, ReleaseFn release) {
    return zam::alloc_movable(paragraphs_for(bytes), release).segment;
}

void* address(Block block) { return mem_pointer(block); }
void touch(Block block) { mem_touch(block); }
void lock(Block block) { mem_lock(block); }
void unlock(Block block) { mem_unlock(block); }
namespace {
int releasing = 0;
}  // namespace

ReleaseScope::ReleaseScope() { ++releasing; }
ReleaseScope::~ReleaseScope() { --releasing; }

// While the arena is taking a block back, a runtime error raised by the
// write-back ends the program from inside the arena: the tables are closed
// then, but their blocks are not given back to the arena, which is in the
// middle of an operation (the process ends right after).
void free(Block block) {
    if (releasing == 0) mem_free(block);
}
std::size_t arena_bytes() { return std::size_t{arena().top_paragraphs()} * paragraph_bytes; }

}  // namespace zam::table_mem
