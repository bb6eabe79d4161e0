#pragma once
// Movement in key order: GO TOP, GO BOTTOM, SKIP through the controlling
// index (reached from the table engine through its index hooks), and the
// loss of positions after GO.
//
// Visibility (deleted records, filters) is the table engine's business; these
// report raw entries.  Every operation on a shared index runs inside the
// shared-mode protocol (lock byte, change counter).
//
// Errors: 277 index_skip finds no position for the current record; 286 a page
// is not in its parent, the path is exhausted, or a page is damaged (offset
// outside the file, wrong type, count above capacity).
#include <cstdint>

#include "runtime/table/index_hooks.hpp"

namespace zam {

// Record number of the first entry in key order; FFFFFFFFh for an index
// holding only the end marker.  Positions the controlling index there.
std::uint32_t index_go_top(WorkArea& area);

// Record number of the last real entry; FFFFFFFFh when there is none.
std::uint32_t index_go_bottom(WorkArea& area);

// Moves n entries in key order from the table's current record.  Past the
// end: not reached, FFFFFFFFh.  Before the first: not reached, the first
// entry's record number, and the work area's `bof` set.
IndexSkipResult index_skip(WorkArea& area, TableDef& table, std::int32_t n);

// Every open index of the table loses its current position.
void invalidate_positions(WorkArea& area);

}  // namespace zam
