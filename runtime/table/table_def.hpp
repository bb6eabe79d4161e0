#pragma once
// TableDef: the program's static definition of one table (see
// field_binding.hpp for a declaration).  The program owns it for the whole
// run; the runtime reaches the open table through `work_area` and never
// keeps anything else of it.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "runtime/table/field_binding.hpp"

namespace zam {

struct WorkArea;

struct TableDef {
    std::uint16_t field_count = 0;
    WorkArea* work_area = nullptr;  // the open table; null while closed
    char file_name[81] = {};        // up to 80 characters and a NUL (set_table_name)
    // The bindings in declaration order (field_count of them).  Each binding's
    // `table` refers back to this definition.
    std::vector<FieldBinding*> fields;

    // `name` is the file name written in the program (cut at 80 characters).
    TableDef(const char* name, std::initializer_list<FieldBinding*> bindings);
    TableDef(const TableDef&) = delete;
    TableDef& operator=(const TableDef&) = delete;
};

}  // namespace zam
