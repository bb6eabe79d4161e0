#include "apps/hallo/hallo.hpp"
#include "runtime/core/startup.hpp"
#include "runtime/screen/teletype.hpp"

namespace {
// The minimal runtime's single initialiser record: the console driver.
zam::InitRecord init_table[] = {
    {zam::init_signature, 4, zam::console_init},
};
}  // namespace

int main(int argc, char** argv) {
    zam::program_entry(argc, argv, init_table, zam::hallo_main, nullptr);
}
