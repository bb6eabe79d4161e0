#pragma once
// The address book's data: the table ADR.DBF with its memo file, the four
// index descriptors with their key routines, the printer-port variable kept
// in BOOK.MEM, and the program's own variables.  All of it is program data
// for the whole run; the runtime is handed references to it.
//
// Files (all in the current directory): ADR.DBF, ADR.DBT, NAME.ZIX, ORT.ZIX,
// LAND.ZIX, PLZ.ZIX, BOOK.MEM.
#include <cstdint>

#include "runtime/index/index_descriptor.hpp"
#include "runtime/memvar/memvar_file.hpp"
#include "runtime/table/field_binding.hpp"
#include "runtime/table/table_def.hpp"
#include "runtime/values/date_value.hpp"

namespace zam::adr {

// The ten fields, in table order.
extern CharField<25> fname;
extern CharField<25> lname;
extern CharField<50> addres;
extern CharField<35> city;
extern CharField<2> state;
extern CharField<10> zip;
extern CharField<13> hphone;
extern CharField<13> wphone;
extern DateField bdate;
extern MemoField comment;

// Declared as "book.dbf"; the program names it "ADR.DBF" before USE and
// CREATE (table_file_name).
extern TableDef book;
inline constexpr const char* table_file_name = "ADR.DBF";

// Index descriptors in the order they are opened (order numbers 1-4):
// UPPER(lname + fname) 51, UPPER(city) 36, UPPER(state) 3, UPPER(zip) 11.
extern IndexDescriptor name_index;
extern IndexDescriptor ort_index;
extern IndexDescriptor land_index;
extern IndexDescriptor plz_index;
inline constexpr int index_count = 4;
// The descriptors by order number - 1, and the upper-case file names
// ("NAME.ZIX" ...) the program tests for and builds under.
IndexDescriptor& index_by_order(int order);
const char* index_upper_name(int order);
// The descriptor's file name as declared ("name.zix" ...).
const char* index_declared_name(int order);

// Key routines (compute_key of each descriptor): fetch the key fields,
// upper-case them with the German UPPER, pad_right to key_length.
void name_compute_key(std::uint8_t* key);
void ort_compute_key(std::uint8_t* key);
void land_compute_key(std::uint8_t* key);
void plz_compute_key(std::uint8_t* key);
// The build's next_key of all four: end at end of file, else compute_key,
// record number, SKIP 1.
NextKey adr_next_key(IndexDescriptor& index);

// Printer device name, "LPT1" .. "LPT4" and a zero byte; kept in BOOK.MEM.
extern char whatport[5];
inline constexpr const char* memvar_file_name = "BOOK.MEM";
// True for exactly "LPT1" .. "LPT4": the only names BOOK.MEM may select.
bool is_printer_port_name(const char* name);

// Edit copies of the record screen's GETs.
extern char edit_fname[26];
extern char edit_lname[26];
extern char edit_addres[51];
extern char edit_city[36];
extern char edit_state[3];
extern char edit_zip[11];
extern char edit_hphone[14];
extern char edit_wphone[14];
extern DateValue edit_bdate;

extern char search_name[26];
// The J/N answer of the save question; keeps the last answer ("N" at start).
extern char save_answer[2];
// "J" while a new record is entered, else "N".
extern char new_record[2];
// Number of the controlling index.
extern std::int16_t current_order;
// standard_color at start, restored at the end.
extern std::uint8_t saved_colour;
// 1 when the program draws in colour.
extern std::int16_t colour_mode;

// Puts every program variable back to its start value (a new run of the
// program in the same process: tests, benchmark).
void reset_program_variables();

}  // namespace zam::adr
