#include "apps/adressbuch/adr_procedures.hpp"
#include "runtime/core/close_registry.hpp"
#include "runtime/core/startup.hpp"
#include "runtime/index/index_module.hpp"
#include "runtime/memoedit/memo_editor.hpp"
#include "runtime/screen/display_list.hpp"
#include "runtime/screen/keyboard.hpp"
#include "runtime/screen/printer.hpp"
#include "runtime/screen/teletype.hpp"
#include "runtime/table/memo_file.hpp"

namespace {
// The linked modules' initialiser records, in link order.  The memo file
// module and the memo editor only fill hook slots.
zam::InitRecord init_table[] = {
    zam::close_at_exit_init_record,
    zam::index_init_record,
    {zam::init_signature, 6, zam::printer_init},
    zam::memo_init_record,
    zam::memoedit_init_record,
    zam::work_buffer_init_record,
    {zam::init_signature, 4, zam::keyboard_stuffing_init},
    zam::memory_arena_init_record,
    zam::empty_init_record(5),
    {zam::init_signature, 5, zam::console_module_init},  // display lists, then the console
    zam::core_version_init_record,
};
void program(const char* tail) { zam::adr::adressbuch_main(tail); }
}  // namespace

int main(int argc, char** argv) {
    zam::program_entry(argc, argv, init_table, program, zam::console_init);
}
