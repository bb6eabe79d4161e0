// The DOS call gate: the raising and plain policies, with failures
// injected through a wrapper of the DOS services.
#include "runtime/core/gate.hpp"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "runtime/core/testing/process_end_capture.hpp"
#include "runtime/platform/testing/dos_fault_injection.hpp"
#include "runtime/platform/testing/scratch_dir.hpp"

namespace zam {
namespace {

namespace fs = std::filesystem;

class Gate : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream("HERE.TXT") << "here";
        gate_last_error = 0;
    }
    void TearDown() override { gate_raise_errors = 1; }
    ScratchDir dir_{"zam-gate"};
};

TEST_F(Gate, RaisingFailureReportsTheDosCode) {
    ProcessEndCapture end;
    ASSERT_TRUE(end.run([] { gate_call_raising().open("MISSING.DBF", dos_open::read); }));
    EXPECT_EQ(end.error(), 2);
    EXPECT_EQ(end.exit_code(), runtime_error_exit_code);
    EXPECT_EQ(end.output(), "\r\nZAM Laufzeitfehler Nr.: 000002\r\n\r\n");
    EXPECT_EQ(gate_last_error, 2);
}

TEST_F(Gate, RaisingSuccessClearsTheLastError) {
    ProcessEndCapture end;
    gate_raise_errors = 0;
    auto failed = gate_call_raising().open("MISSING.DBF", dos_open::read);
    EXPECT_EQ(failed.error, 2) << "with raising off the failure comes back";
    EXPECT_EQ(gate_last_error, 2);
    gate_raise_errors = 1;
    bool ended = end.run([] {
        auto r = gate_call_raising().open("HERE.TXT", dos_open::read);
        gate_call().close(r.value);
    });
    EXPECT_FALSE(ended);
    EXPECT_EQ(gate_last_error, 0);
}

TEST_F(Gate, RaiseCodeZeroOnlyStoresIt) {
    ProcessEndCapture end;
    gate_last_error = 77;
    EXPECT_FALSE(end.run([] { gate_raise_code(0); }));
    EXPECT_EQ(gate_last_error, 0);
    EXPECT_TRUE(end.run([] { gate_raise_code(257); }));
    EXPECT_EQ(end.error(), 257);
    EXPECT_EQ(end.output(), "\r\nZAM Laufzeitfehler Nr.: 000257\r\n\r\n");
}

TEST_F(Gate, PlainCallHandsTheFailureBack) {
    ProcessEndCapture end;
    DosResult<DosHandle> r;
    EXPECT_FALSE(end.run([&] { r = gate_call().open("MISSING.DBF", dos_open::read); }));
    EXPECT_EQ(r.error, 2);
    EXPECT_EQ(gate_call().extended_error(), 2);
    EXPECT_EQ(gate_last_error, 0) << "the plain gate leaves the raising state alone";
}

TEST_F(Gate, EraseFile) {
    ProcessEndCapture end;
    EXPECT_FALSE(end.run([] { erase_file("here.txt"); }));
    EXPECT_FALSE(fs::exists("HERE.TXT"));
    EXPECT_TRUE(end.run([] { erase_file("HERE.TXT"); }));
    EXPECT_EQ(end.error(), 2);
    std::ofstream("RO.TXT") << "x";
    fs::permissions("RO.TXT", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_TRUE(end.run([] { erase_file("RO.TXT"); }));
    EXPECT_EQ(end.error(), 5);
    EXPECT_TRUE(fs::exists("RO.TXT"));
}

// Failures injected under the gate, as the callers will meet them.
TEST_F(Gate, InjectedFailuresBecomeRuntimeErrors) {
    struct Case {
        DosCall call;
        std::uint16_t code;
    };
    for (Case c : {Case{DosCall::open, dos_error::access_denied}, Case{DosCall::open, dos_error::sharing_violation},
                   Case{DosCall::write, dos_error::write_fault}, Case{DosCall::seek, dos_error::seek_error}}) {
        ProcessEndCapture end;
        ScopedDosServices<DosFaults> faults;
        faults->fail(c.call, 1, c.code);
        bool ended = end.run([] {
            auto h = gate_call_raising().open("HERE.TXT", dos_open::read_write);
            gate_call_raising().seek(h.value, 0, SeekFrom::end);
            gate_call_raising().write(h.value, "x", 1);
            gate_call().close(h.value);
        });
        EXPECT_TRUE(ended);
        EXPECT_EQ(end.error(), c.code);
        EXPECT_EQ(gate_last_error, c.code);
        EXPECT_TRUE(faults->fired());
    }
}

TEST_F(Gate, ShortWriteIsNeverASuccess) {
    ProcessEndCapture end;
    ScopedDosServices<DosFaults> faults;
    DosHandle h = gate_call().create("OUT.DAT", 0).value;
    faults->short_write(2, 3);
    // The raw DOS answer of a short write is a success with fewer bytes ...
    EXPECT_EQ(gate_call_raising().write(h, "12345", 5).value, 5u);
    EXPECT_EQ(gate_call_raising().write(h, "67890", 5).value, 3u);
    // ... which gate_write_all turns into the caller's error number.
    faults->short_write(1, 0);
    EXPECT_TRUE(end.run([&] { gate_write_all(h, "abcdef", 6, 294); }));
    EXPECT_EQ(end.error(), 294);
    gate_call().close(h);
    EXPECT_EQ(fs::file_size("OUT.DAT"), 8u);
    // With raising off the caller sees the error in the result.
    gate_raise_errors = 0;
    h = gate_call().open("OUT.DAT", dos_open::read_write).value;
    faults->short_write(1, 1);
    auto r = gate_write_all(h, "xy", 2, 28);
    EXPECT_EQ(r.error, 28);
    EXPECT_EQ(gate_last_error, 28);
    gate_call().close(h);
}

// A sweep over every write of a small job: each injected failure ends the
// program with its code, and the run without a fault completes.
TEST_F(Gate, CountdownSweepOverWrites) {
    DosHandle h = 0;
    auto job = [&] {
        h = gate_call_raising().create("JOB.DAT", 0).value;
        for (int i = 0; i < 4; ++i) gate_write_all(h, "line\r\n", 6, 294);
    };
    int n = 1;
    for (;; ++n) {
        ProcessEndCapture end;
        ScopedDosServices<DosFaults> faults;
        faults->fail(DosCall::write, n, dos_error::write_fault);
        bool ended = end.run(job);
        gate_call().close(h);  // the real end would have closed it
        if (!faults->fired()) {
            EXPECT_FALSE(ended);
            break;
        }
        EXPECT_TRUE(ended);
        EXPECT_EQ(end.error(), dos_error::write_fault);
    }
    EXPECT_EQ(n, 5);
    EXPECT_EQ(fs::file_size("JOB.DAT"), 24u);
}

TEST_F(Gate, ExtendedErrorSeesInjectedCodes) {
    ScopedDosServices<DosFaults> faults;
    faults->fail(DosCall::open, 1, dos_error::sharing_violation);
    EXPECT_EQ(gate_call().open("HERE.TXT", 0).error, dos_error::sharing_violation);
    EXPECT_EQ(gate_call().extended_error(), dos_error::sharing_violation);
}

TEST_F(Gate, ReplaceableTarget) {
    struct Version1 : DosServicesWrapper {
        using DosServicesWrapper::DosServicesWrapper;
        DosVersion version() override { return DosVersion{1, 10}; }
    } old(dos_services());
    gate_target = &old;
    EXPECT_EQ(gate_call().version().major, 1);
    gate_target = nullptr;
    EXPECT_EQ(gate_call().version().major, 5);
}

}  // namespace
}  // namespace zam
