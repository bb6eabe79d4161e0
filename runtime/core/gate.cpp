// The DOS call gate: every DOS call passes here, so failures can be turned
// into runtime errors in one place and a test can swap the target.
#include "runtime/core/gate.hpp"

#include <cstdlib>

#include "runtime/core/runtime_error.hpp"
#include "runtime/platform/process_end.hpp"

namespace zam {

DosServices* gate_target = nullptr;
std::uint16_t gate_last_error = 0;
std::uint16_t gate_raise_errors = 1;

namespace {

// Code of the last failed call through either gate (function 59h).
std::uint16_t gate_extended = 0;

PlainGate plain_gate;
RaisingGate raising_gate;

template <bool Raising>
void before() {
    if constexpr (Raising) gate_last_error = 0;
}

// The policy on a finished call.
template <bool Raising>
void after(const DosStatus& s) {
    if (s.ok()) return;
    gate_extended = s.error;
    if constexpr (Raising) {
        std::uint16_t code = s.error & 0xFF;
        gate_last_error = code;
        if (gate_raise_errors == 1) runtime_error(code);
    }
}

template <bool Raising, class R>
R finish(R r) {
    after<Raising>(r);
    return r;
}

}  // namespace

DosServices& gate_services() { return gate_target ? *gate_target : dos_services(); }
PlainGate& gate_call() { return plain_gate; }
RaisingGate& gate_call_raising() { return raising_gate; }

template <bool R>
DosVersion DosGate<R>::version() {
    return gate_services().version();
}
template <bool R>
void DosGate<R>::display_string(std::string_view text) {
    gate_services().display_string(text);
}
template <bool R>
DosResult<DosHandle> DosGate<R>::open(const char* name, std::uint8_t mode) {
    before<R>();
    return finish<R>(gate_services().open(name, mode));
}
template <bool R>
DosResult<DosHandle> DosGate<R>::create(const char* name, std::uint8_t attributes) {
    before<R>();
    return finish<R>(gate_services().create(name, attributes));
}
template <bool R>
DosResult<DosHandle> DosGate<R>::create_unique(std::string& path, std::uint8_t attributes) {
    before<R>();
    return finish<R>(gate_services().create_unique(path, attributes));
}
template <bool R>
DosStatus DosGate<R>::close(DosHandle handle) {
    before<R>();
    return finish<R>(gate_services().close(handle));
}
template <bool R>
DosResult<std::uint32_t> DosGate<R>::read(DosHandle handle, void* buffer, std::uint32_t count) {
    before<R>();
    return finish<R>(gate_services().read(handle, buffer, count));
}
template <bool R>
DosResult<std::uint32_t> DosGate<R>::write(DosHandle handle, const void* data, std::uint32_t count) {
    before<R>();
    return finish<R>(gate_services().write(handle, data, count));
}
template <bool R>
DosResult<std::uint32_t> DosGate<R>::seek(DosHandle handle, std::int64_t offset, SeekFrom from) {
    before<R>();
    return finish<R>(gate_services().seek(handle, offset, from));
}
template <bool R>
DosStatus DosGate<R>::delete_file(const char* name) {
    before<R>();
    return finish<R>(gate_services().delete_file(name));
}
template <bool R>
DosStatus DosGate<R>::rename(const char* from, const char* to) {
    before<R>();
    return finish<R>(gate_services().rename(from, to));
}
template <bool R>
DosStatus DosGate<R>::rename_replacing(const char* from, const char* to) {
    before<R>();
    return finish<R>(gate_services().rename_replacing(from, to));
}
template <bool R>
DosStatus DosGate<R>::find_first(const char* pattern, std::uint8_t attributes, FindRecord& record) {
    before<R>();
    return finish<R>(gate_services().find_first(pattern, attributes, record));
}
template <bool R>
DosStatus DosGate<R>::find_next(FindRecord& record) {
    before<R>();
    return finish<R>(gate_services().find_next(record));
}
template <bool R>
DosResult<std::uint16_t> DosGate<R>::device_info(DosHandle handle) {
    before<R>();
    return finish<R>(gate_services().device_info(handle));
}
template <bool R>
DosStatus DosGate<R>::lock_region(DosHandle handle, std::uint32_t offset, std::uint32_t length) {
    before<R>();
    return finish<R>(gate_services().lock_region(handle, offset, length));
}
template <bool R>
DosStatus DosGate<R>::unlock_region(DosHandle handle, std::uint32_t offset, std::uint32_t length) {
    before<R>();
    return finish<R>(gate_services().unlock_region(handle, offset, length));
}
template <bool R>
DosDate DosGate<R>::get_date() {
    return gate_services().get_date();
}
template <bool R>
DosTime DosGate<R>::get_time() {
    return gate_services().get_time();
}
template <bool R>
std::uint8_t DosGate<R>::current_drive() {
    return gate_services().current_drive();
}
template <bool R>
DosStatus DosGate<R>::current_directory(std::uint8_t drive, std::string& path) {
    before<R>();
    return finish<R>(gate_services().current_directory(drive, path));
}
template <bool R>
std::uint16_t DosGate<R>::extended_error() {
    return gate_extended;
}
template <bool R>
void DosGate<R>::terminate(std::uint8_t code) {
    gate_services().terminate(code);
    process_end(code);  // a target that returns still ends the process
}

template class DosGate<false>;
template class DosGate<true>;

void gate_raise_code(std::uint16_t code) {
    gate_last_error = code;
    if (code == 0) return;
    gate_extended = code;
    if (gate_raise_errors == 1) runtime_error(code);
}

DosResult<std::uint32_t> gate_write_all(DosHandle handle, const void* data, std::uint32_t count,
                                        std::uint16_t short_write_error) {
    DosResult<std::uint32_t> r = gate_call_raising().write(handle, data, count);
    if (r.ok() && r.value < count) {
        gate_raise_code(short_write_error);
        r.error = short_write_error;
    }
    return r;
}

void erase_file(const char* name) { gate_call_raising().delete_file(name); }

}  // namespace zam
