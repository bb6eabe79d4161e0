#pragma once
// The timed work of benchdemo's tests, without the screen: the loops, the
// table "test.dbf" with its field `ftext`, the two index descriptors and the
// phases of the database tests.  The test procedures time these; the
// benchmark runs the same procedures at large sizes.
//
// Records: record n (from 1) holds the capital letters A to Z rotated left
// by (n - 1) mod 26 places ("ABC...Z", "BCD...ZA", ...); the database test
// adds one record of 26 "X".
//
// The loop counters are variables in memory (volatile), as compiled code
// keeps them, so the optimiser can neither drop a loop nor keep its counter
// in a register the compiled program would not have.  The record loops count
// in 32 bits, so the same phase fills a table of any size.
//
// Errors: none of their own; failing operations end the program with their
// runtime error (deleting a read-only "test.dbf" with 5).
#include <cstdint>

#include "runtime/index/index_descriptor.hpp"
#include "runtime/table/field_binding.hpp"
#include "runtime/table/table_def.hpp"

namespace zam::benchdemo {

// The field and its table, compiled with the file name "test.dbf".
extern CharField<26> ftext;
extern TableDef test_table;

// INDEX ON ftext TO testx: a single-field key of 27 bytes (26 stored).
extern IndexDescriptor plain_index;
// INDEX ON first_upper(ftext) TO testx: the key calls the program's function
// (compiled under "testu.zix", always built under the name "testx.zix").
extern IndexDescriptor function_index;

// first_upper(p): p with its first character in upper case (German
// upper-casing), at most 26 characters, into `out` (256 bytes).
void first_upper(char* out, const char* p);

// FOR a long counter 1 TO rounds, empty body.
void integer_loop(std::int32_t rounds);
// FOR a real x = 1.0 TO limit STEP 1.0, empty body, in the runtime's real
// arithmetic.
void real_loop(const double& limit);

// Deletes "test.dbf" and "testx.zix" where they exist.
void delete_test_files();
// Phase "Datei anlegen": CREATE "test.dbf", USE it with `index` named
// "testx.zix", APPEND and REPLACE `records` rotated alphabets, then (with
// x_record) one record of 26 "X".  The table stays open and current.
void fill_test_table(IndexDescriptor& index, std::int32_t records, bool x_record);
// Phase "Index aufbauen" of the database test: INDEX ON ftext TO testx,
// SET INDEX TO it, GO TOP, CLOSE INDEXES, SET INDEX TO it again.
void build_plain_index();
// Phase "LOCATE ausführen": LOCATE FOR ftext = REPLICATE("X", 26) in the
// order of the plain index; found_flag tells the result.
void locate_x_record();
// Phase "Index aufbauen" of the index test: INDEX ON first_upper(ftext) TO
// testx, SET INDEX TO it, GO TOP.
void build_function_index();

}  // namespace zam::benchdemo
