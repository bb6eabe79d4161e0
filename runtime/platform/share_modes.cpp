#include "runtime/platform/share_modes.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace zam {

namespace {

enum : std::uint32_t { byte_reads = 0, byte_writes = 1, byte_deny_read = 2, byte_deny_write = 3 };

bool set_lock(int fd, short type, std::uint64_t start, std::uint64_t len) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(start);
    fl.l_len = static_cast<off_t>(len);
    fl.l_pid = 0;  // required 0 for OFD locks
    for (;;) {
        if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// True when another open file description holds any lock on the range.
bool held_elsewhere(int fd, std::uint64_t start, std::uint64_t len) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(start);
    fl.l_len = static_cast<off_t>(len);
    fl.l_pid = 0;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
    return fl.l_type != F_UNLCK;
}

bool byte_held_elsewhere(int fd, std::uint32_t which) { return held_elsewhere(fd, share_region_start + which, 1); }

}  // namespace

std::uint16_t share_acquire(int fd, const ShareMode& m) {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_WRONLY) return 0;
    const bool mine[4] = {m.reads, m.writes, m.deny_read, m.deny_write};
    for (std::uint32_t b = 0; b < 4; ++b)
        if (mine[b]) set_lock(fd, F_RDLCK, share_region_start + b, 1);
    bool conflict = (m.reads && byte_held_elsewhere(fd, byte_deny_read)) ||
                    (m.writes && byte_held_elsewhere(fd, byte_deny_write)) ||
                    (m.deny_read && byte_held_elsewhere(fd, byte_reads)) ||
                    (m.deny_write && byte_held_elsewhere(fd, byte_writes));
    if (conflict) {
        set_lock(fd, F_UNLCK, share_region_start, share_region_length);
        return 32;
    }
    return 0;
}

bool share_open_elsewhere(int fd) { return held_elsewhere(fd, share_region_start, share_region_length); }

bool share_path_open_elsewhere(const char* host_path) {
    int fd = ::open(host_path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) fd = ::open(host_path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    bool held = share_open_elsewhere(fd);
    ::close(fd);  // an OFD probe: closing it drops no one else's locks
    return held;
}

std::uint16_t region_lock(int fd, std::uint64_t offset, std::uint64_t length, bool exclusive) {
    if (set_lock(fd, exclusive ? F_WRLCK : F_RDLCK, offset, length)) return 0;
    return 33;
}

void region_unlock(int fd, std::uint64_t offset, std::uint64_t length) { set_lock(fd, F_UNLCK, offset, length); }

}  // namespace zam
