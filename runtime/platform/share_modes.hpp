#pragma once
// DOS 3 share modes between handles and processes, kept in open-file-
// description locks.
//
// Why OFD locks (F_OFD_SETLK): classic POSIX record locks belong to the
// process and vanish when ANY descriptor of the file is closed by it (a
// find-first probe, a second handle), and they never conflict within one
// process.  OFD locks belong to one open file description, that is to one
// DOS handle here, conflict with every other description, also in the same
// process, and vanish exactly when their handle is closed.
//
// Layout: four bytes from share_region_start, far above any data and above
// every program lock region (those end at 2,000,000,000), below 2^31:
//   +0 the handle reads   +1 the handle writes
//   +2 it denies reading  +3 it denies writing
// Each open holds a shared (read) lock on the bytes that describe it, then
// tests the bytes it must not meet in others' locks; on a conflict it drops
// its locks again (32).  Taking before testing means two racing opens can at
// worst both fail, never both succeed.
#include <cstdint>

namespace zam {

inline constexpr std::uint32_t share_region_start = 2'100'000'000u;
inline constexpr std::uint32_t share_region_length = 4;

struct ShareMode {
    bool reads = false;
    bool writes = false;
    bool deny_read = false;
    bool deny_write = false;
};

// Takes the share locks of a new open on descriptor `fd` (open for reading);
// 0 or 32.  A descriptor that cannot hold read locks (write-only) takes none.
std::uint16_t share_acquire(int fd, const ShareMode& mode);
// True when another handle or process holds the file open (any share lock
// held by another open file description).  `fd` is any descriptor of the
// file (its own locks do not count).
bool share_open_elsewhere(int fd);
// The same, for a path (probes with a descriptor of its own); false when the
// file cannot be opened.
bool share_path_open_elsewhere(const char* host_path);

// Exclusive region lock on the handle's own description (F_OFD_SETLK,
// never waiting); 0 or 33.  `exclusive` false takes a shared lock (for a
// descriptor not open for writing).
std::uint16_t region_lock(int fd, std::uint64_t offset, std::uint64_t length, bool exclusive);
void region_unlock(int fd, std::uint64_t offset, std::uint64_t length);

}  // namespace zam
