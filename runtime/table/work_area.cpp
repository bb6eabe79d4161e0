#include "runtime/table/work_area.hpp"

#include "runtime/core/runtime_error.hpp"
#include "runtime/core/settings.hpp"

namespace zam {

namespace {
// Stands in for a work area while a runtime error report runs (the raise
// returns then); its version byte is 0, so nothing trusts it as a table.
WorkArea no_area;
}  // namespace

WorkArea& work_area_of_checked(TableDef* table) {
    if (table == nullptr || table->work_area == nullptr) {
        runtime_error(261);
        no_area = WorkArea{};
        return no_area;
    }
    WorkArea& a = *table->work_area;
    if ((a.header.version & 0x7F) != kDbfVersion) {
        runtime_error(269);
        no_area = WorkArea{};
        return no_area;
    }
    return a;
}

WorkArea& current_work_area() { return work_area_of(settings.current_table); }

TableDef* table_or_current(TableDef* table) {
    return table != nullptr ? table : settings.current_table;
}

}  // namespace zam
