#pragma once
// Open indexes of a table and the choice of the controlling one
// (SET INDEX TO, SET ORDER TO, CLOSE INDEXES, flushing of index pages).
//
// Ownership: set_index allocates the IndexControlBlock (fixed arena block)
// and the page cache; close_indexes frees both and closes the file.  The
// descriptor's `icb` refers to the control block while the index is open.
//
// Errors (runtime_error): 261/269 from work_area_of; 279 set_order with n >
// open indexes; 280 an eighth index; 281 the file cannot be opened; 282 the
// header is shorter than 36 bytes or the signature is wrong; 283 set_order_to
// with a descriptor not open on this table.
#include <cstdint>

namespace zam {

struct IndexDescriptor;
struct TableDef;

// Opens the descriptor's file as the next index of the table and makes it
// controlling (order = index_count); the table goes to its single record
// buffer.  Name: as written; failing that, the name with ".zix" appended.
// Shared tables open the file deny-none, exclusive ones deny-read-write.
void set_index(IndexDescriptor& index, TableDef& table);

// Makes index n (1-based) controlling; 0 = natural order.  Flushes the
// current record first.  Order 0 on an exclusive table with open indexes
// returns the table to its block cache.
void set_order(TableDef& table, std::int16_t n);

// Makes the index of that descriptor controlling (283 if not open here).
void set_order_to(IndexDescriptor& index, TableDef& table);

// Order 0, then for every open index: write back its changed pages, free its
// cache, close its file, clear the descriptor's icb, free its control block.
void close_indexes(TableDef& table);

// Writes every changed cached page of every open index; frees nothing.
void flush_indexes(TableDef& table);

}  // namespace zam
