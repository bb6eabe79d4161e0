#include "apps/benchdemo/benchdemo.hpp"
#include "runtime/core/close_registry.hpp"
#include "runtime/core/startup.hpp"
#include "runtime/index/index_module.hpp"
#include "runtime/screen/keyboard.hpp"
#include "runtime/screen/teletype.hpp"

namespace {
// The modules benchdemo links, in link order: no printer module and no
// display-list module, whose place an empty priority-5 record keeps.
zam::InitRecord init_table[] = {
    zam::index_init_record,
    zam::work_buffer_init_record,
    zam::close_at_exit_init_record,
    {zam::init_signature, 4, zam::keyboard_stuffing_init},
    zam::memory_arena_init_record,
    zam::core_version_init_record,
    zam::empty_init_record(5),
};
}  // namespace

int main(int argc, char** argv) {
    zam::program_entry(argc, argv, init_table, zam::benchdemo::benchdemo_main, zam::console_init);
}
