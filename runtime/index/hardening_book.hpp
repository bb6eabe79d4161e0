#pragma once
// Test support of the hardening tests: the address book's table (ten
// fields, the memo file) with its four indexes as the program declares them
// (UPPER(lname+fname) 51, UPPER(city) 36, UPPER(state) 3, UPPER(zip) 11), a
// workload of appends, REPLACEs, deletions, PACK and SAVE, and the checks
// made afterwards: the table opens and reads, every index passes the
// checker, and (where asked) every index holds exactly the table's keys.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "runtime/index/index_descriptor.hpp"
#include "runtime/table/field_binding.hpp"
#include "runtime/table/table_def.hpp"

namespace zam::testing {

struct Book {
    CharField<25> fname{"fname"};
    CharField<25> lname{"lname"};
    CharField<50> addres{"addres"};
    CharField<35> city{"city"};
    CharField<2> state{"state"};
    CharField<10> zip{"zip"};
    CharField<13> hphone{"hphone"};
    CharField<13> wphone{"wphone"};
    DateField bdate{"bdate"};
    MemoField comment{"comment"};
    TableDef def{"ADR.DBF", {&fname, &lname, &addres, &city, &state, &zip, &hphone, &wphone, &bdate, &comment}};
    std::uint8_t keys[4][52] = {};
    IndexDescriptor index[4];
    Book();
    ~Book();
    Book(const Book&) = delete;
    Book& operator=(const Book&) = delete;
};
// The one Book whose fields the key routines read (set by its constructor).
extern Book* book;

inline const char* const kBookIndexFiles[4] = {"NAME.ZIX", "ORT.ZIX", "LAND.ZIX", "PLZ.ZIX"};

// Settings at their start values (SET SAFETY OFF), a fresh close registry
// with program end closing it, the index hooks and memo hooks.
void fresh_runtime();
// CREATE of ADR.DBF with its memo file and INDEX ON of the four indexes;
// everything closed afterwards.
void create_book();
// USE ADR with its four indexes (name order controlling).
void open_book();
// APPEND BLANK and REPLACE of every field for address `id` (lname
// "Name<id>", city, state and zip from id, a memo unless id % 3 == 0) in
// shared or exclusive use; in shared use the appended record stays locked
// until unlock.
void append_address(int id);
// The REPLACEs of append_address on the current (new) record.
void fill_address(int id);
// REPLACE city and zip of the current record with values from `v` (the
// record lock must be held in shared use).
void change_address(int v);
// The id an address record carries in lname (-1 when it is not one).
int id_of_current();

// The file's whole bytes (empty when it does not exist).
std::string file_text(const std::string& name);
void put_text(const std::string& name, const std::string& bytes);

struct BookCheck {
    bool table_opens = false;
    std::uint32_t records = 0;
    std::vector<int> ids;                 // lname ids of the records, in record order
    std::map<std::string, bool> index_ok; // file -> checker passed (only existing files)
    std::map<std::string, bool> keys_match;  // file -> entries are exactly the table's keys
    std::string problem;                  // first problem seen, for messages
};
// Opens ADR.DBF alone (no indexes) and reads every record and memo, runs the
// checker on every index file present and compares each with the keys the
// table's records give.  Leaves everything closed.
BookCheck check_book();

}  // namespace zam::testing
