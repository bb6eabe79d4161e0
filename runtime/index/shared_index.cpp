#include "runtime/index/shared_index.hpp"

#include <time.h>

#include <cstring>
#include <exception>

#include "runtime/core/settings.hpp"
#include "runtime/index/index_file_io.hpp"
#include "runtime/index/page_cache.hpp"

namespace zam {

namespace {

constexpr int kCounterAttempts = 100;

void pause_briefly() {
  // Another program holds the index for one operation; waiting a
  // millisecond costs no CPU and is far shorter than any operation.
  timespec ts{0, 1000000};
  nanosleep(&ts, nullptr);
}

void call_lock_error_hook() {
  if (settings.lock_error_hook) settings.lock_error_hook();
}

// Reads the header's first 36 bytes from the file; retried while it fails.
bool read_header(IndexControlBlock& icb, std::uint8_t* bytes) {
  for (int i = 0; i < kCounterAttempts; ++i) {
    if (index_file_read(static_cast<std::uint16_t>(icb.file_handle), 0, bytes, kIndexHeaderBytes) ==
        kIndexHeaderBytes)
      return true;
    call_lock_error_hook();
  }
  return false;
}

}  // namespace

void shared_lock(IndexControlBlock& icb) {
  if (!icb.shared || icb.lock_held) return;
  for (;;) {
    settings.lock_error = 0;
    std::uint16_t e = index_file_lock(static_cast<std::uint16_t>(icb.file_handle), kIndexLockOffset, 1);
    if (e != 33) break;  // granted, or no file sharing at all
    settings.lock_error = 33;
    call_lock_error_hook();
    pause_briefly();
  }
  settings.lock_error = 0;
  icb.lock_held = 1;
}

void shared_check(IndexControlBlock& icb) {
  if (!icb.shared) return;
  std::uint8_t h[kIndexHeaderBytes];
  if (!read_header(icb, h)) return;
  std::uint16_t counter = ix_get16(h + 0x18);
  if (counter == icb.header.change_counter) return;
  // Another program changed the index: its pages, its root and its length
  // are what count now.
  discard_all(icb);
  icb.leaf_position = 0;
  icb.header.change_counter = counter;
  icb.header.root_offset = ix_get32(h + 0x08);
  std::memcpy(icb.header_copy + 0x08, h + 0x08, 4);
  std::memcpy(icb.header_copy + 0x18, h + 0x18, 2);
  cache_set_end_offset(icb, index_file_length(static_cast<std::uint16_t>(icb.file_handle)));
}

void shared_unlock(IndexControlBlock& icb) {
  if (!icb.shared || !icb.lock_held) return;
  std::uint16_t handle = static_cast<std::uint16_t>(icb.file_handle);
  if (icb.index_changed) {
    icb.index_changed = 0;
    std::uint8_t h[kIndexHeaderBytes];
    std::uint16_t counter = icb.header.change_counter;
    if (read_header(icb, h)) counter = ix_get16(h + 0x18);
    counter = static_cast<std::uint16_t>(counter + 1);
    icb.header.change_counter = counter;
    ix_put16(icb.header_copy + 0x18, counter);
    write_back_all(icb);
    std::uint8_t c[2];
    ix_put16(c, counter);
    for (int i = 0; i < kCounterAttempts; ++i) {
      if (index_file_write(handle, 0x18, c, 2) == 2) break;
      call_lock_error_hook();
    }
  }
  index_file_unlock(handle, kIndexLockOffset, 1);
  icb.lock_held = 0;
}

SharedOperation::SharedOperation(IndexControlBlock& icb, bool check)
    : icb_(icb), unwinding_(std::uncaught_exceptions()), outer_(icb.shared && !icb.lock_held) {
  // An operation inside another one on the same index (SEEK skipping to a
  // visible record) runs under the outer lock.
  if (!outer_) return;
  shared_lock(icb_);
  if (check) shared_check(icb_);
}

SharedOperation::~SharedOperation() {
  if (!outer_) return;
  if (std::uncaught_exceptions() > unwinding_) {
    // A runtime error is ending the program (in tests: unwinding): give the
    // lock back, write nothing.
    if (icb_.shared && icb_.lock_held) {
      index_file_unlock(static_cast<std::uint16_t>(icb_.file_handle), kIndexLockOffset, 1);
      icb_.lock_held = 0;
    }
    return;
  }
  shared_unlock(icb_);
}

}  // namespace zam
