#pragma once
// Test support (header-only): countdown fault injection into the DOS
// services, in the manner of SQLite's test_syscall: the n-th call of a kind
// fails (or writes short), and a test sweeps n until the run is clean.
//
//   zam::ScopedDosServices<zam::DosFaults> faults;
//   faults->fail(zam::DosCall::write, 3, zam::dos_error::access_denied); // 3rd write fails
//   faults->short_write(2, 10);   // 2nd write stores only its first 10 bytes
//   faults->fail(zam::DosCall::open, 1, zam::dos_error::sharing_violation);
//   ... run the code ...
//   EXPECT_TRUE(faults->fired());
//
// Counting starts when the fault is armed; calls of other kinds are not
// counted.  `persistent` keeps failing every call from the n-th on.  A
// failing call does nothing (no bytes written, no file opened).  Every call
// is also counted in calls(kind), so a test can learn how many there are.
// extended_error() answers the last injected code once a failure was
// injected (runtime code asks the gate's extended_error, which sees it too).
#include <array>
#include <cstdint>
#include <string>

#include "runtime/platform/dos_services.hpp"

namespace zam {

enum class DosCall : int {
    open, create, create_unique, close, read, write, seek, delete_file, rename, rename_replacing,
    find_first, find_next, device_info, lock_region, unlock_region, count_
};

class DosFaults : public DosServicesWrapper {
public:
    explicit DosFaults(DosServices& target) : DosServicesWrapper(target) {}

    // The `nth` call of `kind` from now fails with `error` (1 = the next).
    void fail(DosCall kind, int nth, std::uint16_t error, bool persistent = false) {
        Fault& f = faults_[static_cast<int>(kind)];
        f = Fault{nth, error, persistent, -1};
    }
    // The `nth` write from now stores only its first `keep` bytes (a full disk).
    void short_write(int nth, std::uint32_t keep, bool persistent = false) {
        Fault& f = faults_[static_cast<int>(DosCall::write)];
        f = Fault{nth, 0, persistent, static_cast<std::int64_t>(keep)};
    }
    void clear() { faults_ = {}; }
    bool fired() const { return fired_; }
    int calls(DosCall kind) const { return counts_[static_cast<int>(kind)]; }

    DosResult<DosHandle> open(const char* name, std::uint8_t mode) override {
        if (auto e = hit(DosCall::open)) return fail_with<DosHandle>(e);
        return DosServicesWrapper::open(name, mode);
    }
    DosResult<DosHandle> create(const char* name, std::uint8_t attributes) override {
        if (auto e = hit(DosCall::create)) return fail_with<DosHandle>(e);
        return DosServicesWrapper::create(name, attributes);
    }
    DosResult<DosHandle> create_unique(std::string& path, std::uint8_t attributes) override {
        if (auto e = hit(DosCall::create_unique)) return fail_with<DosHandle>(e);
        return DosServicesWrapper::create_unique(path, attributes);
    }
    DosStatus close(DosHandle handle) override {
        if (auto e = hit(DosCall::close)) {
            // The handle really closes (DOS frees it even when the flush fails).
            DosServicesWrapper::close(handle);
            return status(e);
        }
        return DosServicesWrapper::close(handle);
    }
    DosResult<std::uint32_t> read(DosHandle handle, void* buffer, std::uint32_t count) override {
        if (auto e = hit(DosCall::read)) return fail_with<std::uint32_t>(e);
        return DosServicesWrapper::read(handle, buffer, count);
    }
    DosResult<std::uint32_t> write(DosHandle handle, const void* data, std::uint32_t count) override {
        if (auto e = hit(DosCall::write)) return fail_with<std::uint32_t>(e);
        if (last_hit_short_ >= 0) {
            std::uint32_t keep = static_cast<std::uint32_t>(last_hit_short_);
            last_hit_short_ = -1;
            if (keep > count) keep = count;
            if (keep == 0) return dos_ok<std::uint32_t>(0);
            return DosServicesWrapper::write(handle, data, keep);
        }
        return DosServicesWrapper::write(handle, data, count);
    }
    DosResult<std::uint32_t> seek(DosHandle handle, std::int64_t offset, SeekFrom from) override {
        if (auto e = hit(DosCall::seek)) return fail_with<std::uint32_t>(e);
        return DosServicesWrapper::seek(handle, offset, from);
    }
    DosStatus delete_file(const char* name) override {
        if (auto e = hit(DosCall::delete_file)) return status(e);
        return DosServicesWrapper::delete_file(name);
    }
    DosStatus rename(const char* from, const char* to) override {
        if (auto e = hit(DosCall::rename)) return status(e);
        return DosServicesWrapper::rename(from, to);
    }
    DosStatus rename_replacing(const char* from, const char* to) override {
        if (auto e = hit(DosCall::rename_replacing)) return status(e);
        return DosServicesWrapper::rename_replacing(from, to);
    }
    DosStatus find_first(const char* pattern, std::uint8_t attributes, FindRecord& record) override {
        if (auto e = hit(DosCall::find_first)) return status(e);
        return DosServicesWrapper::find_first(pattern, attributes, record);
    }
    DosStatus find_next(FindRecord& record) override {
        if (auto e = hit(DosCall::find_next)) return status(e);
        return DosServicesWrapper::find_next(record);
    }
    DosResult<std::uint16_t> device_info(DosHandle handle) override {
        if (auto e = hit(DosCall::device_info)) return fail_with<std::uint16_t>(e);
        return DosServicesWrapper::device_info(handle);
    }
    DosStatus lock_region(DosHandle handle, std::uint32_t offset, std::uint32_t length) override {
        if (auto e = hit(DosCall::lock_region)) return status(e);
        return DosServicesWrapper::lock_region(handle, offset, length);
    }
    DosStatus unlock_region(DosHandle handle, std::uint32_t offset, std::uint32_t length) override {
        if (auto e = hit(DosCall::unlock_region)) return status(e);
        return DosServicesWrapper::unlock_region(handle, offset, length);
    }
    std::uint16_t extended_error() override {
        return injected_last_ ? injected_error_ : DosServicesWrapper::extended_error();
    }

private:
    struct Fault {
        int countdown = 0;  // 0: not armed
        std::uint16_t error = 0;
        bool persistent = false;
        std::int64_t short_keep = -1;  // >= 0: a short write instead of an error
    };

    // Counts the call; answers the error to inject (0: none; for a short
    // write 0 with last_hit_short_ set).
    std::uint16_t hit(DosCall kind) {
        ++counts_[static_cast<int>(kind)];
        Fault& f = faults_[static_cast<int>(kind)];
        if (f.countdown <= 0) return 0;
        if (f.countdown > 1) {
            --f.countdown;
            return 0;
        }
        if (!f.persistent) f.countdown = 0;
        fired_ = true;
        if (f.short_keep >= 0) {
            last_hit_short_ = f.short_keep;
            return 0;
        }
        injected_last_ = true;
        injected_error_ = f.error;
        return f.error;
    }
    template <class T>
    static DosResult<T> fail_with(std::uint16_t e) {
        return dos_fail<T>(e);
    }
    static DosStatus status(std::uint16_t e) {
        DosStatus s;
        s.error = e;
        return s;
    }

    std::array<Fault, static_cast<int>(DosCall::count_)> faults_{};
    std::array<int, static_cast<int>(DosCall::count_)> counts_{};
    bool fired_ = false;
    bool injected_last_ = false;
    std::uint16_t injected_error_ = 0;
    std::int64_t last_hit_short_ = -1;
};

}  // namespace zam
