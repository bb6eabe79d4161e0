#pragma once
// The shared-mode protocol of an index whose table is open for shared use.
//
// Around every operation on such an index the program holds a DOS lock on
// the byte at 1,000,000,000 of the index file; the change counter at 18h
// tells it whether another program changed the index since its last look.
//
//   unlocked --shared_lock--> locked (lock_held 1)
//   locked --shared_check--> locked; counter differs: every cached page is
//            dropped unwritten, the position is lost, the header (root,
//            counter) and the file length are taken afresh
//   locked --shared_unlock--> unlocked; index_changed: counter + 1, changed
//            pages written, then the counter
// A refused lock (33) sets lock_error, calls lock_error_hook and is retried
// without limit; other DOS errors count as granted (no file sharing).  An
// index that is not shared skips all of this.
#include "runtime/index/index_control_block.hpp"

namespace zam {

void shared_lock(IndexControlBlock& icb);
void shared_check(IndexControlBlock& icb);
void shared_unlock(IndexControlBlock& icb);

// Lock and change check for the lifetime of the object; unlocks at the end
// (only the lock is released when a runtime error unwinds through it).
class SharedOperation {
 public:
  explicit SharedOperation(IndexControlBlock& icb, bool check = true);
  ~SharedOperation();
  SharedOperation(const SharedOperation&) = delete;
  SharedOperation& operator=(const SharedOperation&) = delete;

 private:
  IndexControlBlock& icb_;
  int unwinding_;
  bool outer_;
};

}  // namespace zam
