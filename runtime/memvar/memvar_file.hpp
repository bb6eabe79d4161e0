#pragma once
// Memory-variable files: SAVE TO and RESTORE FROM.
//
// File layout, numbers 16-bit little-endian:
//   0       2   signature ADh DEh
//   2       ..  records
//   end-2   2   end marker FFFFh
// Record: record length (6 + name length + value length, or more: slack
// after the value left by an in-place update), name length (with its zero
// byte), the name and its zero byte, value length, the raw value bytes.
// Types are not stored.
//
// Names: creating a file cuts the name at its first blank or tab and adds
// ".mem" unless it has a dot; opening tries the name unchanged, then with
// ".mem" appended.
//
// Errors: DOS failures while seeking, reading and writing raise the runtime
// error of the DOS code.  A missing or unreadable file, one without the
// signature, and a damaged one (truncated, a record running past the end,
// a record length below 6, a name without its zero byte, no end marker)
// change nothing and report nothing, for RESTORE and for a merge.
// RESTORE of a stored value longer than its variable raises runtime error
// 298 before any variable changes; a shorter one is copied and the rest of
// the variable filled with zero bytes.
#include <cstdint>

namespace zam {

// One entry of the variable list built by compiled code; the list ends with
// an entry whose flag is FFFFh.
struct MemVar {
  uint16_t flag;       // 0 when built; done mark during a merge
  const char* name;    // zero-terminated name as the program spells it
  uint16_t length;     // value length in bytes
  void* value;         // the variable's value bytes
};

inline constexpr uint16_t memvar_list_end = 0xFFFF;
inline constexpr uint16_t memvar_signature = 0xDEAD;

// SAVE TO: mode 0 writes a new file (asking first under SET SAFETY, a
// refusal writes nothing); mode 1 merges the listed variables into an
// existing file (in place where the new value fits its record, else the old
// record's name is zeroed and the variable appended), or writes a new file
// when none can be opened.
void save_variables(int mode, const char* file_name, MemVar* list);

// RESTORE FROM: copies stored values into the listed variables; records are
// applied in file order, so a name stored twice leaves the later value.
void restore_variables(const char* file_name, MemVar* list);

}  // namespace zam
