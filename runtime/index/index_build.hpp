#pragma once
// Index build: INDEX ON key TO file [UNIQUE], REINDEX.
//
// index_on visits every record of the table (deleted records and filters
// included), collects (record number, key) pairs, sorts them by (key, record
// number) and writes the tree bottom-up in one pass: leaves filled left to
// right with up to `capacity` entries, branch levels above them, no empty
// page, the root last; at least two levels.  A unique build keeps, of equal
// keys, the record with the lowest number.  The index is not opened.
//
// Memory strategy, from the arena's largest free block (taken whole for the
// build and given back at the end):
//   kTableInMemory  single character field key: the table's data area is read
//                   in one transfer and keys are sorted in place in it;
//   kKeysInMemory   every key is collected into one entry area;
//   kSortedRuns     batches are sorted into run files (DOS create-unique in
//                   the current directory) and merged with one run file open
//                   at a time; more runs than one merge can take are merged
//                   in passes, so a table of any size builds.
// Within these, repeated character keys are held once per distinct key, and
// keys that all end alike are stored without that end (see index_build.cpp);
// neither changes the order, so the file is the same whichever ran.
// `index_build_force_strategy` (tests, benchmarks) overrides the choice where
// the forced strategy can work (table in memory needs a single-field key and
// room for the table; keys in memory room for the keys), else the next one.
//
// Errors: those of work_area_of (261/269); DOS errors of the raising gate;
// 292 for a descriptor whose key type or length cannot be indexed (checked
// before any file is touched).  An overwrite question answered "N" (SET SAFETY
// ON) or a create that fails without raising ends the build without effect.
#include <cstdint>

namespace zam {

struct IndexDescriptor;
struct TableDef;

inline constexpr int kErrorBadIndexKey = 292;

enum class BuildStrategy : std::uint8_t { kChoose, kTableInMemory, kKeysInMemory, kSortedRuns };

// unique = 1 makes the index unique; any other value leaves it to unique_on.
// Saves and restores deleted_on, the table's filter_on and current_table;
// puts the table into natural order first.
void index_on(std::int16_t unique, IndexDescriptor& index, TableDef& table);

// Rebuilds every open index of the table in place and reopens them in the
// same order, the same one controlling, then GO TOP.  Each keeps the unique
// flag of its header (a non-unique one is rebuilt under unique_on).  Nothing
// happens without open indexes.  A shared table: runtime error 314, nothing
// touched.  No overwrite question is asked for these files (SET SAFETY).  PACK calls this after the packed file is in place (with its
// index_count and order restored).
void reindex(TableDef& table);

// Tests and benchmarks: force a strategy for the following builds
// (kChoose = normal), and cap the sort memory (0 = the whole largest free
// block) so that run files and merge passes can be reached with small data.
void index_build_force_strategy(BuildStrategy s);
void index_build_memory_cap(std::uint32_t bytes);
// What the last build did (tests, benchmarks).
struct BuildReport {
  BuildStrategy strategy = BuildStrategy::kChoose;
  std::uint32_t items = 0;        // entries written, end marker included
  std::uint32_t runs = 0;         // run files written
  std::uint32_t merge_passes = 0; // intermediate merge passes
  double collect_ms = 0;          // gathering keys (next_key / reading the table)
  double sort_ms = 0;             // sorting batches
  std::uint32_t groups = 0;       // distinct keys, when each was held once (0: not)
  std::uint16_t key_bytes = 0;    // bytes stored of each key, when their common end was left out
  std::uint32_t pieces = 0;       // pieces sorted apart and merged in memory
};
const BuildReport& last_build_report();

}  // namespace zam
