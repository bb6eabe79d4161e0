#pragma once
// The DOS call gate: the one way the runtime reaches the DOS services.
//
// Every DOS call of the full runtime goes through the gate, whose target is
// replaceable (`gate_target`; by default the platform's installed services,
// runtime/platform/dos_services.hpp).  Two policies sit around it:
//
//   gate_call()          plain: hands the DOS result back unchanged; the
//                        caller decides.
//   gate_call_raising()  raising: sets gate_last_error to 0, calls; on a
//                        failure stores the DOS code (low byte) in
//                        gate_last_error and, while gate_raise_errors is 1,
//                        raises runtime_error(code) (runtime/core/runtime_error.hpp),
//                        which ends the program.  It hands back the failure
//                        only while raising is off or a runtime error report
//                        is already running: callers that test the result
//                        after a raising call handle exactly those cases.
//
// Both gates offer every call of DosServices with the same arguments and
// results:
//   auto h = gate_call_raising().open("ADR.DBF", dos_open::read_write | dos_open::deny_none);
//   auto n = gate_call_raising().read(h.value, buf, 512);
//
// Short writes: a DOS write that stores fewer bytes than asked (disk full)
// is a success with a smaller count.  gate_write_all turns it into an error
// with a number the caller chooses (294 for tables and indexes, 28 for PACK,
// dos_error::disk_full for text output): no short write passes as success.
//
// extended_error() of the gates answers the code of the last failed call
// made through either gate (DOS function 59h), whatever target produced it,
// so an injected failure is seen by the code that asks for it.
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/platform/dos_services.hpp"

namespace zam {

// Gate state, owned by the core.  No program changes these.
extern DosServices* gate_target;          // nullptr: dos_services()
extern std::uint16_t gate_last_error;     // last raising failure or gate_raise_code code
extern std::uint16_t gate_raise_errors;   // 1: failures raise; otherwise only reported

// One gate; Raising selects the policy.
template <bool Raising>
class DosGate {
public:
    DosVersion version();
    void display_string(std::string_view text);
    DosResult<DosHandle> open(const char* name, std::uint8_t mode);
    DosResult<DosHandle> create(const char* name, std::uint8_t attributes);
    DosResult<DosHandle> create_unique(std::string& path, std::uint8_t attributes);
    DosStatus close(DosHandle handle);
    DosResult<std::uint32_t> read(DosHandle handle, void* buffer, std::uint32_t count);
    DosResult<std::uint32_t> write(DosHandle handle, const void* data, std::uint32_t count);
    DosResult<std::uint32_t> seek(DosHandle handle, std::int64_t offset, SeekFrom from);
    DosStatus delete_file(const char* name);
    DosStatus rename(const char* from, const char* to);
    DosStatus rename_replacing(const char* from, const char* to);
    DosStatus find_first(const char* pattern, std::uint8_t attributes, FindRecord& record);
    DosStatus find_next(FindRecord& record);
    DosResult<std::uint16_t> device_info(DosHandle handle);
    DosStatus lock_region(DosHandle handle, std::uint32_t offset, std::uint32_t length);
    DosStatus unlock_region(DosHandle handle, std::uint32_t offset, std::uint32_t length);
    DosDate get_date();
    DosTime get_time();
    std::uint8_t current_drive();
    DosStatus current_directory(std::uint8_t drive, std::string& path);
    std::uint16_t extended_error();
    // 4Ch; if the target returns (it must not), the process ends anyway.
    [[noreturn]] void terminate(std::uint8_t code);
};

using PlainGate = DosGate<false>;
using RaisingGate = DosGate<true>;

PlainGate& gate_call();
RaisingGate& gate_call_raising();

// The target the gates call now (gate_target or the installed services).
DosServices& gate_services();

// Applies the raising policy to a code in hand: stores it in
// gate_last_error; 0 returns at once; otherwise, while gate_raise_errors is
// 1, raises runtime_error(code).  Codes above 255 (the runtime's own
// numbers) are allowed.
void gate_raise_code(std::uint16_t code);

// Raising write of all `count` bytes: a DOS failure raises its code; a
// short write raises `short_write_error` through gate_raise_code.  Answers
// the DOS result, with error = short_write_error for a short write (seen
// only while raising is off or a report is running).
DosResult<std::uint32_t> gate_write_all(DosHandle handle, const void* data, std::uint32_t count,
                                        std::uint16_t short_write_error);

// ERASE: DOS delete through the raising gate (runtime error 2 for a missing
// file, 5 for a read-only one).
void erase_file(const char* name);

}  // namespace zam
