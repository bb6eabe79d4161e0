#pragma once
// The DOS services (interrupt 21h) the runtime is written against, as one
// replaceable C++ interface.
//
// Every DOS function the runtime uses is one virtual call here.  The host
// implementation (host_dos_services) provides them on Linux; a test installs
// a wrapper that forwards everything and overrides only the call it breaks
// (DosServicesWrapper, see runtime/platform/testing/dos_fault_injection.hpp
// for countdown faults).  The runtime reaches the installed instance through
// the DOS call gate (runtime/core/gate.hpp); code that DOS calls "directly"
// (the minimal runtime, the clock of timed key waits) uses dos_services().
//
// Results are DOS results: error 0 and the function's value on success, or
// a DOS error code (dos_error below) and no value.  Nothing here throws or
// ends the process except terminate().
//
// Names (open, create, create_unique, delete_file, rename, find_first):
//   - "\" and "/" both separate; a drive prefix "X:" stands for the current
//     directory (there is one drive, C:); a leading separator starts at the
//     host's root.
//   - each component is matched case-insensitively (ASCII and the accented
//     letters of code page 437) against the existing directory entries, so
//     "ADR.DBF", "adr.dbf" and "Adr.Dbf" are one file; an exact spelling wins
//     when several entries match; a new file keeps the spelling it is
//     created with.  Names are code page 437; on the host they are UTF-8.
//   - "LPT1".."LPT4", "PRN" (= LPT1) and "NUL", with or without extension,
//     colon or directory part, are character devices, not files.  LPTn
//     writes go to the printer sinks (runtime/platform/printer_sink.hpp),
//     NUL discards and reads end of file.
//   - a missing directory answers 3, a missing file 2; a name with "*" or "?"
//     cannot be opened (2).
// Read-only attribute: a file without any write permission bit.  Opening it
// for writing, creating over it, deleting or renaming it answer 5 (decided
// on the mode bits, since root may write any file).
//
// Sharing between handles and processes (DOS 3 share modes): each open
// records what it reads/writes and what it denies others in open-file-
// description locks (Linux F_OFD_SETLK) on bytes 2,100,000,000 to
// 2,100,000,003 of the file, above every lock region of the programs (those
// end at 2,000,000,000) and below 2^31.  An open that conflicts answers 32.
// Compatibility mode (share bits 0) denies nothing.  A file open anywhere
// (by another process or another handle) cannot be deleted, renamed or
// created over: 5.
//
// Region locks (function 5Ch): exclusive locks on the handle's own open file
// description; another handle's or process's overlapping lock answers 33,
// as does a lock that overlaps one the same handle holds or an unlock that
// does not match a held region exactly (DOS semantics, not POSIX merging).
// Locks vanish when their handle is closed.  The share-mode bytes cannot be
// locked (33).
//
// Writes: DOS semantics.  A disk that is full gives a short write, reported
// as success with fewer bytes: callers must compare the count (the gate's
// gate_write_all does).  A write of 0 bytes sets the file's size to the
// current position.  A broken pipe or I/O error answers 29 (write fault).
//
// Handles: 0 stdin, 1 stdout, 2 stderr, 3 AUX (acts as NUL), 4 PRN are open
// at start (closing 4 is what the printer module does first).  At most 255
// handles; beyond that 4.  Handles are never inherited by child processes.
//
// Text written to handles 1 and 2 and through display_string (function 09h)
// is code page 437 and is converted to UTF-8 for the host terminal.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zam {

using DosHandle = std::uint16_t;

// DOS error codes answered by the services.
namespace dos_error {
inline constexpr std::uint16_t invalid_function = 1;
inline constexpr std::uint16_t file_not_found = 2;
inline constexpr std::uint16_t path_not_found = 3;
inline constexpr std::uint16_t too_many_open_files = 4;
inline constexpr std::uint16_t access_denied = 5;
inline constexpr std::uint16_t invalid_handle = 6;
inline constexpr std::uint16_t invalid_access = 12;      // bad open-mode byte
inline constexpr std::uint16_t no_more_files = 18;       // find_next at the end
inline constexpr std::uint16_t seek_error = 25;          // position outside 0 .. 2^32-1
inline constexpr std::uint16_t write_fault = 29;         // broken pipe, I/O error
inline constexpr std::uint16_t read_fault = 30;
inline constexpr std::uint16_t sharing_violation = 32;
inline constexpr std::uint16_t lock_violation = 33;
inline constexpr std::uint16_t disk_full = 39;           // suggested for short writes of text output
inline constexpr std::uint16_t file_exists = 80;
}  // namespace dos_error

// Open-mode byte of function 3Dh: access in bits 0-2, sharing in bits 4-6,
// bit 7 "not inherited" (always in effect here).
namespace dos_open {
inline constexpr std::uint8_t read = 0x00;
inline constexpr std::uint8_t write = 0x01;
inline constexpr std::uint8_t read_write = 0x02;
inline constexpr std::uint8_t share_compat = 0x00;
inline constexpr std::uint8_t deny_read_write = 0x10;
inline constexpr std::uint8_t deny_write = 0x20;
inline constexpr std::uint8_t deny_read = 0x30;
inline constexpr std::uint8_t deny_none = 0x40;
inline constexpr std::uint8_t no_inherit = 0x80;
}  // namespace dos_open

// File attributes (create, find_first).
namespace dos_attr {
inline constexpr std::uint8_t read_only = 0x01;
inline constexpr std::uint8_t hidden = 0x02;     // host names starting with "."
inline constexpr std::uint8_t system = 0x04;
inline constexpr std::uint8_t volume = 0x08;
inline constexpr std::uint8_t directory = 0x10;
inline constexpr std::uint8_t archive = 0x20;
}  // namespace dos_attr

// Seek origins of function 42h.
enum class SeekFrom : std::uint8_t { start = 0, current = 1, end = 2 };

struct DosStatus {
    std::uint16_t error = 0;  // 0 success, else a DOS error code
    bool ok() const noexcept { return error == 0; }
};

template <class T>
struct DosResult : DosStatus {
    T value{};
};

template <class T>
inline DosResult<T> dos_ok(T value) {
    DosResult<T> r;
    r.value = value;
    return r;
}
template <class T>
inline DosResult<T> dos_fail(std::uint16_t error) {
    DosResult<T> r;
    r.error = error;
    return r;
}

struct DosVersion {
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
};

struct DosDate {
    std::uint16_t year = 0;   // 1980 ..
    std::uint8_t month = 0;   // 1 .. 12
    std::uint8_t day = 0;     // 1 .. 31
    std::uint8_t weekday = 0; // 0 Sunday .. 6 Saturday
};

struct DosTime {
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    std::uint8_t hundredths = 0;
};

// The find-first/find-next record (what DOS keeps in the transfer area).
// Instead of a transfer address, the caller passes its own record: it holds
// the search state for find_next and the found entry.
struct FindRecord {
    std::uint8_t attribute = 0;    // dos_attr bits of the entry
    std::uint16_t time = 0;        // DOS packed: hour<<11 | minute<<5 | second/2
    std::uint16_t date = 0;        // DOS packed: (year-1980)<<9 | month<<5 | day
    std::uint32_t size = 0;        // file size (saturated at 2^32-1)
    char name[256] = {};           // entry name, code page 437, NUL-terminated
    std::shared_ptr<void> search;  // remaining matches; owned by the services
};

// Device information word of function 44h/00h.
namespace dos_device {
inline constexpr std::uint16_t is_character_device = 0x0080;
inline constexpr std::uint16_t console_input = 0x0001;
inline constexpr std::uint16_t console_output = 0x0002;
inline constexpr std::uint16_t nul_device = 0x0004;
inline constexpr std::uint16_t raw_mode = 0x0020;
// For a disk file the low six bits are the drive (2 = C:).
}  // namespace dos_device

class DosServices {
public:
    virtual ~DosServices() = default;

    // 30h: the DOS version (the host answers 5.0).
    virtual DosVersion version() = 0;
    // 09h: writes text to standard output (the error report, the stack
    // message).  Code page 437; the host converts it to UTF-8.
    virtual void display_string(std::string_view text) = 0;

    // 3Dh: opens an existing file or device with an open-mode byte.
    // Errors 2, 3, 4, 5 (read-only file opened for writing, directory),
    // 12 (bad mode), 32 (share conflict).
    virtual DosResult<DosHandle> open(const char* name, std::uint8_t mode) = 0;
    // 3Ch: creates a file (or truncates an existing one) and opens it for
    // reading and writing in compatibility mode; attribute bit 01h makes it
    // read-only after creation.  Errors 3, 4, 5 (read-only, open elsewhere,
    // directory).  A device name opens the device.
    virtual DosResult<DosHandle> create(const char* name, std::uint8_t attributes) = 0;
    // 5Ah: creates a new file with a generated unique name in the directory
    // `path` (which ends in "\" or "/", or is empty for the current
    // directory); on success the generated name is appended to `path`.
    virtual DosResult<DosHandle> create_unique(std::string& path, std::uint8_t attributes) = 0;
    // 3Eh.  Error 6 for a handle that is not open.
    virtual DosStatus close(DosHandle handle) = 0;
    // 3Fh: bytes read (0 at end of file).  Errors 5 (opened write-only), 6, 30.
    virtual DosResult<std::uint32_t> read(DosHandle handle, void* buffer, std::uint32_t count) = 0;
    // 40h: bytes written; fewer than `count` when the disk is full.  Count 0
    // sets the file size to the current position.  Errors 5, 6, 29.
    virtual DosResult<std::uint32_t> write(DosHandle handle, const void* data, std::uint32_t count) = 0;
    // 42h: moves the file position; answers the new position.  Error 6, 25.
    virtual DosResult<std::uint32_t> seek(DosHandle handle, std::int64_t offset, SeekFrom from) = 0;
    // Positioned transfers: exactly a seek to `position` (from the start)
    // followed by read or write, with the same results, errors (a failing
    // seek answers its error and transfers nothing) and the same file
    // position afterwards.  Not DOS functions.  The defaults make the two
    // calls, so a wrapper that breaks seek, read or write breaks these too.
    // The host keeps each file's position itself (a seek is no system call),
    // so seek plus read or write is one pread or pwrite there.
    virtual DosResult<std::uint32_t> read_at(DosHandle handle, std::int64_t position, void* buffer,
                                             std::uint32_t count) {
        auto s = seek(handle, position, SeekFrom::start);
        if (!s.ok()) return dos_fail<std::uint32_t>(s.error);
        return read(handle, buffer, count);
    }
    virtual DosResult<std::uint32_t> write_at(DosHandle handle, std::int64_t position, const void* data,
                                              std::uint32_t count) {
        auto s = seek(handle, position, SeekFrom::start);
        if (!s.ok()) return dos_fail<std::uint32_t>(s.error);
        return write(handle, data, count);
    }
    // 41h: deletes a file.  Errors 2, 3, 5 (read-only, directory, open).
    virtual DosStatus delete_file(const char* name) = 0;
    // 56h: renames (moves) a file; the new name must not exist (5).
    // Errors 2, 3, 5 (read-only, open, target exists).
    virtual DosStatus rename(const char* from, const char* to) = 0;
    // Rename that replaces an existing target in one step (the host's atomic
    // rename), so a rewritten file is put in place without a window in which
    // neither old nor new exists.  Not a DOS function.  Errors as rename,
    // plus 5 when the target is read-only or open.
    virtual DosStatus rename_replacing(const char* from, const char* to) = 0;
    // 4Eh: first entry matching `pattern` (wildcards "*" and "?" in the last
    // component only, case-insensitive).  Attribute 0 finds normal files,
    // read-only and archive ones included; hidden, system and directory
    // entries are found only when their bit is in `attributes`.  Errors 2
    // (nothing found), 3 (directory missing).
    virtual DosStatus find_first(const char* pattern, std::uint8_t attributes, FindRecord& record) = 0;
    // 4Fh: the next entry of the search in `record`; 18 at the end.
    virtual DosStatus find_next(FindRecord& record) = 0;
    // 44h/00h: device information word of a handle (dos_device).  Error 6.
    virtual DosResult<std::uint16_t> device_info(DosHandle handle) = 0;
    // 5Ch/00h and 01h: lock / unlock `length` bytes at `offset`.  Errors 6,
    // 33 (conflict, overlap, unmatched unlock), 1 (length 0).
    virtual DosStatus lock_region(DosHandle handle, std::uint32_t offset, std::uint32_t length) = 0;
    virtual DosStatus unlock_region(DosHandle handle, std::uint32_t offset, std::uint32_t length) = 0;
    // 2Ah, 2Ch: the local date and time (from the replaceable clock,
    // runtime/platform/clock.hpp).
    virtual DosDate get_date() = 0;
    virtual DosTime get_time() = 0;
    // 19h: current drive, 0 = A (the host answers 2, C:).
    virtual std::uint8_t current_drive() = 0;
    // 47h: current directory of `drive` (0 default, 1 = A, 3 = C) without
    // drive and leading "\", components separated by "\", code page 437.
    // Error 15 for a drive other than the current one.
    virtual DosStatus current_directory(std::uint8_t drive, std::string& path) = 0;
    // 59h: the error code of the last failed call of this instance.
    virtual std::uint16_t extended_error() = 0;
    // 4Ch: ends the process with `code`; does not return (the host calls
    // process_end, runtime/platform/process_end.hpp, which tests replace).
    virtual void terminate(std::uint8_t code) = 0;
};

// Forwards every call to `target`; derive and override the calls to break.
class DosServicesWrapper : public DosServices {
public:
    explicit DosServicesWrapper(DosServices& target) : target_(&target) {}
    DosServices& target() const { return *target_; }

    DosVersion version() override { return target_->version(); }
    void display_string(std::string_view text) override { target_->display_string(text); }
    DosResult<DosHandle> open(const char* name, std::uint8_t mode) override { return target_->open(name, mode); }
    DosResult<DosHandle> create(const char* name, std::uint8_t attributes) override {
        return target_->create(name, attributes);
    }
    DosResult<DosHandle> create_unique(std::string& path, std::uint8_t attributes) override {
        return target_->create_unique(path, attributes);
    }
    DosStatus close(DosHandle handle) override { return target_->close(handle); }
    DosResult<std::uint32_t> read(DosHandle handle, void* buffer, std::uint32_t count) override {
        return target_->read(handle, buffer, count);
    }
    DosResult<std::uint32_t> write(DosHandle handle, const void* data, std::uint32_t count) override {
        return target_->write(handle, data, count);
    }
    DosResult<std::uint32_t> seek(DosHandle handle, std::int64_t offset, SeekFrom from) override {
        return target_->seek(handle, offset, from);
    }
    // read_at and write_at are not forwarded: the defaults go through this
    // wrapper's seek, read and write, so an override of those sees every
    // transfer.
    DosStatus delete_file(const char* name) override { return target_->delete_file(name); }
    DosStatus rename(const char* from, const char* to) override { return target_->rename(from, to); }
    DosStatus rename_replacing(const char* from, const char* to) override {
        return target_->rename_replacing(from, to);
    }
    DosStatus find_first(const char* pattern, std::uint8_t attributes, FindRecord& record) override {
        return target_->find_first(pattern, attributes, record);
    }
    DosStatus find_next(FindRecord& record) override { return target_->find_next(record); }
    DosResult<std::uint16_t> device_info(DosHandle handle) override { return target_->device_info(handle); }
    DosStatus lock_region(DosHandle handle, std::uint32_t offset, std::uint32_t length) override {
        return target_->lock_region(handle, offset, length);
    }
    DosStatus unlock_region(DosHandle handle, std::uint32_t offset, std::uint32_t length) override {
        return target_->unlock_region(handle, offset, length);
    }
    DosDate get_date() override { return target_->get_date(); }
    DosTime get_time() override { return target_->get_time(); }
    std::uint8_t current_drive() override { return target_->current_drive(); }
    DosStatus current_directory(std::uint8_t drive, std::string& path) override {
        return target_->current_directory(drive, path);
    }
    std::uint16_t extended_error() override { return target_->extended_error(); }
    void terminate(std::uint8_t code) override { target_->terminate(code); }

private:
    DosServices* target_;
};

// The host implementation (one per process; owns the DOS handle table).
DosServices& host_dos_services();

// The installed services: host_dos_services() unless a test installed
// others.  install_dos_services(nullptr) puts the host back; answers the
// previously installed instance.  The caller keeps ownership.
DosServices& dos_services();
DosServices* install_dos_services(DosServices* services);

// Installs a wrapper for the lifetime of the object, restoring the previous
// services afterwards:
//   ScopedDosServices<MyFaults> faults;   // MyFaults(DosServices& target, args...)
//   faults->fail_after = 3;
template <class Wrapper>
class ScopedDosServices {
public:
    template <class... Args>
    explicit ScopedDosServices(Args&&... args)
        : wrapper_(dos_services(), static_cast<Args&&>(args)...), previous_(install_dos_services(&wrapper_)) {}
    ~ScopedDosServices() { install_dos_services(previous_); }
    ScopedDosServices(const ScopedDosServices&) = delete;
    ScopedDosServices& operator=(const ScopedDosServices&) = delete;
    Wrapper* operator->() { return &wrapper_; }
    Wrapper& operator*() { return wrapper_; }

private:
    Wrapper wrapper_;
    DosServices* previous_;
};

}  // namespace zam
