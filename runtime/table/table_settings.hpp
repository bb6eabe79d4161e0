#pragma once
// Fields of RuntimeSettings owned by the table engine, with their start values.
// RuntimeSettings (runtime/core/settings.hpp) inherits this struct, so a
// program writes `settings.exclusive_on = 0;` for SET EXCLUSIVE OFF.
#include <cstdint>

namespace zam {

struct TableDef;

// Routine called after a refused lock (lock_error 33); null = none.
using LockErrorHook = void (*)();

struct TableSettings {
    // SET EXCLUSIVE: 1 opens tables deny-read-write, 0 for shared use.
    std::uint16_t exclusive_on = 1;
    // SET DELETED: 1 hides records flagged "*" from GO TOP/BOTTOM and SKIP.
    std::uint16_t deleted_on = 0;
    // Refusal code of the last USE (5 access denied, 32 sharing violation)
    // or lock attempt (33 lock violation); 0 = none.
    std::uint16_t lock_error = 0;
    // FOUND(): result of the last LOCATE, CONTINUE or SEEK.
    std::uint16_t found_flag = 0;
    // Selected table; null when none is selected (see work_area_of).
    TableDef* current_table = nullptr;
    // Area slots of use_in_area: one definition per area 1..10, null = empty.
    TableDef* area_slots[10] = {};
    std::uint16_t current_area = 1;
    // 1: bind_fields skips fields missing from the file or of another width
    // instead of stopping with 291/290.
    std::uint16_t ignore_missing_fields = 0;
    // 1: at end of file the current record is "none" (fetch_fields clears
    // the field variables); 0: asking for it is runtime error 285.
    std::uint16_t allow_no_record = 1;
    // Size of one block-cache block in 16-byte paragraphs (16 KB); also the
    // size of the arena's reserve block and of an index cache buffer.
    std::uint16_t cache_paragraphs = 1024;
    // Capacity of a memo text buffer in bytes.
    std::uint16_t memo_capacity = 5120;
    // Called after a refused lock; null = none.
    LockErrorHook lock_error_hook = nullptr;
};

}  // namespace zam
