#pragma once
// Fields of RuntimeSettings owned by the index engine, with their start values.
// RuntimeSettings (runtime/core/settings.hpp) inherits this struct, so a
// program writes `settings.unique_on = 1;` for SET UNIQUE ON.
//
// FOUND() after SEEK is the table engine's `found_flag` (TableSettings); SEEK
// writes it.  SET EXACT is `exact_on` (ValueSettings); SEEK reads it.
#include <cstdint>

namespace zam {

struct IndexSettings {
  // SET UNIQUE: 1 makes every INDEX ON unique (unless the call asks for it).
  std::int16_t unique_on = 0;
  // SET NEAR: 1 leaves a SEEK that finds nothing on the next greater key.
  std::int16_t near_on = 0;
};

}  // namespace zam
