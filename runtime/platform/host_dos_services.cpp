// The DOS services on Linux: the handle table, files, devices, share modes
// and region locks (contract in dos_services.hpp).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "runtime/platform/clock.hpp"
#include "runtime/platform/dos_find.hpp"
#include "runtime/platform/dos_names.hpp"
#include "runtime/platform/dos_services.hpp"
#include "runtime/platform/host_text.hpp"
#include "runtime/platform/printer_sink.hpp"
#include "runtime/platform/process_end.hpp"
#include "runtime/platform/share_modes.hpp"

namespace zam {

namespace {

constexpr int max_handles = 255;
// A positioned write goes to the system in pieces that end on multiples of
// this many bytes of the file.  The system's page cache keeps a file in
// pieces as large as the writes that made them, and every later small write
// into a piece costs it time in proportion to the piece's size: after 1 MiB
// writes, one record or index page written costs several times what it costs
// in a 64 KiB piece, while reads and large writes stay as fast.
constexpr std::uint64_t write_piece = 64 * 1024;
constexpr std::uint8_t drive_c = 2;

enum class HandleKind : std::uint8_t { file, console_in, console_out, nul, printer };

struct Region {
    std::uint32_t offset;
    std::uint32_t length;
};

struct OpenHandle {
    HandleKind kind = HandleKind::file;
    int fd = -1;            // host descriptor (files, console)
    bool can_read = false;  // DOS access of the open
    bool can_write = false;
    int port = -1;          // printer port
    std::vector<Region> locks;
    // The DOS file position of a file handle.  Kept here rather than in the
    // host descriptor, so a seek is no system call and every transfer is one
    // pread or pwrite at this position.
    std::int64_t position = 0;
    bool positioned = false;  // a regular file (pread/pwrite work); a FIFO is not
};

// Read-only attribute: no write permission bit at all (root may write any
// file, so access(2) cannot tell).
bool read_only_mode(mode_t mode) { return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

std::uint16_t dos_code_of_errno(int e, std::uint16_t not_found = dos_error::file_not_found) {
    switch (e) {
        case ENOENT: return not_found;
        case ENOTDIR: return dos_error::path_not_found;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
        case EEXIST:
        case ENOTEMPTY: return dos_error::access_denied;
        case EMFILE:
        case ENFILE: return dos_error::too_many_open_files;
        case EBADF: return dos_error::invalid_handle;
        case EXDEV: return 17;  // not the same device
        case ENAMETOOLONG: return dos_error::path_not_found;
        case EAGAIN: return dos_error::lock_violation;
        default: return dos_error::access_denied;
    }
}




class HostDosServices final : public DosServices {
public:
    HostDosServices() {
        handles_.resize(5);
        handles_[0] = OpenHandle{HandleKind::console_in, 0, true, false, -1, {}};
        handles_[1] = OpenHandle{HandleKind::console_out, 1, false, true, -1, {}};
        handles_[2] = OpenHandle{HandleKind::console_out, 2, false, true, -1, {}};
        handles_[3] = OpenHandle{HandleKind::nul, -1, true, true, -1, {}};
        handles_[4] = OpenHandle{HandleKind::printer, -1, false, true, 0, {}};
        in_use_.assign(5, true);
        printer_sink_open(0);
    }

    DosVersion version() override { return DosVersion{5, 0}; }

    void display_string(std::string_view text) override { write_console(1, text); }

    DosResult<DosHandle> open(const char* name, std::uint8_t mode) override {
        const std::uint8_t access = mode & 0x07;
        const std::uint8_t share = (mode >> 4) & 0x07;
        if (access > 2 || share > 4) return fail<DosHandle>(dos_error::invalid_access);
        ResolvedName r = resolve_dos_name(name);
        if (r.error) return fail<DosHandle>(r.error);
        const bool reads = access != dos_open::write;
        const bool writes = access != dos_open::read;
        if (r.device != DosDeviceKind::none) return open_device(r, reads, writes);
        if (!r.exists) return fail<DosHandle>(dos_error::file_not_found);
        struct stat st;
        if (stat(r.host_path.c_str(), &st) != 0) return fail<DosHandle>(dos_code_of_errno(errno));
        if (S_ISDIR(st.st_mode)) return fail<DosHandle>(dos_error::access_denied);
        if (writes && read_only_mode(st.st_mode)) return fail<DosHandle>(dos_error::access_denied);
        int fd = open_host(r.host_path, writes, 0);
        if (fd < 0) return fail<DosHandle>(dos_code_of_errno(errno));
        ShareMode sm;
        sm.reads = reads;
        sm.writes = writes;
        sm.deny_read = share == 1 || share == 3;
        sm.deny_write = share == 1 || share == 2;
        if (std::uint16_t e = share_acquire(fd, sm)) {
            ::close(fd);
            return fail<DosHandle>(e);
        }
        return add_file(fd, reads, writes);
    }

    DosResult<DosHandle> create(const char* name, std::uint8_t attributes) override {
        ResolvedName r = resolve_dos_name(name);
        if (r.error) return fail<DosHandle>(r.error == dos_error::file_not_found ? dos_error::path_not_found : r.error);
        if (r.device != DosDeviceKind::none) return open_device(r, true, true);
        if (r.exists) {
            struct stat st;
            if (stat(r.host_path.c_str(), &st) != 0) return fail<DosHandle>(dos_code_of_errno(errno));
            if (!S_ISREG(st.st_mode) || read_only_mode(st.st_mode)) return fail<DosHandle>(dos_error::access_denied);
        }
        int fd = open_host(r.host_path, true, O_CREAT);
        if (fd < 0) return fail<DosHandle>(dos_code_of_errno(errno, dos_error::path_not_found));
        // Truncate only once sure no other handle has the file open: a
        // re-create must not destroy what another program is working on.
        ShareMode sm{true, true, false, false};
        if (share_acquire(fd, sm) != 0 || share_open_elsewhere(fd)) {
            ::close(fd);
            return fail<DosHandle>(dos_error::access_denied);
        }
        if (ftruncate(fd, 0) != 0) {
            int e = errno;
            ::close(fd);
            return fail<DosHandle>(dos_code_of_errno(e));
        }
        if (attributes & dos_attr::read_only) fchmod(fd, 0444);
        return add_file(fd, true, true);
    }

    DosResult<DosHandle> create_unique(std::string& path, std::uint8_t attributes) override {
        std::string probe = path;
        if (!probe.empty() && probe.back() != '\\' && probe.back() != '/' && probe.back() != ':') probe += '\\';
        ResolvedName r = resolve_dos_name((probe + "X").c_str());
        if (r.error) return fail<DosHandle>(dos_error::path_not_found);
        static std::mt19937 rng(static_cast<unsigned>(std::random_device{}()) ^ static_cast<unsigned>(getpid()));
        for (int attempt = 0; attempt < 1000; ++attempt) {
            char name[16];
            std::snprintf(name, sizeof name, "%08X", static_cast<unsigned>(rng()));
            std::string host = (r.directory.empty() ? std::string() : r.directory + (r.directory.back() == '/' ? "" : "/")) + name;
            int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                if (errno == EEXIST) continue;
                return fail<DosHandle>(dos_code_of_errno(errno, dos_error::path_not_found));
            }
            share_acquire(fd, ShareMode{true, true, false, false});
            if (attributes & dos_attr::read_only) fchmod(fd, 0444);
            auto h = add_file(fd, true, true);
            if (h.ok()) path = probe + name;
            return h;
        }
        return fail<DosHandle>(dos_error::access_denied);
    }

    DosStatus close(DosHandle handle) override {
        OpenHandle* h = get(handle);
        if (!h) return status(dos_error::invalid_handle);
        if (h->kind == HandleKind::file && h->fd >= 0) ::close(h->fd);  // drops its OFD locks
        if (h->kind == HandleKind::printer) printer_sink_close(h->port);
        in_use_[handle] = false;
        handles_[handle] = OpenHandle{};
        return {};
    }

    DosResult<std::uint32_t> read(DosHandle handle, void* buffer, std::uint32_t count) override {
        OpenHandle* h = get(handle);
        if (!h) return fail<std::uint32_t>(dos_error::invalid_handle);
        if (!h->can_read) return fail<std::uint32_t>(dos_error::access_denied);
        if (h->kind == HandleKind::nul || h->kind == HandleKind::printer) return dos_ok<std::uint32_t>(0);
        std::uint32_t done = 0;
        auto* p = static_cast<unsigned char*>(buffer);
        const bool file = h->kind == HandleKind::file && h->positioned;
        while (done < count) {
            ssize_t n = file ? ::pread(h->fd, p + done, count - done, static_cast<off_t>(h->position + done))
                             : ::read(h->fd, p + done, count - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (done) break;
                return fail<std::uint32_t>(errno == EISDIR ? dos_error::access_denied : dos_error::read_fault);
            }
            if (n == 0) break;
            done += static_cast<std::uint32_t>(n);
            if (h->kind == HandleKind::console_in) break;  // a line at a time, as DOS reads the console
        }
        if (file) h->position += done;
        return dos_ok<std::uint32_t>(done);
    }

    DosResult<std::uint32_t> write(DosHandle handle, const void* data, std::uint32_t count) override {
        OpenHandle* h = get(handle);
        if (!h) return fail<std::uint32_t>(dos_error::invalid_handle);
        if (!h->can_write) return fail<std::uint32_t>(dos_error::access_denied);
        switch (h->kind) {
            case HandleKind::nul: return dos_ok<std::uint32_t>(count);
            case HandleKind::printer: {
                std::size_t written = 0;
                std::uint16_t e = printer_sink_write(h->port, data, count, &written);
                if (e) return fail<std::uint32_t>(e);
                return dos_ok<std::uint32_t>(static_cast<std::uint32_t>(written));
            }
            case HandleKind::console_out:
                if (!write_console(h->fd, std::string_view(static_cast<const char*>(data), count)))
                    return fail<std::uint32_t>(dos_error::write_fault);
                return dos_ok<std::uint32_t>(count);
            case HandleKind::console_in: return fail<std::uint32_t>(dos_error::access_denied);
            case HandleKind::file: break;
        }
        if (count == 0) {
            // DOS: a write of no bytes sets the file's size to the position.
            const off_t pos = h->positioned ? static_cast<off_t>(h->position) : lseek(h->fd, 0, SEEK_CUR);
            if (pos < 0 || ftruncate(h->fd, pos) != 0)
                return fail<std::uint32_t>(dos_code_of_errno(errno));
            return dos_ok<std::uint32_t>(0);
        }
        std::uint32_t done = 0;
        const auto* p = static_cast<const unsigned char*>(data);
        while (done < count) {
            ssize_t n;
            if (h->positioned) {
                const std::uint64_t at = h->position + done;
                const std::uint64_t piece_end = (at / write_piece + 1) * write_piece;
                const std::uint64_t len = std::min<std::uint64_t>(count - done, piece_end - at);
                n = ::pwrite(h->fd, p + done, static_cast<std::size_t>(len), static_cast<off_t>(at));
            } else {
                n = ::write(h->fd, p + done, count - done);
            }
            if (n < 0) {
                if (errno == EINTR) continue;
                // A full disk is a short write in DOS, not an error; the
                // caller compares the count.
                if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
                if (done) break;
                return fail<std::uint32_t>(errno == EBADF ? dos_error::invalid_handle : dos_error::write_fault);
            }
            if (n == 0) break;
            done += static_cast<std::uint32_t>(n);
        }
        if (h->positioned) h->position += done;
        return dos_ok<std::uint32_t>(done);
    }

    DosResult<std::uint32_t> seek(DosHandle handle, std::int64_t offset, SeekFrom from) override {
        OpenHandle* h = get(handle);
        if (!h) return fail<std::uint32_t>(dos_error::invalid_handle);
        if (h->kind != HandleKind::file) return dos_ok<std::uint32_t>(0);
        std::int64_t base = 0;
        if (from == SeekFrom::current) {
            base = h->positioned ? h->position : lseek(h->fd, 0, SEEK_CUR);
        } else if (from == SeekFrom::end) {
            struct stat st;
            base = fstat(h->fd, &st) == 0 ? st.st_size : -1;
        } else if (from != SeekFrom::start) {
            return fail<std::uint32_t>(dos_error::invalid_function);
        }
        if (base < 0) return fail<std::uint32_t>(dos_error::seek_error);
        std::int64_t target = base + offset;
        if (target < 0 || target > 0xFFFFFFFFll) return fail<std::uint32_t>(dos_error::seek_error);
        if (!h->positioned && lseek(h->fd, static_cast<off_t>(target), SEEK_SET) < 0)
            return fail<std::uint32_t>(dos_error::seek_error);
        h->position = target;
        return dos_ok<std::uint32_t>(static_cast<std::uint32_t>(target));
    }


    DosStatus delete_file(const char* name) override {
        ResolvedName r = resolve_dos_name(name);
        if (r.error) return status(r.error);
        if (r.device != DosDeviceKind::none) return status(dos_error::access_denied);
        if (!r.exists) return status(dos_error::file_not_found);
        struct stat st;
        if (lstat(r.host_path.c_str(), &st) != 0) return status(dos_code_of_errno(errno));
        if (S_ISDIR(st.st_mode)) return status(dos_error::access_denied);
        if (S_ISREG(st.st_mode) && read_only_mode(st.st_mode)) return status(dos_error::access_denied);
        if (share_path_open_elsewhere(r.host_path.c_str())) return status(dos_error::access_denied);
        if (unlink(r.host_path.c_str()) != 0) return status(dos_code_of_errno(errno));
        return {};
    }

    DosStatus rename(const char* from, const char* to) override { return rename_impl(from, to, false); }
    DosStatus rename_replacing(const char* from, const char* to) override { return rename_impl(from, to, true); }


    DosStatus find_first(const char* pattern, std::uint8_t attributes, FindRecord& record) override {
        std::uint16_t e = dos_find_first(pattern, attributes, record);
        return e ? status(e) : DosStatus{};
    }
    DosStatus find_next(FindRecord& record) override {
        std::uint16_t e = dos_find_next(record);
        return e ? status(e) : DosStatus{};
    }

    DosResult<std::uint16_t> device_info(DosHandle handle) override {
        OpenHandle* h = get(handle);
        if (!h) return fail<std::uint16_t>(dos_error::invalid_handle);
        switch (h->kind) {
            case HandleKind::file: return dos_ok<std::uint16_t>(drive_c);
            case HandleKind::console_in:
                return dos_ok<std::uint16_t>(dos_device::is_character_device | dos_device::console_input);
            case HandleKind::console_out:
                return dos_ok<std::uint16_t>(dos_device::is_character_device | dos_device::console_output);
            case HandleKind::nul: return dos_ok<std::uint16_t>(dos_device::is_character_device | dos_device::nul_device);
            case HandleKind::printer: return dos_ok<std::uint16_t>(dos_device::is_character_device | dos_device::raw_mode);
        }
        return fail<std::uint16_t>(dos_error::invalid_handle);
    }

    DosStatus lock_region(DosHandle handle, std::uint32_t offset, std::uint32_t length) override {
        OpenHandle* h = get(handle);
        if (!h) return status(dos_error::invalid_handle);
        if (h->kind != HandleKind::file) return {};
        if (length == 0) return status(dos_error::invalid_function);
        const std::uint64_t end = std::uint64_t(offset) + length;
        if (offset < share_region_start + share_region_length && end > share_region_start)
            return status(dos_error::lock_violation);
        for (const Region& g : h->locks)
            if (offset < std::uint64_t(g.offset) + g.length && end > g.offset) return status(dos_error::lock_violation);
        int flags = fcntl(h->fd, F_GETFL);
        bool writable = flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
        if (std::uint16_t e = region_lock(h->fd, offset, length, writable)) return status(e);
        h->locks.push_back(Region{offset, length});
        return {};
    }

    DosStatus unlock_region(DosHandle handle, std::uint32_t offset, std::uint32_t length) override {
        OpenHandle* h = get(handle);
        if (!h) return status(dos_error::invalid_handle);
        if (h->kind != HandleKind::file) return {};
        for (auto it = h->locks.begin(); it != h->locks.end(); ++it) {
            if (it->offset == offset && it->length == length) {
                region_unlock(h->fd, offset, length);
                h->locks.erase(it);
                return {};
            }
        }
        return status(dos_error::lock_violation);
    }

    DosDate get_date() override {
        LocalTime t = clock().now();
        return DosDate{t.year, t.month, t.day, t.weekday};
    }
    DosTime get_time() override {
        LocalTime t = clock().now();
        return DosTime{t.hour, t.minute, t.second, t.hundredths};
    }

    std::uint8_t current_drive() override { return drive_c; }

    DosStatus current_directory(std::uint8_t drive, std::string& path) override {
        if (drive != 0 && drive != drive_c + 1) return status(15);  // invalid drive
        char buf[4096];
        if (!getcwd(buf, sizeof buf)) return status(dos_error::path_not_found);
        std::string host = buf;
        std::size_t start = host.find_first_not_of('/');
        host = start == std::string::npos ? std::string() : host.substr(start);
        std::replace(host.begin(), host.end(), '/', '\\');
        dos_text_from_host(host, path);
        return {};
    }

    std::uint16_t extended_error() override { return last_error_; }

    void terminate(std::uint8_t code) override { process_end(code); }

private:
    template <class T>
    DosResult<T> fail(std::uint16_t e) {
        last_error_ = e;
        return dos_fail<T>(e);
    }
    DosStatus status(std::uint16_t e) {
        last_error_ = e;
        DosStatus s;
        s.error = e;
        return s;
    }

    OpenHandle* get(DosHandle handle) {
        if (handle >= in_use_.size() || !in_use_[handle]) return nullptr;
        return &handles_[handle];
    }

    DosResult<DosHandle> add(OpenHandle h) {
        for (std::size_t i = 0; i < in_use_.size(); ++i) {
            if (!in_use_[i]) {
                handles_[i] = std::move(h);
                in_use_[i] = true;
                return dos_ok<DosHandle>(static_cast<DosHandle>(i));
            }
        }
        if (in_use_.size() >= static_cast<std::size_t>(max_handles)) {
            if (h.kind == HandleKind::file) ::close(h.fd);
            if (h.kind == HandleKind::printer) printer_sink_close(h.port);
            return fail<DosHandle>(dos_error::too_many_open_files);
        }
        handles_.push_back(std::move(h));
        in_use_.push_back(true);
        return dos_ok<DosHandle>(static_cast<DosHandle>(handles_.size() - 1));
    }

    DosResult<DosHandle> add_file(int fd, bool reads, bool writes) {
        OpenHandle h;
        h.kind = HandleKind::file;
        h.fd = fd;
        h.can_read = reads;
        h.can_write = writes;
        struct stat st;
        h.positioned = fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
        return add(std::move(h));
    }

    DosResult<DosHandle> open_device(const ResolvedName& r, bool reads, bool writes) {
        OpenHandle h;
        h.can_read = reads;
        h.can_write = writes;
        if (r.device == DosDeviceKind::nul) {
            h.kind = HandleKind::nul;
        } else {
            h.kind = HandleKind::printer;
            h.port = r.printer_port;
            if (std::uint16_t e = printer_sink_open(h.port)) return fail<DosHandle>(e);
        }
        return add(std::move(h));
    }

    // Opens the host file read/write whenever the host allows, whatever the
    // DOS access (the access is enforced here): region locks need a
    // writable descriptor and share locks a readable one.
    static int open_host(const std::string& path, bool writes, int extra) {
        int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | extra, 0666);
        if (fd < 0 && !writes && (errno == EACCES || errno == EROFS))
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | extra, 0666);
        return fd;
    }

    bool write_console(int fd, std::string_view text) {
        std::string host = host_text_from_dos(text);
        std::size_t done = 0;
        while (done < host.size()) {
            ssize_t n = ::write(fd, host.data() + done, host.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    DosStatus rename_impl(const char* from, const char* to, bool replacing) {
        ResolvedName a = resolve_dos_name(from);
        if (a.error) return status(a.error);
        if (a.device != DosDeviceKind::none) return status(dos_error::access_denied);
        if (!a.exists) return status(dos_error::file_not_found);
        ResolvedName b = resolve_dos_name(to);
        if (b.error) return status(b.error == dos_error::file_not_found ? dos_error::path_not_found : b.error);
        if (b.device != DosDeviceKind::none) return status(dos_error::access_denied);
        struct stat sa;
        if (lstat(a.host_path.c_str(), &sa) != 0) return status(dos_code_of_errno(errno));
        if (S_ISDIR(sa.st_mode)) return status(dos_error::access_denied);
        if (S_ISREG(sa.st_mode) && read_only_mode(sa.st_mode)) return status(dos_error::access_denied);
        if (share_path_open_elsewhere(a.host_path.c_str())) return status(dos_error::access_denied);
        std::string target = b.host_path;
        if (b.exists) {
            struct stat sb;
            if (lstat(b.host_path.c_str(), &sb) == 0 && sb.st_dev == sa.st_dev && sb.st_ino == sa.st_ino) {
                // The same file under another spelling: give it the new one.
                target = b.directory.empty() ? host_text_from_dos(b.last)
                                             : b.directory + (b.directory.back() == '/' ? "" : "/") + host_text_from_dos(b.last);
                if (target == a.host_path) return {};
                if (::rename(a.host_path.c_str(), target.c_str()) != 0) return status(dos_code_of_errno(errno));
                return {};
            }
            if (!replacing) return status(dos_error::access_denied);
            if (lstat(b.host_path.c_str(), &sb) == 0) {
                if (S_ISDIR(sb.st_mode) || (S_ISREG(sb.st_mode) && read_only_mode(sb.st_mode)))
                    return status(dos_error::access_denied);
            }
            if (share_path_open_elsewhere(b.host_path.c_str())) return status(dos_error::access_denied);
        }
        int rc;
        if (replacing) {
            rc = ::rename(a.host_path.c_str(), target.c_str());
        } else {
            // Never replace a file that appeared since the check.
            rc = renameat2(AT_FDCWD, a.host_path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
            if (rc != 0 && errno == EINVAL) {
                if (access(target.c_str(), F_OK) == 0) return status(dos_error::access_denied);
                rc = ::rename(a.host_path.c_str(), target.c_str());
            }
        }
        if (rc != 0) return status(dos_code_of_errno(errno, dos_error::path_not_found));
        return {};
    }


    std::vector<OpenHandle> handles_;
    std::vector<bool> in_use_;
    std::uint16_t last_error_ = 0;
};

DosServices* installed = nullptr;

}  // namespace

DosServices& host_dos_services() {
    static HostDosServices host;
    return host;
}

DosServices& dos_services() { return installed ? *installed : host_dos_services(); }

DosServices* install_dos_services(DosServices* services) {
    DosServices* previous = &dos_services();
    installed = services == &host_dos_services() ? nullptr : services;
    return previous;
}

}  // namespace zam
