#pragma once
// The type routines of GET fields: character, date, numeric (real memory
// variable, N table field) and memo.  See get_field.hpp for what each
// routine does; this header only hands out the tables.
#include <cstdint>

#include "runtime/input/get_field.hpp"

namespace zam {

// The routines for a type code (memo, character, date, numeric).  Unknown
// codes below 7 are treated as character.
const GetTypeRoutines* routines_for(uint16_t type_code);

}  // namespace zam
