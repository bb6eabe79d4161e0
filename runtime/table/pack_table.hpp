#pragma once
// PACK: removes the records flagged deleted from an open table, compacts
// its memo file and rebuilds its open indexes.
//
// Safety: both new files are written completely into temporary files
// ("$zzpack$.tmp" for the table, "esber.bz2" for the memo file, in the
// current directory of the table's drive) while the old files stay
// untouched; then each is put in place by a rename that replaces the old
// file (the memo file first, then the table).  Nothing is deleted before, so
// a process killed during the copy leaves the old table and memo file
// complete under their names.
#include "runtime/table/table_def.hpp"

namespace zam {

// PACK of the open table `table`:
//   - shared table: runtime error 314, nothing touched;
//   - record_count 0: the header is written, nothing else;
//   - otherwise every record not flagged "*" is copied in natural order;
//     memos of kept records are copied on block boundaries (in the order
//     met, block 0 of the new memo file holding the end of the copy as next
//     free block) and the records get their new block numbers; the new
//     files replace the old ones and are opened again with the table's open
//     mode; record_count := kept records; the open indexes are rebuilt
//     (index_rebuild_hook) with the controlling index kept; the table is
//     positioned on its first record (end of file when nothing is left).
// Errors: 314 shared; 28 when a write to a temporary file stores fewer
// bytes than asked, the DOS code when it fails (both temporary files are
// removed first; the table and memo file are unchanged and stay open); 266
// for a memo without its end mark or a block number past the memo file's
// end (temporary files remain); 294 when changed cache blocks cannot be
// written before the copy; DOS codes of create, read, close, rename and open
// (raising; after a failed first rename the old files are open again).
void pack_table(TableDef& table);

}  // namespace zam
